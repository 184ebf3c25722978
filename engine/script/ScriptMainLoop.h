#pragma once

#include "engine/script/ExecuteResult.h"

class Script;

// The script thread's loop over script switches: runs `start` from its first statement while the
// running flag is set; on a switch binds the pending arguments, unloads the left script when its
// flag asks, and continues in the pending script at the pending position. Returns the last run's
// result (Return when the chain returned, Stop when the running flag went off). The thread serves
// the runtime's door meanwhile.
ExecuteResult RunScriptChain(Script& start);
