#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

// Where the engine looks for a game CD. Games name places on their CD relative to the root of
// a CD-ROM drive ("D:\" and the like); this system has no drive letters, so the roots of CD
// drives are, in this order:
//  1. the CD root folder given by a setting (the engine's CD root option, else the environment
//     variable KVR_CD_ROOT), which lets a copy of a CD, or a CD mounted anywhere, stand in;
//  2. the mount point of every mounted iso9660 or udf file system (optical media and their
//     images), in the order the mount table lists them.
// Nothing else is searched: not fixed disks, not network shares.
class CdDrives {
 public:
  // The CD root setting from KVR_CD_ROOT and the process's mount table.
  CdDrives();
  CdDrives(std::string configuredRoot, std::string mountTable);

  // Host paths of the drive roots, each ending in '/'. Re-reads the mount table on every call,
  // so a CD inserted while a box asks for it is found on retry.
  std::vector<std::string> Roots() const;

  // The mount points of iso9660 and udf entries of a mount table text (the format of
  // /proc/self/mounts, with its octal escapes for spaces and the like decoded).
  static std::vector<std::string> OpticalMountPoints(std::string_view mountTable);

 private:
  std::string configuredRoot;
  std::string mountTable;  // path of the mount table file
};

}  // namespace os
