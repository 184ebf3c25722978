// The script formatter with any format text and any argument types: only the matched
// directives are interpreted, and nothing reads outside the arguments.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Input: the format text, a NUL, then one type byte per argument and its bytes.
  const auto* end = data + size;
  const auto* nul = std::find(data, end, uint8_t{0});
  Script s;
  ArgumentValue format;
  format.stringValue.assign(reinterpret_cast<const char*>(data), nul - data);
  format.SetTemporary(spt::ValueType::String);
  s.arguments.push_back(format);
  static TimerValue timer{12345};
  const uint8_t* p = nul == end ? end : nul + 1;
  while (p < end) {
    ArgumentValue a;
    const uint8_t type = *p++ % 6;
    int32_t v = 0;
    for (int b = 0; b < 4 && p < end; ++b) v |= static_cast<int32_t>(*p++) << (8 * b);
    switch (type) {
      case 0:
        a.intValue = v;
        a.SetTemporary(spt::ValueType::Int);
        break;
      case 1:
        a.boolValue = v & 1;
        a.SetTemporary(spt::ValueType::Bool);
        break;
      case 2:
        a.floatValue = static_cast<float>(v) / 7.0f;
        a.SetTemporary(spt::ValueType::Float);
        break;
      case 3:
        a.stringValue.assign(static_cast<size_t>(v & 0xFF), 'x');
        a.SetTemporary(spt::ValueType::String);
        break;
      case 4:
        a.SetElement(spt::ValueType::Timer, &timer, nullptr);
        break;
      default:
        break;  // an empty argument
    }
    s.arguments.push_back(a);
  }
  // Enough arguments that no directive runs out (running out ends the program by design).
  const size_t directives =
      static_cast<size_t>(std::count(format.stringValue.begin(), format.stringValue.end(), '%'));
  while (s.arguments.size() < directives + 2) {
    ArgumentValue a;
    a.intValue = 1;
    a.SetTemporary(spt::ValueType::Int);
    s.arguments.push_back(a);
  }
  (void)s.FormatString(0);
  return 0;
}
