/*
 * Keeps one cached entry per listed render state, in a table built at compile time from ranges of
 * state numbers. Bind gives each entry its number and device; after that Find maps a number to its
 * entry, while Capture, ApplyAll and Dump walk them all and choose float or integer handling by
 * state. The table must stay ascending, since Find uses a binary search.
 */
#include "pmx47/graphics/RenderState.h"

#include <algorithm>
#include <bit>

#include "pmx47/graphics/DGraphics.h"

namespace {

// The ranges include both ends, and their lengths must add up to kEntries. One state too many
// would index past the array and fail to compile; one too few would leave a trailing 0, which the
// assertion on the last entry catches.
constexpr std::array<uint32_t, RenderState::kEntries> BuildStates() {
  constexpr uint32_t ranges[][2] = {{7, 9},     {14, 16},   {19, 20},   {22, 29},
                                    {34, 38},   {48, 48},   {52, 60},   {128, 137},
                                    {139, 143}, {145, 148}, {151, 152}, {154, 163},
                                    {165, 168}, {170, 176}, {178, 195}, {198, 209}};
  std::array<uint32_t, RenderState::kEntries> states{};
  size_t n = 0;
  for (const auto& range : ranges) {
    for (uint32_t s = range[0]; s <= range[1]; ++s) states[n++] = s;
  }
  return states;
}

constexpr std::array<uint32_t, RenderState::kEntries> kStates = BuildStates();
static_assert(kStates[13] == 27 && kStates[6] == 19 && kStates[7] == 20 && kStates[8] == 22);
static_assert(kStates[RenderState::kEntries - 1] == 209);

constexpr uint32_t kFloatStates[] = {36,  37,  38,  154, 155, 158, 159, 160,
                                     166, 170, 178, 179, 180, 181, 182, 183};
constexpr uint32_t kHexStates[] = {34, 58, 59, 60, 139, 193, 194, 195};

template <size_t N>
bool Listed(const uint32_t (&list)[N], uint32_t state) {
  return std::find(std::begin(list), std::end(list), state) != std::end(list);
}

}  // namespace

RenderState::RenderState() : Error("RenderState") {}

uint32_t RenderState::StateAt(size_t index) {
  return kStates[index];
}

bool RenderState::IsFloatState(uint32_t state) {
  return Listed(kFloatStates, state);
}

void RenderState::Bind(DGraphics* device) {
  for (size_t i = 0; i < kEntries; ++i) entries_[i].Bind(device, kStates[i]);
}

void RenderState::Invalidate() {
  for (RsInOut& entry : entries_) entry.Invalidate();
}

RsInOut* RenderState::Find(uint32_t state) {
  auto it = std::lower_bound(kStates.begin(), kStates.end(), state);
  // For a number in a gap lower_bound stops at the next larger one: 10 finds 14, and this test
  // turns that into null.
  if (it == kStates.end() || *it != state) return nullptr;
  return &entries_[static_cast<size_t>(it - kStates.begin())];
}

// Entries whose value already matches what was applied are not read again. Failures are ignored so
// that one state cannot stop the walk.
void RenderState::Capture() {
  for (RsInOut& entry : entries_) {
    (void)(IsFloatState(entry.state) ? entry.GetFloat() : entry.Get());
  }
}

// After Invalidate an entry holds 0 and counts as unknown, so this would send zeros unless Capture
// or Set has run since.
void RenderState::ApplyAll() {
  for (RsInOut& entry : entries_) {
    (void)(IsFloatState(entry.state) ? entry.ApplyFloat() : entry.Apply());
  }
}

void RenderState::Dump(std::FILE* file) {
  // Forces Capture to ask the device for each state. Values set but not yet sent are lost.
  Invalidate();
  Capture();
  for (const RsInOut& entry : entries_) {
    // FOGSTART and FOGEND are float states listed as integers.
    if (entry.state != 36 && entry.state != 37 && IsFloatState(entry.state)) {
      // The word holds the float's bits, so 0x3F800000 prints as 1.000000.
      std::fprintf(file, "%f\n", static_cast<double>(std::bit_cast<float>(entry.value)));
    } else if (Listed(kHexStates, entry.state)) {
      std::fprintf(file, "%x\n", entry.value);
    } else {
      std::fprintf(file, "%d\n", static_cast<int32_t>(entry.value));
    }
  }
}
