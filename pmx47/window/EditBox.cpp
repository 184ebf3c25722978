/*
 * Presents an edit control's text, selection, limit and lines as property objects that send
 * messages through the box owning them. The box attaches them when constructed and detaches them
 * when destroyed; the select object passes its owner on to its three parts. Some properties work
 * through others: appending text uses the selection and length objects, and reading text asks for
 * the length first. Text is fetched from the control at each read, and numbers are parsed from
 * that text.
 */
#include "pmx47/window/EditBox.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ui/ControlTypes.h"
#include "pmx47/base/FileReader.h"
#include "pmx47/base/TextUtil.h"

namespace ui = kvr::ui;

namespace {

constexpr size_t kFormatLimit = 2047;
// Sixteen bits wide because EM_GETLINE expects the capacity as a word at the start of the buffer.
constexpr uint16_t kLineBuffer = 4096;

// The whole text as a number of type T, as a strict text-to-number conversion reads it: an
// optional sign, then nothing but the number.
template <typename T>
T WholeNumber(const std::string& text) {
  std::string_view digits = text;
  // from_chars accepts a minus but no plus, so one plus is dropped: "+5" gives 5, while "+-5"
  // keeps its plus and fails.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  T value{};
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Stopping short of the end counts as failure, so "12a" gives 0, as do an empty text and a
  // number too large for T.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return T{};
  return value;
}

}  // namespace

bool EditBoxProperty::IsValid() {
  if (owner_ == nullptr) return false;
  // Send relies on this check having passed, since it uses the owner without a test.
  hwnd_ = owner_->GetHwnd();
  return hwnd_ != 0;
}

intptr_t EditBoxProperty::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return owner_->SendMessage(message, wParam, lParam);
}

int32_t EditBoxMaxLength::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::EM_GETLIMITTEXT, 0, 0)) : 0;
}

bool EditBoxMaxLength::Set(int32_t length) {
  if (!IsValid()) return false;
  // Negative lengths become 0; the message has no result, so true says just that it was sent.
  Send(ui::EM_LIMITTEXT, static_cast<uintptr_t>(std::max(0, length)), 0);
  return true;
}

int32_t EditBoxSelPos::Get() {
  if (!IsValid()) return -1;
  int32_t start = 0;
  Send(ui::EM_GETSEL, reinterpret_cast<uintptr_t>(&start), 0);
  return start;
}

bool EditBoxSelPos::Set(int32_t position) {
  return IsValid() && Send(ui::EM_SETSEL, static_cast<uintptr_t>(position), position) != 0;
}

int32_t EditBoxSelLength::Get() {
  if (!IsValid()) return -1;
  int32_t start = 0;
  int32_t end = 0;
  Send(ui::EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
  return std::abs(end - start);
}

bool EditBoxSelLength::Set(int32_t n) {
  if (!IsValid()) return false;
  const int32_t start = owner_->select.pos.Get();
  // The start stays and the end moves: a start of 3 with n of 4 selects positions 3 to 7.
  return Send(ui::EM_SETSEL, static_cast<uintptr_t>(start), start + n) != 0;
}

bool EditBoxSelAll::Set(bool all) {
  if (!IsValid()) return false;
  // False leaves the present selection alone and still counts as success; 0 and -1 select the
  // whole text.
  return !all || Send(ui::EM_SETSEL, 0, -1) != 0;
}

void EditBoxSelect::Attach(EditBox* owner) {
  EditBoxProperty::Attach(owner);
  pos.Attach(owner);
  length.Attach(owner);
  all.Attach(owner);
}

int32_t EditBoxLength::Get() {
  return IsValid() ? static_cast<int32_t>(Send(ui::WM_GETTEXTLENGTH, 0, 0)) : 0;
}

const std::string& EditBoxText::Get() {
  text_.clear();
  if (!IsValid()) return text_;
  std::vector<char> buffer(static_cast<size_t>(owner_->length.Get()) + 1, '\0');
  const auto copied =
      Send(ui::WM_GETTEXT, buffer.size(), reinterpret_cast<intptr_t>(buffer.data()));
  // The length reported beforehand may exceed what is copied, so the copied count decides, held
  // within the buffer less its terminator.
  text_.assign(buffer.data(), static_cast<size_t>(std::clamp<intptr_t>(
                                  copied, 0, static_cast<intptr_t>(buffer.size()) - 1)));
  return text_;
}

bool EditBoxText::Set(const char* text) {
  return IsValid() && text != nullptr &&
         Send(ui::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text)) != 0;
}

bool EditBoxText::Clear() {
  if (!IsValid()) return false;
  Send(ui::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(""));
  return false;
}

bool EditBoxText::Append(const char* text) {
  if (!IsValid() || text == nullptr) return false;
  const int32_t caret = owner_->select.pos.Get();
  // EM_REPLACESEL overwrites the selection, so an empty one is first placed at the end. Just the
  // start of an earlier selection is restored, not its extent.
  owner_->select.pos.Set(owner_->length.Get());
  Send(ui::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>(text));
  owner_->select.pos.Set(caret);
  return true;
}

void EditBoxText::Format(const char* format, ...) {
  // An empty format leaves the present text in place instead of clearing it.
  if (format == nullptr || format[0] == '\0') return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(kFormatLimit, format, args);
  va_end(args);
  Set(text.c_str());
}

int32_t EditBoxText::GetInt() {
  return IsValid() ? WholeNumber<int32_t>(Get()) : 0;
}

float EditBoxText::GetFloat() {
  return IsValid() ? WholeNumber<float>(Get()) : 0.0f;
}

bool EditBoxText::LoadFile(const char* path) {
  if (!IsValid() || path == nullptr) return false;
  FileReader reader;
  if (!reader.Open(path)) return false;
  std::string bytes;
  char chunk[4096];
  for (int64_t n = reader.Read(chunk, sizeof(chunk)); n > 0;
       n = reader.Read(chunk, sizeof(chunk))) {
    bytes.append(chunk, static_cast<size_t>(n));
  }
  // The text ends at the file's end, or at a zero byte in it.
  return Set(bytes.c_str());
}

int32_t EditBoxLine::Count() {
  return IsValid() ? static_cast<int32_t>(Send(ui::EM_GETLINECOUNT, 0, 0)) : 0;
}

std::string EditBoxLine::Get(int32_t line) {
  if (!IsValid() || line < 0 || line >= Count()) return {};
  char buffer[kLineBuffer] = {};
  std::memcpy(buffer, &kLineBuffer, sizeof(kLineBuffer));
  // The control writes no terminator: its count says how much is the line.
  const auto copied =
      Send(ui::EM_GETLINE, static_cast<uintptr_t>(line), reinterpret_cast<intptr_t>(buffer));
  return std::string(buffer, static_cast<size_t>(std::clamp<intptr_t>(copied, 0, kLineBuffer)));
}

template <typename F>
void EditBox::ForEachProperty(F&& f) {
  // A new property must be listed here, or it never gets an owner and its calls fail as if no
  // window existed.
  EditBoxProperty* all[] = {&maxLength, &select, &text, &length, &line};
  for (EditBoxProperty* p : all) f(*p);
}

EditBox::EditBox() {
  ForEachProperty([this](EditBoxProperty& p) { p.Attach(this); });
}

EditBox::~EditBox() {
  ForEachProperty([](EditBoxProperty& p) { p.Attach(nullptr); });
}

bool EditBox::Create(HWND parentWindow, const Rect& r, uint32_t windowStyle, uint32_t windowExStyle,
                     const std::string&, const std::string& title) {
  return WindowControl::Create(parentWindow, r, windowStyle, windowExStyle, ui::kEditClass, title);
}

bool EditBox::OnCommand(uintptr_t wParam, HWND control) {
  if (GetHwnd() == 0 || control != GetHwnd()) return false;
  lastCommand = ui::HighWord(wParam);
  return true;
}
