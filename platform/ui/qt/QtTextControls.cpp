/*
 * Keeps a Qt text widget and a text control's model in step, for multi-line and rich edits and for
 * single-line ones. A "\r\n" is two characters in the model and one in the widget, so Shown builds
 * the shown text with a table of positions, through which edits and the shown selection are
 * converted. The player's edit is found by comparing the widget's text with the model's, then
 * applied to the model; if the model kept something else, the widget gets the model's text.
 * syncing_ mutes the handlers meanwhile, and shownRevision_ tells whether the widget's text is up
 * to date.
 */
#include "platform/ui/qt/QtTextControls.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <vector>

#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/RichEditModel.h"
#include "platform/ui/controls/TextControl.h"
#include "platform/ui/qt/QtControlInput.h"
#include "platform/ui/qt/QtText.h"

namespace kvr::ui {

namespace {

// A control's text as its widget shows it: breaks as '\n', and for each shown character the
// position of its character in the control (one more entry for the end). A "\r\n" break of an
// edit control is one shown character for two of the control's.
struct ShownText {
  QString text;
  std::vector<size_t> positions;
};

// For "a\r\nb" the text is "a\nb" and the positions are 0, 1, 3, 4. There is always one position
// more than there are shown characters, so the end of the text can be looked up too.
ShownText Shown(const TextBuffer& buffer) {
  ShownText shown;
  const QString all = FromSjis(buffer.Text());
  // Every Shift-JIS character is one UTF-16 unit; a text that converts otherwise is shown whole
  // with positions counted as they come.
  const bool oneToOne = static_cast<size_t>(all.size()) == buffer.Size();
  shown.text.reserve(all.size());
  for (size_t i = 0; i < buffer.Size();) {
    shown.positions.push_back(i);
    const uint16_t c = buffer.At(i);
    if (c == '\r' || c == '\n') {
      shown.text.append(QLatin1Char('\n'));
      i += (c == '\r' && i + 1 < buffer.Size() && buffer.At(i + 1) == '\n') ? 2 : 1;
      continue;
    }
    shown.text.append(oneToOne ? all[static_cast<qsizetype>(i)] : QChar(u'?'));
    ++i;
  }
  shown.positions.push_back(buffer.Size());
  return shown;
}

// The shown position of a position of the control.
int ShownPosition(const ShownText& shown, size_t position) {
  // A position inside a "\r\n" goes to the character after the break: in "a\r\nb", position 2
  // gives shown position 2, the "b".
  const auto it = std::lower_bound(shown.positions.begin(), shown.positions.end(), position);
  return static_cast<int>(it - shown.positions.begin());
}

// What changed between two texts: the common start, and the differing middle of each.
struct TextChange {
  qsizetype first = 0;
  qsizetype removedEnd = 0;  // in the old text
  QString inserted;
};

// From "abcd" to "abXd" the result is first 2, removedEnd 3 and "X" inserted.
TextChange Difference(const QString& before, const QString& after) {
  qsizetype prefix = 0;
  const qsizetype shortest = std::min(before.size(), after.size());
  while (prefix < shortest && before[prefix] == after[prefix]) ++prefix;
  // The suffix may not reach into the prefix, or repeated letters would count twice: from "aa" to
  // "aaa" the prefix is 2, the suffix 0, and one "a" is inserted at 2.
  qsizetype suffix = 0;
  while (suffix < shortest - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  return {prefix, before.size() - suffix, after.mid(prefix, after.size() - suffix - prefix)};
}

// Typed text as the control keeps it: its breaks are "\r\n" in an edit control, "\r" in a rich
// edit.
std::string ControlText(const QString& typed, bool rich) {
  QString text = typed;
  text.replace(QLatin1Char('\n'), rich ? QStringLiteral("\r") : QStringLiteral("\r\n"));
  return ToSjis(text);
}

QColor ColorOf(uint32_t attr, const QColor& automatic) {
  if (attr == RichEditModel::kAutoColor) return automatic;
  // Red is in the lowest byte: 0xFF8000 is red 0, green 128, blue 255.
  return QColor(attr & 0xFF, (attr >> 8) & 0xFF, (attr >> 16) & 0xFF);
}

// The input method composes text for the control while its state says open; closed, it is
// asked for plain Latin input.
Qt::InputMethodHints ImeHints(bool open) {
  return open ? Qt::ImhNone : (Qt::ImhLatinOnly | Qt::ImhPreferLatin);
}

}  // namespace

// ---- Multi-line text and rich edit -------------------------------------------------------------

QtTextEditControl::QtTextEditControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QTextEdit(parent), QtWindowWidget(system, window) {
  setAcceptRichText(false);
  const uint32_t style = system.GetStyle(window);
  const bool bordered =
      (style & WS_BORDER) != 0 || (system.GetExStyle(window) & WS_EX_CLIENTEDGE) != 0;
  setFrameShape(bordered ? QFrame::StyledPanel : QFrame::NoFrame);
  const TextControl* model = Model();
  const bool multiline = model != nullptr && model->Multiline();
  setLineWrapMode(multiline ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  if (!multiline) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  setTabChangesFocus(true);
  auto* input = new QtControlInput(system, window, this);
  // In a QTextEdit the mouse events go to the viewport, not to the widget itself.
  input->Watch(viewport());
  // This signal also comes for changes of colour; TakeEdit sorts those out by comparing the texts.
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (!syncing_) TakeEdit();
  });
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
    if (!syncing_) TakeSelection();
  });
  SyncWindow();
  SyncContent();
}

TextControl* QtTextEditControl::Model() const {
  return system_.State<TextControl>(window_);
}

// `first` and `last` are positions in the control, not in the widget. Call it with syncing_ set,
// as the formats it merges make the document report a change. Does nothing for a plain edit
// control.
void QtTextEditControl::ShowColors(size_t first, size_t last) {
  const auto* rich = dynamic_cast<const RichEditModel*>(Model());
  if (rich == nullptr) return;
  const TextBuffer& buffer = rich->Buffer();
  const ShownText shown = Shown(buffer);
  const QColor automatic = palette().color(QPalette::Text);
  QTextCursor cursor(document());
  // One format for each run of characters of the same colour.
  for (size_t at = first; at < std::min(last, buffer.Size());) {
    size_t end = at + 1;
    while (end < last && end < buffer.Size() && buffer.AttrAt(end) == buffer.AttrAt(at)) ++end;
    QTextCharFormat format;
    format.setForeground(ColorOf(buffer.AttrAt(at), automatic));
    cursor.setPosition(ShownPosition(shown, at));
    cursor.setPosition(ShownPosition(shown, end), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
    at = end;
  }
}

// Needs a model, which the callers have tested for, and a widget that already shows the model's
// text, since a cursor cannot be set past the end of the document.
void QtTextEditControl::ShowSelection() {
  const TextControl* model = Model();
  const ShownText shown = Shown(model->Buffer());
  QTextCursor cursor(document());
  cursor.setPosition(
      std::min(ShownPosition(shown, model->SelStart()), static_cast<int>(shown.text.size())));
  cursor.setPosition(
      std::min(ShownPosition(shown, model->SelEnd()), static_cast<int>(shown.text.size())),
      QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

// Replaces the whole text, which also resets the cursor and the widget's undo history; so colours
// and selection are set again after it. Call it with syncing_ set.
void QtTextEditControl::ShowModelText() {
  const TextControl* model = Model();
  setPlainText(Shown(model->Buffer()).text);
  ShowColors(0, model->Buffer().Size());
  ShowSelection();
  shownRevision_ = model->Revision();
}

void QtTextEditControl::TakeEdit() {
  TextControl* model = Model();
  if (model == nullptr) return;
  const ShownText before = Shown(model->Buffer());
  const QString now = toPlainText();
  if (now == before.text) return;  // a change of formats only
  const TextChange change = Difference(before.text, now);
  // Deleting the break of "a\r\nb" gives shown positions 1 to 2, which are 1 to 3 in the control,
  // so both of its characters go.
  const size_t first = before.positions[static_cast<size_t>(change.first)];
  const size_t last = before.positions[static_cast<size_t>(change.removedEnd)];
  const bool rich = dynamic_cast<RichEditModel*>(model) != nullptr;
  const bool whole =
      model->ApplyWidgetEdit(first, last - first, ControlText(change.inserted, rich));
  syncing_ = true;
  if (!whole || Shown(model->Buffer()).text != now) {
    // The control cut or refused the change: the widget shows the control's text again.
    ShowModelText();
  } else {
    // The widget's text is right already; the part from the change to the model's selection end
    // takes the colours the model gave it.
    ShowColors(first, model->SelEnd());
    // Noting the revision keeps the next SyncContent from setting the whole text again.
    shownRevision_ = model->Revision();
  }
  syncing_ = false;
}

void QtTextEditControl::TakeSelection() {
  TextControl* model = Model();
  if (model == nullptr) return;
  const ShownText shown = Shown(model->Buffer());
  const auto at = [&](int position) {
    // The clamp keeps the lookup inside the table when the widget's text is longer than the
    // model's.
    return shown.positions[static_cast<size_t>(
        std::clamp(position, 0, static_cast<int>(shown.positions.size()) - 1))];
  };
  // The anchor goes first and may be the larger of the two when the player selects backwards.
  model->SetSelectionFromWidget(at(textCursor().anchor()), at(textCursor().position()));
}

void QtTextEditControl::SyncContent() {
  const TextControl* model = Model();
  if (model == nullptr || syncing_) return;
  syncing_ = true;
  // The text is replaced only for a revision not shown yet; otherwise moving the selection is
  // enough.
  if (model->Revision() != shownRevision_) {
    ShowModelText();
  } else {
    ShowSelection();
  }
  setReadOnly(model->ReadOnly());
  if (const auto* rich = dynamic_cast<const RichEditModel*>(model)) {
    const uint32_t back = rich->Background();
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF));
    setPalette(colours);
  }
  syncing_ = false;
}

void QtTextEditControl::SyncWindow() {
  setInputMethodHints(ImeHints(system_.IsImeOpen(window_)));
  // The input method reads the hints again only when told to, which matters just for the widget
  // that has the focus.
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImHints);
}

// ---- Single-line edit
// ----------------------------------------------------------------------------

QtLineEditControl::QtLineEditControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QLineEdit(parent), QtWindowWidget(system, window) {
  const bool bordered = (system.GetStyle(window) & WS_BORDER) != 0 ||
                        (system.GetExStyle(window) & WS_EX_CLIENTEDGE) != 0;
  setFrame(bordered);
  if ((system.GetStyle(window) & ES_PASSWORD) != 0) setEchoMode(QLineEdit::Password);
  new QtControlInput(system, window, this);
  // `textEdited` comes for the player's typing and not for setText, so setting the text from the
  // model does not return here.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { TakeEdit(text); });
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
    if (syncing_ || Model() == nullptr) return;
    // Without a selection selectionStart() is -1, so the cursor gives the start and the length is
    // 0.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    Model()->SetSelectionFromWidget(static_cast<size_t>(start),
                                    static_cast<size_t>(start + selectedText().size()));
  });
  SyncWindow();
  SyncContent();
}

TextControl* QtLineEditControl::Model() const {
  return system_.State<TextControl>(window_);
}

void QtLineEditControl::TakeEdit(const QString& text) {
  TextControl* model = Model();
  if (model == nullptr || syncing_) return;
  const ShownText before = Shown(model->Buffer());
  const TextChange change = Difference(before.text, text);
  const size_t first = before.positions[static_cast<size_t>(change.first)];
  const size_t last = before.positions[static_cast<size_t>(change.removedEnd)];
  const bool whole = model->ApplyWidgetEdit(first, last - first, ToSjis(change.inserted));
  // Noted even when the edit was cut, because the widget is then given the model's text just
  // below.
  shownRevision_ = model->Revision();
  if (whole && Shown(model->Buffer()).text == text) return;
  syncing_ = true;
  setText(Shown(model->Buffer()).text);
  setCursorPosition(ShownPosition(Shown(model->Buffer()), model->SelEnd()));
  syncing_ = false;
}

void QtLineEditControl::SyncContent() {
  const TextControl* model = Model();
  if (model == nullptr || syncing_) return;
  syncing_ = true;
  // The limit first: setting it sets the text anew, which drops the selection.
  setReadOnly(model->ReadOnly());
  // The model's limit is capped at 32767, QLineEdit's own default, before it is narrowed to an
  // int.
  const int limit = static_cast<int>(std::min<size_t>(model->Limit(), 32767));
  if (maxLength() != limit) setMaxLength(limit);
  const ShownText shown = Shown(model->Buffer());
  // `shown` is taken after the limit is set and serves both the text and the selection, so the two
  // agree.
  if (model->Revision() != shownRevision_) {
    setText(shown.text);
    shownRevision_ = model->Revision();
  }
  const int start = ShownPosition(shown, model->SelStart());
  const int end = ShownPosition(shown, model->SelEnd());
  // Setting the cursor position also clears any selection left in the widget.
  if (start == end) {
    setCursorPosition(start);
  } else {
    setSelection(start, end - start);
  }
  syncing_ = false;
}

void QtLineEditControl::SyncWindow() {
  setInputMethodHints(ImeHints(system_.IsImeOpen(window_)));
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImHints);
}

}  // namespace kvr::ui
