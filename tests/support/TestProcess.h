#pragma once

#include <functional>
#include <string>
#include <vector>

// A test process ends only after every thread it started has ended: the shared test main checks
// at exit that no thread but the main one is left, and fails the process, naming them, when one
// is. What a test support object keeps for the whole process (the shared Qt application, with
// its display connection's reader thread) is stopped here, after the last test and before that
// check, the latest registered first. Main thread only.
void StopAtTestProcessEnd(std::function<void()> stop);

// The environment of a program a test starts (the engine, a tool): the test process's own, but
// with the library thread settings the test process was started with. The test process runs the
// software OpenGL driver and the OpenMP runtime without worker threads, so that it ends with no
// thread left (see the test main); a program it starts runs the library threads the engine ships
// with. "NAME=value" entries; the last of two with one name is the one read.
std::vector<std::string> ProgramEnvironment();
