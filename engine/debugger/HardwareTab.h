#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/DeviceCaps.h"

namespace video {
class VideoDevice;
}  // namespace video

// What the hardware tab shows, gathered once from the drawing device and the system: the
// device's own capability record, its display modes and texture formats, and the memory
// figures (refreshed while the program runs).
struct HardwareRecord {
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
  // The video memory is nothing this system can know: those rows stay empty.
  struct Memory {
    std::optional<uint64_t> freeTexture;  // none without a device
    uint64_t totalSystem = 0;
    // What the system can give programs now without swapping: the unused memory and the caches
    // it would drop for them (not the unused memory alone, which a busy page cache keeps small).
    uint64_t freeSystem = 0;
  };

  std::string driver;
  video::DeviceCaps caps;
  std::vector<DisplayMode> modes;
  std::vector<TextureFormat> formats;
  Memory memory;
};

// The rows of the hardware tab (three cells each: a heading in the first, a top-level value in
// the first two, an item in the last two).
class HardwareTab {
 public:
  // The first memory row.
  static constexpr size_t kFirstMemoryRow = 2;

  static std::vector<std::vector<std::string>> FillHardwareTab(const HardwareRecord& record);
  // Rewrites the five memory rows of a filled tab.
  static void SetMemoryRows(std::vector<std::vector<std::string>>& rows,
                            const HardwareRecord::Memory& memory);
  // The system's physical memory, total and available, in bytes.
  static HardwareRecord::Memory SystemMemory();
  // The kernel's estimate of the available memory ("MemAvailable:" of /proc/meminfo's text), in
  // bytes; none when the text has no such line or it does not read as a count of kB.
  static std::optional<uint64_t> AvailableMemory(std::string_view meminfo);
  static std::string DeviceTypeText(int32_t type);
  // The texture formats the tab lists, by name and format code, in its order.
  struct FormatName {
    const char* name;
    int32_t code;
  };
  static const std::array<FormatName, 28> kTextureFormats;
  // The record of the drawing device (null without one): what it says it is, its capability
  // record, the display modes the window layer lists and the texture formats the device takes
  // as textures and as render targets. Without a device the modes and formats stay empty.
  static HardwareRecord RecordOf(const video::VideoDevice* device, const video::DeviceCaps& caps,
                                 const std::vector<HardwareRecord::DisplayMode>& modes);
};
