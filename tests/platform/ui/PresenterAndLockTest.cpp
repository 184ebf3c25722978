#include <gtest/gtest.h>

#include <filesystem>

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

TEST(BoxResponderTest, AnswersMapToTheButtonsABoxHas) {
  using A = BoxResponder::Answer;
  EXPECT_EQ(BoxResponder::ResultFor(A::kYes, MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(BoxResponder::ResultFor(A::kNo, MB_YESNO), IDNO);
  EXPECT_EQ(BoxResponder::ResultFor(A::kNo, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(BoxResponder::ResultFor(A::kNo, MB_OK), IDOK);
  EXPECT_EQ(BoxResponder::ResultFor(A::kYes, MB_OK), IDOK);
  EXPECT_EQ(BoxResponder::ResultFor(A::kCancel, MB_YESNO), IDNO);
  EXPECT_EQ(BoxResponder::ResultFor(A::kYes, MB_RETRYCANCEL), IDRETRY);
  BoxResponder responder(A::kNo);
  responder.Script(A::kYes);
  EXPECT_EQ(responder.Respond({0, "a", "b", MB_YESNO}), IDYES);
  EXPECT_EQ(responder.Respond({0, "a", "b", MB_YESNO}), IDNO);
  EXPECT_EQ(responder.Boxes().size(), 2u);
  A parsed;
  EXPECT_TRUE(BoxResponder::ParseAnswer("cancel", parsed));
  EXPECT_EQ(parsed, A::kCancel);
  EXPECT_FALSE(BoxResponder::ParseAnswer("maybe", parsed));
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
