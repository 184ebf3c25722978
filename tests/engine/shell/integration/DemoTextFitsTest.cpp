// The demo's story lines stay inside its message window. Each text statement of the story is laid
// out as the engine lays it out (the built start-up file's text defaults, then the wrapping, text
// origin and fonts that the story's script sets, read from its assembled statements), and every
// character's cell, shadow included, must lie inside the window's picture, clear of its frame.
// Computed from the layout, so that a line that breaks too late is caught even where no frame
// would show it (a character past the screen's edge is never drawn).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/statements/CommandStatements.h"
#include "engine/shell/StartupFile.h"
#include "engine/shell/TextStartup.h"
#include "engine/text/TextSetting.h"
#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"
#include "tests/pmx47/graphics/FakeSpriteFont.h"
#include "tools/HostFiles.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

namespace fs = std::filesystem;
using kvr::tools::ImageStatement;
using kvr::tools::ScriptImage;
using kvr::tools::TokenList;

fs::path DemoSource() {
  return fs::path(std::getenv("KVR_SOURCE_DIR")) / "demo";
}

fs::path DemoGame() {
  return fs::path(std::getenv("KVR_BINARY_DIR")) / "demo" / "game";
}

std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes;
  if (!kvr::tools::HostFiles::Read(path.string(), &bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

// A demo script assembled from its source, as the demo build assembles it.
ScriptImage Assemble(const std::string& name) {
  kvr::tools::AsmOptions options;
  options.fileName = name;
  options.readFile = [](const std::string& included) -> std::optional<std::string> {
    return ReadText(DemoSource() / included);
  };
  kvr::tools::AsmError error;
  const auto out =
      kvr::tools::ScriptAssembler::Assemble(ReadText(DemoSource() / name), options, &error);
  EXPECT_TRUE(out) << error.Format();
  return out ? out->script : ScriptImage();
}

// The statements of the script with the opcode, in order.
std::vector<const ImageStatement*> StatementsOf(const ScriptImage& image, int32_t opcode) {
  std::vector<const ImageStatement*> found;
  for (const ImageStatement& s : image.statements) {
    if (s.opcode == opcode) found.push_back(&s);
  }
  return found;
}

// The one statement with the opcode whose argument `at` is `argument` (any, when empty).
const ImageStatement* OneOf(const ScriptImage& image, int32_t opcode, size_t at = 0,
                            const TokenList& argument = {}) {
  const ImageStatement* one = nullptr;
  for (const ImageStatement* s : StatementsOf(image, opcode)) {
    if (!argument.empty() && (s->arguments.size() <= at || s->arguments[at] != argument)) continue;
    EXPECT_EQ(one, nullptr) << "more than one statement " << std::hex << opcode;
    one = s;
  }
  EXPECT_NE(one, nullptr) << "no statement " << std::hex << opcode;
  return one;
}

// An argument written as a literal number (or true or false).
int32_t Literal(const ImageStatement* s, size_t at) {
  if (s == nullptr || s->arguments.size() <= at || s->arguments[at].size() != 1) {
    ADD_FAILURE() << "no literal argument " << at;
    return 0;
  }
  const kvr::tools::ImageToken& t = s->arguments[at][0];
  if (t.kind == spt::kind::ImmediateBool) return t.boolValue ? 1 : 0;
  EXPECT_EQ(t.kind, spt::kind::ImmediateInt) << "argument " << at << " is no literal int";
  return t.intValue;
}

// A picture's width and height from its BMP header.
std::pair<int32_t, int32_t> BmpSize(const fs::path& path) {
  const std::string bytes = ReadText(path);
  if (bytes.size() < 26) return {0, 0};
  const auto i32 = [&bytes](size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) |
                                static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
  };
  return {i32(18), std::abs(i32(22))};
}

// The records of a text statement, as the text setting lays a line out: its characters in the
// message font, those inside ruby in the ruby font with their base count.
void AddLine(TextLayout& layout, const ImageStatement& s, BaseSpriteFont* font,
             BaseSpriteFont* rubyFont) {
  int32_t ruby = 0;
  for (const kvr::tools::TextLineEntry& e : s.textLine.entries) {
    if (e.kind == static_cast<int32_t>(TextEntryKind::RubyBegin)) ruby = e.value;
    if (e.kind == static_cast<int32_t>(TextEntryKind::RubyEnd)) ruby = 0;
    if (e.kind != static_cast<int32_t>(TextEntryKind::Char)) continue;
    const auto* bytes = reinterpret_cast<const char*>(e.text.data());
    const std::string text(bytes, strnlen(bytes, e.text.size()));
    FontOperator record;
    record.SetText(text, IsDoubleByteAt(text, 0), 0);
    record.font = ruby != 0 ? rubyFont : font;
    record.rubyBaseCount = ruby;
    layout.AddRecord(record);
  }
}

TEST(DemoTextFitsTest, EveryStoryLineStaysInsideTheMessageWindow) {
  ASSERT_TRUE(fs::exists(DemoGame() / "kvr.agi")) << "the demo is not built";
  // The start-up file's text defaults.
  StartupFile startup;
  std::vector<uint8_t> agi;
  ASSERT_TRUE(kvr::tools::HostFiles::Read((DemoGame() / "kvr.agi").string(), &agi));
  std::string why;
  ASSERT_TRUE(startup.Parse(agi, why)) << why;
  TextSetting text;
  ApplyTextDefaults(startup, text);
  TextLayout& layout = text.layout;

  // What the story's script sets: the window's picture and place, the fonts of slots 0 and 255
  // with the message font's shadow, the text origin and the wrapping.
  const ScriptImage message = Assemble("message.kvs");
  const ImageStatement* windowPlace = OneOf(message, spt::op::sprite::SetPos);
  ASSERT_NE(windowPlace, nullptr);
  const TokenList& window = windowPlace->arguments[0];
  const ImageStatement* windowLoad = OneOf(message, spt::op::sprite::Load, 0, window);
  ASSERT_NE(windowLoad, nullptr);
  const auto [width, height] =
      BmpSize(DemoGame() / os::Cp932ToUtf8Lossy(windowLoad->arguments[1][0].text));
  ASSERT_GT(width, 0) << "no window picture";
  const int32_t left = Literal(windowPlace, 1), top = Literal(windowPlace, 2);
  constexpr int32_t kFrame = 2;  // the window picture's frame, which text must leave clear
  const ImageStatement* slot0 = nullptr;
  const ImageStatement* slot255 = nullptr;
  for (const ImageStatement* s : StatementsOf(message, spt::op::text::SetFontSlot)) {
    (Literal(s, 0) == 0 ? slot0 : slot255) = s;
  }
  ASSERT_TRUE(slot0 != nullptr && slot255 != nullptr);
  FakeSpriteFont font(Literal(OneOf(message, spt::op::font::Create, 0, slot0->arguments[1]), 1));
  FakeSpriteFont rubyFont(
      Literal(OneOf(message, spt::op::font::Create, 0, slot255->arguments[1]), 1));
  const ImageStatement* shadow = OneOf(message, spt::op::font::SetShadow, 0, slot0->arguments[1]);
  const int32_t shadowX = Literal(shadow, 1) != 0 ? Literal(shadow, 2) : 0;
  const int32_t shadowY = Literal(shadow, 1) != 0 ? Literal(shadow, 3) : 0;
  const ImageStatement* origin = OneOf(message, spt::op::text::SetTextOrigin);
  layout.origin.Set(static_cast<float>(Literal(origin, 0)), static_cast<float>(Literal(origin, 1)));
  // Text.SetWrap(byColumns, columns, width), as the text command sets the layout.
  const ImageStatement* wrap = OneOf(message, spt::op::text::SetWrap);
  layout.wrapByColumns = Literal(wrap, 0) != 0;
  layout.wrapByWidth = !layout.wrapByColumns;
  layout.columnLimit = Literal(wrap, 1);
  layout.widthLimit = Literal(wrap, 2);

  const ScriptImage story = Assemble("line.kvs");
  const std::vector<const ImageStatement*> lines = StatementsOf(story, spt::kTextLineOpcode);
  ASSERT_GE(lines.size(), 7u);
  for (const ImageStatement* line : lines) {
    SCOPED_TRACE("line.kvs line " + std::to_string(line->line));
    layout.ClearRecords();
    AddLine(layout, *line, &font, &rubyFont);
    layout.Arrange();
    ASSERT_FALSE(layout.records.empty());
    for (const FontOperator& r : layout.records) {
      const int32_t size = r.font->GetHeight();
      const auto x = static_cast<int32_t>(r.position.x), y = static_cast<int32_t>(r.position.y);
      SCOPED_TRACE(os::Cp932ToUtf8Lossy(r.text) + " at " + std::to_string(x) + "," +
                   std::to_string(y));
      EXPECT_GE(x, left + kFrame);
      EXPECT_GE(y, top + kFrame);
      EXPECT_LE(x + size + shadowX, left + width - kFrame);
      EXPECT_LE(y + size + shadowY, top + height - kFrame);
    }
  }
}

}  // namespace
