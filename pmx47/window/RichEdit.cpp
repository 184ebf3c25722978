/*
 * Drives a rich-edit control through window messages. Property objects reach the control through a
 * pointer to their owning RichEdit, which the constructor sets and the destructor clears; IsValid
 * must run before Send or any use of hwnd_, since it checks that pointer and refreshes the handle.
 * The control's one selection is shared state: appending, formatting a partial range and
 * highlighting all move it, and the caret getters read its start. Text getters return references
 * to member strings that a later call overwrites. Files are streamed through callbacks, and
 * notifications are recorded on the RichEdit.
 */
#include "pmx47/window/RichEdit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/ui/controls/TextBuffer.h"
#include "pmx47/base/EasyFile.h"

namespace ui = kvr::ui;

// A bound property without a window still passes, with hwnd_ set to 0. Setters whose message has
// no useful answer therefore return hwnd_ != 0 to report whether there was a window.
bool RichEditProperty::IsValid() {
  if (owner_ == nullptr) return false;
  hwnd_ = owner_->GetHwnd();
  return true;
}

// Dereferences owner_ unchecked, so callers test IsValid first.
intptr_t RichEditProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return owner_->SendMessage(message, wParam, lParam);
}

// ---- Undo ------------------------------------------------------------------------------------

bool RichEditUndo::Undo() {
  return IsValid() && Send(ui::EM_UNDO, 0, 0) != 0;
}
bool RichEditUndo::SetLimit(int32_t steps) {
  // The clamp matters because the count travels as an unsigned value: -1 would otherwise arrive as
  // a huge limit.
  return IsValid() && Send(ui::EM_SETUNDOLIMIT, static_cast<uintptr_t>(std::max(0, steps)), 0) != 0;
}
bool RichEditUndo::Clear() {
  if (!IsValid()) return false;
  Send(ui::EM_EMPTYUNDOBUFFER, 0, 0);
  return true;
}
bool RichEditRedo::Redo() {
  return IsValid() && Send(ui::EM_REDO, 0, 0) != 0;
}

// ---- Text ------------------------------------------------------------------------------------

int32_t RichEditTextLength::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::WM_GETTEXTLENGTH, 0, 0)) : 0;
}

bool RichEditTextLimit::Set(int32_t characters) {
  if (!IsValid()) return false;
  // EM_EXLIMITTEXT returns nothing to test, so the handle decides the result.
  Send(ui::EM_EXLIMITTEXT, 0, std::max(0, characters));
  return hwnd_ != 0;
}

int32_t RichEditTextLimit::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::EM_GETLIMITTEXT, 0, 0)) : 0;
}

// Nested properties keep owner pointers of their own, so a container has to pass every Attach on,
// including the null one from the destructor. Otherwise length and limit would stay unbound.
void RichEditText::Attach(RichEdit* owner) {
  RichEditProperty::Attach(owner);
  length.Attach(owner);
  limit.Attach(owner);
}

bool RichEditText::Set(const char* text) {
  return IsValid() && text != nullptr &&
         Send(ui::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text)) != 0;
}

const std::string& RichEditText::GetRange(int32_t first, int32_t last) {
  text_.clear();
  if (!IsValid()) return text_;
  // For an empty text the length is 0, so the next line returns the empty string.
  if (first == 0 && last == -1) last = length.Get();
  if (first < 0 || last <= first) return text_;
  // Each character of the range may take two bytes.
  std::vector<char> buffer(2 * static_cast<size_t>(last - first) + 2, '\0');
  ui::TextRange range;
  range.range = {first, last};
  range.text = buffer.data();
  const auto copied = Send(ui::EM_GETTEXTRANGE, 0, reinterpret_cast<intptr_t>(&range));
  // The count from the control is clamped so that a negative or oversized answer cannot read
  // outside the buffer. For the range [2, 5) the buffer has 2 * 3 + 2 = 8 bytes, of which at most
  // 7 are taken.
  text_.assign(buffer.data(), static_cast<size_t>(std::clamp<intptr_t>(
                                  copied, 0, static_cast<intptr_t>(buffer.size()) - 1)));
  return text_;
}

bool RichEditText::Append(const char* text) {
  if (!IsValid() || text == nullptr) return false;
  // EM_REPLACESEL overwrites whatever is selected, so the selection is first collapsed to the end
  // of the text. The previous caret and selection are not restored.
  owner_->cursor.pos.Set(length.Get());
  Send(ui::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(text));
  return hwnd_ != 0;
}

bool RichEditText::Clear() {
  if (!IsValid()) return false;
  Send(ui::EM_SETSEL, 0, -1);
  return Send(ui::WM_SETTEXT, 0, reinterpret_cast<intptr_t>("")) != 0;
}

// ---- Selection -------------------------------------------------------------------------------

namespace {

ui::CharRange ExGetSel(RichEdit* owner) {
  ui::CharRange range;
  owner->SendMessage(ui::EM_EXGETSEL, 0, reinterpret_cast<intptr_t>(&range));
  return range;
}

}  // namespace

int32_t RichEditSelectLength::Get() {
  if (!IsValid()) return 0;
  const ui::CharRange range = ExGetSel(owner_);
  return range.cpMax - range.cpMin;
}

bool RichEditSelectLength::Set(int32_t n) {
  if (!IsValid()) return false;
  // The start of the selection stays and its end moves: with the start at 4 and n = 3, the range 4
  // to 7 is selected.
  const int32_t caret = owner_->cursor.pos.Get();
  return Send(ui::EM_SETSEL, static_cast<uintptr_t>(caret), caret + n) != 0;
}

bool RichEditSelectColor::Set(uint32_t color) {
  if (!IsValid()) return false;
  const int32_t caret = owner_->cursor.pos.Get();
  return owner_->SetTextColor(color, caret, caret + owner_->select.length.Get());
}

void RichEditSelect::Attach(RichEdit* owner) {
  RichEditProperty::Attach(owner);
  length.Attach(owner);
  color.Attach(owner);
}

bool RichEditSelect::Set(int32_t first, int32_t last) {
  return IsValid() && Send(ui::EM_SETSEL, static_cast<uintptr_t>(first), last) != 0;
}

bool RichEditSelect::SelectAll() {
  return Set(0, -1);
}

const std::string& RichEditSelect::GetText() {
  if (!IsValid()) return text_;
  const ui::CharRange range = ExGetSel(owner_);
  text_ = owner_->text.GetRange(range.cpMin, range.cpMax);
  return text_;
}

// ---- Caret -----------------------------------------------------------------------------------

int32_t RichEditCursorPos::Get() {
  if (!IsValid()) return -1;
  int32_t start = 0;
  // Only the start of the selection is asked for; the null second pointer leaves out its end.
  // Without a window nothing is written and start stays 0.
  Send(ui::EM_GETSEL, reinterpret_cast<uintptr_t>(&start), 0);
  return start;
}

// Both ends get the same position, which drops any selection and leaves a bare caret.
bool RichEditCursorPos::Set(int32_t position) {
  return IsValid() && Send(ui::EM_SETSEL, static_cast<uintptr_t>(position), position) != 0;
}

int32_t RichEditCursorCol::Get() {
  if (!IsValid()) return -1;
  const int32_t caret = owner_->cursor.pos.Get();
  const auto line = Send(ui::EM_EXLINEFROMCHAR, 0, caret);
  // Subtracts the index of the line's first character: a caret at 12 in a line starting at 10 is
  // in column 2.
  return caret - static_cast<int32_t>(Send(ui::EM_LINEINDEX, static_cast<uintptr_t>(line), 0));
}

int32_t RichEditCursorRow::Get() {
  if (!IsValid()) return -1;
  return static_cast<int32_t>(Send(ui::EM_EXLINEFROMCHAR, 0, owner_->cursor.pos.Get()));
}

int32_t RichEditCursorRow::GetAt(int32_t position) {
  if (!IsValid()) return -1;
  if (mode_ == 1)
    return static_cast<int32_t>(Send(ui::EM_LINEFROMCHAR, static_cast<uintptr_t>(position), 0));
  // The line starts after the last break before the position.
  int32_t found = owner_->FindText("\r", position, 0, false, false, true);
  if (found < 0) found = owner_->FindText("\n", position, 0, false, false, true);
  const int32_t start = found < 0 ? 0 : found + 1;
  const std::vector<uint16_t> chars =
      ui::TextBuffer::Decode(owner_->text.GetRange(start, position));
  const auto tabs = static_cast<int32_t>(std::count(chars.begin(), chars.end(), uint16_t{'\t'}));
  // With mode 4, the text "ab\r\tcd" and position 6, the break is found at 2 and the line starts
  // at 3. The three characters "\tcd" hold one tab, giving 1 * 4 + 2 = 6. Counting is done on
  // decoded characters, not on bytes.
  return tabs * mode_ + (static_cast<int32_t>(chars.size()) - tabs);
}

void RichEditCursor::Attach(RichEdit* owner) {
  RichEditProperty::Attach(owner);
  pos.Attach(owner);
  col.Attach(owner);
  row.Attach(owner);
}

// ---- Lines and view --------------------------------------------------------------------------

const std::string& RichEditLines::Get(int32_t line) {
  text_.clear();
  if (!IsValid() || line < 0) return text_;
  const auto first = Send(ui::EM_LINEINDEX, static_cast<uintptr_t>(line), 0);
  if (first < 0) return text_;
  // EM_LINELENGTH expects a character index and not a line number, which is why the line's first
  // character is looked up before.
  const auto length = Send(ui::EM_LINELENGTH, static_cast<uintptr_t>(first), 0);
  // The length counts characters and a double-byte character takes two bytes: the buffer is
  // sized in bytes, and only the bytes the control says it copied are taken.
  const size_t capacity =
      std::min<size_t>(2 * static_cast<size_t>(std::max<intptr_t>(0, length)) + 2, 0xFFFF);
  std::vector<char> buffer(std::max<size_t>(capacity, sizeof(uint16_t)), '\0');
  const auto words = static_cast<uint16_t>(buffer.size());
  // EM_GETLINE reads the buffer's capacity from its first 16-bit word. That is why the capacity is
  // capped at 0xFFFF and the buffer never has fewer than two bytes. A line of 10 characters gets
  // 22 bytes; one of 40000 would need 80002 and is capped at 65535.
  std::memcpy(buffer.data(), &words, sizeof(words));
  const auto copied =
      Send(ui::EM_GETLINE, static_cast<uintptr_t>(line), reinterpret_cast<intptr_t>(buffer.data()));
  // The control adds no terminator here, so the copied count may equal the full buffer size.
  text_.assign(buffer.data(), static_cast<size_t>(std::clamp<intptr_t>(
                                  copied, 0, static_cast<intptr_t>(buffer.size()))));
  return text_;
}

namespace {

int32_t CharAtCorner(RichEdit* owner, bool bottomRight) {
  const Rect client = owner->client.Get();
  // For a rich-edit control EM_CHARFROMPOS takes a pointer to two 32-bit coordinates, x then y,
  // and answers with a character index.
  int32_t point[2] = {bottomRight ? client.right : client.left,
                      bottomRight ? client.bottom : client.top};
  return static_cast<int32_t>(
      owner->SendMessage(ui::EM_CHARFROMPOS, 0, reinterpret_cast<intptr_t>(point)));
}

int32_t LineOf(RichEdit* owner, int32_t character) {
  // A negative index means no character, so it is turned into -1 without asking the control.
  if (character < 0) return -1;
  return static_cast<int32_t>(owner->SendMessage(ui::EM_EXLINEFROMCHAR, 0, character));
}

}  // namespace

int32_t RichEditViewStartChar::Get() {
  return IsValid() ? CharAtCorner(owner_, false) : -1;
}
int32_t RichEditViewEndChar::Get() {
  return IsValid() ? CharAtCorner(owner_, true) : -1;
}
int32_t RichEditViewStartLine::Get() {
  return IsValid() ? LineOf(owner_, CharAtCorner(owner_, false)) : -1;
}
int32_t RichEditViewEndLine::Get() {
  return IsValid() ? LineOf(owner_, CharAtCorner(owner_, true)) : -1;
}

void RichEditView::Attach(RichEdit* owner) {
  RichEditProperty::Attach(owner);
  RichEditProperty* all[] = {&startLine, &endLine, &startChar, &endChar};
  for (RichEditProperty* p : all) p->Attach(owner);
}

bool RichEditOption::Set(uint32_t options) {
  return IsValid() && Send(ui::EM_SETLANGOPTIONS, 0, static_cast<intptr_t>(options)) != 0;
}

bool RichEditBkColor::Set(uint32_t color) {
  if (!IsValid()) return false;
  // The answer to EM_SETBKGNDCOLOR is the previous colour, where 0 is simply black, so it cannot
  // serve as a success test. The zero wParam selects the given colour instead of the system one.
  Send(ui::EM_SETBKGNDCOLOR, 0, static_cast<intptr_t>(color));
  return hwnd_ != 0;
}

// ---- RichEdit --------------------------------------------------------------------------------

template <typename F>
void RichEdit::ForEachProperty(F&& f) {
  // Lists the top-level properties; nested ones are reached through their container's Attach. A
  // property added to the class must be added here too, or it stays unbound and its calls fail.
  RichEditProperty* all[] = {&undo,  &redo, &text,   &select, &cursor,
                             &lines, &view, &option, &bkColor};
  for (RichEditProperty* p : all) f(*p);
}

RichEdit::RichEdit() {
  ForEachProperty([this](RichEditProperty& p) { p.Attach(this); });
}

RichEdit::~RichEdit() {
  ForEachProperty([](RichEditProperty& p) { p.Attach(nullptr); });
}

// The class name argument is ignored: the window is created with kRichEditClass.
bool RichEdit::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle,
                      uint32_t windowExStyle, const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kRichEditClass,
                               title);
}

bool RichEdit::SetCharFormat(ui::CharFormat* format, int32_t first, int32_t last) {
  if (GetHwnd() == 0 || format == nullptr) return false;
  // The control tells versions of the structure apart by its size field, so it is filled in here
  // for every caller. The mask remains the caller's job, as SetTextColor shows.
  format->size = sizeof(ui::CharFormat);
  if (first == 0 && last == -1) {
    return SendMessage(ui::EM_SETCHARFORMAT, ui::SCF_ALL, reinterpret_cast<intptr_t>(format)) != 0;
  }
  // A partial range can only be formatted by selecting it, so the user's selection is replaced and
  // not restored.
  SendMessage(ui::EM_SETSEL, static_cast<uintptr_t>(first), last);
  return SendMessage(ui::EM_SETCHARFORMAT, ui::SCF_SELECTION | ui::SCF_WORD,
                     reinterpret_cast<intptr_t>(format)) != 0;
}

bool RichEdit::SetTextColor(uint32_t color, int32_t first, int32_t last) {
  ui::CharFormat format;
  format.mask = ui::CFM_COLOR;
  format.color = color;
  return SetCharFormat(&format, first, last);
}

bool RichEdit::SetParaFormat(ui::ParaFormat* format, int32_t first, int32_t last) {
  if (GetHwnd() == 0 || format == nullptr) return false;
  format->size = sizeof(ui::ParaFormat);
  // EM_SETPARAFORMAT works on the paragraphs of the current selection. With (0, -1) the selection
  // is left as it is, so those paragraphs are the ones formatted.
  if (first != 0 || last != -1) SendMessage(ui::EM_SETSEL, static_cast<uintptr_t>(first), last);
  return SendMessage(ui::EM_SETPARAFORMAT, 0, reinterpret_cast<intptr_t>(format)) != 0;
}

void RichEdit::FillTabStops(ui::ParaFormat& format, int32_t step, int32_t alignment,
                            int32_t leader) {
  format.mask |= ui::PFM_TABSTOPS;
  format.tabCount = 32;
  for (int32_t i = 0; i < 32; ++i) {
    // The position sits in the low 24 bits with the alignment above it, so 31 * step must stay
    // below 2^24, which holds for steps from 0 up to 541200. With step 720 the stops are 0, 720,
    // 1440 and so on up to 22320.
    format.tabs[i] = step * i | (alignment & 0x7) << 24 | leader << 27;
  }
}

void RichEdit::FillFont(ui::CharFormat& format, int32_t height, int32_t weight, uint8_t charSet,
                        uint8_t pitchAndFamily, const char* face) {
  // The bits are added to the mask, so fields the caller has already marked, such as a colour,
  // stay in force.
  format.mask |= ui::CFM_SIZE | ui::CFM_FACE | ui::CFM_CHARSET | ui::CFM_WEIGHT;
  // The character format measures height in twentieths of a point: 12 becomes 240.
  format.height = height * 20;
  format.weight = static_cast<uint16_t>(weight);
  format.charSet = charSet;
  format.pitchAndFamily = pitchAndFamily;
  std::memset(format.face, 0, sizeof(format.face));
  // Copying one byte less than the field into zeroed memory keeps the name terminated; a longer
  // one is cut.
  if (face != nullptr) std::strncpy(format.face, face, sizeof(format.face) - 1);
}

int32_t RichEdit::FindText(const char* what, int32_t first, int32_t last, bool wholeWord,
                           bool matchCase, bool backwards) {
  // Refusing an empty text also protects Highlight, whose search position would not advance with a
  // length of 0.
  if (GetHwnd() == 0 || what == nullptr || what[0] == '\0') return -1;
  ui::FindTextRecord find;
  find.range = {first, last};
  find.text = what;
  const uint32_t flags = (backwards ? 0u : uint32_t{ui::FR_DOWN}) |
                         (wholeWord ? uint32_t{ui::FR_WHOLEWORD} : 0u) |
                         (matchCase ? uint32_t{ui::FR_MATCHCASE} : 0u);
  return static_cast<int32_t>(
      SendMessage(ui::EM_FINDTEXT, flags, reinterpret_cast<intptr_t>(&find)));
}

bool RichEdit::Highlight(const char* what, uint32_t color, int32_t first, int32_t last) {
  if (what == nullptr) return false;
  // Positions in the control count characters, so the length is taken from the decoded text and
  // not from its bytes.
  const auto length = static_cast<int32_t>(ui::TextBuffer::Decode(what).size());
  int32_t count = 0;
  for (int32_t at = first;;) {
    at = FindText(what, at, last, /*wholeWord=*/true, /*matchCase=*/true, /*backwards=*/false);
    if (at < 0) break;
    SetTextColor(color, at, at + length);
    // Resumes behind the match, so matches never overlap: a two-character text found at 5 is
    // coloured from 5 to 7 and the search goes on at 7. The last match stays selected, because
    // SetTextColor selects what it colours.
    at += length;
    ++count;
  }
  return count != 0;
}

namespace {

bool IsRichTextName(const char* fileName) {
  const std::string name = os::FoldSjisAscii(fileName);
  // The length test keeps size() - 4 from wrapping around for short names. The dot is part of the
  // comparison, so a bare "rtf" does not count.
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".rtf") == 0;
}

// The cookie is the EasyFile that StreamIn opened. A negative read result is passed on as 0 bytes,
// which ends the stream.
uint32_t ReadCallback(uintptr_t cookie, char* buffer, int32_t count, int32_t* done) {
  *done = static_cast<int32_t>(std::max<int64_t>(
      0, reinterpret_cast<EasyFile*>(cookie)->Read(buffer, static_cast<size_t>(count))));
  return 0;
}

uint32_t WriteCallback(uintptr_t cookie, char* buffer, int32_t count, int32_t* done) {
  *done = static_cast<int32_t>(std::max<int64_t>(
      0, reinterpret_cast<EasyFile*>(cookie)->Write(buffer, static_cast<size_t>(count))));
  return 0;
}

}  // namespace

bool RichEdit::StreamIn(const char* fileName) {
  if (GetHwnd() == 0 || fileName == nullptr) return false;
  // The file and the stream record live on this stack frame, and the control calls back into them
  // while EM_STREAMIN is being handled.
  EasyFile file;
  if (!file.OpenRead(fileName)) return false;
  ui::EditStream stream;
  stream.cookie = reinterpret_cast<uintptr_t>(&file);
  stream.callback = &ReadCallback;
  // The name alone selects the format. Nothing is refused here; the control's answer decides the
  // result.
  const uint32_t format = IsRichTextName(fileName) ? ui::SF_RTF : ui::SF_TEXT;
  return SendMessage(ui::EM_STREAMIN, format, reinterpret_cast<intptr_t>(&stream)) != 0;
}

bool RichEdit::StreamOut(const char* fileName) {
  if (GetHwnd() == 0 || fileName == nullptr) return false;
  // Rich text is refused before the file is touched.
  if (IsRichTextName(fileName)) return false;
  EasyFile file;
  if (!file.OpenWrite(fileName)) return false;
  ui::EditStream stream;
  stream.cookie = reinterpret_cast<uintptr_t>(&file);
  stream.callback = &WriteCallback;
  return SendMessage(ui::EM_STREAMOUT, ui::SF_TEXT, reinterpret_cast<intptr_t>(&stream)) != 0;
}

bool RichEdit::OnNotify(uintptr_t, const ui::NotifyHeader* header) {
  if (GetHwnd() == 0) return false;
  // The previous record is wiped before the sender is checked, so a null header or another
  // control's notification also clears it.
  lastNotify = nullptr;
  lastCode = 0;
  std::fill(std::begin(lastGroupNotify), std::end(lastGroupNotify), nullptr);
  if (header == nullptr || header->from != GetHwnd()) return false;
  // The pointer is kept, not a copy, so it can be read only while the sender's structure exists.
  lastNotify = header;
  lastCode = header->code;
  const int32_t group = header->code - ui::EN_MSGFILTER;
  const bool grouped = (group >= 0 && group <= 5) || (group >= 8 && group <= 11);
  // The group is the code's offset from EN_MSGFILTER and indexes the 12 slots directly: an offset
  // of 9 goes to slot 9, while 6, 7 and anything outside 0 to 11 are recorded only in lastNotify
  // and lastCode.
  if (grouped) lastGroupNotify[group] = header;
  return true;
}

bool RichEdit::OnCommand(uintptr_t wParam, HWND control) {
  if (GetHwnd() == 0 || control != GetHwnd()) return false;
  // The high word of a WM_COMMAND wParam carries the notification code, the low word the control
  // id: 0x03000065 gives 0x0300.
  lastCommand = ui::HighWord(wParam);
  return true;
}
