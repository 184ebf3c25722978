// Button sets: the keyboard and mouse steps of the poll (as tables of polls), click latching,
// sounds, the frame each state draws (read back from the presented frame), rectangles, the range
// checks, and references to sprites and sounds whose variables have gone.
#include <gtest/gtest.h>

#include "engine/commands/ButtonObject.h"
#include "engine/commands/SpriteObject.h"
#include "pmx47/sound/Sound.h"
#include "tests/engine/commands/InputTestFixture.h"
#include "tools/AnimationTrailerWriter.h"

namespace {

constexpr int32_t kNext = 0x27, kPrevious = 0x25, kDecide = 0x0D;

// A sound element that counts the times it is started.
class CountingSound final : public ScriptObject, public Sound {
 public:
  void Reset() override {}
  bool Play(bool) override {
    ++plays;
    return true;
  }
  int plays = 0;
};

// Four buttons of 10 by 10 pixels in a row from (0, 0), 10 apart, with key sets and sounds.
class ButtonPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterObjectFactory(spt::ValueType::Sound, [] { return std::make_unique<CountingSound>(); });
    set.keys[ButtonObject::kNext] = {kNext, ButtonObject::kNoKey, ButtonObject::kNoKey, -1};
    set.keys[ButtonObject::kPrevious] = {kPrevious, ButtonObject::kNoKey, ButtonObject::kNoKey,
                                         ButtonObject::kNoKey};
    set.keys[ButtonObject::kDecide] = {kDecide, ButtonObject::kNoKey, ButtonObject::kNoKey,
                                       ButtonObject::kNoKey};
    for (int32_t i = 0; i < 4; ++i) {
      ButtonRecord b;
      b.x = i * 20;
      b.width = 10;
      b.height = 10;
      b.onSound = ElementRef<Sound>(&onSounds[i]);
      b.clickSound = ElementRef<Sound>(&clickSounds[i]);
      set.buttons.push_back(b);
    }
  }
  void TearDown() override { RegisterObjectFactory(spt::ValueType::Sound, nullptr); }

  int OnPlays(int i) { return onSounds[i].As<CountingSound>()->plays; }
  int ClickPlays(int i) { return clickSounds[i].As<CountingSound>()->plays; }

  // One poll of a table: the events queued before it, the mouse, the answer and the focus after.
  struct Step {
    std::vector<int32_t> events;
    Point mouse;
    int32_t result;
    int32_t focus;
  };
  void RunSteps(const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(set.Poll(steps[i].events, steps[i].mouse), steps[i].result);
      EXPECT_EQ(set.focus, steps[i].focus);
    }
  }

  ButtonObject set;
  ObjectSlot onSounds[4] = {ObjectSlot(spt::ValueType::Sound), ObjectSlot(spt::ValueType::Sound),
                            ObjectSlot(spt::ValueType::Sound), ObjectSlot(spt::ValueType::Sound)};
  ObjectSlot clickSounds[4] = {ObjectSlot(spt::ValueType::Sound), ObjectSlot(spt::ValueType::Sound),
                               ObjectSlot(spt::ValueType::Sound),
                               ObjectSlot(spt::ValueType::Sound)};
};

const Point kAway{200, 200};

TEST_F(ButtonPollTest, KeysMoveTheFocusOverSelectableButtonsAndChoose) {
  set.buttons[2].selectable = false;
  set.keys[ButtonObject::kDecide][1] = 1;  // the left-button release chooses too
  RunSteps({
      {{kDecide}, kAway, -1, -1},  // no focus yet: nothing is chosen
      {{kNext}, kAway, -1, 0},
      {{kNext}, kAway, -1, 1},
      {{kNext}, kAway, -1, 3},  // 2 is not selectable
      {{kNext}, kAway, -1, 0},  // round again
      {{kPrevious}, kAway, -1, 3},
      {{kPrevious}, kAway, -1, 1},
      {{}, kAway, -1, 1},        // no key, the mouse still: the focus stays
      {{kDecide}, kAway, 1, 1},  // chosen
      {{1}, kAway, 1, 1},        // the left-button release is a decide key of this set
      {{}, Point(5, 5), -1, 1},  // the mouse moved: keys let go of the focus
      {{}, Point(5, 5), -1, 0},  // and the mouse drives it
  });
  EXPECT_EQ(OnPlays(0), 2 + 1);  // focused twice by keys, then reached by the mouse
  EXPECT_EQ(OnPlays(3), 2);
  EXPECT_EQ(ClickPlays(1), 2);
}

TEST_F(ButtonPollTest, PreviousFromNoFocusGoesToTheLastButton) {
  RunSteps({{{kPrevious}, kAway, -1, 3}});
}

TEST_F(ButtonPollTest, KeysFindNothingWithoutAUsableButton) {
  for (auto& b : set.buttons) b.enable = false;
  RunSteps({{{kNext}, kAway, -1, -1}, {{kPrevious}, kAway, -1, -1}});
  ButtonObject empty;
  empty.keys = set.keys;
  EXPECT_EQ(empty.Poll({kNext}, kAway), -1);
  EXPECT_EQ(empty.Poll({kPrevious, kDecide}, kAway), -1);
}

TEST_F(ButtonPollTest, AClickIsReportedOnThePollAfterTheReleaseWithTheMouseStillOnTheButton) {
  RunSteps({
      {{}, Point(25, 5), -1, 1},   // over button 1
      {{}, Point(26, 5), -1, 1},   // still over it: its sound does not play again
      {{1}, Point(26, 5), -1, 1},  // the release: pressed
      {{}, Point(26, 5), 1, 1},    // reported
      {{}, Point(26, 5), -1, 1},   // once
      {{1}, Point(25, 5), -1, 1},  // pressed again, then the mouse leaves
      {{}, Point(15, 5), -1, -1},
      {{}, Point(25, 5), -1, 1},  // back: the press was dropped when it left
      {{1}, Point(15, 5), ButtonObject::kClickedOutside, -1},
  });
  EXPECT_EQ(OnPlays(1), 2);
  EXPECT_EQ(ClickPlays(1), 1);
}

TEST_F(ButtonPollTest, DisabledButtonsAndADisabledSetDoNotReact) {
  set.buttons[1].enable = false;
  RunSteps({{{}, Point(25, 5), -1, -1}, {{1}, Point(25, 5), ButtonObject::kClickedOutside, -1}});
  set.enabled = false;
  RunSteps({{{1}, Point(5, 5), -1, -1}, {{kNext}, Point(5, 5), -1, -1}});
  EXPECT_EQ(OnPlays(0), 0);
}

TEST_F(ButtonPollTest, SetFocusHandsTheFocusToTheKeys) {
  set.SetFocus(2, Point(5, 5));
  EXPECT_TRUE(set.keyboardMode);
  RunSteps({{{}, Point(5, 5), -1, 2}, {{kNext}, Point(5, 5), -1, 3}});
  set.SetFocus(9, Point(5, 5));  // ignored
  EXPECT_EQ(set.focus, 3);
}

// ---- Script statements ----------------------------------------------------------------------

class ButtonScriptTest : public InputTest {
 protected:
  // "three.bmp": three 8 by 8 frames, red, green, blue; "plain.bmp": one 8 by 8 white picture
  // without frames.
  void WriteButtonPictures() {
    std::vector<uint32_t> three(24 * 8);
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 24; ++x) {
        three[y * 24 + x] = x < 8 ? 0xFFFF0000u : (x < 16 ? 0xFF00FF00u : 0xFF0000FFu);
      }
    }
    WritePicture("three.bmp", 24, 8, three, 3);
    WritePicture("plain.bmp", 8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu));
  }
};

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;
// A frame: the black background, the buttons, presented.
constexpr const char* kPollAndShow =
    "Sprite.Draw(bg, false, false, false, 0)\nButton.Poll(bs)\nSprite.PresentFrame(true)";

TEST_F(ButtonScriptTest, EachStateDrawsItsFrame) {
  UseGdiDevice();
  WriteButtonPictures();
  RunSource(
      "Sprite.Load(sp, \"three.bmp\")\nSprite.Load(sp2, \"plain.bmp\")\n"
      "Button.AddButton(bs, sp, 10, 10)\nButton.AddButton(bs, sp2, 30, 10)\n"
      "Sprite.CreateRenderTarget(bg, 0, 0, false, false)\nSprite.SetColor(bg, -1, 255, 0, 0, 0)");
  // Each poll draws over a black background; the pixel in each button says what it showed.
  struct Step {
    Point mouse;
    std::vector<int32_t> events;
    int32_t result;
    uint32_t first;   // colour in the three-frame button
    uint32_t second;  // colour in the frameless button
  };
  const Step steps[] = {
      {{0, 0}, {}, -1, kRed, kBlack},      // idle: frame 0; frameless: not drawn
      {{12, 12}, {}, -1, kGreen, kBlack},  // hover: frame 1
      {{12, 12}, {1}, -1, kBlue, kBlack},  // the release: frame 2
      {{12, 12}, {}, 0, kGreen, kBlack},   // chosen, hover again
      {{32, 12}, {}, -1, kRed, 0xFFFFFF},  // frameless under the mouse: drawn whole
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mouse.x);
    MoveMouse(step.mouse.x, step.mouse.y);
    for (int32_t e : step.events) queues.PushMouseEvent(e);
    EXPECT_EQ(IntResult(kPollAndShow), step.result);
    EXPECT_EQ(PixelAt(13, 13), step.first);
    EXPECT_EQ(PixelAt(33, 13), step.second);
  }
  // Fixed frames: a fixed button always shows its frame; an unfixed one replaces frame 0 only.
  MoveMouse(0, 0);
  RunSource("Button.SetFixedFrame(bs, 0, 2, false)\nButton.SetFixedFrame(bs, 1, 0, true)");
  (void)IntResult(kPollAndShow);
  EXPECT_EQ(PixelAt(13, 13), kBlue);
  EXPECT_EQ(PixelAt(33, 13), 0xFFFFFFu);
  // Outside the foreground the mouse is nowhere.
  SetForeground(false);
  MoveMouse(12, 12);
  RunSource("Button.SetFixedFrame(bs, 0, -1, false)");
  (void)IntResult(kPollAndShow);
  EXPECT_EQ(PixelAt(13, 13), kRed);
}

TEST_F(ButtonScriptTest, RectanglesSizesAndTheFrameOffsetPlace) {
  UseGdiDevice();
  std::vector<uint32_t> pixels(16 * 8, 0xFFFFFFFFu);
  auto frames = kvr::tools::SheetFrames(2, 2, 8, 8, 100);
  frames[0].offsetX = 5;
  frames[0].offsetY = -3;
  ASSERT_TRUE(kvr::tools::HostFiles::Write(
      (folder / "offset.bmp").string(), kvr::tools::WriteBmpPicture(16, 8, pixels, 8, 8, frames)));
  RunRows({
      {"Sprite.Load(sp, \"offset.bmp\")\nButton.AddButton(bs, sp, 65536, 65536)\n"
       "Button.AddButton(bs, sp, 4, 65536)\n"
       "Button.GetButtonRect(bs, 0, a[0], a[1], a[2], a[3])\n"
       "Button.GetButtonRectTo(bs, 1, rc)\nb[0] = rc.left\nb[1] = rc.top\nb[2] = rc.right\n"
       "Button.SetButtonSize(bs, 1, 20, 30)\nButton.SetButtonPos(bs, 1, 1, 2)\n"
       "Button.GetButtonRect(bs, 1, b[4], b[5], b[6], b[7])",
       "a[0]=5 a[1]=-3 a[2]=13 a[3]=5 b[0]=4 b[1]=-3 b[2]=12 b[4]=1 b[5]=2 b[6]=21 b[7]=32"},
      // A size of its own keeps the place of frame 0's offset on an animated sprite; a size
      // of one side takes the other from the frame; a sprite without frames knows no offset.
      {"Sprite.Load(sp, \"offset.bmp\")\n"
       "Button.AddButton(bs, sp, 65536, 65536)\nButton.SetButtonSize(bs, 0, 20, 30)\n"
       "Button.AddButton(bs, sp, 65536, 7)\nButton.SetButtonSize(bs, 1, 20, -1)\n"
       "Button.AddButton(bs, sp2, 65536, 4)\nButton.SetButtonSize(bs, 2, 3, 3)\n"
       "Button.GetButtonRect(bs, 0, out[0], out[1], out[2], out[3])\n"
       "Button.GetButtonRect(bs, 1, out[4], out[5], out[6], out[7])\n"
       "Button.GetButtonRect(bs, 2, idx[0], idx[1], idx[2], idx[3])",
       "out[0]=5 out[1]=-3 out[2]=25 out[3]=27 out[4]=5 out[5]=7 out[6]=25 out[7]=15 "
       "idx[0]=65536 idx[1]=4 idx[2]=65539 idx[3]=7"},
  });
}

TEST_F(ButtonScriptTest, EnablingSelectingAndTheRangeChecks) {
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  RunRows({
      {"Button.AddButton(bs, sp, 0, 0)\nButton.AddButton(bs, sp, 0, 0)\n"
       "Button.SetButtonEnabled(bs, -1, false)\n"
       "ba[0] = bool(Button.IsButtonEnabled(bs, 0))\nba[1] = bool(Button.IsButtonEnabled(bs, 1))\n"
       "Button.SetSelectable(bs, 1, false)\nba[2] = bool(Button.IsSelectable(bs, 1))\n"
       "Button.SetEnabled(bs, false)\nba[3] = bool(Button.IsEnabled(bs))",
       "ba[0]=0 ba[1]=0 ba[2]=0 ba[3]=0"},
  });
  // Index 9 of one: the range message for the second argument; continued, nothing changes.
  boxes.AnswerOnce(box::kIdYes);
  RunSource(
      "Button.AddButton(bs, sp, 0, 0)\nButton.SetButtonEnabled(bs, 9, false)\n"
      "ok = bool(Button.IsButtonEnabled(bs, 0))");
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_NE(boxes.Boxes()[0].text.find(os::Utf8ToCp932Lossy("2 番目の引数")), std::string::npos);
  // Without a button set the statements do nothing (written with args(...): by name the
  // assembler refuses an int where a button set goes).
  EXPECT_EQ(RunSource("Button.SetButtonPos args(i, 0, 1, 1)\nButton.Poll args(i)\n"
                      "Button.AddButton args(i, sp, 0, 0)"),
            ExecuteResult::Return);
}

TEST_F(ButtonScriptTest, AButtonIndexOutsideTheSetIsFatal) {
  EXPECT_EXIT(RunSource("Button.AddButton(bs, sp, 0, 0)\nButton.SetButtonPos(bs, 1, 0, 0)"),
              ::testing::ExitedWithCode(255), "現在の値は 1 です");
}

TEST_F(ButtonScriptTest, ReleasingResetsARangeOfSetsAndRefusesAnythingElse) {
  const auto count = [this](const char* name) {
    return Find<spt::ValueType::Button>(name, 0)->As<ButtonObject>()->buttons.size();
  };
  // An end past the variable's last element stops at it.
  RunSource(
      "Button.AddButton(bs, sp, 0, 0)\nButton.AddButton(bs2, sp, 0, 0)\n"
      "Button.ReleaseButtons(bs, 5)");
  EXPECT_EQ(count("bs"), 0u);
  EXPECT_EQ(count("bs2"), 1u);
  EXPECT_EXIT(RunSource("Button.ReleaseButtons args(i, 0)"), ::testing::ExitedWithCode(255),
              "ﾎﾞﾀﾝｵﾌﾞｼﾞｪｸﾄ以外の解放");
}

TEST_F(ButtonScriptTest, HitTestAndPollReadTheMouseInTheSamePixels) {
  // The picture is shown at twice its size from (10, 10) of the client area.
  mainWindow.mouse.SetOrigin(10, 10);
  mainWindow.mouse.SetScale(2.0f, 2.0f);
  RunSource(
      "Button.AddButton(bs, sp, 0, 0)\nButton.SetButtonSize(bs, 0, 10, 10)\n"
      "Button.AddButton(bs, sp, 20, 0)\nButton.SetButtonSize(bs, 1, 10, 10)");
  // Client (55, 15) is the picture's (22, 2): button 1 for both.
  queues.mouseX = 55;
  queues.mouseY = 15;
  MoveMouse(55, 15);
  EXPECT_EQ(IntResult("Button.HitTest(bs)"), 1);
  EXPECT_EQ(IntResult("Button.Poll(bs)"), -1);
  EXPECT_EQ(IntResult("Button.SetFocus(bs, 0)\nButton.HitTest(bs)"), 1);
}

TEST_F(ButtonScriptTest, EventsWaitForThePollAndTheClearingStatementsDropThem) {
  RunSource("Button.AddButton(bs, sp, 0, 0)\nButton.SetButtonSize(bs, 0, 10, 10)");
  MoveMouse(5, 5);
  queues.PushMouseEvent(1);
  RunSource("Button.ClearEvents()");
  EXPECT_EQ(IntResult("Button.Poll(bs)\nButton.Poll(bs)"), -1);
  queues.PushMouseEvent(1);
  RunSource("Button.ResetInput(bs)");
  EXPECT_TRUE(queues.TakeMouseEvents().empty());
  queues.PushMouseEvent(1);
  EXPECT_EQ(IntResult("Button.Poll(bs)\nButton.Poll(bs)"), 0);
}

TEST_F(ButtonScriptTest, ASpriteWhoseVariableWentIsNoLongerDrawn) {
  UseGdiDevice();
  WriteButtonPictures();
  // The sprite is a local of the first script; the next run unloads that script and its locals.
  RunSource("sprite mine\nSprite.Load(mine, \"three.bmp\")\nButton.AddButton(bs, mine, 10, 10)");
  RunSource(
      "Sprite.CreateRenderTarget(bg, 0, 0, false, false)\nSprite.SetColor(bg, -1, 255, 0, 0, 0)");
  EXPECT_EQ(IntResult(kPollAndShow), -1);
  EXPECT_EQ(PixelAt(13, 13), kBlack);
}

TEST_F(ButtonScriptTest, TheHookFunctionIsLoadedAndKept) {
  Assemble("hook.spt", "n = 5\nreturn");
  RunSource(
      "Button.SetHookFunction(\"%s.spt\", \"hook\")\nButton.AddButton(bs, sp, 0, 0)\n"
      "Button.Poll(bs)");
  EXPECT_NE(Runtime().scripts.Find("hook.spt"), nullptr);
  Expect("n=0");
}

TEST_F(ButtonScriptTest, EveryStatementHasAHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Button), 256 - 25);
}

// ---- Polls that find nothing changed ------------------------------------------------------------

// The game's window shows its pictures through a presenter, so that the pointer is read as a
// game's loop reads it: from the window layer's copy, which a poll may keep while nothing it
// reads changes. One button of 10 by 10 at (10, 10) with its sounds.
class SteadyPollTest : public ButtonScriptTest {
 protected:
  void SetUp() override {
    RegisterObjectFactory(spt::ValueType::Sound, [] { return std::make_unique<CountingSound>(); });
    ButtonScriptTest::SetUp();
    ASSERT_TRUE(windows.SetClientPresenter(mainWindow.GetHwnd(), &presenter));
    RunSource(
        "Button.AddButton(bs, sp, 10, 10)\nButton.SetButtonSize(bs, 0, 10, 10)\n"
        "Button.SetButtonSounds(bs, 0, se[0], se[1])");
  }
  void TearDown() override {
    ButtonScriptTest::TearDown();
    RegisterObjectFactory(spt::ValueType::Sound, nullptr);
  }

  int32_t Poll() { return IntResult("Button.Poll(bs)"); }
  int OnPlays() { return Find<spt::ValueType::Sound>("se", 0)->As<CountingSound>()->plays; }
  ButtonObject& Set() { return *Find<spt::ValueType::Button>("bs", 0)->As<ButtonObject>(); }
  // The presenter shows pictures of that size in a view of that size.
  void Fit(int32_t frameWidth, int32_t frameHeight, int32_t viewWidth, int32_t viewHeight) {
    const std::vector<uint32_t> picture(static_cast<size_t>(frameWidth * frameHeight));
    presenter.Present(picture.data(), frameWidth, frameHeight, frameWidth * 4);
    presenter.SetViewSize(viewWidth, viewHeight);
  }

  kvr::ui::FramePresenter presenter;
};

// Each thing a poll reads, changed between two polls of a still game loop, is seen by the next
// poll at once: the pointer, off the button while the set settles, is on it after the change,
// and the button's sound plays.
enum class PollInput {
  kPointer,
  kForeground,
  kFullScreen,
  kViewSize,
  kPictureSize,
  kMappingOrigin,
  kMappingScale,
  kWindowHandle,
  kWindowSystem,
  kButtonStatement,
  kSpriteSize,
  kDebuggerEnable,
};

class SteadyPollInputTest : public SteadyPollTest, public ::testing::WithParamInterface<PollInput> {
 protected:
  // The state the set settles in, the pointer off the button.
  void Settle(PollInput input) {
    switch (input) {
      case PollInput::kPointer:
        MoveMouse(0, 0);
        return;
      case PollInput::kForeground:
        MoveMouse(15, 15);
        SetForeground(false);
        return;
      case PollInput::kFullScreen:
        Fit(kWidth, kHeight, kWidth * 2, kHeight * 2);
        MoveMouse(30, 30);
        return;
      case PollInput::kViewSize:
        presenter.SetFullScreen(true);
        Fit(kWidth, kHeight, kWidth, kHeight);
        MoveMouse(30, 30);
        return;
      case PollInput::kPictureSize:
        presenter.SetFullScreen(true);
        Fit(kWidth * 2, kHeight * 2, kWidth * 2, kHeight * 2);
        MoveMouse(30, 30);
        return;
      case PollInput::kMappingOrigin:
      case PollInput::kMappingScale:
      case PollInput::kButtonStatement:
        MoveMouse(30, 30);
        return;
      case PollInput::kWindowHandle:
        MoveMouse(15, 15);
        handle = mainWindow.GetHwnd();
        mainWindow.handle.Set(0);
        return;
      case PollInput::kWindowSystem:
        MoveMouse(15, 15);
        kvr::ui::WindowSystem::SetCurrent(nullptr);
        return;
      case PollInput::kSpriteSize:
        UseGdiDevice();
        WritePicture("big.bmp", 16, 16, std::vector<uint32_t>(256, 0xFFFFFFFFu));
        // The button again, on a sprite of the device, without a picture yet: no size.
        RunSource(
            "Button.ResetButtons(bs)\nButton.AddButton(bs, sp, 10, 10)\n"
            "Button.SetButtonSounds(bs, 0, se[0], se[1])");
        MoveMouse(15, 15);
        return;
      case PollInput::kDebuggerEnable:
        RunSource("Button.SetButtonEnabled(bs, 0, false)");
        MoveMouse(15, 15);
        return;
    }
  }
  // One change that puts the pointer on the button.
  void Change(PollInput input) {
    switch (input) {
      case PollInput::kPointer:
        MoveMouse(15, 15);
        return;
      case PollInput::kForeground:
        SetForeground(true);
        return;
      case PollInput::kFullScreen:
        presenter.SetFullScreen(true);
        return;
      case PollInput::kViewSize:
        presenter.SetViewSize(kWidth * 2, kHeight * 2);
        return;
      case PollInput::kPictureSize:
        Fit(kWidth, kHeight, kWidth * 2, kHeight * 2);
        return;
      case PollInput::kMappingOrigin:
        mainWindow.mouse.SetOrigin(15, 15);
        return;
      case PollInput::kMappingScale:
        mainWindow.mouse.SetScale(2.0f, 2.0f);
        return;
      case PollInput::kWindowHandle:
        mainWindow.handle.Set(handle);
        return;
      case PollInput::kWindowSystem:
        kvr::ui::WindowSystem::SetCurrent(&windows);
        return;
      case PollInput::kButtonStatement:
        RunSource("Button.SetButtonPos(bs, 0, 25, 25)");
        return;
      case PollInput::kSpriteSize:
        RunSource("Sprite.Load(sp, \"big.bmp\")");
        return;
      case PollInput::kDebuggerEnable:
        // As the debugger's row writes it: straight into the button.
        Set().buttons[0].enable = true;
        return;
    }
  }

  kvr::ui::Hwnd handle = 0;
};

TEST_P(SteadyPollInputTest, TheNextPollSeesTheChangeAtOnce) {
  Settle(GetParam());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(OnPlays(), 0);
  Change(GetParam());
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(OnPlays(), 1);
}

const char* Name(PollInput input) {
  constexpr const char* kNames[] = {"Pointer",         "Foreground",   "FullScreen",
                                    "ViewSize",        "PictureSize",  "MappingOrigin",
                                    "MappingScale",    "WindowHandle", "WindowSystem",
                                    "ButtonStatement", "SpriteSize",   "DebuggerEnable"};
  return kNames[static_cast<int>(input)];
}
void PrintTo(PollInput input, std::ostream* os) {
  *os << Name(input);
}
std::string PollInputName(const ::testing::TestParamInfo<PollInput>& info) {
  return Name(info.param);
}

INSTANTIATE_TEST_SUITE_P(EachInput, SteadyPollInputTest,
                         ::testing::Values(PollInput::kPointer, PollInput::kForeground,
                                           PollInput::kFullScreen, PollInput::kViewSize,
                                           PollInput::kPictureSize, PollInput::kMappingOrigin,
                                           PollInput::kMappingScale, PollInput::kWindowHandle,
                                           PollInput::kWindowSystem, PollInput::kButtonStatement,
                                           PollInput::kSpriteSize, PollInput::kDebuggerEnable),
                         PollInputName);

TEST_F(SteadyPollTest, ClicksAreSeenAtOnceAndReportedOnThePollAfter) {
  MoveMouse(0, 0);
  (void)Poll();
  (void)Poll();
  queues.PushMouseEvent(1);
  EXPECT_EQ(Poll(), ButtonObject::kClickedOutside);
  MoveMouse(15, 15);
  (void)Poll();
  queues.PushMouseEvent(1);
  // Pressed, then chosen on the next poll, though nothing changed between the two.
  const int32_t results[] = {Poll(), Poll(), Poll()};
  EXPECT_EQ(results[0], -1);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(results[2], -1);
}

TEST_F(SteadyPollTest, ResetInputForgetsTheButtonTheMouseWasOn) {
  MoveMouse(15, 15);
  (void)Poll();
  (void)Poll();
  EXPECT_EQ(OnPlays(), 1);
  RunSource("Button.ResetInput(bs)");
  (void)Poll();
  EXPECT_EQ(OnPlays(), 2);
}

TEST_F(SteadyPollTest, OfTwoButtonsUnderThePointerTheOneWithoutTheFocusPlaysAtEveryPoll) {
  RunSource(
      "Button.AddButton(bs, sp, 12, 12)\nButton.SetButtonSize(bs, 1, 10, 10)\n"
      "Button.SetButtonSounds(bs, 1, se[1], se[1])");
  MoveMouse(15, 15);
  for (int i = 0; i < 4; ++i) (void)Poll();
  EXPECT_EQ(OnPlays(), 4);
}

TEST_F(SteadyPollTest, EveryPollDrawsTheButtonsIntoTheFrame) {
  UseGdiDevice();
  WriteButtonPictures();
  RunSource(
      "Button.ResetButtons(bs)\nSprite.Load(sp, \"three.bmp\")\nButton.AddButton(bs, sp, 10, 10)\n"
      "Sprite.CreateRenderTarget(bg, 0, 0, false, false)\nSprite.SetColor(bg, -1, 255, 0, 0, 0)");
  MoveMouse(12, 12);
  // The background covers the last frame's buttons: each frame shows them only if its poll drew.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(IntResult(kPollAndShow), -1);
    EXPECT_EQ(PixelAt(13, 13), kGreen);
  }
  MoveMouse(0, 0);
  (void)IntResult(kPollAndShow);
  EXPECT_EQ(PixelAt(13, 13), kRed);
}

}  // namespace
