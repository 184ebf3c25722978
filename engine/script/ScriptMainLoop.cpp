#include "engine/script/ScriptMainLoop.h"

#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"

ExecuteResult RunScriptChain(Script& start) {
  ScriptRuntime& rt = Runtime();
  // This thread runs scripts now: what other threads ask of them waits for it.
  const ScriptDoor::Serving serving(rt.door);
  Script* s = &start;
  s->current = 0;
  ExecuteResult r = ExecuteResult::Return;
  while (rt.runningFlag) {
    r = s->Run();
    if (r != ExecuteResult::SwitchScript || !rt.pendingScript) break;
    Script* next = rt.pendingScript;
    if (s->unloadAfterCall && s != next) rt.scripts.Erase(s);
    next->current = rt.pendingPosition;
    rt.pendingScript = nullptr;
    rt.pendingPosition = 0;
    s = next;
  }
  return r;
}
