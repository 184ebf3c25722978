/*
 * Builds the debugger's tree rows for sprites, sounds and buttons. Each public method appends
 * children to a row its caller owns, through small helpers that format one value into a
 * VariableInfo and hand it to Add. The owner text is passed unchanged to every row, nested ones
 * included. Values are formatted from copies taken at the time of the call, except a button's
 * enable flag, which is passed by address.
 */
#include "engine/debugger/ObjectRows.h"

#include "engine/commands/ButtonObject.h"
#include "engine/commands/SpriteObject.h"
#include "pmx47/sound/Sound.h"

namespace {

// The returned reference points into parent.children, so use it before adding another row to the
// same parent, which may move the existing ones. Adding below the returned row is fine.
VariableRow& Add(VariableRow& parent, VariableInfo info) {
  VariableRow row;
  row.info = std::move(info);
  parent.children.push_back(std::move(row));
  return parent.children.back();
}

VariableRow& Number(VariableRow& parent, const std::string& owner, const char* label,
                    int32_t value) {
  VariableInfo info;
  info.SetFormatted(VariableInfo::kInt, owner, label, "%d", value);
  return Add(parent, std::move(info));
}

void Text(VariableRow& parent, const std::string& owner, const char* label, int32_t type,
          const std::string& text) {
  VariableInfo info;
  // The text goes in as an argument of "%s", so a percent sign in a name is not read as a format.
  // As a C string it ends at its first NUL.
  info.SetFormatted(type, owner, label, "%s", text.c_str());
  Add(parent, std::move(info));
}

void Flag(VariableRow& parent, const std::string& owner, const char* label, bool on) {
  Text(parent, owner, label, VariableInfo::kBool, on ? "true" : "false");
}

// "{ a b }" with the two numbers as rows under it.
void Pair(VariableRow& parent, const std::string& owner, const char* label,
          std::pair<const char*, int32_t> a, std::pair<const char*, int32_t> b) {
  VariableInfo info;
  info.SetFormatted(VariableInfo::kPoint, owner, label, "{ %d %d }", a.second, b.second);
  // Both numbers go under the new row, not beside it: x 10 and y 20 give "{ 10 20 }" with the
  // children 10 and 20.
  VariableRow& row = Add(parent, std::move(info));
  Number(row, owner, a.first, a.second);
  Number(row, owner, b.first, b.second);
}

// The file-name part of a picture's name (folders use either slash).
std::string FileNamePart(const std::string& name) {
  // "ui\set/ok.png" gives "ok.png". A name without a slash comes back whole, and one ending in a
  // slash gives an empty text.
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

void ObjectRows::BuildDebugTree(VariableRow& row, SpriteObject& sprite, const std::string& owner) {
  Text(row, owner, "name", VariableInfo::kString, FileNamePart(sprite.GetName()));
  Flag(row, owner, "anime", sprite.hasAnimation);
  Number(row, owner, "total frame", sprite.GetFrameCount());
  Pair(row, owner, "texture size", {"width", sprite.GetTextureWidth()},
       {"height", sprite.GetTextureHeight()});
  Pair(row, owner, "image size", {"width", sprite.GetImageWidth()},
       {"height", sprite.GetImageHeight()});
  Pair(row, owner, "pos", {"x", sprite.GetX()}, {"y", sprite.GetY()});
}

void ObjectRows::AddDetailRows(VariableRow& row, Sound& sound, const std::string& owner) {
  Text(row, owner, "name", VariableInfo::kString, sound.name);
  Number(row, owner, "sampling rate", sound.sampleRate);
  Number(row, owner, "bit rate", sound.bitsPerSample);
  Number(row, owner, "channel", sound.channels);
  Number(row, owner, "time", sound.duration);
  // Looping is tested first, so a sound for which both calls are true shows "loop", not "play".
  const char* mode = sound.IsLooping() ? "loop" : (sound.IsPlaying() ? "play" : "stop");
  Text(row, owner, "mode", VariableInfo::kString, mode);
}

void ObjectRows::BuildDebugTree(VariableRow& row, ButtonObject& buttons, const std::string& owner) {
  Number(row, owner, "num", static_cast<int32_t>(buttons.buttons.size()));
  VariableInfo object;
  object.SetFormatted(VariableInfo::kHeading, owner, "object", "%s", "");
  // This reference stays good through the loop because nothing more is added to row itself; the
  // buttons go under list. With no buttons the heading remains, without children.
  VariableRow& list = Add(row, std::move(object));
  for (size_t i = 0; i < buttons.buttons.size(); ++i) {
    ButtonRecord& button = buttons.buttons[i];
    VariableInfo heading;
    heading.SetFormatted(VariableInfo::kHeading, owner, "[ " + std::to_string(i) + " ]", "%s", "");
    VariableRow& record = Add(list, std::move(heading));
    Text(record, owner, "sprite", VariableInfo::kString, button.sprite.IsSet() ? "ok" : "null");
    VariableInfo enable;
    // The row gets the address of the flag inside the button's own record and is marked writable,
    // so the address holds only as long as that record stays in place.
    enable.SetFlagRef(owner, "enable", &button.enable, /*isReadOnly=*/false);
    Add(record, std::move(enable));
    Number(record, owner, "fixed", button.fixedFrame);
    Flag(record, owner, "on sound", button.onSound.IsSet());
    Flag(record, owner, "click sound", button.clickSound.IsSet());
    Pair(record, owner, "pos", {"x", button.x}, {"y", button.y});
  }
}
