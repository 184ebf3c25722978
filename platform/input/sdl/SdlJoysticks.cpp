#include "platform/input/sdl/SdlJoysticks.h"

#include "platform/os/PlatformModule.h"

#include <SDL.h>

namespace input {

SdlJoysticks::~SdlJoysticks() {
  if (state != State::Running) return;
  for (SDL_Joystick* joystick : joysticks) {
    if (joystick != nullptr) SDL_JoystickClose(joystick);
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool SdlJoysticks::Start() {
  if (state == State::NotStarted) {
    // The engine handles its own signals; SDL must not install handlers for them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    state = started ? State::Running : State::Unavailable;
    // Readings are polled; joystick events would only pile up in SDL's queue.
    if (started) SDL_JoystickEventState(SDL_IGNORE);
  }
  return state == State::Running;
}

SDL_Joystick* SdlJoysticks::Opened(int id) {
  if (static_cast<size_t>(id) >= joysticks.size()) joysticks.resize(static_cast<size_t>(id) + 1);
  SDL_Joystick*& joystick = joysticks[static_cast<size_t>(id)];
  if (joystick != nullptr && !SDL_JoystickGetAttached(joystick)) {
    SDL_JoystickClose(joystick);
    joystick = nullptr;
  }
  if (joystick == nullptr && id < SDL_NumJoysticks()) joystick = SDL_JoystickOpen(id);
  return joystick;
}

std::optional<JoystickReading> SdlJoysticks::Read(int id) {
  // Ids beyond a handful name no joystick; this also bounds the table of open joysticks.
  constexpr int kMaxJoysticks = 16;
  if (id < 0 || id >= kMaxJoysticks) return std::nullopt;
  if (!Start()) return std::nullopt;
  SDL_JoystickUpdate();
  SDL_Joystick* joystick = Opened(id);
  if (joystick == nullptr) return std::nullopt;
  JoystickReading reading;
  if (SDL_JoystickNumAxes(joystick) >= 2) {
    reading.x = SdlJoystickDevice::AxisPosition(SDL_JoystickGetAxis(joystick, 0), deadZone);
    reading.y = SdlJoystickDevice::AxisPosition(SDL_JoystickGetAxis(joystick, 1), deadZone);
  }
  const int buttons = SDL_JoystickNumButtons(joystick);
  for (int i = 0; i < buttons && i < 32; ++i) {
    if (SDL_JoystickGetButton(joystick, i) != 0) reading.buttons |= 1u << i;
  }
  return reading;
}

}  // namespace input

namespace {

std::unique_ptr<input::JoystickDevice> Open(uint32_t deadZone) {
  return std::make_unique<input::SdlJoysticks>(deadZone);
}

constexpr input::JoystickModule kModule{&Open};

}  // namespace

KVR_MODULE_ENTRY() {
  return &kModule;
}
