#include "engine/commands/SpriteCommand.h"

#include <algorithm>

#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteMessages.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GdiGraphics.h"

namespace {

constexpr int32_t kFirstOpcode = 0x100;
constexpr int32_t kLastOpcode = 0x14A;

StateRecord& Results() {
  return Runtime().stateStack.current;
}

// A runtime error that the player may continue past: true when continued, else the fatal exit.
bool ContinueAfter(const std::string& text) {
  if (!ReportRuntimeErrorText(text)) FatalExit();
  return true;
}

}  // namespace

ExecuteResult SpriteCommand::Execute(Script& s) {
  Begin(s);
  const int32_t opcode = s.statements[static_cast<size_t>(s.current)].opcode;
  if (opcode < kFirstOpcode || opcode > kLastOpcode) return ExecuteResult::Unhandled;
  BindArguments();
  if (!Dispatch(opcode)) return ExecuteResult::Unhandled;
  return result;
}

void SpriteCommand::BindArguments() {
  currentSprite = SpriteArg(0);
  currentAnimation = currentSprite != nullptr ? &currentSprite->GetAnimation() : nullptr;
  secondSprite = SpriteArg(1);
}

SpriteObject* SpriteCommand::SpriteArg(size_t i) const {
  auto* slot = GetElementArg<spt::ValueType::Sprite>(i);
  return slot != nullptr ? slot->As<SpriteObject>() : nullptr;
}

bool SpriteCommand::NeedSprite() {
  if (currentSprite != nullptr) return true;
  ContinueAfter(SpriteText(SpriteMessage::NotSprite));
  return false;
}

bool SpriteCommand::Dispatch(int32_t opcode) {
  // Statements that work without a sprite argument.
  if (opcode == 0x104) {
    PresentFrame();
    return true;
  }
  if (opcode == 0x138) {
    int32_t megabytes = 0;
    if (IsGdi()) {
      megabytes = static_cast<int32_t>(0x8FFFFFFFu);
    } else if (DGraphics* graphics = TheSpriteDevices().graphics) {
      megabytes = static_cast<int32_t>(
          std::min<uint64_t>(graphics->GetAvailableTextureMemory() / 1000000u, INT32_MAX));
    }
    Results().resultInt = megabytes;
    return true;
  }
  // The transition statements belong to the effect commands.
  if (opcode == 0x11D || (opcode >= 0x128 && opcode <= 0x12C) ||
      (opcode >= 0x139 && opcode <= 0x13B)) {
    return false;
  }
  // Release names its own failure: an argument that is no element of a Sprite variable.
  if (opcode == 0x107) {
    Release();
    return true;
  }
  if (!NeedSprite()) return true;
  return DispatchCore(opcode) || DispatchGeometry(opcode) || DispatchFrames(opcode) ||
         DispatchTargets(opcode);
}

bool SpriteCommand::DispatchCore(int32_t opcode) {
  SpriteObject& sprite = *currentSprite;
  switch (opcode) {
    case 0x105:
      sprite.font = GetElementArg<spt::ValueType::Font>(1);
      return true;
    case 0x106:
      sprite.Reset();
      return true;
    case 0x115:
      Results().resultStatus =
          sprite.gdiMode ? sprite.gdiSprite.GetEffect() != nullptr : sprite.quad.HasEffect();
      return true;
    case 0x116:
      Results().resultStatus =
          sprite.gdiMode ? sprite.gdiSprite.IsDetached() : sprite.quad.IsDetached();
      return true;
    case 0x117:
      Load();
      return true;
    case 0x118:
      LoadList();
      return true;
    case 0x119:
      Draw();
      return true;
    case 0x11B:
      if (sprite.gdiMode) {
        sprite.gdiSprite.blendType = GetIntArg(1);
      } else {
        sprite.quad.SetBlendMode(GetIntArg(1));
      }
      return true;
    case 0x11C:
      SetColor();
      return true;
    case 0x126:
      if (secondSprite != nullptr) sprite.UseTextureOf(*secondSprite);
      return true;
    default:
      return false;
  }
}

void SpriteCommand::Load() {
  const std::string name = script->FormatString(1);
  currentSprite->Reset();
  if (LoadInto(*currentSprite, name)) {
    currentSprite->AttachLoadedImage();
    Results().resultStatus = true;
    return;
  }
  Results().resultStatus = false;
  ReportLoadFailure(name);
}

bool SpriteCommand::LoadInto(SpriteObject& sprite, const std::string& name) {
  GameSystem* system = TheSpriteDevices().system;
  if (system == nullptr) return false;
  if (sprite.gdiMode) return system->LoadGdiImage(sprite.gdiSprite, name);
  return system->LoadTexture(sprite.texture, name, static_cast<uint32_t>(video::Pool::kManaged), 0);
}

void SpriteCommand::ReportLoadFailure(const std::string& name) {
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

void SpriteCommand::LoadList() {
  const std::string listName = script->FormatString(1);
  std::vector<std::string> lines;
  GameSystem* system = TheSpriteDevices().system;
  if (system == nullptr || !system->LoadListFile(lines, listName)) {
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
  int32_t index = variable != nullptr ? variable->IndexOf(firstSlot) : -1;
  const int32_t count = variable != nullptr ? static_cast<int32_t>(variable->elements.size()) : 1;
  SpriteObject* element = currentSprite;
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

void SpriteCommand::Draw() {
  const bool animate = GetBoolArg(1);
  const bool addOffset = GetBoolArg(2);
  const bool fixedFrame = GetBoolArg(3);
  const int32_t frame = GetIntArg(4);
  const uint32_t flags = (animate ? 0u : Sprite::kKeepAnimation) |
                         (addOffset ? Sprite::kAddFrameOffset : 0u) |
                         (animate && !fixedFrame ? Sprite::kAdvanceByTime : 0u);
  (void)currentSprite->Draw(frame, flags);
}

void SpriteCommand::Release() {
  auto* variable = GetVariableArg<spt::ValueType::Sprite>(0);
  const int32_t first =
      variable != nullptr ? variable->IndexOf(GetElementArg<spt::ValueType::Sprite>(0)) : -1;
  if (first < 0) FatalRuntimeError("%s", SpriteText(SpriteMessage::ReleaseNotSprite).c_str());
  const int32_t count = static_cast<int32_t>(variable->elements.size());
  int32_t end = GetIntArg(1);
  if (end == 0 || end > count) end = count;
  for (int32_t i = first; i < end; ++i) {
    if (variable->elements[i] != nullptr) variable->elements[i]->Reset();
  }
}

void SpriteCommand::PresentFrame() {
  TheSpriteDevices().Present(IsGdi(), GetBoolArg(0));
}

void SpriteCommand::SetColor() {
  const int32_t corner = GetIntArgInRange(1, 4, -1);
  const uint32_t argb = (static_cast<uint32_t>(GetIntArg(2) & 0xFF) << 24) |
                        (static_cast<uint32_t>(GetIntArg(3) & 0xFF) << 16) |
                        (static_cast<uint32_t>(GetIntArg(4) & 0xFF) << 8) |
                        static_cast<uint32_t>(GetIntArg(5) & 0xFF);
  if (currentSprite->gdiMode) {
    currentSprite->gdiSprite.SetColor(ArgbColor(argb));
    return;
  }
  currentSprite->quad.SetColor(corner, argb);
}

namespace {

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
