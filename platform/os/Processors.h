#pragma once

namespace os {

// Whether this process may run on more than one processor at once. On a single one, a worker
// started to overlap start-up only takes turns with it, and the start waits for the worker's
// share as well.
bool MoreThanOneProcessor();

}  // namespace os
