/*
 * Answers processor queries with CPUID, XGETBV and RDTSC on x86; in other builds the same methods
 * compile to false or zeros, so callers need no conditional code.
 */
#include "platform/os/CpuId.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KVR_HAS_X86_CPUID 1
#else
#define KVR_HAS_X86_CPUID 0
#endif

namespace os {

bool SystemCpuId::HasCpuid() const {
#if KVR_HAS_X86_CPUID
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

CpuidRegisters SystemCpuId::Query(uint32_t leaf) const {
  CpuidRegisters r;
#if KVR_HAS_X86_CPUID
  // __get_cpuid_count checks the leaf against the highest one of its range and leaves r zero
  // then.
  __get_cpuid_count(leaf, 0, &r.eax, &r.ebx, &r.ecx, &r.edx);
#else
  (void)leaf;
#endif
  return r;
}

uint64_t SystemCpuId::ReadXcr0() const {
#if KVR_HAS_X86_CPUID
  uint32_t low = 0, high = 0;
  // ECX 0 selects XCR0, which comes back split over EDX and EAX. Without OSXSAVE the instruction
  // raises an invalid-opcode fault, so callers query leaf 1 first.
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return uint64_t{high} << 32 | low;
#else
  return 0;
#endif
}

uint64_t SystemCpuId::ReadTimestamp() const {
#if KVR_HAS_X86_CPUID
  return __rdtsc();
#else
  return 0;
#endif
}

CpuIdSource& SystemCpuIdSource() {
  static SystemCpuId source;
  return source;
}

}  // namespace os
