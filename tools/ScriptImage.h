#pragma once

// The tools name the image records as the engine does (engine/script/ScriptImage.h).

#include "engine/script/ScriptImage.h"

namespace kvr::tools {

using ::DeclarationLists;
using ::ImageCase;
using ::ImageDeclaration;
using ::ImageStatement;
using ::ImageToken;
using ::ScriptImage;
using ::TextLineData;
using ::TextLineEntry;
using ::TokenList;
using GlobalData = ::GlobalDataRecord;

}  // namespace kvr::tools
