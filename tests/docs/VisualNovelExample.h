#pragma once

// The pictures and music that docs/visual-novel.md asks its reader to bring, each picture one
// colour a cell (painted as the point-and-click page's are), and the places its scripts put things.
// (Its voice, "misaki001.wav", is the sound novel's.)

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/docs/PointAndClickExample.h"
#include "tools/HostFiles.h"
#include "tools/SoundFiles.h"

namespace visualnovel {

// 0xRRGGBB.
constexpr uint32_t kTitleColour = 0x283C78, kSchoolColour = 0x70A0D0, kWindowColour = 0x181818;
constexpr std::array<uint32_t, 2> kEndingColours = {0xE0A040, 0x5060A0};
// A menu button: normal, under the pointer, pressed.
constexpr std::array<uint32_t, 3> kPlateColours = {0x406040, 0x60A060, 0x305030};

// The menu's five buttons, 200 by 40, one under the other from (220, 200), 50 apart; the point
// of each looked at lies right of its label. The message window fills the screen's bottom from
// y 360.
constexpr int32_t kPlateLeft = 220, kPlateTop = 200, kPlateStep = 50;
constexpr int32_t kPlateWidth = 200, kPlateHeight = 40;
constexpr int32_t kWindowTop = 360;

// Half a second of a tone, a different pitch for each theme.
inline std::vector<uint8_t> Theme(int32_t period) {
  std::vector<int16_t> tone(11025);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(static_cast<int32_t>(i) % period < period / 2 ? 2000 : -2000);
  return kvr::tools::SoundFiles::Wave16(22050, 1, tone);
}

inline void PaintFiles(const std::filesystem::path& folder) {
  using pointandclick::Cells;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"title.bmp", Cells(640, 480, {kTitleColour})},
      {"school.bmp", Cells(640, 480, {kSchoolColour})},
      {"window.bmp", Cells(640, 120, {kWindowColour})},
      {"plate-cells.bmp",
       Cells(kPlateWidth, kPlateHeight, {kPlateColours[0], kPlateColours[1], kPlateColours[2]})},
      {"ending1.bmp", Cells(640, 480, {kEndingColours[0]})},
      {"ending2.bmp", Cells(640, 480, {kEndingColours[1]})},
      {"theme1.wav", Theme(50)},
      {"theme2.wav", Theme(40)},
  };
  for (const auto& f : files) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / f.name).string(), f.bytes)) << f.name;
  }
}

}  // namespace visualnovel
