#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class ByteCursor;

// The global data file "global.dat" after descrambling: the debug mode, the global declarations
// (read by the interpreter's declaration reader), the character names and the scripts to load.
struct GlobalDataFile {
  static constexpr size_t kNameField = 260;

  bool debugMode = false;
  std::vector<std::string> characterNames;
  std::vector<std::string> preloadScripts;

  // Reads the declarations from the cursor (advancing it); false on damage.
  using DeclarationReader = std::function<bool(ByteCursor&)>;

  // Descrambles `image` in place and reads it. Counts are bounded by the bytes left and every
  // name ends at its field's end even without a terminating zero. False with a reason on damage.
  [[nodiscard]] bool Parse(std::span<uint8_t> image, const DeclarationReader& readDeclarations,
                           std::string& why);
  // Reads an image that is already descrambled.
  [[nodiscard]] bool ParsePlain(std::span<const uint8_t> image,
                                const DeclarationReader& readDeclarations, std::string& why);
};
