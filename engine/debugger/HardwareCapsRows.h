#pragma once

#include <string>
#include <vector>

namespace video {
struct DeviceCaps;
}

// The rows of the hardware tab that list a device's capability record: per field a heading, its
// flags ("true" or "false" in the last column, under the label in the middle one) and then its
// numbers (label and value in the first two columns), the fields, labels and formats as the
// listing has always written them.
class HardwareCapsRows {
 public:
  static void Add(std::vector<std::vector<std::string>>& rows, const video::DeviceCaps& caps);
};
