// Seeds of the shell's readers: start-up files, global data, skip maps and slot commits.
#include "engine/text/SkipMap.h"
#include "tools/GlobalDataWriter.h"
#include "tools/StartupFileWriter.h"
#include "tools/seeds/FuzzSeeds.h"

namespace kvr::tools {
namespace {

StartupFile FullStartupFile() {
  StartupFile file;
  file.scripts = {"init", "", "end", "", "", "start"};
  file.folders = {"", "save", "img", "dat"};
  file.archives = {"img.pak", "dat.pak"};
  file.gameInfo = {"", "title", "icon.ico"};
  file.runOptions = {true, true};
  file.speeds = {80, 64, 48, 32, 16, 2};
  file.textSwitches = {false, true, false, true};
  file.settingsFlags.assign(18, true);
  file.voices = {{"v", "v.pak", "vo"}};
  // One entry for each action, with the second number wrapping after 14: action 14 gets 14, action
  // 15 gets 0 and action 16 gets 1.
  for (int i = 0; i < StartupFile::kActionCount; ++i) file.keyDefaults.push_back({i, i % 15});
  file.engineOptions = {false, false, false, false, false, true};
  file.userFolderSubPath = "\\game";
  return file;
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_startup_file) {
  StartupFile empty;
  // Only the version is changed; the other fields keep the defaults of a new StartupFile.
  empty.version = 0;
  seeds.Add("empty-version-0", WriteStartupFile(empty));
  seeds.Add("full", WriteStartupFile(FullStartupFile()));
  // The same contents as "full", written with the writer's other treatment of empty strings, so
  // the two seeds differ only in that choice.
  seeds.Add("absent-strings", WriteStartupFile(FullStartupFile(), EmptyStrings::kAbsent));
}

KVR_FUZZ_SEEDS(fuzz_global_data) {
  seeds.Add("empty", WriteGlobalData({}));
  GlobalDataImage image;
  image.debugMode = 1;
  image.characterNames = {"a", "b"};
  image.preloadScripts = {"start.spt"};
  seeds.Add("names", WriteGlobalData(image));
}

KVR_FUZZ_SEEDS(fuzz_skip_map) {
  SkipMap map;
  // Serialized before any entry is added; the same map is then filled for the next seed, so the
  // order of these lines matters.
  seeds.Add("empty", map.Serialize());
  map.entries.push_back({"start", "start.txt", {{1, 0}, {2, 1}}});
  map.entries.push_back({"op", "", {}});
  seeds.Add("two-entries", map.Serialize());
}

// A manifest, then 0xFF and a journal, of slot 4 (see fuzz/shell/SlotCommitFuzz.cpp).
KVR_FUZZ_SEEDS(fuzz_slot_commit) {
  // The files of slot 4 carry the number 03, as file numbers count from zero. The journal below
  // names the same two files, std03.sav and slot03.dat, so a changed name has to be changed in
  // both.
  const std::string manifest =
      "kvr replacement group 2\nreplace slots 11 0123456789abcdef std03.sav\n"
      "remove user slot03.dat\nend\n";
  const std::string journal = "kvr replacement journal 2\nslots std03.sav\nuser slot03.dat\n";
  // Both texts are plain ASCII, so the byte 0xFF can't occur inside them and the first one marks
  // where the journal begins. Without it the input is a manifest alone; with it in front, as in
  // the last seed, the manifest is empty.
  seeds.Add("manifest", manifest);
  seeds.Add("manifest-and-journal", manifest + "\xFF" + journal);
  seeds.Add("journal", "\xFF" + journal);
}

}  // namespace kvr::tools
