/*
 * Turns the game system's explanation of a failed load from code page 932 into UTF-8 and flushes
 * it, so that the line shows at once.
 */
#include "engine/script/LoadProblem.h"

#include <cstdio>

#include "platform/os/CodePage.h"

void PrintLoadProblem(const GameSystem& system, GameSystem::DataKind kind, std::string_view name,
                      const GameSystem::ContentCheck& check) {
  const GameSystem::LoadProblem problem = system.ExplainLoadFailure(kind, name, check);
  std::fprintf(stderr, "kvr: %s: %s\n", os::Cp932ToUtf8Lossy(problem.file).c_str(),
               os::Cp932ToUtf8Lossy(problem.reason).c_str());
  std::fflush(stderr);
}
