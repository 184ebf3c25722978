#pragma once

#include <Qt>
#include <cstdint>

class QKeyEvent;

namespace kvr::ui {

// The virtual-key code (the engine's key numbering) of a Qt key alone, 0 when it has none. It
// cannot tell the numeric pad from the main keys, nor the key under a shifted character.
uint32_t VirtualKeyFromQtKey(int qtKey);

// The virtual-key code of a key event, 0 when the key has none. The numeric pad gives its own
// codes by the keypad modifier (its digits and operators with Num Lock on, the arrows and the
// editing keys with it off); a key that Qt names by a character that depends on Shift or the
// layout ("!" for Shift and 1) is named by its native scan code where the platform gives one.
// A release gives the code that its key's press gave, whatever Shift or Num Lock did meanwhile,
// so that every press gets its release. Window thread only.
uint32_t VirtualKeyOf(const QKeyEvent& event);

// The code under which the key state keeps a key: Shift, Control and Alt by the side of the
// keyboard they are on where the scan code tells it, any other key by its own code.
uint32_t HeldKeyOf(const QKeyEvent& event);

// The KeyModifier bits (kModShift, kModControl, kModAlt) of Qt's modifiers.
uint32_t ModifierBits(Qt::KeyboardModifiers modifiers);

}  // namespace kvr::ui
