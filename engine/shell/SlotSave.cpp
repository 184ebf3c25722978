#include "engine/shell/SlotSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "engine/commands/DataMessages.h"
#include "engine/script/RuntimeError.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"

namespace {

// The save whose function runs on this thread: a fatal error there ends the engine without the
// function's return, and the save is dropped on the way out.
thread_local SlotSave* tUnderWay = nullptr;

void DropSaveUnderWay() {
  if (tUnderWay != nullptr) tUnderWay->Finish(HandedFunction::Outcome::kNotRun);
}

}  // namespace

bool SlotSave::Begin() {
  if (os::ReplacementGroup::Staging() != nullptr) {
    std::fprintf(stderr, "kvr: slot %d was not saved: another save is under way\n", slot_ + 1);
    return false;
  }
  const std::optional<std::string> folder = files_.HostFolder();
  std::string why = "the folder above it is missing or is a file";
  if (folder) group_ = files_.Group(*folder, slot_, &why);
  if (group_ == nullptr) {
    ReportFailure(files_.Folder(), why);
    return false;
  }
  if (const std::optional<SlotFiles::Fault> fault = SlotFiles::PutInOrder(*group_, slot_)) {
    group_.reset();
    ReportFailure(os::Utf8ToCp932Escaped(fault->path), fault->reason);
    return false;
  }
  // The journal and the save's generation before the save function runs: a slot that cannot
  // hold a save (its folder cannot be written, nor the list of generations) is told as such,
  // and the game goes on without the function having written a file.
  if (!group_->Start()) {
    const std::string path = os::Utf8ToCp932Escaped(group_->FailedPath());
    const std::string reason = group_->FailedReason();
    group_->Abandon();
    group_.reset();
    ReportFailure(path, reason);
    return false;
  }
  os::ReplacementGroup::SetStaging(group_.get());
  AddFatalExitStep(&DropSaveUnderWay);
  tUnderWay = this;
  return true;
}

void SlotSave::StopStaging() {
  if (os::ReplacementGroup::Staging() == group_.get()) os::ReplacementGroup::SetStaging(nullptr);
}

void SlotSave::Finish(HandedFunction::Outcome outcome) {
  if (tUnderWay == this) tUnderWay = nullptr;
  StopStaging();
  if (group_ == nullptr) return;  // nothing began
  CommitOrDrop(outcome);
  // The group's lock goes with it, so that the slot can be put in order at once.
  group_.reset();
}

void SlotSave::CommitOrDrop(HandedFunction::Outcome outcome) {
  using Outcome = HandedFunction::Outcome;
  if (outcome != Outcome::kReturned && outcome != Outcome::kSkipped) {
    group_->Abandon();
    std::fprintf(stderr,
                 "kvr: slot %d was not saved: the game ended before its save function returned\n",
                 slot_ + 1);
    return;
  }
  // A file of the save function that could not be stored was told of where it failed.
  if (group_->Failed()) {
    const std::string path = os::Utf8ToCp932Escaped(group_->FailedPath());
    const std::string reason = group_->FailedReason();
    group_->Abandon();
    ReportFailure(path, reason);
    return;
  }
  if (!StageOwnFiles()) return;
  if (group_->Commit()) return;
  const std::string path = os::Utf8ToCp932Escaped(group_->FailedPath());
  if (!group_->Committed()) {
    ReportFailure(path, group_->FailedReason());
    return;
  }
  // The commit landed: the slot ends all new once the rest is carried out.
  const std::string text = WriteFailureText(DataMessage::WriteFailed, path, group_->FailedReason());
  std::fprintf(stderr,
               "kvr: slot %d: the save was committed but not carried out to its end; its next "
               "save, a load of it or the next start finishes it, and it is not loaded until "
               "then\n",
               slot_ + 1);
  if (tellPlayer_) tellPlayer_(text);
}

bool SlotSave::StageOwnFiles() {
  if (thumbnail_.HasPixels()) {
    const std::vector<uint8_t> image = thumbnail_.SavedFile();
    if (!StageFile(files_.ThumbnailPath(slot_), image)) return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(comment_.data());
  return StageFile(files_.CommentPath(slot_), std::span(bytes, comment_.size()));
}

bool SlotSave::StageFile(const std::string& gamePath, std::span<const uint8_t> bytes) {
  const std::optional<std::string> host = os::PathResolver::Instance().ForCreate(gamePath);
  errno = 0;
  if (host && group_->Stage(*host, bytes)) return true;
  const std::string reason = host ? group_->FailedReason() : ErrnoReason(errno);
  group_->Abandon();
  ReportFailure(gamePath, reason);
  return false;
}

void SlotSave::ReportFailure(const std::string& path, const std::string& reason) const {
  const std::string text = WriteFailureText(DataMessage::WriteFailed, path, reason);
  std::fprintf(stderr, "kvr: slot %d was not saved; it keeps its last save\n", slot_ + 1);
  if (tellPlayer_) tellPlayer_(text);
}

HandedFunction::Around SlotSave::Around(std::shared_ptr<SlotSave> save) {
  return {[save] { return save->Begin(); },
          [save](HandedFunction::Outcome outcome) { save->Finish(outcome); }};
}
