#pragma once

#include <cstdint>
#include <map>

namespace os {

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// The processor's identification instruction and time-stamp counter.
class CpuIdSource {
 public:
  virtual ~CpuIdSource() = default;
  // False on processors without CPUID (every non-x86 processor).
  virtual bool HasCpuid() const = 0;
  // The registers of one leaf (sub-leaf 0); all zero for a leaf the processor does not have.
  virtual CpuidRegisters Query(uint32_t leaf) const = 0;
  // The register state the operating system saves (XCR0); only valid where leaf 1 reports
  // OSXSAVE.
  virtual uint64_t ReadXcr0() const = 0;
  // The time-stamp counter (0 where there is none).
  virtual uint64_t ReadTimestamp() const = 0;
};

// The real processor: CPUID and RDTSC on x86, nothing elsewhere.
class SystemCpuId final : public CpuIdSource {
 public:
  bool HasCpuid() const override;
  CpuidRegisters Query(uint32_t leaf) const override;
  uint64_t ReadXcr0() const override;
  uint64_t ReadTimestamp() const override;
};

// A processor described by a table of leaves, for tests. Each timestamp read advances the
// counter by timestampStep and calls onTimestamp (which may move a manual clock).
class FakeCpuId final : public CpuIdSource {
 public:
  bool HasCpuid() const override { return hasCpuid; }
  CpuidRegisters Query(uint32_t leaf) const override {
    auto it = leaves.find(leaf);
    return it == leaves.end() ? CpuidRegisters{} : it->second;
  }
  uint64_t ReadXcr0() const override { return xcr0; }
  uint64_t ReadTimestamp() const override {
    timestamp += timestampStep;
    if (onTimestamp) onTimestamp();
    return timestamp;
  }

  bool hasCpuid = true;
  std::map<uint32_t, CpuidRegisters> leaves;
  uint64_t xcr0 = 0;
  uint64_t timestampStep = 0;
  void (*onTimestamp)() = nullptr;
  mutable uint64_t timestamp = 0;
};

CpuIdSource& SystemCpuIdSource();

}  // namespace os
