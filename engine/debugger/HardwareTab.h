#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace video {
struct DeviceCaps;
}

// What the hardware tab shows, gathered once from the drawing device and the system: the
// device's own capability record, its display modes and texture formats, and the memory
// figures (refreshed while the program runs).
struct HardwareRecord {
  struct Flag {
    const char* label;
    bool set;
  };
  struct Field {  // a capability field: its flags, then its numbers
    std::string name;
    std::vector<Flag> flags;
    std::vector<std::pair<std::string, int64_t>> numbers;
  };
  struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
  };
  struct TextureFormat {
    std::string name;
    bool renderTarget = false;
    bool texture = false;
  };
  struct Memory {
    std::optional<uint64_t> freeTexture;  // none without a device
    uint64_t totalSystem = 0;
    uint64_t freeSystem = 0;
  };

  std::string driver;
  int32_t deviceType = 0;  // 1 Hal, 2 Ref, 3 Soft, 4 NullRef
  std::vector<Field> fields;
  std::vector<DisplayMode> modes;
  std::vector<TextureFormat> formats;
  Memory memory;
};

// The rows of the hardware tab (three cells each: a heading in the first, a top-level value in
// the first two, an item in the last two).
class HardwareTab {
 public:
  // The first memory row and the texts of the video-memory rows, which this system cannot know.
  static constexpr size_t kFirstMemoryRow = 2;
  static constexpr const char* kNotAvailable = "取得できません";

  static std::vector<std::vector<std::string>> FillHardwareTab(const HardwareRecord& record);
  // Rewrites the five memory rows of a filled tab.
  static void SetMemoryRows(std::vector<std::vector<std::string>>& rows,
                            const HardwareRecord::Memory& memory);
  // The system's physical memory, total and free, in bytes.
  static HardwareRecord::Memory SystemMemory();
  static std::string DeviceTypeText(int32_t type);
  // The record of a drawing device: its type and capability fields and its free texture
  // memory. Display modes and texture formats are not part of the device's record.
  static HardwareRecord RecordOf(const video::DeviceCaps& caps, uint64_t freeTexture);
};
