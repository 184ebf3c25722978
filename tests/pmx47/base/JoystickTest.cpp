/*
 * Drives Joystick through a scripted device and checks which codes read as down and when a trigger
 * fires. Each Connect sets the reading that the following calls see, while an InputState says
 * which window is in front. IsDown answers from the current reading alone. IsTriggered keeps a
 * latch per code: a poll that sees the code down sets it, and the next poll that sees it up fires
 * and clears it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/input/JoystickDevice.h"
#include "pmx47/base/Joystick.h"

namespace {

using input::JoystickReading;

constexpr int kRight = 33, kLeft = 34, kUp = 35, kDown = 36;

class JoystickTest : public testing::Test {
 protected:
  input::ScriptedJoystickDevice device;
  input::InputState state;
  Joystick joystick{device, state};
};

TEST_F(JoystickTest, CodesReadButtonsAndStickDirections) {
  struct Case {
    JoystickReading reading;
    std::vector<int> down;  // every code 0 to 36 not listed is up
  };
  // The stick is centred at exactly 0x8000 with no dead zone: x 0x8001 is already right, 0x7FFF is
  // left, and a smaller y is up.
  const Case cases[] = {
      {{0x8000, 0x8000, 0}, {}},
      {{0x8001, 0x7FFF, 0}, {kRight, kUp}},
      {{0x7FFF, 0x8001, 0}, {kLeft, kDown}},
      {{0, 0xFFFF, 0}, {kLeft, kDown}},
      {{0x8000, 0x8000, 1u | 1u << 31}, {0, 31}},
      {{0x8000, 0x8000, 0xFFFFFFFF},
       [] {
         std::vector<int> all;
         for (int i = 0; i < 32; ++i) all.push_back(i);
         return all;
       }()},
  };
  for (const Case& c : cases) {
    device.Connect(c.reading);
    // Runs past both ends of the table, so -2, -1 and 37 to 40 must read as up too.
    for (int code = -2; code <= 40; ++code) {
      const bool expected = std::find(c.down.begin(), c.down.end(), code) != c.down.end();
      EXPECT_EQ(joystick.IsDown(code), expected)
          << "code " << code << " at " << c.reading.x << "," << c.reading.y;
    }
  }
}

TEST_F(JoystickTest, TriggerIsOneLatchPerCode) {
  struct Poll {
    JoystickReading reading;
    bool button3Fires;
    bool rightFires;
  };
  // Button 3 goes up at poll 2 while the stick is still held right, so only the button fires; the
  // stick centres at poll 3 and fires then.
  const Poll polls[] = {
      {{0x8000, 0x8000, 1u << 3}, false, false}, {{0xFFFF, 0x8000, 1u << 3}, false, false},
      {{0xFFFF, 0x8000, 0}, true, false},        {{0x8000, 0x8000, 0}, false, true},
      {{0x8000, 0x8000, 0}, false, false},
  };
  for (size_t i = 0; i < std::size(polls); ++i) {
    device.Connect(polls[i].reading);
    EXPECT_EQ(joystick.IsTriggered(3), polls[i].button3Fires) << "poll " << i;
    EXPECT_EQ(joystick.IsTriggered(kRight), polls[i].rightFires) << "poll " << i;
  }
}

TEST_F(JoystickTest, DisconnectedJoystickIsUpAndNeverFires) {
  device.Connect({0x8000, 0x8000, 1});
  EXPECT_FALSE(joystick.IsTriggered(0));
  device.Disconnect();
  // Button 0 was latched above, and polling it while disconnected must neither fire nor clear that
  // latch.
  for (int code = 0; code < Joystick::kCodeCount; ++code) {
    EXPECT_FALSE(joystick.IsDown(code));
    EXPECT_FALSE(joystick.IsTriggered(code));
  }
  // Plugged back in with the button up: the release seen now fires once.
  device.Connect({0x8000, 0x8000, 0});
  EXPECT_TRUE(joystick.IsTriggered(0));
}

TEST_F(JoystickTest, CodesOutsideTheTableReadNothingAndTouchNothing) {
  device.Connect({0xFFFF, 0, 0xFFFFFFFF});
  for (const int code : {-1, 37, 38, 255, 1 << 30}) {
    EXPECT_FALSE(joystick.IsTriggered(code));
    EXPECT_FALSE(joystick.IsDown(code));
  }
  // Counted before code 32 is asked, which lies inside the table although no button or direction
  // uses it.
  EXPECT_EQ(device.Reads(), 0);
  EXPECT_FALSE(joystick.IsDown(32));
  EXPECT_FALSE(joystick.IsTriggered(32));
}

TEST_F(JoystickTest, IfActiveFormsAndJoystickId) {
  device.Connect({0x8000, 0x8000, 1});
  joystick.SetWindow(3);
  EXPECT_FALSE(joystick.IsDownIfActive(0));
  state.SetForegroundWindow(3);
  EXPECT_TRUE(joystick.IsDownIfActive(0));
  EXPECT_FALSE(joystick.IsTriggeredIfActive(0));
  joystick.SetJoystickId(1);  // the scripted device has only joystick 0
  EXPECT_FALSE(joystick.IsDown(0));
}

}  // namespace
