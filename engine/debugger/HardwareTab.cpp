#include "engine/debugger/HardwareTab.h"

#include <sys/sysinfo.h>

#include "platform/video/VideoTypes.h"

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
  TopValue(rows, "Driver", record.driver);
  Heading(rows, "Memory");
  for (const char* label : {"TotalVideo", "FreeVideo", "FreeTexture", "TotalSystem", "FreeSystem"})
    Item(rows, label, "");
  SetMemoryRows(rows, record.memory);
  TopValue(rows, "DeviceType", DeviceTypeText(record.deviceType));
  for (const HardwareRecord::Field& field : record.fields) {
    Heading(rows, field.name);
    for (const auto& flag : field.flags) Item(rows, flag.label, flag.set ? "true" : "false");
    for (const auto& [label, value] : field.numbers) TopValue(rows, label, std::to_string(value));
  }
  Heading(rows, "DisplayMode");
  for (const auto& m : record.modes) {
    Item(rows, std::to_string(m.width) + "x" + std::to_string(m.height),
         std::to_string(m.refreshRate));
  }
  Heading(rows, "AdapterFormat");
  for (const auto& f : record.formats) {
    Item(rows, f.name,
         std::string("RT = ") + (f.renderTarget ? "true " : "false") + " T = " +
             (f.texture ? "true" : "false"));
  }
  return rows;
}

void HardwareTab::SetMemoryRows(Rows& rows, const HardwareRecord::Memory& memory) {
  if (rows.size() < kFirstMemoryRow + 5) return;
  const auto set = [&](size_t k, std::string value) { rows[kFirstMemoryRow + k][2] = std::move(value); };
  set(0, kNotAvailable);
  set(1, kNotAvailable);
  set(2, memory.freeTexture ? std::to_string(*memory.freeTexture) : std::string());
  set(3, std::to_string(memory.totalSystem));
  set(4, std::to_string(memory.freeSystem));
}

HardwareRecord::Memory HardwareTab::SystemMemory() {
  HardwareRecord::Memory memory;
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    memory.totalSystem = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    memory.freeSystem = static_cast<uint64_t>(info.freeram) * info.mem_unit;
  }
  return memory;
}

HardwareRecord HardwareTab::RecordOf(const video::DeviceCaps& caps, uint64_t freeTexture) {
  HardwareRecord record;
  record.deviceType = static_cast<int32_t>(caps.deviceType);
  record.fields = {
      {"DevCaps", {{"HwTransFormAndLight", (caps.devCaps & video::devcaps::kHwTransformAndLight) != 0}}, {}},
      {"TextureCaps",
       {{"Pow2", (caps.textureCaps & video::texcaps::kPow2) != 0},
        {"SquareOnly", (caps.textureCaps & video::texcaps::kSquareOnly) != 0}},
       {{"MaxTextureWidth", caps.maxTextureWidth},
        {"MaxTextureHeight", caps.maxTextureHeight},
        {"MaxSimultaneousTextures", caps.maxSimultaneousTextures}}},
  };
  record.memory = SystemMemory();
  record.memory.freeTexture = freeTexture;
  return record;
}
