#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/os/Clock.h"
#include "platform/os/CpuId.h"
#include "pmx47/base/CpuInfo.h"

namespace {

namespace fs = std::filesystem;

os::CpuidRegisters VendorLeaf(const char (&vendor)[13]) {
  os::CpuidRegisters r;
  r.eax = 1;
  std::memcpy(&r.ebx, vendor, 4);
  std::memcpy(&r.edx, vendor + 4, 4);
  std::memcpy(&r.ecx, vendor + 8, 4);
  return r;
}

constexpr uint32_t kTsc = 1u << 4, kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;

uint32_t Signature(uint32_t family, uint32_t model, uint32_t stepping) {
  return family << 8 | model << 4 | stepping;
}

// Each time-stamp read moves the manual clock on by the measuring time, so the measurement
// ends at once with a known tick difference.
os::ManualClock* g_clock = nullptr;
constexpr uint32_t kMeasureMs = 500;

class CpuInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_clock = &clock_;
    os::SetCurrentClock(&clock_);
    cpu_.onTimestamp = [] { g_clock->AdvanceMilliseconds(kMeasureMs); };
    dir_ =
        fs::temp_directory_path() /
        ("kvr-cpu-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    os::SetCurrentClock(nullptr);
    fs::remove_all(dir_);
  }

  os::ManualClock clock_;
  os::FakeCpuId cpu_;
  fs::path dir_;
};

TEST_F(CpuInfoTest, IntelDescriptionWithMeasuredRate) {
  cpu_.leaves[0] = VendorLeaf("GenuineIntel");
  cpu_.leaves[1] = {Signature(6, 15, 11), 0, 0, kTsc | kMmx | kSse | kSse2};
  cpu_.timestampStep = uint64_t{2400} * kMeasureMs * 1000;
  CpuInfo info(cpu_);
  ASSERT_TRUE(info.Detect());
  const CpuInfo::Record& r = info.GetRecord();
  EXPECT_EQ(r.description, "CPU is Intel MMX SSE SSE2 2400MHz");
  EXPECT_TRUE(r.mmx && r.sse && r.sse2);
  EXPECT_FALSE(r.amd3dNow || r.amd3dNowExt);
  EXPECT_EQ(r.family, 6);
  EXPECT_EQ(r.model, 15);
  EXPECT_EQ(r.stepping, 11);
}

TEST_F(CpuInfoTest, AmdWithAndWithoutExtendedLeaves) {
  cpu_.leaves[0] = VendorLeaf("AuthenticAMD");
  cpu_.leaves[1] = {Signature(15, 12, 0), 0, 0, kMmx};
  CpuInfo plain(cpu_);
  ASSERT_TRUE(plain.Detect());
  EXPECT_EQ(plain.GetRecord().description, "CPU is AMD MMX Family 15 Model 12 Step 0");
  EXPECT_FALSE(plain.GetRecord().amd3dNow || plain.GetRecord().amd3dNowExt);

  cpu_.leaves[0x80000000] = {0x80000001, 0, 0, 0};
  cpu_.leaves[0x80000001] = {0, 0, 0, 3u << 30};
  CpuInfo extended(cpu_);
  ASSERT_TRUE(extended.Detect());
  EXPECT_EQ(extended.GetRecord().description,
            "CPU is AMD MMX 3DNow! 3DNow2! Family 15 Model 12 Step 0");
}

// AVX2 and AVX-512 count only where the system saves their registers (XCR0, read only when
// leaf 1 reports OSXSAVE).
TEST_F(CpuInfoTest, VectorExtensionsNeedTheSystemToSaveTheirState) {
  constexpr uint32_t kOsxsave = 1u << 27, kAvx2 = 1u << 5, kAvx512f = 1u << 16,
                     kAvx512bw = 1u << 30;
  struct Case {
    uint32_t maxLeaf, leaf1Ecx, leaf7Ebx;
    uint64_t xcr0;
    bool avx2, avx512;
  };
  const Case cases[] = {
      {7, kOsxsave, kAvx2 | kAvx512f | kAvx512bw, 0xE7, true, true},
      {7, kOsxsave, kAvx2 | kAvx512f | kAvx512bw, 0x07, true, false},   // no ZMM state
      {7, kOsxsave, kAvx2 | kAvx512f | kAvx512bw, 0x03, false, false},  // no YMM state
      {7, 0, kAvx2 | kAvx512f | kAvx512bw, 0xE7, false, false},         // XCR0 not readable
      {7, kOsxsave, kAvx2 | kAvx512f, 0xE7, true, false},               // F without BW
      {6, kOsxsave, kAvx2 | kAvx512f | kAvx512bw, 0xE7, false, false},  // no leaf 7
  };
  for (const Case& c : cases) {
    cpu_.leaves[0] = VendorLeaf("GenuineIntel");
    cpu_.leaves[0].eax = c.maxLeaf;
    cpu_.leaves[1] = {Signature(6, 15, 11), 0, c.leaf1Ecx, kSse2};
    cpu_.leaves[7] = {0, c.leaf7Ebx, 0, 0};
    cpu_.xcr0 = c.xcr0;
    CpuInfo info(cpu_);
    info.SetMeasureMilliseconds(0);
    ASSERT_TRUE(info.Detect());
    EXPECT_EQ(info.GetRecord().avx2, c.avx2) << c.leaf7Ebx << " " << c.xcr0;
    EXPECT_EQ(info.GetRecord().avx512bw, c.avx512) << c.leaf7Ebx << " " << c.xcr0;
    // The flags are not part of the description or of the cached record.
    EXPECT_EQ(info.GetRecord().description, "CPU is Intel SSE2");
  }
}

TEST_F(CpuInfoTest, NoCpuidAndUnknownVendors) {
  cpu_.hasCpuid = false;
  CpuInfo none(cpu_);
  EXPECT_FALSE(none.Detect());
  EXPECT_EQ(none.GetRecord().description, "CPU doesn't support CPUID order");
  EXPECT_FALSE(none.GetRecord().mmx);

  cpu_.hasCpuid = true;
  cpu_.leaves[0] = VendorLeaf("OtherVendor!");
  cpu_.leaves[1] = {Signature(6, 1, 1), 0, 0, kMmx};
  CpuInfo other(cpu_);
  EXPECT_TRUE(other.Detect());
  EXPECT_EQ(other.GetRecord().description, "");
  EXPECT_FALSE(other.GetRecord().mmx);
}

TEST_F(CpuInfoTest, MeasureMhzUsesTheGivenTimeAndTheWholeCounter) {
  cpu_.timestampStep = uint64_t{9000} * kMeasureMs * 1000;  // 9 GHz: beyond 32 bits of ticks
  CpuInfo info(cpu_);
  EXPECT_EQ(info.MeasureMhz(kMeasureMs), 9000u);
  EXPECT_EQ(info.MeasureMhz(0), 0u);
}

TEST_F(CpuInfoTest, CacheRoundTripsAndRefusesOtherFiles) {
  cpu_.leaves[0] = VendorLeaf("AuthenticAMD");
  cpu_.leaves[1] = {Signature(15, 12, 2), 0, 0, kMmx | kSse};
  CpuInfo info(cpu_);
  ASSERT_TRUE(info.Detect());
  const std::string cache = (dir_ / "cpu.cache").string();
  ASSERT_TRUE(info.SaveCache(cache));
  EXPECT_EQ(fs::file_size(cache), 16 + CpuInfo::kRecordSize);

  CpuInfo loaded(cpu_);
  ASSERT_TRUE(loaded.LoadCache(cache));
  EXPECT_EQ(loaded.GetRecord().description, info.GetRecord().description);
  EXPECT_EQ(loaded.GetRecord().stepping, 2);
  EXPECT_TRUE(loaded.GetRecord().sse);
  EXPECT_EQ(loaded.SerializeRecord(), info.SerializeRecord());

  std::string good;
  {
    std::ifstream in(cache, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string wrongMagic = good;
  wrongMagic[15] = '2';
  std::string unterminated = good;
  std::fill(unterminated.begin() + 36, unterminated.end(), 'x');
  struct Case {
    std::string name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"magic", wrongMagic, false},
      {"short", good.substr(0, good.size() - 1), false},
      {"empty", "", false},
      {"unterminated", unterminated, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir_ / c.name, std::ios::binary) << c.bytes;
    CpuInfo target(cpu_);
    target.SetMeasureMilliseconds(0);
    EXPECT_EQ(target.LoadCache((dir_ / c.name).string()), c.ok);
    EXPECT_LT(target.GetRecord().description.size(), CpuInfo::kDescriptionSize);
    if (!c.ok) {
      EXPECT_EQ(target.GetRecord().description, "");  // unchanged
    }
  }
  EXPECT_FALSE(info.LoadCache((dir_ / "missing").string()));
  EXPECT_FALSE(info.SaveCache((dir_ / "no" / "folder").string()));
}

TEST(CpuInfoSystemTest, DetectsTheRealProcessorQuickly) {
  CpuInfo info;
  info.SetMeasureMilliseconds(20);
  bool detected = info.Detect();
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_TRUE(detected);
  EXPECT_TRUE(info.GetRecord().sse2 || info.GetRecord().description.empty());
#else
  EXPECT_FALSE(detected);
#endif
}

}  // namespace
