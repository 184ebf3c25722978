/*
 * Passes a dialog from the script thread to the window thread and its outcome back. Begin clears
 * the outcome, ServeInputDialogRequest runs the installed runner and calls Complete, and that
 * wakes WaitFor. Each kind of dialog has one shared request.
 */
#include "engine/commands/InputDialogRequest.h"

#include "engine/script/MainWindowRequest.h"

namespace {

InputDialogRunner& Runner() {
  static InputDialogRunner runner;
  return runner;
}

}  // namespace

void InputDialogRequest::Begin() {
  std::lock_guard lock(mutex_);
  done_ = false;
  accepted_ = false;
}

void InputDialogRequest::Complete(bool accepted) {
  std::lock_guard lock(mutex_);
  accepted_ = accepted;
  done_ = true;
  changed_.notify_all();
}

bool InputDialogRequest::IsDone() const {
  std::lock_guard lock(mutex_);
  return done_;
}

bool InputDialogRequest::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping, so a completion that came first is not missed.
  return changed_.wait_for(lock, limit, [this] { return done_; });
}

bool InputDialogRequest::Accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

InputDialogRequest& TextInputRequest() {
  static InputDialogRequest request;
  return request;
}

InputDialogRequest& NameInputRequest() {
  static InputDialogRequest request;
  return request;
}

void SetInputDialogRunner(InputDialogRunner runner) {
  Runner() = std::move(runner);
}

void ServeInputDialogRequest(uint32_t code, HWND owner) {
  // Any code but kTextInputDialog is served as name entry.
  InputDialogRequest& request = code == kTextInputDialog ? TextInputRequest() : NameInputRequest();
  const bool accepted = Runner() ? Runner()(code, request, owner) : false;
  // Cleared before Complete, so whoever sees the request done also finds it no longer open.
  request.open = false;
  request.Complete(accepted);
}
