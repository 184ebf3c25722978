/*
 * Checks how optical drives are found: mount table text is filtered down to optical mount points,
 * and a CdDrives built from a configured root and a table path lists its roots from both. The
 * tables are written into temporary folders, so the machine's own mounts play no part.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/os/CdDrives.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"

namespace os {
namespace {

TEST(CdDrivesTest, OnlyOpticalFileSystemsAreDrives) {
  // Octal escapes are decoded, \040 to a space and \134 to a backslash, while \9 is no octal digit
  // and stays as written. The last line counts though it has no newline.
  const std::string table =
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "/dev/sr0 /media/cdrom iso9660 ro,nosuid 0 0\n"
      "/dev/loop3 /mnt/My\\040Game\\040Disc udf ro 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "broken-line\n"
      "/dev/sr1 /media/back\\134slash iso9660 ro 0 0\n"
      "/dev/sr2 /media/odd\\9 iso9660 ro 0 0";
  EXPECT_EQ(CdDrives::OpticalMountPoints(table),
            (std::vector<std::string>{"/media/cdrom", "/mnt/My Game Disc", "/media/back\\slash",
                                      "/media/odd\\9"}));
  EXPECT_TRUE(CdDrives::OpticalMountPoints("").empty());
}

TEST(CdDrivesTest, TheConfiguredRootComesFirst) {
  TempFolder folder;
  std::ofstream(folder / "mounts") << "/dev/sr0 /media/cdrom iso9660 ro 0 0\n";
  EXPECT_EQ(CdDrives(folder / "cd", folder / "mounts").Roots(),
            (std::vector<std::string>{folder / "cd/", "/media/cdrom/"}));
  // An empty configured root adds no entry, rather than a bare slash.
  EXPECT_EQ(CdDrives("", folder / "missing").Roots(), std::vector<std::string>());
  const std::string relative = CdDrives("disc", folder / "missing").Roots().at(0);
  EXPECT_EQ(relative, (std::filesystem::current_path() / "disc/").string());
}

// A mount table that is no regular file lists no drive, and is never waited on.
TEST(CdDrivesTest, AMountTableThatIsNoFileListsNoDrive) {
  Watchdog watchdog(std::chrono::seconds(60));
  TempFolder folder;
  int made = 0;
  for (const special_files::Special& special : special_files::kSpecials) {
    SCOPED_TRACE(special.problem);
    watchdog.Step(special.problem);
    const std::string table = folder / ("mounts" + std::to_string(++made));
    // Held in a variable so that whatever Make returns outlives the Roots call below.
    const auto socket = special_files::Make(special.kind, table);
    EXPECT_EQ(CdDrives(folder / "cd", table).Roots(), std::vector<std::string>{folder / "cd/"});
  }
}

}  // namespace
}  // namespace os
