#pragma once

#include <string_view>

#include "pmx47/base/GameSystem.h"

// Why a data file a statement asked for was refused, on standard error in UTF-8: the file at
// fault and the reason ("kvr: sounds/a.wav: 24 bits per sample; ..."). The runtime error the
// statement then reports names only what the script asked for. `check` says what in bytes that
// load the device refused (see GameSystem::ExplainLoadFailure).
void PrintLoadProblem(const GameSystem& system, GameSystem::DataKind kind, std::string_view name,
                      const GameSystem::ContentCheck& check = {});
