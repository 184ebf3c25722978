// TextCommand: the backlog.
#include "engine/commands/FileObject.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/text/FontObject.h"
#include "engine/text/SceneDrawing.h"
#include "engine/text/TextCommand.h"

size_t TextCommand::EntryArg(size_t i) const {
  const auto count = static_cast<int32_t>(Text().backlog.Count());
  return static_cast<size_t>(GetIntArgInRange(i, count, 0));
}

void TextCommand::ClearBacklog() {
  Text().backlog.Clear();
}

void TextCommand::BacklogCount() {
  Runtime().stateStack.current.resultInt = static_cast<int32_t>(Text().backlog.Count());
}

void TextCommand::SetBacklogLimit() {
  // Applied when the next line finishes; any negative value means no limit.
  Text().backlogLimit = GetIntArg(0);
}

void TextCommand::GetBacklogText() {
  const BacklogEntry& entry = Text().backlog.entries[EntryArg(0)];
  const bool lineFeedsOnly = GetBoolArg(1);
  std::string text;
  for (const FontOperator& record : entry.records) {
    if (record.IsRuby()) continue;
    if (lineFeedsOnly && !record.IsLineFeed()) continue;
    text += record.text;
  }
  Runtime().stateStack.current.resultString = text;
}

void TextCommand::DrawBacklogEntry() {
  TextSetting& text = Text();
  BacklogEntry& entry = text.backlog.entries[EntryArg(0)];
  if (entry.records.empty()) return;
  FontObject* font = FontArg(3);
  FontObject* rubyFont = FontArg(4);
  TextLayout& layout = text.layout;
  std::vector<FontOperator> saved = layout.records;
  const FloatPair savedOrigin = layout.origin;
  const bool savedReveal = layout.reveal;
  layout.origin.Set(GetIntArgAsFloat(1), GetIntArgAsFloat(2));
  layout.reveal = false;
  layout.ClearRecords();
  layout.ResetReveal();
  for (FontOperator& record : entry.records) {
    FontObject* owner = record.IsRuby() ? rubyFont : font;
    // Without a Font argument the character has no font and is not drawn.
    record.font = owner != nullptr ? owner->ActiveFont() : nullptr;
    record.textColor = FloatColor{1.0f, 1.0f, 1.0f, 1.0f};
    layout.AddRecord(record);
  }
  layout.Arrange();
  DrawInScene(layout);
  // The line being shown comes back, fully revealed.
  layout.records = std::move(saved);
  layout.origin = savedOrigin;
  layout.reveal = savedReveal;
  layout.ResetReveal();
  layout.Arrange();
  layout.RevealAll();
}

namespace {

// The font object whose active font is `font`: among the elements of the Font variables of the
// table that are not references, in declaration order.
FontObject* FindFontIn(VariableTable& table, const BaseSpriteFont* font) {
  for (auto& variable : table.Vars<spt::ValueType::Font>()) {
    if (variable.IsReference()) continue;
    for (auto* element : variable.elements) {
      if (element == nullptr || !element->HasObject()) continue;
      auto* object = element->As<FontObject>();
      if (object->ActiveFont() == font) return object;
    }
  }
  return nullptr;
}

void Restyle(FontOperator& record, Script* running) {
  if (record.font == nullptr) return;
  FontObject* owner = FindFontIn(Runtime().globals, record.font);
  if (owner == nullptr && running != nullptr) owner = FindFontIn(*running, record.font);
  if (owner == nullptr) return;
  record.outline = owner->outline;
  record.gradient = owner->glyphFlag;
  record.shadow = owner->shadow;
  record.textColor = FontColor(owner->textColor);
  record.edgeColor = FontColor(owner->shadowColor);
}

}  // namespace

void TextCommand::RefreshTextStyles() {
  TextSetting& text = Text();
  for (FontOperator& record : text.layout.records) Restyle(record, script);
  for (BacklogEntry& entry : text.backlog.entries) {
    for (FontOperator& record : entry.records) Restyle(record, script);
  }
}

FileObject* TextCommand::FileArg(size_t i) const {
  auto* slot = GetElementArg<spt::ValueType::File>(i);
  return slot != nullptr ? slot->As<FileObject>() : nullptr;
}

void TextCommand::SaveBacklog() {
  FileObject* file = FileArg(0);
  std::vector<uint8_t>* output = file != nullptr ? file->Output() : nullptr;
  if (output == nullptr) {
    LogRuntimeDetail(script->name, "the backlog was not saved: the file is not open for writing (" +
                                       WhyNotOpenFor(file, FileObject::Mode::kWrite) + ")");
    return;
  }
  Text().backlog.Save(*output);
}

// A backlog that cannot be read leaves the history as it was and the game goes on: the file is
// the player's, and nothing in it is worth ending the game for.
void TextCommand::LoadBacklog() {
  FileObject* file = FileArg(0);
  ByteCursor* input = file != nullptr ? file->Input() : nullptr;
  if (input == nullptr) {
    LogRuntimeDetail(script->name,
                     "the backlog was not loaded: the file is not open for reading (" +
                         WhyNotOpenFor(file, FileObject::Mode::kRead) +
                         "); the history is unchanged");
    return;
  }
  TextSetting& text = Text();
  std::string why;
  if (!text.backlog.Load(*input, &why)) {
    LogRuntimeDetail(file->Path(),
                     "the backlog was not loaded: " + why + "; the history is unchanged");
    return;
  }
  // The file does not keep which records are indents the layout inserted; found again, they are
  // left out when an entry is arranged to be drawn, so that it draws as it did before saving.
  FontObject* font = text.fontTable.Get(FontTable::kDefault);
  BaseSpriteFont* measure = font != nullptr ? font->ActiveFont() : nullptr;
  for (BacklogEntry& entry : text.backlog.entries) {
    text.layout.MarkInsertedIndents(entry.records, measure);
  }
}
