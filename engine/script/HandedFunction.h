#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/script/ExecuteResult.h"
#include "engine/script/ScriptDoor.h"

// A script function that another thread hands to the script thread by name, to run between two
// statements as a menu command's function runs (the slot dialog's save and load functions).
// While it runs, the close, quit and display-change requests wait, so that a quit never cuts a
// save short; the running flag going off still ends it.
class HandedFunction {
 public:
  enum class Outcome {
    kWaiting,   // not run yet, or running
    kReturned,  // ran to its end
    kSkipped,   // not loaded, or already running: nothing ran
    kNotRun,    // the scripts ended first (or while it ran)
  };

  // Runs on the script thread just before the function; false keeps the function from running
  // (the outcome is then kSkipped).
  using Beforehand = std::function<bool()>;
  // Runs on the script thread once the function is over, with its outcome, before the poster
  // learns it.
  using Afterwards = std::function<void(Outcome)>;
  struct Around {
    Beforehand beforehand;
    Afterwards afterwards;
  };

  // Any thread. `name` is the script's name as the start-up file gives it (engine text).
  static std::shared_ptr<const HandedFunction> Hand(ScriptDoor& door, std::string name,
                                                    Around around = {});

  Outcome GetOutcome() const;

  HandedFunction(std::string name, Around around)
      : name_(std::move(name)), around_(std::move(around)) {}

 private:
  // Script thread.
  ExecuteResult Run();
  Outcome RunFunction(ExecuteResult& result);

  std::string name_;
  Around around_;
  std::atomic<Outcome> outcome_{Outcome::kWaiting};
  ScriptDoor::TicketPtr ticket_;
};
