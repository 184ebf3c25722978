/*
 * Runs one sprite statement per Execute call: it resolves the sprite arguments into members, looks
 * the opcode up in a table built at compile time, and calls the handler through a wrapper chosen
 * by the handler's signature. The wrappers report a missing sprite or animation, so a handler that
 * takes references can rely on them. Answers reach the script through the runtime's current state
 * record. Picture loading branches on the sprite's own mode, while presenting and the memory query
 * branch on the command's mode. InstallSpriteCommand has to run before statements do, since it
 * registers both the element factory and the command.
 */
#include "engine/commands/SpriteCommand.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteMessages.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/LoadProblem.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/video/PictureDecoder.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GdiGraphics.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

// A runtime error that the player may continue past: true when continued, else the fatal exit.
bool ContinueAfter(const std::string& text) {
  if (!ReportRuntimeErrorText(text)) FatalExit();
  return true;
}

}  // namespace

// The handler's parameter list alone decides which check runs before it, so adding or dropping the
// SpriteObject or Animation parameter changes the statement's error behaviour. A handler without
// either is called unchecked and has to cope with null sprites itself.
template <auto H>
constexpr SpriteCommand::HandlerTable::Handler SpriteCommand::Bound() {
  using Type = decltype(H);
  if constexpr (std::is_same_v<Type, void (SpriteCommand::*)(SpriteObject&)>) {
    return &WithSprite<H>;
  } else if constexpr (std::is_same_v<Type, void (SpriteCommand::*)(SpriteObject&, Animation&)>) {
    return &WithAnimation<H>;
  } else {
    return &HandlerTable::Call<H>;
  }
}

template <void (SpriteCommand::*H)(SpriteObject&)>
void SpriteCommand::WithSprite(SpriteCommand& c) {
  if (c.NeedSprite()) (c.*H)(*c.currentSprite);
}

template <void (SpriteCommand::*H)(SpriteObject&, Animation&)>
void SpriteCommand::WithAnimation(SpriteCommand& c) {
  // NeedSprite comes first because BindArguments leaves currentAnimation null when there is no
  // sprite; the short circuit keeps both pointers from being followed.
  if (c.NeedSprite() && c.currentSprite->CheckAnimation())
    (c.*H)(*c.currentSprite, *c.currentAnimation);
}

// Each KVR_STATEMENT entry of the included list expands to one Bind call, so a new statement needs
// a line in the list and a member of that name. The lambda runs at compile time, which leaves no
// table to set up at run time.
const SpriteCommand::HandlerTable& SpriteCommand::Handlers() {
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::Sprite);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Bound<&SpriteCommand::handler>());
#include "engine/script/statements/Sprite.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

// The arguments are bound before the lookup because the wrappers read the bound members rather
// than the script. The handlers return nothing; the outcome is the inherited `result`.
ExecuteResult SpriteCommand::Execute(Script& s) {
  Begin(s);
  BindArguments();
  Handlers().Find(s.statements[static_cast<size_t>(s.current)].opcode)(*this);
  return result;
}

// Rebinds the pointers for each statement, so none of them outlives the statement it was taken
// for. The second sprite is not checked here: a handler that uses it has to expect null.
void SpriteCommand::BindArguments() {
  currentSprite = SpriteArg(0);
  currentAnimation = currentSprite != nullptr ? &currentSprite->GetAnimation() : nullptr;
  secondSprite = SpriteArg(1);
}

SpriteObject* SpriteCommand::SpriteArg(size_t i) const {
  auto* slot = GetElementArg<spt::ValueType::Sprite>(i);
  return slot != nullptr ? slot->As<SpriteObject>() : nullptr;
}

// After the player continues, false makes the wrapper skip the handler, so the statement ends
// without touching the state record.
bool SpriteCommand::NeedSprite() {
  if (currentSprite != nullptr) return true;
  ContinueAfter(SpriteText(SpriteMessage::NotSprite));
  return false;
}

void SpriteCommand::GetAvailableTextureMemory() {
  int32_t megabytes = 0;
  if (IsGdi()) {
    // GDI mode reports a fixed number. The constant exceeds INT32_MAX, so the script receives
    // -1879048193.
    megabytes = static_cast<int32_t>(0x8FFFFFFFu);
  } else if (DGraphics* graphics = TheSpriteDevices().graphics) {
    // Divides by a decimal million, so 268435456 gives 268, and caps the quotient before it is
    // narrowed to the script's 32-bit integer. Without a device the result stays 0.
    megabytes = static_cast<int32_t>(
        std::min<uint64_t>(graphics->GetAvailableTextureMemory() / 1000000u, INT32_MAX));
  }
  Results().resultInt = megabytes;
}

void SpriteCommand::AttachFont(SpriteObject& sprite) {
  sprite.font = GetElementArg<spt::ValueType::Font>(1);
}

void SpriteCommand::Clear(SpriteObject& sprite) {
  sprite.Reset();
}

void SpriteCommand::HasEffect(SpriteObject& sprite) {
  Results().resultStatus = sprite.gdiMode ? !sprite.fadeEffect.IsIdle() : sprite.quad.HasEffect();
}

void SpriteCommand::IsDetached(SpriteObject& sprite) {
  Results().resultStatus =
      sprite.gdiMode ? sprite.gdiSprite.IsDetached() : sprite.quad.IsDetached();
}

void SpriteCommand::SetBlendMode(SpriteObject& sprite) {
  if (sprite.gdiMode) {
    sprite.gdiSprite.blendType = GetIntArg(1);
    return;
  }
  sprite.quad.SetBlendMode(GetIntArg(1));
}

void SpriteCommand::UseTextureOf(SpriteObject& sprite) {
  if (secondSprite != nullptr) sprite.UseTextureOf(*secondSprite);
}

void SpriteCommand::Load(SpriteObject& sprite) {
  // The name is formatted before the reset, and the reset comes before LoadInto, which branches on
  // the mode the sprite takes when it is reset. A failed load therefore leaves a reset sprite, not
  // its former picture.
  const std::string name = script->FormatString(1);
  sprite.Reset();
  if (LoadInto(sprite, name)) {
    sprite.AttachLoadedImage();
    Results().resultStatus = true;
    return;
  }
  // The status is stored before the report, which may open boxes or end the program.
  Results().resultStatus = false;
  ReportLoadFailure(name);
}

bool SpriteCommand::LoadInto(SpriteObject& sprite, const std::string& name) {
  GameSystem* system = TheSpriteDevices().system;
  if (system == nullptr) return false;
  if (sprite.gdiMode) return system->LoadGdiImage(sprite.gdiSprite, name);
  return system->LoadTexture(sprite.texture, name, static_cast<uint32_t>(video::Pool::kManaged), 0);
}

// Static because ReportLoadFailure hands it over as a plain function pointer; that is also why it
// asks the shared devices for the mode instead of a sprite.
std::string SpriteCommand::PictureProblem(const uint8_t* data, size_t size) {
  // GDI mode's loader reads BMP files only; the Direct3D one decodes the other formats too.
  if (TheSpriteDevices().gdiMode) return GdiGraphics::PictureProblem(data, size);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    return Bitmap::FileImageProblem(std::span<const uint8_t>(data, size));
  }
  std::string why;
  if (video::PictureDecoder::Decode(data, size, &why)) return {};
  return why;
}

// Silencing affects the boxes alone: the load problem and the debugger message are still written.
// The question about silencing comes after the player has chosen to continue, so it appears once
// per reported failure until it is answered with yes.
void SpriteCommand::ReportLoadFailure(const std::string& name) {
  if (const GameSystem* system = TheSpriteDevices().system) {
    PrintLoadProblem(*system, GameSystem::DataKind::kPictures, name, &PictureProblem);
  }
  char text[512];
  std::snprintf(text, sizeof(text), SpriteText(SpriteMessage::LoadFailed).c_str(), name.c_str());
  ScriptRuntime& rt = Runtime();
  rt.debugger->AddSystemMessage(script->name, text, script->CurrentLine());
  if (!loadErrorBoxesEnabled) return;
  if (!ReportRuntimeErrorText(text)) FatalExit();
  const int answer = rt.boxes->ShowMessageBox(SpriteText(SpriteMessage::SilenceQuestion),
                                              SpriteText(SpriteMessage::QuestionCaption),
                                              box::kYesNo | box::kIconInformation);
  if (answer == box::kIdYes) loadErrorBoxesEnabled = false;
}

void SpriteCommand::LoadList(SpriteObject& sprite) {
  const std::string listName = script->FormatString(1);
  std::vector<std::string> lines;
  GameSystem* system = TheSpriteDevices().system;
  if (system == nullptr || !system->LoadListFile(lines, listName)) {
    if (system != nullptr) PrintLoadProblem(*system, GameSystem::DataKind::kData, listName);
    Results().resultStatus = false;
    char text[512];
    std::snprintf(text, sizeof(text), SpriteText(SpriteMessage::ListLoadFailed).c_str(),
                  listName.c_str());
    ContinueAfter(text);
    return;
  }
  // Lines go into consecutive elements of the first element's variable, never past its end.
  auto* variable = GetVariableArg<spt::ValueType::Sprite>(0);
  const auto* firstSlot = GetElementArg<spt::ValueType::Sprite>(0);
  // Without a variable the index is -1 and the count 1; the sprite of argument 0 then takes a
  // single line, since the next element is looked up only in a variable.
  int32_t index = variable != nullptr ? variable->IndexOf(firstSlot) : -1;
  const int32_t count = variable != nullptr ? static_cast<int32_t>(variable->elements.size()) : 1;
  SpriteObject* element = &sprite;
  int32_t position = 1;
  for (const std::string& line : lines) {
    if (element == nullptr) {
      LogRuntimeDetail(listName, "more lines than sprite elements; the rest is not loaded");
      break;
    }
    element->Reset();
    if (LoadInto(*element, line)) {
      element->AttachLoadedImage();
      ++index;
      // The next target is null past the variable's end or at an empty element, and a further line
      // then stops the loop. `index` moves on only after a successful load while `position` counts
      // every line, so the error text names the line in the list, starting at 1.
      element = (variable != nullptr && index >= 0 && index < count && variable->elements[index])
                    ? variable->elements[index]->As<SpriteObject>()
                    : nullptr;
    } else {
      Results().resultStatus = false;
      char text[768];
      std::snprintf(text, sizeof(text), SpriteText(SpriteMessage::ListLineFailed).c_str(), position,
                    line.c_str());
      ContinueAfter(text);
    }
    ++position;
  }
  Results().resultStatus = true;
}

void SpriteCommand::Draw(SpriteObject& sprite) {
  const bool animate = GetBoolArg(1);
  const bool addOffset = GetBoolArg(2);
  const bool fixedFrame = GetBoolArg(3);
  const int32_t frame = GetIntArg(4);
  // A call that does not animate keeps the animation whatever fixedFrame says. With animate set,
  // fixedFrame decides between the given frame and advancing by time: true, false, false yields
  // kAdvanceByTime alone.
  const uint32_t flags = (animate ? 0u : Sprite::kKeepAnimation) |
                         (addOffset ? Sprite::kAddFrameOffset : 0u) |
                         (animate && !fixedFrame ? Sprite::kAdvanceByTime : 0u);
  (void)sprite.Draw(frame, flags);
}

void SpriteCommand::Release() {
  const auto sprites = ElementRangeArg<spt::ValueType::Sprite>(0, GetIntArg(1));
  // An invalid range is fatal here, unlike a missing sprite in the wrapped statements, which the
  // player may continue past.
  if (!sprites) {
    FatalRuntimeError("%s", SpriteText(SpriteMessage::ReleaseNotSprite).c_str());
  }
  for (auto* slot : *sprites) {
    if (slot != nullptr) slot->Reset();
  }
}

void SpriteCommand::PresentFrame() {
  TheSpriteDevices().Present(IsGdi(), GetBoolArg(0));
}

void SpriteCommand::SetColor(SpriteObject& sprite) {
  const int32_t corner = GetIntArgInRange(1, 4, -1);
  // Each channel keeps its low byte, so 256 becomes 0 and -1 becomes 255. Arguments 255, 16, 32,
  // 48 pack to 0xFF102030. The GDI branch colours the whole sprite, yet the corner argument is
  // still range-checked because it is read first.
  const uint32_t argb = (static_cast<uint32_t>(GetIntArg(2) & 0xFF) << 24) |
                        (static_cast<uint32_t>(GetIntArg(3) & 0xFF) << 16) |
                        (static_cast<uint32_t>(GetIntArg(4) & 0xFF) << 8) |
                        static_cast<uint32_t>(GetIntArg(5) & 0xFF);
  if (sprite.gdiMode) {
    sprite.gdiSprite.SetColor(ArgbColor(argb));
    return;
  }
  sprite.quad.SetColor(corner, argb);
}

namespace {

// Both commands exist in either mode; installation picks which one the runtime calls.
SpriteCommand gSpriteCommand;
GdiSpriteCommand gGdiSpriteCommand;

}  // namespace

void InstallSpriteCommand(bool gdiMode) {
  TheSpriteDevices().gdiMode = gdiMode;
  // A new run shows load-error boxes again.
  gSpriteCommand.loadErrorBoxesEnabled = true;
  gGdiSpriteCommand.loadErrorBoxesEnabled = true;
  RegisterObjectFactory(spt::ValueType::Sprite, [] { return std::make_unique<SpriteObject>(); });
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Sprite),
                       gdiMode ? static_cast<Command*>(&gGdiSpriteCommand) : &gSpriteCommand);
}
