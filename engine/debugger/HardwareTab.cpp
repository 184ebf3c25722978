/*
 * Gathers the data of the hardware tab and lays it out as rows of three text cells. RecordOf asks
 * the drawing device for its description and format support but leaves the record's memory at its
 * defaults; SystemMemory supplies the system figures separately, preferring the estimate that
 * AvailableMemory parses. FillHardwareTab turns a complete record into rows, and SetMemoryRows can
 * later rewrite the memory cells in place. The two are tied by fixed row positions, so the rows at
 * the top of the tab cannot move without kFirstMemoryRow.
 */
#include "engine/debugger/HardwareTab.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "engine/debugger/HardwareCapsRows.h"
#include "platform/os/HostFile.h"
#include "platform/video/VideoDevice.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

void Heading(Rows& rows, std::string text) {
  rows.push_back({std::move(text), "", ""});
}
void TopValue(Rows& rows, std::string label, std::string value) {
  rows.push_back({std::move(label), std::move(value), ""});
}
void Item(Rows& rows, std::string label, std::string value) {
  rows.push_back({"", std::move(label), std::move(value)});
}

}  // namespace

// A type outside 1 to 4 gives an empty text, so its row still appears, with a blank value.
std::string HardwareTab::DeviceTypeText(int32_t type) {
  switch (type) {
    case 1:
      return "Hal";
    case 2:
      return "Ref";
    case 3:
      return "Soft";
    case 4:
      return "NullRef";
    default:
      return "";
  }
}

Rows HardwareTab::FillHardwareTab(const HardwareRecord& record) {
  Rows rows;
  // Driver takes row 0 and the Memory heading row 1, which puts the first memory item at row 2,
  // the value of kFirstMemoryRow. A row added above them has to change that constant too.
  TopValue(rows, "Driver", record.driver);
  Heading(rows, "Memory");
  for (const char* label : {"TotalVideo", "FreeVideo", "FreeTexture", "TotalSystem", "FreeSystem"})
    Item(rows, label, "");
  // The five labels must already be in place: with them the tab has exactly the 7 rows
  // SetMemoryRows requires, and with fewer it would return without writing.
  SetMemoryRows(rows, record.memory);
  TopValue(rows, "DeviceType", DeviceTypeText(static_cast<int32_t>(record.caps.deviceType)));
  HardwareCapsRows::Add(rows, record.caps);
  Heading(rows, "DisplayMode");
  for (const auto& m : record.modes) {
    Item(rows, std::to_string(m.width) + "x" + std::to_string(m.height),
         std::to_string(m.refreshRate));
  }
  Heading(rows, "AdapterFormat");
  // "true " carries a trailing space to match the width of "false", so the T part starts at the
  // same character in both cases: "RT = true  T = true" and "RT = false T = true".
  for (const auto& f : record.formats) {
    Item(rows, f.name,
         std::string("RT = ") + (f.renderTarget ? "true " : "false") +
             " T = " + (f.texture ? "true" : "false"));
  }
  return rows;
}

// Offsets 2, 3 and 4 are FreeTexture, TotalSystem and FreeSystem, that is rows 4, 5 and 6.
// TotalVideo and FreeVideo at offsets 0 and 1 are left as they were. Rows too short to hold all
// five are not touched.
void HardwareTab::SetMemoryRows(Rows& rows, const HardwareRecord::Memory& memory) {
  if (rows.size() < kFirstMemoryRow + 5) return;
  const auto set = [&](size_t k, std::string value) {
    rows[kFirstMemoryRow + k][2] = std::move(value);
  };
  set(2, memory.freeTexture ? std::to_string(*memory.freeTexture) : std::string());
  set(3, std::to_string(memory.totalSystem));
  set(4, std::to_string(memory.freeSystem));
}

std::optional<uint64_t> HardwareTab::AvailableMemory(std::string_view meminfo) {
  constexpr std::string_view kLabel = "MemAvailable:";
  size_t at = 0;
  // The label is compared only at the start of a line. In "MemFree: 10 kB\nMemAvailable: 2048 kB"
  // the first comparison fails, the newline is found at 14 and the next comparison is at 15.
  while (at < meminfo.size() && meminfo.compare(at, kLabel.size(), kLabel) != 0) {
    at = meminfo.find('\n', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  if (at >= meminfo.size()) return std::nullopt;
  std::string_view line = meminfo.substr(at + kLabel.size());
  line = line.substr(0, line.find('\n'));
  // from_chars skips no spaces, so the padding goes first. On a blank rest the search gives npos,
  // which min cuts to the line's length, and the parse then fails on empty text.
  line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  uint64_t kilobytes = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
  // The rest after the digits must be exactly " kB", and the bound keeps the product below within
  // 64 bits. "2048 kB" gives 2097152 bytes.
  if (error != std::errc() || std::string_view(end, line.data() + line.size()) != " kB" ||
      kilobytes > UINT64_MAX / 1024)
    return std::nullopt;
  return kilobytes * 1024;
}

HardwareRecord::Memory HardwareTab::SystemMemory() {
  HardwareRecord::Memory memory;
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    // The cast comes before the multiplication so that the product is formed in 64 bits, even
    // where the field is narrower. If sysinfo fails, both figures stay 0.
    memory.totalSystem = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    // The unused memory alone, where the kernel gives no estimate of the available memory.
    memory.freeSystem = static_cast<uint64_t>(info.freeram) * info.mem_unit;
  }
  os::HostFile file;
  if (!file.Open("/proc/meminfo", os::HostFile::Mode::kRead)) return memory;
  // The file is a few kilobytes; its size reads as 0, so it is read to its end.
  std::string text;
  char buffer[4096];
  int64_t got = 0;
  // A result of zero or less ends the reading, and the size limit bounds it.
  while (text.size() < 64 * 1024 && (got = file.Read(buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  if (const std::optional<uint64_t> available = AvailableMemory(text))
    memory.freeSystem = *available;
  return memory;
}

namespace {

// The first character lands in the lowest byte: "DXT1" becomes 0x31545844. The parameter type
// takes only four characters and their terminator.
constexpr int32_t FourCc(const char (&code)[5]) {
  return static_cast<int32_t>(static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
                              static_cast<uint32_t>(code[2]) << 16 |
                              static_cast<uint32_t>(code[3]) << 24);
}

}  // namespace

// The order is that of the tab's rows, not of the codes (L16, 81, stands before A8L8, 51). The
// array size has to match the entries: a missing one would leave a null name, from which RecordOf
// would build a string.
const std::array<HardwareTab::FormatName, 28> HardwareTab::kTextureFormats = {{
    {"R8G8B8", 20},
    {"A8R8G8B8", 21},
    {"X8R8G8B8", 22},
    {"R5G6B5", 23},
    {"X1R5G5B5", 24},
    {"A1R5G5B5", 25},
    {"A4R4G4B4", 26},
    {"R3G3B2", 27},
    {"A8", 28},
    {"A8R3G3B2", 29},
    {"X4R4G4B4", 30},
    {"A2B10G10R10", 31},
    {"A8B8G8R8", 32},
    {"X8B8G8R8", 33},
    {"G16R16", 34},
    {"A2R10G10B10", 35},
    {"A16B16G16R16", 36},
    {"A8P8", 40},
    {"P8", 41},
    {"L8", 50},
    {"L16", 81},
    {"A8L8", 51},
    {"A4L4", 52},
    {"DXT1", FourCc("DXT1")},
    {"DXT2", FourCc("DXT2")},
    {"DXT3", FourCc("DXT3")},
    {"DXT4", FourCc("DXT4")},
    {"DXT5", FourCc("DXT5")},
}};

HardwareRecord HardwareTab::RecordOf(const video::VideoDevice* device,
                                     const video::DeviceCaps& caps,
                                     const std::vector<HardwareRecord::DisplayMode>& modes) {
  HardwareRecord record;
  record.caps = caps;
  // The capability record is copied before this return, so it is shown even without a device.
  if (device == nullptr) return record;
  record.driver = device->Description();
  record.modes = modes;
  for (const FormatName& format : kTextureFormats) {
    const auto code = static_cast<video::Format>(format.code);
    record.formats.push_back({format.name,
                              device->CheckDeviceFormat(code, video::usage::kRenderTarget),
                              device->CheckDeviceFormat(code, 0)});
  }
  return record;
}
