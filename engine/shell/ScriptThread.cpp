#include "engine/shell/ScriptThread.h"

#include <cstdlib>
#include <ctime>

#include "engine/commands/SpriteGraphics.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/Thread.h"

namespace {

Script* FindConfigured(const std::string& name) {
  // Script names are keys in lower case.
  return name.empty() ? nullptr : Runtime().scripts.Find(ScriptTable::KeyOf(name));
}

void RunInitFunction(const std::string& name) {
  Script* init = FindConfigured(name);
  if (init == nullptr) return;
  init->current = 0;
  init->Run();
  Runtime().uninterruptible = false;
}

void RunEndFunction(const std::string& name) {
  Script* end = FindConfigured(name);
  if (end == nullptr) return;
  ScriptRuntime& rt = Runtime();
  rt.stateStack.Clear();
  rt.StartEndFunction();
  end->current = 0;
  end->Run();
  rt.runningFlag = false;
}

unsigned Finish(const ScriptThreadContext& context, unsigned result) {
  if (context.graphics != nullptr) context.graphics->DetachDrawingThread();
  if (context.thread != nullptr) context.thread->SetFinished();
  if (kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current()) {
    system->PostMessage(context.mainWindow, kvr::ui::WM_DESTROY, 0, 0);
  }
  return result;
}

// The init function, the game's scripts and the end function; 0 when the start script is
// missing, else 1.
unsigned RunScripts(const ScriptThreadContext& context) {
  ScriptRuntime& rt = Runtime();
  // From the init function to the end function this thread is the one that runs scripts.
  const ScriptDoor::Serving serving(rt.door);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  rt.StartRunning();
  RunInitFunction(context.initFunction);
  Script* start = FindConfigured(context.startScript);
  if (start == nullptr) {
    ShowRuntimeErrorText(Msg(RuntimeMessage::StartScriptMissing));
    return 0;
  }
  // The chain ends when the scripts return, or stop while the running flag is off. A script that
  // stops with the flag still set ends it too, instead of being run again at once in a hot loop.
  if (rt.runningFlag) RunScriptChain(*start);
  RunEndFunction(context.endFunction);
  return 1;
}

}  // namespace

unsigned ScriptThreadMain(void* argument) {
  const auto& context = *static_cast<const ScriptThreadContext*>(argument);
  if (context.graphics != nullptr) (void)context.graphics->AttachDrawingThread();
  return Finish(context, RunScripts(context));
}
