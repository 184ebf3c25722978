/*
 * Identifies an Intel or AMD processor through CPUID and turns the answer into a record that can
 * be stored as a fixed-size byte image. Detect checks for CPUID, picks the vendor and hands over
 * to ReadVendorLeaves, which builds a fresh record, adds the vector extensions and clock rate, and
 * only then replaces record_. SaveCache and LoadCache move the same record through SerializeRecord
 * and ParseRecord, whose offsets must stay in step.
 */
#include "pmx47/base/CpuInfo.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/os/Clock.h"
#include "platform/os/CpuId.h"
#include "pmx47/base/TextFile.h"
#include "pmx47/base/TextUtil.h"

namespace {

constexpr size_t kMagicSize = 16;
static_assert(sizeof(CpuInfo::kCacheMagic) == kMagicSize + 1);

bool Bit(uint32_t value, int bit) {
  return (value >> bit) & 1;
}

void PutInt32(std::string& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift));
}

int32_t GetInt32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

// CPUID leaf 0 spreads the name over EBX, EDX and ECX in that order: "Genu", "ineI", "ntel".
std::string VendorOf(const os::CpuidRegisters& leaf0) {
  char vendor[12];
  std::memcpy(vendor, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  return std::string(vendor, 12);
}

}  // namespace

CpuInfo::CpuInfo() : CpuInfo(os::SystemCpuIdSource()) {}

// Only a reference is kept, so the source must outlive this object.
CpuInfo::CpuInfo(const os::CpuIdSource& source) : source_(source) {}

bool CpuInfo::HasCpuid() {
  if (source_.HasCpuid()) return true;
  record_.description = "CPU doesn't support CPUID order";
  return false;
}

bool CpuInfo::Detect() {
  if (!HasCpuid()) return false;
  std::string vendor = VendorOf(source_.Query(0));
  if (vendor == "GenuineIntel") ReadVendorLeaves(/*amd=*/false);
  if (vendor == "AuthenticAMD") ReadVendorLeaves(/*amd=*/true);
  return true;
}

void CpuInfo::ReadVendorLeaves(bool amd) {
  os::CpuidRegisters leaf1 = source_.Query(1);
  Record r;
  r.stepping = static_cast<int32_t>(leaf1.eax & 0xF);
  r.model = static_cast<int32_t>((leaf1.eax >> 4) & 0xF);
  r.family = static_cast<int32_t>((leaf1.eax >> 8) & 0xF);
  r.mmx = Bit(leaf1.edx, 23);
  r.sse = Bit(leaf1.edx, 25);
  r.sse2 = Bit(leaf1.edx, 26);
  ReadVectorExtensions(leaf1, r);
  // Leaf 0x80000000 reports the highest extended leaf; zero means 0x80000001 cannot be asked.
  if (amd && source_.Query(0x80000000).eax != 0) {
    uint32_t edx = source_.Query(0x80000001).edx;
    r.amd3dNow = Bit(edx, 31);
    r.amd3dNowExt = Bit(edx, 30);
  }
  // Bit 4 announces the time-stamp counter; without it no measurement is made. Otherwise the call
  // blocks for about measureMs_ milliseconds.
  uint32_t mhz = Bit(leaf1.edx, 4) ? MeasureMhz(measureMs_) : 0;

  std::string d = amd ? "CPU is AMD" : "CPU is Intel";
  if (r.mmx) d += " MMX";
  if (r.sse) d += " SSE";
  if (r.sse2) d += " SSE2";
  if (r.amd3dNow) d += " 3DNow!";
  if (r.amd3dNowExt) d += " 3DNow2!";
  if (amd) d += FormatText(" Family %d Model %d Step %d", r.family, r.model, r.stepping);
  if (mhz != 0) d += FormatText(" %uMHz", mhz);
  TruncateText(d, kDescriptionSize - 1);
  r.description = std::move(d);
  record_ = std::move(r);
}

void CpuInfo::ReadVectorExtensions(const os::CpuidRegisters& leaf1, Record& r) const {
  // The system must save the YMM state (and for AVX-512 the mask and ZMM state) across switches.
  const uint64_t xcr0 = Bit(leaf1.ecx, 27) ? source_.ReadXcr0() : 0;
  // XCR0 bits 1 and 2 cover the SSE and AVX state, bits 5 to 7 the AVX-512 mask and ZMM state.
  // Every bit of a mask must be set, hence the comparison with the mask itself.
  const bool ymm = (xcr0 & 0x6) == 0x6;
  const bool zmm = ymm && (xcr0 & 0xE0) == 0xE0;
  // Leaf 0 gives the highest basic leaf; the answer to leaf 7 means nothing when it lies above
  // that limit.
  if (source_.Query(0).eax < 7) return;
  const uint32_t ebx = source_.Query(7).ebx;
  r.avx2 = ymm && Bit(ebx, 5);
  r.avx512bw = zmm && Bit(ebx, 16) && Bit(ebx, 30);
}

uint32_t CpuInfo::MeasureMhz(uint32_t milliseconds) const {
  if (milliseconds == 0) return 0;
  const os::Clock& clock = os::CurrentClock();
  uint32_t startTick = clock.TickCount();
  uint64_t start = source_.ReadTimestamp();
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero.
  while (clock.TickCount() - startTick < milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Ticks per microsecond equal MHz: 1,500,000,000 ticks over 500 ms give 1,500,000,000 / 500,000
  // = 3000.
  uint64_t end = source_.ReadTimestamp();
  // The whole difference: its low 32 bits alone wrap on processors above 8.6 GHz.
  return static_cast<uint32_t>((end - start) / (uint64_t{milliseconds} * 1000));
}

std::string CpuInfo::SerializeRecord() const {
  std::string out;
  out.reserve(kRecordSize);
  for (bool flag : {record_.sse, record_.sse2, record_.mmx, record_.amd3dNow, record_.amd3dNowExt})
    out.push_back(flag ? 1 : 0);
  // Padding after the five flags puts stepping at offset 8; the total is 5 + 3 + 12 + 512 = 532
  // bytes.
  out.append(3, '\0');
  PutInt32(out, record_.stepping);
  PutInt32(out, record_.family);
  PutInt32(out, record_.model);
  // Cutting to 511 bytes leaves room for at least one NUL.
  std::string description = record_.description.substr(0, kDescriptionSize - 1);
  description.resize(kDescriptionSize, '\0');
  out += description;
  return out;
}

CpuInfo::Record CpuInfo::ParseRecord(std::string_view bytes) {
  // A short input returns this default record. avx2 and avx512bw are not in the bytes and stay
  // false, so LoadCache clears them and Detect is needed to fill them.
  Record r;
  if (bytes.size() < kRecordSize) return r;
  r.sse = bytes[0] != 0;
  r.sse2 = bytes[1] != 0;
  r.mmx = bytes[2] != 0;
  r.amd3dNow = bytes[3] != 0;
  r.amd3dNowExt = bytes[4] != 0;
  r.stepping = GetInt32(bytes, 8);
  r.family = GetInt32(bytes, 12);
  r.model = GetInt32(bytes, 16);
  std::string_view text = bytes.substr(20, kDescriptionSize - 1);  // always NUL-terminated
  r.description = std::string(text.substr(0, text.find('\0')));
  return r;
}

bool CpuInfo::SaveCache(std::string_view path) const {
  return WriteFileAtomically(path, std::string(kCacheMagic, kMagicSize) + SerializeRecord());
}

bool CpuInfo::LoadCache(std::string_view path) {
  std::string bytes;
  if (!ReadBinaryFile(path, bytes, kMagicSize + kRecordSize + 4096)) return false;
  if (bytes.size() < kMagicSize + kRecordSize) return false;
  if (bytes.compare(0, kMagicSize, kCacheMagic, kMagicSize) != 0) return false;
  record_ = ParseRecord(std::string_view(bytes).substr(kMagicSize));
  return true;
}
