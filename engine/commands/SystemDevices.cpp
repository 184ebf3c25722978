/*
 * Gives commands one shared set of services, where the time comes from an injected clock if there
 * is one and is spread over a script's Int elements on request.
 */
#include "engine/commands/SystemDevices.h"

#include <algorithm>
#include <chrono>

#include "engine/commands/ArgumentElements.h"

os::SystemTime SystemDevices::LocalTime() const {
  if (localTime) return localTime();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
  // Only the part below a second goes on as nanoseconds: 1.25 s after the epoch becomes 1 and
  // 250000000.
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds);
  os::SystemTime out;
  (void)os::FileTimeToLocalSystemTime(os::FileTimeFromUnix(seconds.count(), nanoseconds.count()),
                                      &out);
  return out;
}

// The pointers are dropped, not deleted, so their objects stay with whoever set them. With the
// functions empty, IsWindowed() answers true and LocalTime() reads the system clock.
void SystemDevices::Clear() {
  system = nullptr;
  mainWindow = nullptr;
  isWindowed = nullptr;
  registry = nullptr;
  localTime = nullptr;
  effectQualityPriority = false;
  listDialog.Reset();
  folderDialog.Reset();
  slotDialog.Reset();
  slotDialog.saveMode = false;
  slotDialog.selectedSlot = -1;
}

SystemDevices& TheSystemDevices() {
  static SystemDevices devices;
  return devices;
}

void StoreDateTime(const ArgumentValue* array, const os::SystemTime& time) {
  const int32_t fields[] = {time.year, time.month,  time.day,    time.dayOfWeek,
                            time.hour, time.minute, time.second, time.milliseconds};
  const ArgumentElements<spt::ValueType::Int> out(array, static_cast<int32_t>(std::size(fields)));
  for (size_t i = 0; i < out.Size(); ++i) *out.Span()[i] = fields[i];
}
