#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/script/HandedFunction.h"
#include "engine/shell/SlotFiles.h"
#include "platform/os/ReplacementGroup.h"
#include "pmx47/graphics/Bitmap.h"

// One save of a slot, as one commit. Before the game's save function runs, the slot is put in
// order (SlotFiles::Recover) and the slot's replacement group starts gathering the files the
// script thread writes (the function's File and list statements); once the function has
// returned (or when the game has none), the thumbnail and the comment join them and the group
// commits. So after a kill, a crash or a full disk the slot's files are all new or all as they
// were: a save that fails anywhere, or that the game's end cuts short, changes nothing. Script
// thread only.
class SlotSave {
 public:
  // Tells the player of a failure (engine text).
  using TellPlayer = std::function<void(const std::string& text)>;

  SlotSave(SlotFiles files, int32_t slot, std::string comment, TellPlayer tellPlayer)
      : files_(std::move(files)),
        slot_(slot),
        comment_(std::move(comment)),
        tellPlayer_(std::move(tellPlayer)) {}
  SlotSave(const SlotSave&) = delete;
  SlotSave& operator=(const SlotSave&) = delete;

  // The picture to keep, as it was when the slot was chosen (the capture may be taken again
  // meanwhile); none without a capture device.
  Bitmap& Thumbnail() { return thumbnail_; }

  // Before the save function: holds the game's folders for the save (SlotFiles::Group), makes the
  // slot folder, puts the slot in order and begins the save's journal and generation. False, the
  // player told, when the slot cannot be saved (its folder cannot be made or written, an earlier
  // save cannot be put in order, another save is under way, here or in another process, the
  // config folder that keeps the saves' key and generations cannot be written); the function is
  // then not run, nothing changes, and the game goes on.
  bool Begin();
  // After it: commits when it returned or the game has none, drops what was gathered otherwise.
  // A commit that fails after its manifest landed is told as such: the slot is finished when it
  // is next put in order.
  void Finish(HandedFunction::Outcome outcome);

  // What the slot dialog hands with the save function.
  static HandedFunction::Around Around(std::shared_ptr<SlotSave> save);

 private:
  void CommitOrDrop(HandedFunction::Outcome outcome);
  bool StageOwnFiles();
  bool StageFile(const std::string& gamePath, std::span<const uint8_t> bytes);
  // Tells the player that the slot was not saved, naming the file (a game path, engine text) and
  // why (UTF-8).
  void ReportFailure(const std::string& path, const std::string& reason) const;
  void StopStaging();

  SlotFiles files_;
  int32_t slot_;
  std::string comment_;
  TellPlayer tellPlayer_;
  Bitmap thumbnail_;
  std::unique_ptr<os::ReplacementGroup> group_;
};
