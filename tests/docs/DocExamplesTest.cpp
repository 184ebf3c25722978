// Every documentation page's example is assembled and run as the page tells its reader: its
// files written, its commands typed in order. What a run shows is checked where the page says
// what it shows.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/ButtonExample.h"
#include "tests/docs/PointAndClickExample.h"
#include "tests/docs/VisualNovelExample.h"
#include "tests/support/ColourNear.h"
#include "tests/support/DocExamples.h"
#include "tests/support/SavedFrame.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/SoundFiles.h"

namespace {

namespace fs = std::filesystem;
using docexamples::DocExample;
using savedframe::SavedFrame;

fs::path Docs() {
  return fs::path(std::getenv("KVR_SOURCE_DIR")) / "docs";
}

// A file of the example that no command uses and no other file includes is never assembled.
void ExpectEveryFileUsed(const DocExample& example) {
  for (const auto& [name, text] : example.files) {
    bool used = false;
    for (const std::string& command : example.commands)
      used = used || command.find(name) != std::string::npos;
    for (const auto& [other, otherText] : example.files) {
      used = used || otherText.find("\"" + name + "\"") != std::string::npos;
    }
    EXPECT_TRUE(used) << name << " is shown but no command of the page's example uses it";
  }
}

// The button example's first frames show both buttons as they are normally: frame 0 of each
// picture, at the places the script gives, on the cleared screen.
void ExpectBothButtonsShown(const TempFolder& folder) {
  const SavedFrame frame = savedframe::ReadFrame(folder / "frames/frame-000003.png");
  ASSERT_GT(frame.width, 0);
  using namespace buttonexample;
  const struct {
    int32_t x, y;
    uint32_t colour;
  } points[] = {
      {kYesLeft + 10, kYesTop + 10, kYesColours[0]},
      {kNoLeft + kCellWidth - 10, kNoTop + kCellHeight - 10, kNoColours[0]},
      {kYesLeft + kCellWidth + 10, kYesTop + 10, 0},  // one cell of each picture is drawn
      {10, 10, 0},
  };
  for (const auto& p : points) {
    EXPECT_TRUE(ColourNear(frame.At(p.x, p.y), p.colour, 4))
        << p.x << "," << p.y << ": " << std::hex << frame.At(p.x, p.y);
  }
}

// Whether white text stands in the rows from `top`, 32 rows high, of the message and save
// examples' frames (white on black: the line at its text origin, y 380, or a backlog entry at
// y 40).
bool TextInRows(const SavedFrame& frame, int32_t top) {
  for (int32_t y = top; y < top + 32; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      if (ColourNear(frame.At(x, y), 0xFFFFFF, 0x30)) return true;
    }
  }
  return false;
}

fs::path FramePath(const fs::path& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%06d.png", number);
  return folder / name;
}

// The message example's runs end when the start script returns, before their frame limits: the
// first, led by clicks and keys, shows the backlog on the wheel's turn and ends on its third
// line; the second, with Ctrl held, skips the three lines read by then in a few frames.
void ExpectMessageRunsEnded(const TempFolder& folder) {
  int frames = 0;
  bool backlogShown = false;
  while (fs::exists(FramePath(folder / "first", frames + 1))) {
    ++frames;
    const SavedFrame frame = savedframe::ReadFrame(FramePath(folder / "first", frames));
    backlogShown = backlogShown || (TextInRows(frame, 40) && !TextInRows(frame, 380));
  }
  EXPECT_GE(frames, 200);  // the last step is given after frame 200
  EXPECT_LT(frames, 2000);
  EXPECT_TRUE(backlogShown);
  const SavedFrame last = savedframe::ReadFrame(FramePath(folder / "first", frames));
  EXPECT_TRUE(TextInRows(last, 380) && !TextInRows(last, 40));
  EXPECT_TRUE(fs::exists(FramePath(folder / "again", 1)));
  EXPECT_FALSE(fs::exists(FramePath(folder / "again", 300)));
}

// Whether two frames show the same pixels in the rows from `top`, `height` high.
bool SameRows(const SavedFrame& a, const SavedFrame& b, int32_t top, int32_t height) {
  if (a.width != b.width || a.width == 0) return false;
  for (int32_t y = top; y < top + height; ++y) {
    for (int32_t x = 0; x < a.width; ++x) {
      if (!ColourNear(a.At(x, y), b.At(x, y), 4)) return false;
    }
  }
  return true;
}

// The save example's run saves the second line's step, and its load takes the story back there:
// after the load (at frame 80) the second line shows again as it showed before the save, not the
// third line the load left, and the story needs three more presses to end (the last at frame
// 140). The load's box is on standard error.
void ExpectTheLoadWentBack(const TempFolder& folder) {
  EXPECT_EQ(docexamples::ReadText(folder / "save/slot00.dat"), std::string("\0\0\0\0\1\0\0\0", 8));
  EXPECT_NE(docexamples::ReadText(folder / "output.txt").find("スロット1から2行めに戻ります。"),
            std::string::npos)
      << docexamples::ReadText(folder / "output.txt");
  const fs::path frames = folder / "frames";
  const SavedFrame second = savedframe::ReadFrame(FramePath(frames, 30));
  const SavedFrame third = savedframe::ReadFrame(FramePath(frames, 70));
  const SavedFrame loaded = savedframe::ReadFrame(FramePath(frames, 90));
  ASSERT_GT(loaded.width, 0);
  EXPECT_TRUE(TextInRows(second, 380) && TextInRows(third, 380));
  EXPECT_FALSE(SameRows(second, third, 380, 32));
  EXPECT_TRUE(SameRows(loaded, second, 380, 32));
  EXPECT_TRUE(fs::exists(FramePath(frames, 140)));
  EXPECT_FALSE(fs::exists(FramePath(frames, 1000)));
}

// The colour at a point of the last frame saved in a folder.
uint32_t LastFrameAt(const fs::path& folder, int32_t x, int32_t y) {
  int frames = 0;
  while (fs::exists(FramePath(folder, frames + 1))) ++frames;
  const SavedFrame last = savedframe::ReadFrame(FramePath(folder, frames));
  return last.width > 0 ? last.At(x, y) : 0xDEADBEEF;
}

// The choice example's start script changed as `change` does, run again with the same input:
// what it told on standard error. Its frames go into `frames`.
std::string RunChoiceVariant(const DocExample& example, const TempFolder& folder,
                             const std::function<void(std::string&)>& change,
                             const std::string& frames) {
  std::string start;
  for (const auto& [name, text] : example.files) {
    if (name == "start.kvs") start = text;
  }
  change(start);
  const DocExample variant{
      {{"start.kvs", start}},
      {"kvr-asm -o start.spt start.kvs",
       "kvr . --headless --input choose.txt --frames 1000 --dump-frames " + frames}};
  EXPECT_EQ(docexamples::RunDocExample(variant, folder.Path()), "");
  return docexamples::ReadText(folder / "output.txt");
}

// The choice example's run: the Enter that ended the line, let go with the pointer over "yes",
// chose nothing, and the later click on "no" chose it (the box says so on standard error); the
// last frame shows "no" alone in its normal colour. Without the wait before the first poll, or
// with only `Button.ResetInput` and `Input.ClearKeyQueues` there, that Enter chooses "yes"; drawn
// without `animate`, the chosen button keeps the frame the poll gave it.
void ExpectTheChoiceWaitedForTheRelease(const DocExample& example, const TempFolder& folder) {
  using namespace buttonexample;
  const std::string output = docexamples::ReadText(folder / "output.txt");
  EXPECT_NE(output.find("選んだボタン: 1"), std::string::npos) << output;
  EXPECT_EQ(output.find("選んだボタン: 0"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(FramePath(folder / "frames", 60))) << "the choice waited for the click";
  EXPECT_TRUE(
      ColourNear(LastFrameAt(folder / "frames", kNoLeft + 10, kNoTop + 10), kNoColours[0], 4));
  EXPECT_TRUE(ColourNear(LastFrameAt(folder / "frames", kYesLeft + 10, kYesTop + 10), 0, 4));

  const std::string waitFrom = "while (bool(Input.IsKeyDown";
  const std::string waitTo = "Button.ResetInput(choices)\n";
  const auto withoutTheWait = [&](const std::string& instead) {
    return [&waitFrom, &waitTo, instead](std::string& start) {
      const size_t from = start.find(waitFrom);
      const size_t to = start.find(waitTo, from);
      ASSERT_NE(to, std::string::npos) << "the page's wait is not where the test looks for it";
      start.replace(from, to + waitTo.size() - from, instead);
    };
  };
  for (const std::string instead : {"", "Input.ClearKeyQueues()\nButton.ResetInput(choices)\n"}) {
    SCOPED_TRACE(instead);
    const std::string unwaited = RunChoiceVariant(example, folder, withoutTheWait(instead), "x");
    EXPECT_NE(unwaited.find("選んだボタン: 0"), std::string::npos) << unwaited;
  }
  const std::string kept = RunChoiceVariant(
      example, folder,
      [](std::string& start) {
        const std::string drawn = "Sprite.Draw(no, true, false, true, 0)";
        const size_t at = start.find(drawn);
        ASSERT_NE(at, std::string::npos);
        start.replace(at, drawn.size(), "Sprite.Draw(no, false, false, true, 0)");
      },
      "kept");
  EXPECT_NE(kept.find("選んだボタン: 1"), std::string::npos) << kept;
  EXPECT_TRUE(ColourNear(LastFrameAt(folder / "kept", kNoLeft + 10, kNoTop + 10), kNoColours[1], 4))
      << "the hover frame the last poll gave it";
}

// The files the sound novel, visual novel and GDI pages ask their reader to bring: a voice (a
// tenth of a second of a tone) and three pictures of the screen's size: blue, red, and a mask whose
// alpha rises from 0 at the left edge to 255 at the right.
constexpr uint32_t kOldColour = 0x2828C8, kSceneColour = 0xC82828;
void PaintPagePictures(const fs::path& folder) {
  std::vector<int16_t> tone(2205);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(i % 50 < 25 ? 3000 : -3000);
  ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / "misaki001.wav").string(),
                                           kvr::tools::SoundFiles::Wave16(22050, 1, tone)));
  constexpr uint32_t kWidth = 640, kHeight = 480;
  std::vector<uint32_t> mask(kWidth * kHeight);
  for (uint32_t i = 0; i < mask.size(); ++i) mask[i] = ((i % kWidth) * 255 / (kWidth - 1)) << 24;
  const struct {
    const char* name;
    std::vector<uint32_t> argb;
  } pictures[] = {
      {"old.bmp", std::vector<uint32_t>(kWidth * kHeight, 0xFF000000u | kOldColour)},
      {"scene.bmp", std::vector<uint32_t>(kWidth * kHeight, 0xFF000000u | kSceneColour)},
      {"mask.bmp", mask},
  };
  for (const auto& p : pictures) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / p.name).string(),
                                             kvr::tools::WriteBmpPicture(kWidth, kHeight, p.argb)));
  }
}

// The sound novel's run: each line's box as the page shows it, the voice played without a word.
void ExpectTheNovelsLines(const TempFolder& folder) {
  const std::string output = docexamples::ReadText(folder / "output.txt");
  for (const char* line : {
           "box [描かない間] 0 夕暮れの坂を、美咲が上ってくる。 -> 1\n",
           "box [行] 0 夕暮れの坂を、美咲が上ってくる。 / 夕暮ゆうぐれれの坂を、美咲が上ってくる。 "
           "-> 1\n",
           "box [行] 1 「手紙、読んでくれた？」 / 「手紙、読んでくれた？」 -> 1\n",
       }) {
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
  }
  EXPECT_EQ(output.find("kvr:"), std::string::npos) << output;
}

// The GDI page's run: the red scene comes in from the right (a frame shows it right and the blue
// picture left), the fade's first frame is 80 % red and 20 % blue, the last frame all blue.
void ExpectTheWipeAndTheFade(const TempFolder& folder) {
  const fs::path frames = folder / "frames";
  bool wipedFromTheRight = false, fadeStep = false;
  int count = 0;
  while (fs::exists(FramePath(frames, count + 1))) {
    ++count;
    const SavedFrame frame = savedframe::ReadFrame(FramePath(frames, count));
    wipedFromTheRight = wipedFromTheRight || (ColourNear(frame.At(630, 240), kSceneColour, 4) &&
                                              ColourNear(frame.At(10, 240), kOldColour, 4));
    fadeStep = fadeStep || ColourNear(frame.At(320, 240), 0xA82848, 4);
  }
  EXPECT_TRUE(wipedFromTheRight);
  EXPECT_TRUE(fadeStep);
  EXPECT_TRUE(ColourNear(LastFrameAt(frames, 320, 240), kOldColour, 4));
}

// The values page's run: the byte counts, the cuts, the int's default kept and the String
// emptied by the registry values that are not there, the missing picture asked for and not
// loaded, and the range error that ends the game without asking, although the start-up file
// offers to go on. Its file holds the five records the page lists, byte for byte.
void ExpectTheValuesRun(const TempFolder& folder) {
  const std::string output = docexamples::ReadText(folder / "output.txt");
  for (const char* line :
       {"box [バイト] 10 3 -> 1\n", "box [二文字] 美咲 -> 1\n", "box [前] 美咲 -> 1\n",
        "box [後] ケン -> 1\n", "box [音量] 100 -> 1\n", "box [主人公] [] -> 1\n",
        "box [絵] cg-secret.bmp はまだない -> 1\n",
        "値は 0 以上 128 未満で設定しなくてはいけません。", "exit status 255\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
  }
  EXPECT_EQ(output.find("続行しますか"), std::string::npos) << output;
  EXPECT_EQ(output.find("ここには来ない"), std::string::npos) << output;
  EXPECT_EQ(output.find("cg-secret.bmp: missing"), std::string::npos) << output;
  const std::string expected =
      "00 00 00 00 64 00 00 00 "                           // int 100
      "01 00 00 00 01 "                                    // bool true
      "02 00 00 00 00 00 00 3f "                           // float 0.5
      "03 00 00 00 04 00 00 00 83 50 83 93 "               // String "ケン", 4 bytes of Shift-JIS
      "00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 ";  // int 1, 0, 1
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kvr::tools::HostFiles::Read(folder / "values.dat", &bytes));
  std::string written;
  for (const uint8_t byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), "%02x ", byte);
    written += hex;
  }
  EXPECT_EQ(written, expected);
}

// The point-and-click page's run: the door lit while the pointer rests on it (steps at frames 20
// and 40) and plain once it has left (60); after the click on the key (80) the floor is bare
// where the key lay and the key stands in the bar's first place; the first click on the door
// found it locked, the last one opened it and ended the game, well before its frame limit.
void ExpectTheSceneWasPlayed(const TempFolder& folder) {
  using namespace pointandclick;
  const std::string output = docexamples::ReadText(folder / "output.txt");
  const size_t locked = output.find("box [扉] 鍵がかかっている。 -> 1\n");
  const size_t opened = output.find("box [扉] 鍵で扉を開けた。 -> 1\n");
  EXPECT_NE(locked, std::string::npos) << output;
  EXPECT_NE(opened, std::string::npos) << output;
  EXPECT_LT(locked, opened) << output;
  const fs::path frames = folder / "frames";
  const auto at = [&](int number, int32_t x, int32_t y) {
    const SavedFrame frame = savedframe::ReadFrame(FramePath(frames, number));
    return frame.width > 0 ? frame.At(x, y) : 0xDEADBEEF;
  };
  const int32_t doorX = kDoorLeft + kDoorWidth / 2, doorY = kDoorTop + kDoorHeight / 2;
  const int32_t keyX = kKeyLeft + kKeySide / 2, keyY = kKeyTop + kKeySide / 2;
  const int32_t placeX = kFirstPlaceLeft + kKeySide / 2, placeY = kFirstPlaceTop + kKeySide / 2;
  const struct {
    int frame;
    int32_t x, y;
    uint32_t colour;
    const char* what;
  } looks[] = {
      {10, doorX, doorY, kDoorColours[0], "the door before the pointer comes"},
      {30, doorX, doorY, kDoorColours[1], "the door under the pointer"},
      {50, doorX, doorY, kDoorColours[1], "the door under the pointer after its click"},
      {30, keyX, keyY, kKeyColours[0], "the key on the floor"},
      {30, placeX, placeY, kBarColour, "the bar's first place, empty"},
      {75, doorX, doorY, kDoorColours[0], "the door once the pointer has left"},
      {95, keyX, keyY, kRoomColour, "the floor where the key lay"},
      {95, placeX, placeY, kKeyColours[0], "the key in the bar's first place"},
  };
  for (const auto& look : looks) {
    EXPECT_TRUE(ColourNear(at(look.frame, look.x, look.y), look.colour, 4))
        << look.what << " in frame " << look.frame << ": " << std::hex
        << at(look.frame, look.x, look.y);
  }
  EXPECT_FALSE(fs::exists(FramePath(frames, 300))) << "the game did not end at the door";
}

// Whether `text` holds the lines in their order.
bool HoldsInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    at = text.find(line, at);
    if (at == std::string::npos) return false;
    at += line.size();
  }
  return true;
}

// The visual novel's two runs. The first: the name typed in the dialog in the line the game built,
// the backlog's voice found, the first ending, the quit question and the end function. The second
// starts from what the first kept (one play, the first ending, the auto mode and the name from
// the registry; the first found no name there and offered its default), and after the load shows
// the name the save kept (the run starts no new game: only the load can have set it). The file kept
// across plays holds its records as the page spells them out, and so does the save. The frames:
// "おまけ" hidden before any ending and shown after one; the built line over the window; the
// backlog instead of the line; the window hidden; the extras' buttons of the unseen ending hidden;
// the choice reached by frame 166, Ctrl having skipped the read line at 150 with no click (the
// auto mode alone ends that line about frame 177); the second ending reached with no click on the
// unread line before it (the auto mode).
void ExpectTheNovelWasPlayedTwice(const TempFolder& folder) {
  using namespace visualnovel;
  const std::string first = docexamples::ReadText(folder / "first.log");
  const std::string again = docexamples::ReadText(folder / "again.log");
  EXPECT_TRUE(HoldsInOrder(first,
                           {
                               "box [記録] 0回 エンディング 0 0 オート 0 ケン -> 1\n",
                               "box [行] 「ユウくん、って呼んでいい？」 -> 1\n",
                               "box [ボイス] 0 1 -> 1\n",
                               "box [エンディング] 1 -> 1\n",
                               "box [確認] 終了します。\nよろしいですか？ -> 6\n",
                               "box [終わり] また遊んでね。 -> 1\n",
                           }))
      << first;
  EXPECT_TRUE(HoldsInOrder(again,
                           {
                               "box [記録] 1回 エンディング 1 0 オート 1 ユウ -> 1\n",
                               "box [曲] theme1.wav 1 -> 1\n",
                               "box [行] 「ユウくん、って呼んでいい？」 -> 1\n",
                               "box [エンディング] 2 -> 1\n",
                               "box [終わり] また遊んでね。 -> 1\n",
                           }))
      << again;
  EXPECT_EQ(first.find("kvr:"), std::string::npos) << first;
  EXPECT_EQ(again.find("kvr:"), std::string::npos) << again;
  // An int 2, then two bools both true.
  EXPECT_EQ(docexamples::ReadText(folder / "save/extras.dat"),
            std::string("\0\0\0\0\2\0\0\0\1\0\0\0\1\1", 14));
  // The step, an int 2, the route, an int 0, then the name: a string of 4 bytes, ユウ in
  // Shift-JIS.
  EXPECT_EQ(docexamples::ReadText(folder / "save/slot00.dat"),
            std::string("\0\0\0\0\2\0\0\0\0\0\0\0\0\0\0\0\3\0\0\0\4\0\0\0\x83\x86\x83\x45", 28));

  const auto frameOf = [&](const char* run, int number) {
    return savedframe::ReadFrame(FramePath(folder / run, number));
  };
  // A point right of the label of the menu's button `index`.
  const auto plateAt = [](const SavedFrame& frame, int32_t index) {
    return frame.width > 0 ? frame.At(kPlateLeft + 180, kPlateTop + index * kPlateStep + 20)
                           : 0xDEADBEEF;
  };
  const auto windowAt = [](const SavedFrame& frame) {
    return frame.width > 0 ? frame.At(20, kWindowTop + 110) : 0xDEADBEEF;
  };
  const struct {
    const char* run;
    int frame;
    int32_t plate;
    uint32_t colour;
    const char* what;
  } plates[] = {
      {"first", 5, 0, kPlateColours[0], "はじめから on the first title"},
      {"first", 5, 2, kTitleColour, "おまけ hidden on the first title"},
      {"again", 5, 2, kPlateColours[0], "おまけ on the title after an ending"},
      {"again", 20, 0, kPlateColours[0], "the first ending's picture in the extras"},
      {"again", 20, 1, kTitleColour, "the second ending's picture hidden"},
      {"again", 20, 3, kTitleColour, "the second ending's music hidden"},
      {"again", 166, 0, kPlateColours[0], "the choice, the read line skipped with Ctrl"},
      {"again", 166, 2, kSchoolColour, "the choice's unused buttons hidden"},
  };
  for (const auto& p : plates) {
    const uint32_t seen = plateAt(frameOf(p.run, p.frame), p.plate);
    EXPECT_TRUE(ColourNear(seen, p.colour, 4))
        << p.what << " (" << p.run << " frame " << p.frame << "): " << std::hex << seen;
  }
  const SavedFrame named = frameOf("first", 80);
  const SavedFrame backlog = frameOf("first", 100);
  const SavedFrame hidden = frameOf("first", 125);
  EXPECT_TRUE(ColourNear(windowAt(named), kWindowColour, 4) && TextInRows(named, 380));
  EXPECT_TRUE(TextInRows(backlog, 40) && !TextInRows(backlog, 380));
  EXPECT_TRUE(ColourNear(windowAt(hidden), kSchoolColour, 4) && !TextInRows(hidden, 380));
  const struct {
    const char* run;
    int frame;
    uint32_t colour;
  } endings[] = {{"first", 230, kEndingColours[0]},
                 {"again", 40, kEndingColours[0]},
                 {"again", 350, kEndingColours[1]}};
  for (const auto& e : endings) {
    EXPECT_TRUE(ColourNear(windowAt(frameOf(e.run, e.frame)), e.colour, 4))
        << e.run << " frame " << e.frame;
  }
}

TEST(DocExamplesTest, EveryPagesExampleRuns) {
  for (const auto& entry : fs::directory_iterator(Docs())) {
    if (entry.path().extension() != ".md") continue;
    const std::string page = entry.path().filename().string();
    SCOPED_TRACE(page);
    const DocExample example = docexamples::ReadDocExample(docexamples::ReadText(entry.path()));
    ExpectEveryFileUsed(example);
    if (example.commands.empty()) continue;
    TempFolder folder;
    buttonexample::PaintPictures(folder.Path());
    pointandclick::PaintPictures(folder.Path());
    visualnovel::PaintFiles(folder.Path());
    PaintPagePictures(folder.Path());
    EXPECT_EQ(docexamples::RunDocExample(example, folder.Path()), "");
    if (page == "game-files.md") ExpectBothButtonsShown(folder);
    if (page == "message-text.md") ExpectMessageRunsEnded(folder);
    if (page == "saving.md") ExpectTheLoadWentBack(folder);
    if (page == "choices.md") ExpectTheChoiceWaitedForTheRelease(example, folder);
    if (page == "sound-novel.md") ExpectTheNovelsLines(folder);
    if (page == "gdi-pictures.md") ExpectTheWipeAndTheFade(folder);
    if (page == "values-and-text.md") ExpectTheValuesRun(folder);
    if (page == "point-and-click.md") ExpectTheSceneWasPlayed(folder);
    if (page == "visual-novel.md") ExpectTheNovelWasPlayedTwice(folder);
  }
}

// The anchor a heading gets: lower case, spaces as hyphens, other punctuation dropped.
std::string Anchor(std::string_view heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// Whether the page has a heading with the anchor.
bool HasHeading(const std::string& page, const std::string& anchor) {
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("#")) continue;
    const size_t text = line.find_first_not_of('#');
    if (text != std::string::npos && line[text] == ' ' && Anchor(line.substr(text + 1)) == anchor)
      return true;
  }
  return false;
}

// Every link from one page to another (or to a heading of one) lands: the README's and the pages'.
// The README's table of pages names every page.
TEST(DocExamplesTest, EveryLinkBetweenThePagesLands) {
  const std::string readme = docexamples::ReadText(Docs().parent_path() / "README.md");
  for (const auto& entry : fs::directory_iterator(Docs())) {
    if (entry.path().extension() != ".md") continue;
    const std::string row = "| [docs/" + entry.path().filename().string() + "](";
    EXPECT_NE(readme.find(row), std::string::npos) << row;
  }
  std::vector<fs::path> pages = {Docs().parent_path() / "README.md"};
  for (const auto& entry : fs::directory_iterator(Docs())) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  size_t links = 0;
  for (const fs::path& page : pages) {
    const std::string text = docexamples::ReadText(page);
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      const size_t end = text.find(')', at);
      ASSERT_NE(end, std::string::npos);
      const std::string target = text.substr(at + 2, end - at - 2);
      if (target.starts_with("http")) continue;
      SCOPED_TRACE(page.filename().string() + " -> " + target);
      const size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path landing = file.empty() ? page : page.parent_path() / file;
      ASSERT_TRUE(fs::exists(landing));
      if (hash != std::string::npos) {
        EXPECT_TRUE(HasHeading(docexamples::ReadText(landing), target.substr(hash + 1)));
      }
      ++links;
    }
  }
  EXPECT_GT(links, 10u);
}

}  // namespace
