#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/ui/BoxResponder.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/InstanceLock.h"

namespace kvr::ui {
namespace {

TEST(FramePresenterTest, FitsWindowedAtSizeAndLetterboxesFullScreen) {
  struct Case {
    int32_t viewW, viewH;
    bool full;
    ViewRect want;
  };
  const Case cases[] = {
      {640, 480, false, {0, 0, 640, 480}},
      {1920, 1080, true, {240, 0, 1440, 1080}},  // pillar-boxed
      {1280, 1024, true, {0, 32, 1280, 960}},    // letter-boxed
      {1280, 960, true, {0, 0, 1280, 960}},
      {0, 480, true, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const ViewRect got = FramePresenter::FitRect(640, 480, c.viewW, c.viewH, c.full);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
  }
}

TEST(FramePresenterTest, KeepsTheNewestFrameAndHonoursTheStride) {
  FramePresenter presenter;
  uint64_t heard = 0;
  presenter.SetListener([&](uint64_t number) { heard = number; });
  EXPECT_EQ(presenter.Newest().width, 0);
  const uint32_t padded[] = {1, 2, 0xDEAD, 3, 4, 0xDEAD};  // 2x2 with one padding pixel a row
  presenter.Present(padded, 2, 2, 12);
  presenter.Present(nullptr, 2, 2, 8);  // ignored
  const Frame frame = presenter.Newest();
  EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(frame.number, 1u);
  EXPECT_EQ(heard, 1u);
}

TEST(FramePresenterTest, AnOverlayIsDrawnOverEveryFrameAndCountsAsOne) {
  FramePresenter presenter;
  uint64_t heard = 0;
  presenter.SetListener([&](uint64_t number) { heard = number; });
  // Before any frame the overlay shows on black.
  const uint32_t picture[] = {7, 8, 9, 10};  // 2x2
  presenter.SetOverlay(picture, 2, 2, 1, 0);
  EXPECT_EQ(heard, 1u);
  Frame frame = presenter.Newest();
  EXPECT_EQ(frame.width, 3);
  EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{0xFF000000u, 7, 8, 0xFF000000u, 9, 10}));
  // Over a 3x3 frame, partly off its right and bottom edges: the part on the frame shows.
  const std::vector<uint32_t> base(9, 1);
  presenter.Present(base.data(), 3, 3, 12);
  presenter.SetOverlay(picture, 2, 2, 2, 2);
  frame = presenter.Newest();
  EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{1, 1, 1, 1, 1, 1, 1, 1, 7}));
  EXPECT_EQ(frame.number, 3u);
  EXPECT_TRUE(presenter.HasOverlay());
  // Off the top left too.
  presenter.SetOverlay(picture, 2, 2, -1, -1);
  EXPECT_EQ(presenter.Newest().pixels, (std::vector<uint32_t>{10, 1, 1, 1, 1, 1, 1, 1, 1}));
  presenter.ClearOverlay();
  EXPECT_EQ(presenter.Newest().pixels, base);
  EXPECT_EQ(heard, 5u);
  presenter.ClearOverlay();  // nothing to clear: no frame counted
  EXPECT_EQ(heard, 5u);
}

// A movie played while the script has presented nothing counts no frame when it ends: a frame
// dump writes no empty picture after the movie's last.
TEST(FramePresenterTest, ClearingAnOverlayWithoutAPresentedFrameCountsNoFrame) {
  FramePresenter presenter;
  uint64_t heard = 0;
  presenter.SetListener([&](uint64_t number) { heard = number; });
  const uint32_t picture[] = {7, 8, 9, 10};
  presenter.SetOverlay(picture, 2, 2, 0, 0);
  presenter.ClearOverlay();
  EXPECT_EQ(heard, 1u);
  EXPECT_FALSE(presenter.HasOverlay());
  EXPECT_EQ(presenter.Newest().width, 0);
}

// A device writes a frame straight into the presenter; a view reads it where it lies, so a
// repaint copies nothing and a frame of the same size takes no new memory.
TEST(FramePresenterTest, AFilledFrameIsShownAndReadInPlace) {
  FramePresenter presenter;
  uint64_t heard = 0;
  presenter.SetListener([&](uint64_t number) { heard = number; });
  EXPECT_FALSE(presenter.ReadNewest([](const Frame&) { ADD_FAILURE() << "no frame yet"; }));
  const auto fillWith = [](uint32_t first) {
    return [first](uint32_t* pixels, int32_t strideBytes) {
      EXPECT_EQ(strideBytes, 8);
      for (uint32_t i = 0; i < 4; ++i) pixels[i] = first + i;
      return true;
    };
  };
  ASSERT_TRUE(presenter.PresentFilled(2, 2, fillWith(1)));
  EXPECT_EQ(heard, 1u);
  const uint32_t* firstRead = nullptr;
  ASSERT_TRUE(presenter.ReadNewest([&](const Frame& frame) {
    EXPECT_EQ(frame.width, 2);
    EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{1, 2, 3, 4}));
    firstRead = frame.pixels.data();
  }));
  ASSERT_TRUE(presenter.PresentFilled(2, 2, fillWith(5)));
  ASSERT_TRUE(presenter.ReadNewest([&](const Frame& frame) {
    EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(frame.number, 2u);
    EXPECT_EQ(frame.pixels.data(), firstRead) << "the frame moved: it was copied";
  }));
  // With a movie's picture over it, the reader gets the two together.
  const uint32_t picture[] = {9};
  presenter.SetOverlay(picture, 1, 1, 1, 1);
  ASSERT_TRUE(presenter.ReadNewest([&](const Frame& frame) {
    EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{5, 6, 7, 9}));
  }));
  presenter.ClearOverlay();
  EXPECT_EQ(presenter.Newest().pixels, (std::vector<uint32_t>{5, 6, 7, 8}));
}

// A writer that fails may have left part of a picture behind: that is never shown as a frame.
TEST(FramePresenterTest, AFailedFillShowsNoFrameAndCountsNone) {
  FramePresenter presenter;
  uint64_t heard = 0;
  presenter.SetListener([&](uint64_t number) { heard = number; });
  const uint32_t base[] = {1, 2, 3, 4};
  presenter.Present(base, 2, 2, 8);
  EXPECT_FALSE(presenter.PresentFilled(2, 2, [](uint32_t* pixels, int32_t) {
    pixels[0] = 0xBAD;
    return false;
  }));
  EXPECT_EQ(heard, 1u);
  EXPECT_FALSE(presenter.ReadNewest([](const Frame&) { ADD_FAILURE() << "a broken frame shown"; }));
  EXPECT_FALSE(presenter.PresentFilled(0, 2, [](uint32_t*, int32_t) { return true; }));
  EXPECT_EQ(heard, 1u);
}

// A watch of the fitting hears each change until it ends, and nothing after: ended by its holder
// (also from within its own call), or by the presenter's end, which it hears once.
TEST(FramePresenterTest, AWatchOfTheFittingHearsChangesUntilItEnds) {
  std::vector<bool> heard;
  auto presenter = std::make_unique<FramePresenter>();
  FittingWatch watch = presenter->WatchFitting([&](bool gone) { heard.push_back(gone); });
  presenter->SetFullScreen(true);
  presenter->SetFullScreen(true);  // no change
  presenter->SetViewSize(800, 600);
  EXPECT_EQ(heard, (std::vector<bool>{false, false}));
  presenter.reset();
  EXPECT_EQ(heard, (std::vector<bool>{false, false, true}));
  watch.End();  // after the presenter: nothing to do

  FramePresenter kept;
  int calls = 0;
  FittingWatch ended = kept.WatchFitting([&](bool) { ++calls; });
  ended.End();
  kept.SetFullScreen(true);
  EXPECT_EQ(calls, 0);

  FittingWatch once;
  once = kept.WatchFitting([&](bool) {
    ++calls;
    once.End();
  });
  kept.SetFullScreen(false);
  kept.SetFullScreen(true);
  EXPECT_EQ(calls, 1) << "ended within its own call";
}

TEST(BoxResponderTest, AnswersMapToTheButtonsABoxHas) {
  struct Case {
    int32_t answer;
    uint32_t type;
    int32_t result;
  };
  const Case cases[] = {
      {IDYES, MB_YESNO | MB_ICONQUESTION, IDYES},
      {IDNO, MB_YESNO, IDNO},
      {IDNO, MB_OKCANCEL, IDCANCEL},
      {IDNO, MB_OK, IDOK},
      {IDNO, MB_ABORTRETRYIGNORE, IDABORT},
      {IDYES, MB_OK, IDOK},
      {IDYES, MB_RETRYCANCEL, IDRETRY},
      {IDYES, MB_ABORTRETRYIGNORE, IDRETRY},
      {IDOK, MB_ABORTRETRYIGNORE, IDRETRY},
      {IDOK, MB_YESNOCANCEL, IDYES},
      {IDCANCEL, MB_YESNO, IDNO},
      {IDCANCEL, MB_ABORTRETRYIGNORE, IDABORT},
      {IDIGNORE, MB_OKCANCEL, IDOK},
      {IDABORT, MB_RETRYCANCEL, IDCANCEL},
      {BoxResponder::kDefaultButton, MB_ABORTRETRYIGNORE, IDABORT},
      {BoxResponder::kDefaultButton, MB_YESNOCANCEL, IDYES},
      {BoxResponder::kDefaultButton, MB_RETRYCANCEL, IDRETRY},
      {BoxResponder::kDefaultButton, MB_OKCANCEL | MB_ICONERROR, IDOK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxResponder::ResultFor(c.answer, c.type), c.result) << c.answer << " " << c.type;
  }
}

TEST(BoxResponderTest, TheFirstMatchingRuleAnswersThenTheFallback) {
  BoxResponder responder(IDNO);
  ASSERT_TRUE(responder.AddRuleText("yes:Quit"));
  ASSERT_TRUE(responder.AddRuleText("cancel::disk"));
  ASSERT_TRUE(responder.AddRuleText("none:Broken"));
  ASSERT_TRUE(responder.AddRuleText("42:Odd:text"));
  responder.AnswerOnce(IDYES);  // after the rules above: only a box they leave gets it
  struct Case {
    const char* caption;
    const char* text;
    uint32_t type;
    int32_t answer;
  };
  const Case cases[] = {
      {"Quit now", "sure?", MB_YESNO, IDYES},
      {"Quit", "insert the disk", MB_OK, IDOK},  // the first rule wins, mapped to the box
      {"Error", "no disk found", MB_RETRYCANCEL, IDCANCEL},
      {"Broken", "x", MB_OK, BoxResponder::kNoBox},
      {"Odd", "some text", MB_YESNO, 42},  // a number as it stands
      {"Odd", "other", MB_YESNO, IDYES},   // the one-box rule
      {"Odd", "other", MB_YESNO, IDNO},    // the fallback
      {"Plain", "note", MB_OK | MB_ICONINFORMATION, IDOK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(responder.Respond({0, c.text, c.caption, c.type}), c.answer) << c.caption << c.text;
  }
  const auto boxes = responder.Boxes();
  ASSERT_EQ(boxes.size(), std::size(cases));
  EXPECT_EQ(boxes[2].caption, "Error");
  EXPECT_EQ(boxes[2].text, "no disk found");
  EXPECT_EQ(boxes[2].answer, IDCANCEL);
}

TEST(BoxResponderTest, RuleTextsAndAnswerWords) {
  BoxResponder::Rule rule;
  ASSERT_TRUE(BoxResponder::ParseRule("retry:確認:終了", rule));
  EXPECT_EQ(rule.answer, IDRETRY);
  EXPECT_FALSE(rule.exact);
  EXPECT_EQ(rule.caption, "\x8a\x6d\x94\x46");  // Shift-JIS
  EXPECT_EQ(rule.text, "\x8f\x49\x97\xb9");
  ASSERT_TRUE(BoxResponder::ParseRule("-3", rule));
  EXPECT_TRUE(rule.exact);
  EXPECT_EQ(rule.answer, -3);
  EXPECT_TRUE(rule.caption.empty());
  for (const char* bad : {"maybe", "", "3x:a", "Yes"}) {
    EXPECT_FALSE(BoxResponder::ParseRule(bad, rule)) << bad;
  }
  int32_t answer = 0;
  EXPECT_TRUE(BoxResponder::ParseAnswer("ignore", answer));
  EXPECT_EQ(answer, IDIGNORE);
  EXPECT_FALSE(BoxResponder::ParseAnswer("none", answer));  // a rule's word, not a button
}

TEST(BoxResponderTest, EchoesEveryAnsweredBoxInUtf8) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  BoxResponder responder;
  responder.EchoTo(out);
  (void)responder.Respond({0, "\x8f\x49\x97\xb9", "\x8a\x6d\x94\x46", MB_YESNO});
  std::rewind(out);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof(line), out), nullptr);
  EXPECT_STREQ(line, "box [確認] 終了 -> 6\n");
  std::fclose(out);
}

TEST(InstanceLockTest, OneHolderPerTitle) {
  const auto folder =
      std::filesystem::temp_directory_path() /
      ("kvr-lock-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  InstanceLock first, second, other;
  ASSERT_TRUE(first.Acquire("ゲーム", folder.string()));
  EXPECT_FALSE(second.Acquire("ゲーム", folder.string()));
  EXPECT_TRUE(other.Acquire("another", folder.string()));
  first.Release();
  EXPECT_TRUE(second.Acquire("ゲーム", folder.string()));
  EXPECT_NE(InstanceLock::LockPath("a/../b", folder.string()).find("kvr-"), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kvr::ui
