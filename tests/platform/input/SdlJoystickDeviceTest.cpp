/*
 * Checks how an axis value becomes a position and that ids without a joystick read as nothing.
 */
#include <gtest/gtest.h>

#include "platform/input/SdlJoystickDevice.h"

namespace input {
namespace {

TEST(SdlJoystickDeviceTest, AxisPositionsSnapToTheCentreWithinTheDeadZone) {
  struct Case {
    int16_t axis;
    uint32_t deadZone;
    uint32_t position;
  };
  // Outside the dead zone the position is the axis plus 0x8000: 0x2001 gives 0xA001. The zone's
  // edge belongs to it, so 0x2000 still gives the centre.
  const Case cases[] = {
      {0, 0x2000, 0x8000},      {-1, 0x2000, 0x8000},
      {0x2000, 0x2000, 0x8000}, {-0x2000, 0x2000, 0x8000},
      {0x2001, 0x2000, 0xA001}, {-0x2001, 0x2000, 0x5FFF},
      {-32768, 0x2000, 0},      {32767, 0x2000, 0xFFFF},
      {-1, 0, 0x7FFF},          {1, 0, 0x8001},
      {-32768, 0xFFFF, 0x8000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SdlJoystickDevice::AxisPosition(c.axis, c.deadZone), c.position)
        << c.axis << " dead zone " << c.deadZone;
  }
}

TEST(SdlJoystickDeviceTest, IdsThatNameNoJoystickReadNothing) {
  SdlJoystickDevice device;
  for (const int id : {-1, 15, 16, 1000}) EXPECT_FALSE(device.Read(id).has_value()) << id;
}

}  // namespace
}  // namespace input
