// Seeds of the message-text record fuzz target: a text line's record (first byte even) and
// backlog files (first byte odd).
#include "engine/text/Backlog.h"
#include "platform/os/CodePage.h"
#include "tools/ByteWriter.h"
#include "tools/ScriptImageWriter.h"
#include "tools/asm/TextLineMarkup.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

std::vector<uint8_t> TextLineInput(const char* markup, const char* voiceName) {
  kvr::tools::TextLineData line;
  line.voiceCharacter = 1;
  line.voiceNumber = 12;
  line.voiceName = voiceName;
  std::string message;
  (void)kvr::tools::TextLineMarkup::Parse(os::Utf8ToCp932Lossy(markup), line.entries, &message);
  kvr::tools::ByteWriter out;
  out.Byte(0);
  kvr::tools::ScriptImageWriter::WriteTextLine(out, line);
  return out.Take();
}

std::vector<uint8_t> BacklogInput(const Backlog& backlog) {
  // The odd first byte marks a backlog file. It is in the vector before Save runs, so Save has to
  // append rather than replace the contents.
  std::vector<uint8_t> out{1};
  backlog.Save(out);
  return out;
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_text_records) {
  seeds.Add("line", TextLineInput("「こんにちは」{wait 200}{ruby 2}世界{/ruby}{part}ね", "v.ogg"));
  seeds.Add("line-plain", TextLineInput("abc{nowait}", ""));
  Backlog backlog;
  seeds.Add("backlog-empty", BacklogInput(backlog));
  BacklogEntry entry;
  entry.voice = VoiceInfo{"a.wav", "voice.pak", 3, 1, 2, 9};
  FontOperator record;
  // In code page 932 this is six bytes: two for the first kanji, one each for b and the newline,
  // two for the kana. The substr offsets 0, 2, 3 and 4 below cut exactly at those character
  // boundaries.
  const std::string text = os::Utf8ToCp932Lossy("漢b\nか");
  for (const std::string_view c :
       {text.substr(0, 2), text.substr(2, 1), text.substr(3, 1), text.substr(4, 2)}) {
    // A two-byte piece is flagged as such by its length. The one record is reused for each piece,
    // and push_back stores a copy, so later SetText calls leave the stored ones unchanged.
    record.SetText(c, c.size() == 2, 0);
    entry.records.push_back(record);
  }
  // Set after the loop so that only the last stored record, the kana, carries a ruby base count.
  entry.records.back().rubyBaseCount = 1;
  backlog.Add(entry, -1);
  backlog.Add(entry, -1);
  seeds.Add("backlog-two", BacklogInput(backlog));
}
