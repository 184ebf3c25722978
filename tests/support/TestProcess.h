#pragma once

#include <functional>

// A test process ends only after every thread it started has ended: the shared test main checks
// at exit that no thread but the main one is left, and fails the process, naming them, when one
// is. What a test support object keeps for the whole process (the shared Qt application, with
// its display connection's reader thread) is stopped here, after the last test and before that
// check, the latest registered first. Main thread only.
void StopAtTestProcessEnd(std::function<void()> stop);
