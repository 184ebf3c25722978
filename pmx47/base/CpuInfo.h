#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {
class CpuIdSource;
struct CpuidRegisters;
}  // namespace os

// What the processor offers (MMX, SSE, SSE2, 3DNow!, extended 3DNow!, and the AVX2 and AVX-512
// the pixel routines use), its family, model and stepping, an estimate of its clock rate and a
// one-line description. The pixel routines check it once to choose their code paths. The record
// can be kept in a small cache file.
class CpuInfo {
 public:
  // The record, also the payload of the cache file (532 bytes, little-endian).
  struct Record {
    bool sse = false;
    bool sse2 = false;
    bool mmx = false;
    bool amd3dNow = false;
    bool amd3dNowExt = false;
    int32_t stepping = 0;
    int32_t family = 0;
    int32_t model = 0;
    std::string description;  // at most kDescriptionSize - 1 bytes
    // Usable vector extensions: the processor has them and the system saves their registers.
    // Not kept in the cache file.
    bool avx2 = false;
    bool avx512bw = false;  // AVX-512 F and BW
  };

  static constexpr size_t kDescriptionSize = 512;
  static constexpr size_t kRecordSize = 532;
  static constexpr char kCacheMagic[] = "PROCESSORINFO01_";  // 16 bytes, stored without NUL
  // How long Detect measures the clock rate by default, in milliseconds.
  static constexpr uint32_t kDefaultMeasureMs = 500;

  CpuInfo();
  explicit CpuInfo(const os::CpuIdSource& source);

  // False when the processor has no CPUID (the description says so); otherwise reads the
  // vendor's leaves into the record and returns true (a vendor other than Intel and AMD leaves
  // the record as it was).
  [[nodiscard]] bool Detect();
  bool HasCpuid();
  // Counts time-stamp ticks while the current clock advances by `milliseconds`; the rate in
  // MHz (0 without a counter or for 0 ms).
  uint32_t MeasureMhz(uint32_t milliseconds) const;
  void SetMeasureMilliseconds(uint32_t ms) { measureMs_ = ms; }

  // Writes the magic and the record, replacing the file atomically; false when it cannot.
  [[nodiscard]] bool SaveCache(std::string_view path) const;
  // Reads a cache file; false, record unchanged, when it is missing, short or has other magic.
  [[nodiscard]] bool LoadCache(std::string_view path);

  const Record& GetRecord() const { return record_; }
  // The record in its stored form and back.
  std::string SerializeRecord() const;
  static Record ParseRecord(std::string_view bytes);

 private:
  void ReadVendorLeaves(bool amd);
  void ReadVectorExtensions(const os::CpuidRegisters& leaf1, Record& r) const;

  const os::CpuIdSource& source_;
  uint32_t measureMs_ = kDefaultMeasureMs;
  Record record_;
};
