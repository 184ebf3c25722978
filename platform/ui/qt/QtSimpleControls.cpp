/*
 * Shows the window system's standard controls and dialogs as Qt widgets and carries what the
 * player does with them back to the window's model or message queue. The Sync methods read the
 * model or the window's text through system_ and set the widget; Qt signals and events carry
 * clicks, choices, drags and keys the other way. The combo box, trackbar and tab control raise
 * syncing_ while they set themselves, so that the signals this causes are not taken for the
 * player's. A top-level dialog also has a menu bar, a client widget and a reconciler that places
 * it; a child dialog goes without them.
 */
#include "platform/ui/qt/QtSimpleControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <algorithm>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/ButtonModel.h"
#include "platform/ui/controls/ComboModel.h"
#include "platform/ui/controls/StaticModel.h"
#include "platform/ui/controls/TabModel.h"
#include "platform/ui/controls/TrackbarModel.h"
#include "platform/ui/qt/QtControlInput.h"
#include "platform/ui/qt/QtKeyMap.h"
#include "platform/ui/qt/QtMenuBar.h"
#include "platform/ui/qt/QtText.h"

namespace kvr::ui {

namespace {

// A button's caption: "&" marks the access key, as in the system's captions.
QString Caption(WindowSystem& system, Hwnd window) {
  return FromSjis(system.GetWindowText(window));
}

// Picks the Qt class from the button's type bits; a type not named here becomes a push button. The
// parent owns the result.
QAbstractButton* MakeButton(uint32_t type, QWidget* parent) {
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
      return new QCheckBox(parent);
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      auto* radio = new QRadioButton(parent);
      // Left on, Qt would itself uncheck the other radio buttons of the same parent, and the
      // widgets could part from their models.
      radio->setAutoExclusive(false);
      return radio;
    }
    default: {
      auto* push = new QPushButton(parent);
      push->setDefault(type == BS_DEFPUSHBUTTON);
      push->setAutoDefault(false);
      return push;
    }
  }
}

// Gives a null pixmap when the handle has no image or the image has no area, so a label given it
// shows nothing.
QPixmap PictureOf(WindowSystem& system, uintptr_t handle) {
  const std::optional<IconImage> picture = system.GetIconImage(handle);
  if (!picture || picture->width <= 0 || picture->height <= 0) return {};
  // This QImage only borrows the pixels of `picture`, four bytes each: a picture 32 wide has rows
  // of 128 bytes. The copy below owns its pixels, which must outlast `picture`.
  const QImage image(reinterpret_cast<const uchar*>(picture->argb.data()), picture->width,
                     picture->height, picture->width * 4, QImage::Format_ARGB32);
  return QPixmap::fromImage(image.copy());
}

}  // namespace

// ---- Buttons ---------------------------------------------------------------------------------

QtButtonControl::QtButtonControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QtWindowWidget(system, window) {
  const uint32_t type = system.GetStyle(window) & BS_TYPEMASK;
  button_ = MakeButton(type, parent);
  // The control becomes a child of its own widget, so Qt deletes it together with the button. The
  // button has to exist first.
  setParent(button_);
  new QtControlInput(system, window, button_);
  // Qt has already toggled a checkable button when `clicked` arrives, so SyncContent follows to
  // put the model's answer over Qt's. Setting the check from code does not emit `clicked`, which
  // is why no syncing flag is needed here.
  QObject::connect(button_, &QAbstractButton::clicked, this, [this] {
    if (auto* model = system_.State<ButtonModel>(window_)) model->Click();
    SyncContent();
  });
  SyncWindow();
  SyncContent();
}

// Does nothing for a push button, whose model is not checkable. Any check state other than
// BST_CHECKED shows as unchecked.
void QtButtonControl::SyncContent() {
  const auto* model = system_.State<ButtonModel>(window_);
  if (model == nullptr || !model->Checkable()) return;
  // Must come before setChecked, which Qt ignores on a button that is not checkable.
  button_->setCheckable(true);
  button_->setChecked(model->Check() == BST_CHECKED);
}

void QtButtonControl::SyncWindow() {
  button_->setText(Caption(system_, window_));
}

QtGroupBoxControl::QtGroupBoxControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QtWindowWidget(system, window), box_(new QGroupBox(parent)) {
  // As with the buttons, the widget owns this object and takes it along when it is deleted.
  setParent(box_);
  // Controls drawn over the box take the clicks.
  box_->setAttribute(Qt::WA_TransparentForMouseEvents);
  SyncWindow();
}

void QtGroupBoxControl::SyncWindow() {
  // The cast holds because the constructor makes box_ a QGroupBox and nothing replaces it.
  static_cast<QGroupBox*>(box_)->setTitle(Caption(system_, window_));
}

// ---- Combo box -------------------------------------------------------------------------------

QtComboControl::QtComboControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QComboBox(parent), QtWindowWidget(system, window) {
  // The low two bits of the style hold the kind of combo box; the text can be typed over for
  // CBS_DROPDOWN and not for a plain list.
  setEditable((system.GetStyle(window) & 0x3u) == CBS_DROPDOWN);
  new QtControlInput(system, window, this);
  // Qt emits `activated` for the player's choice, even of the entry already current, and not for
  // setCurrentIndex.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (auto* model = system_.State<ComboModel>(window_); model != nullptr && !syncing_) {
      model->ChooseFromWidget(index);
    }
  });
  if (isEditable()) {
    // Unlike `activated`, this signal also comes when code changes the current entry, so without
    // the syncing_ test a sync would write the window's text back.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
      if (!syncing_) system_.SetWindowText(window_, ToSjis(text));
    });
  }
  SyncContent();
}

// Rebuilds the list only when its texts differ from the model's, then sets the selection in either
// case. Clearing and adding entries moves the current index and the edit text, hence syncing_
// around the whole.
void QtComboControl::SyncContent() {
  const auto* model = system_.State<ComboModel>(window_);
  if (model == nullptr) return;
  syncing_ = true;
  const auto& entries = model->Entries();
  // The counts are compared first, so the loop cannot index past the model's entries.
  bool same = count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < count(); ++i)
    same = itemText(i) == FromSjis(entries[static_cast<size_t>(i)].text);
  if (!same) {
    clear();
    for (const auto& entry : entries) addItem(FromSjis(entry.text));
  }
  setCurrentIndex(model->Selection());
  syncing_ = false;
}

// A drop-down combo box's window is as tall as the box with its list dropped; closed, the box
// is as tall as its face needs, at the top of the window (laid out by the window's height, the
// box would centre its text where the list goes, below a small dialog's edge). The dropped
// list takes the rest of the window's height.
int QtComboControl::ShownHeight(int height) {
  // A simple combo box has its list always open and takes the full height.
  if ((system_.GetStyle(window_) & 0x3u) == CBS_SIMPLE) return height;
  const int closed = std::min(height, sizeHint().height());
  const int rowHeight = std::max(1, fontMetrics().height());
  // With a window 120 high, a face of 24 and rows of 16, the list shows (120 - 24) / 16 = 6
  // entries. A window no taller than the face still gets one.
  setMaxVisibleItems(std::max(1, (height - closed) / rowHeight));
  return closed;
}

// ---- Static ----------------------------------------------------------------------------------

QtStaticControl::QtStaticControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QLabel(parent), QtWindowWidget(system, window) {
  const uint32_t type = system.GetStyle(window) & SS_TYPEMASK;
  setAlignment(type == SS_CENTER  ? Qt::AlignHCenter | Qt::AlignTop
               : type == SS_RIGHT ? Qt::AlignRight | Qt::AlignTop
                                  : Qt::AlignLeft | Qt::AlignTop);
  // The three plain text types wrap at the control's width; the others stay on one line unless the
  // text has breaks.
  setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
  // A client edge is a sunken frame two pixels wide around the control's content.
  if ((system.GetExStyle(window) & WS_EX_CLIENTEDGE) != 0) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
  }
  // Both are called because each leaves the other's kind alone: SyncWindow sets text, SyncContent
  // sets pictures.
  SyncWindow();
  SyncContent();
}

void QtStaticControl::SyncContent() {
  const auto* model = system_.State<StaticModel>(window_);
  if (model == nullptr || (model->Type() != SS_BITMAP && model->Type() != SS_ICON)) return;
  const uintptr_t picture = model->Type() == SS_BITMAP ? model->Bitmap() : model->Icon();
  setPixmap(PictureOf(system_, picture));
}

void QtStaticControl::SyncWindow() {
  const auto* model = system_.State<StaticModel>(window_);
  // Setting text on a QLabel drops its pixmap, so a picture control must not get this far. Without
  // a model the window's text is still shown.
  if (model != nullptr && (model->Type() == SS_BITMAP || model->Type() == SS_ICON)) return;
  setText(FromSjis(system_.GetWindowText(window_)));
}

// ---- Trackbar --------------------------------------------------------------------------------

QtTrackbarControl::QtTrackbarControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QSlider(parent), QtWindowWidget(system, window) {
  const auto* model = system.State<TrackbarModel>(window);
  setOrientation(model != nullptr && model->Vertical() ? Qt::Vertical : Qt::Horizontal);
  new QtControlInput(system, window, this);
  connect(this, &QSlider::valueChanged, this, [this](int value) {
    if (auto* m = system_.State<TrackbarModel>(window_); m != nullptr && !syncing_) {
      // The second argument says whether the change is final: false while the handle is held, true
      // for keys or the wheel.
      m->DragFromWidget(value, !isSliderDown());
    }
  });
  // The last value of a drag was reported as not final, so it is sent once more on release as
  // final.
  connect(this, &QSlider::sliderReleased, this, [this] {
    if (auto* m = system_.State<TrackbarModel>(window_)) m->DragFromWidget(value(), true);
  });
  SyncContent();
}

void QtTrackbarControl::SyncContent() {
  const auto* model = system_.State<TrackbarModel>(window_);
  if (model == nullptr) return;
  // setRange can move the value into the new range and emit valueChanged, which must not reach the
  // model as a drag.
  syncing_ = true;
  // The range goes first because setValue is held to it: going from 0..10 to 0..100 with position
  // 50, the other order would leave the slider at 10.
  setRange(model->Min(), model->Max());
  setValue(model->Pos());
  // Evenly spaced ticks, as the settings pages set them.
  const auto& ticks = model->Ticks();
  const bool shown = ticks.size() >= 2 && (system_.GetStyle(window_) & TBS_NOTICKS) == 0;
  setTickPosition(shown ? QSlider::TicksBelow : QSlider::NoTicks);
  // The first two ticks give the spacing, so ticks at 0, 10 and 20 make an interval of 10. This
  // needs the two ticks tested for above.
  if (shown) setTickInterval(*std::next(ticks.begin()) - *ticks.begin());
  syncing_ = false;
}

// ---- Tab control -----------------------------------------------------------------------------

QtTabControl::QtTabControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QWidget(parent), QtWindowWidget(system, window), strip_(new QTabBar(this)) {
  const auto* model = system.State<TabModel>(window);
  strip_->setShape(model != nullptr && model->AtBottom() ? QTabBar::RoundedSouth
                                                         : QTabBar::RoundedNorth);
  strip_->setDrawBase(true);
  // A click on a tab gives the strip the focus, and the arrow keys then move between tabs.
  strip_->setFocusPolicy(Qt::StrongFocus);
  // Focus given to the tab control lands on the strip, which is also where QtControlInput is
  // attached.
  setFocusProxy(strip_);
  new QtControlInput(system, window, strip_);
  // A QTabBar also emits this when its first tab is added or a removal changes the current one, so
  // changes made by SyncContent are dropped. After a real choice the strip is set again from the
  // model, which has the last word.
  connect(strip_, &QTabBar::currentChanged, this, [this](int index) {
    if (syncing_) return;
    if (auto* m = system_.State<TabModel>(window_)) m->ChooseFromWidget(index);
    SyncContent();
  });
  PlaceStrip();
  SyncContent();
}

// Keeps the strip at full width and fixed height against its edge; it runs again on each resize,
// since a bottom strip moves with the height.
void QtTabControl::PlaceStrip() {
  const auto* model = system_.State<TabModel>(window_);
  const bool bottom = model != nullptr && model->AtBottom();
  strip_->setGeometry(0, bottom ? height() - TabModel::kStripHeight : 0, width(),
                      TabModel::kStripHeight);
}

void QtTabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceStrip();
}

void QtTabControl::SyncContent() {
  const auto* model = system_.State<TabModel>(window_);
  if (model == nullptr) return;
  syncing_ = true;
  // Tabs are added or removed at the end until the counts agree, then all are renamed, so the
  // strip is never emptied just to change a caption.
  const auto& tabs = model->Tabs();
  while (strip_->count() > static_cast<int>(tabs.size())) strip_->removeTab(strip_->count() - 1);
  while (strip_->count() < static_cast<int>(tabs.size())) strip_->addTab(QString());
  for (size_t i = 0; i < tabs.size(); ++i)
    strip_->setTabText(static_cast<int>(i), FromSjis(tabs[i].text));
  // Set last, once the tab it names is there.
  strip_->setCurrentIndex(model->Selection());
  syncing_ = false;
}

// ---- Dialogs ---------------------------------------------------------------------------------

QtDialogWindow::QtDialogWindow(WindowSystem& system, Hwnd window, QWidget* parent, bool child)
    : QWidget(parent, child ? Qt::Widget : Qt::Dialog), QtWindowWidget(system, window) {
  // A child dialog leaves client_, bar_, menu_ and place_ null, and the other methods tell the two
  // kinds apart by testing these.
  if (!child) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    client_ = new QWidget(this);
    bar_ = new QMenuBar(this);
    menu_ = new QtMenuBar(system, window, bar_);
    // Keys reach the control that has the focus; the dialog looks at each one first.
    qApp->installEventFilter(this);
    // The dialog lays itself out and takes its size; the reconciler places it.
    place_ = std::make_unique<QtWindowReconciler>(
        system, window, *this,
        QtWindowReconciler::Owner{.inside = [this] { return QMargins(0, BarHeight(), 0, 0); },
                                  .fullScreen = nullptr,
                                  .sizes = false,
                                  .clientResized =
                                      [this] {
                                        // The client rectangle starts at 0,0, so its right and
                                        // bottom are the width and height.
                                        const WindowRect client = system_.GetClientRect(window_);
                                        clientSize_ = QSize(client.right, client.bottom);
                                        Arrange();
                                      }});
  }
  setFocusPolicy(Qt::StrongFocus);
  // Comes after menu_ and place_ are made: a menu that appears here leads to place_->Wish().
  SyncWindow();
  if (place_ != nullptr) place_->Wish();
}

void QtDialogWindow::SyncWindow() {
  if (!isWindow()) return;
  setWindowTitle(FromSjis(system_.GetWindowText(window_)));
  if (menu_ == nullptr) return;
  // The bar's coming or going changes the window's outer height but not its client size, so the
  // window is laid out and placed again only then.
  const bool hadMenu = menu_->Shown();
  menu_->Sync();
  if (menu_->Shown() == hadMenu) return;
  Arrange();
  place_->Wish();
}

// The size in `place` is that of the client area, without the menu bar. A child moves itself; a
// top-level dialog leaves the position to the reconciler.
void QtDialogWindow::PlaceWindow(const QRect& place) {
  clientSize_ = place.size();
  Arrange();
  if (place_ == nullptr) {
    move(place.topLeft());
    return;
  }
  place_->Wish();
}

void QtDialogWindow::SetInputEnabled(bool enabled) {
  if (client_ == nullptr) {
    setEnabled(enabled);
    return;
  }
  // The dialog's own widget stays enabled: the windows it owns are its children for Qt.
  client_->setEnabled(enabled);
  bar_->setEnabled(enabled);
}

bool QtDialogWindow::Sizable() const {
  return client_ != nullptr && (system_.GetStyle(window_) & WS_THICKFRAME) != 0;
}

// For top-level dialogs only, as menu_ and bar_ are null in a child; callers test for that or run
// only in a top-level one.
int QtDialogWindow::BarHeight() const {
  // A bar too narrow for its pop-ups wraps them onto more lines.
  const int width = clientSize_.width();
  return menu_->Shown() ? std::max(bar_->sizeHint().height(), bar_->heightForWidth(width)) : 0;
}

// Sizes the window from clientSize_: a client of 300 by 200 under a bar 22 high makes a window of
// 300 by 222, with the client at y = 22.
void QtDialogWindow::Arrange() {
  if (client_ == nullptr) {
    setFixedSize(clientSize_);
    return;
  }
  // Resizing the window here can call resizeEvent at once; the flag keeps that from being taken
  // for the user's doing.
  arranging_ = true;
  const int width = clientSize_.width();
  const int barHeight = BarHeight();
  bar_->setGeometry(0, 0, width, barHeight);
  client_->setGeometry(0, barHeight, width, clientSize_.height());
  const QSize whole(width, clientSize_.height() + barHeight);
  if (Sizable()) {
    // These limits also undo a fixed size set while the style had no thick frame, and leave the
    // client at least one pixel of height.
    setMinimumSize(1, barHeight + 1);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(whole);
  } else {
    setFixedSize(whole);
  }
  arranging_ = false;
}

bool QtDialogWindow::event(QEvent* event) {
  if (place_ != nullptr) place_->Heard(*event);
  return QWidget::event(event);
}

void QtDialogWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Passes over sizes set by Arrange, and those of a dialog that is hidden or that the user cannot
  // resize.
  if (arranging_ || !Sizable() || !isVisible()) return;
  // The user resized the window: the client area is what the menu bar leaves.
  clientSize_ = QSize(width(), std::max(1, height() - BarHeight()));
  Arrange();
  // Reported after clientSize_ and the layout are up to date.
  system_.ReportResized(window_, clientSize_.width(), clientSize_.height());
}

void QtDialogWindow::closeEvent(QCloseEvent* event) {
  // Closing is the dialog's decision: the window only asks, as Cancel would.
  event->ignore();
  system_.PostMessage(window_, WM_CLOSE, 0, 0);
}

void QtDialogWindow::keyPressEvent(QKeyEvent* event) {
  // Keys that the focused control ignored arrive here through Qt. One that DialogKey does not take
  // goes to QWidget, which ignores it, so that a child page's key travels on to the dialog around
  // it.
  if (system_.IsEnabled(window_) && DialogKey(system_, window_, VirtualKeyFromQtKey(event->key())))
    return;
  QWidget::keyPressEvent(event);
}

void QtDialogWindow::mousePressEvent(QMouseEvent* event) {
  if (isWindow() && !system_.IsEnabled(window_)) {
    PassActivation(system_, window_, *this);
  } else if (client_ != nullptr && event->button() == Qt::LeftButton) {
    // A press on the dialog's own surface, or on a disabled control there (which takes no
    // input), is the dialog's, at its client coordinates.
    const QPoint at = client_->mapFrom(this, event->position().toPoint());
    // A press on the menu bar maps to a negative y and posts nothing; with a bar 22 high, a press
    // at y = 50 becomes 28.
    if (client_->rect().contains(at))
      system_.PostMessage(window_, WM_LBUTTONDOWN, 0, MakeLParam(at.x(), at.y()));
  }
  QWidget::mousePressEvent(event);
}

void QtDialogWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isWindow()) {
    system_.ReportActivation(window_, isActiveWindow());
    if (isActiveWindow() && !system_.IsEnabled(window_)) PassActivation(system_, window_, *this);
  }
  QWidget::changeEvent(event);
}

bool QtDialogWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees every event, so the cheap test comes first.
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // An owned dialog is a window of its own, so its keys fail the window() test and stay with it.
  if (widget == nullptr || widget->window() != this || !system_.IsEnabled(window_)) return false;
  return Accelerator(*static_cast<QKeyEvent*>(event));
}

bool QtDialogWindow::Accelerator(const QKeyEvent& event) {
  const uint32_t key = VirtualKeyOf(event);
  // Zero stands for a key without a virtual key code, which no accelerator can match.
  if (key == 0) return false;
  const std::optional<uint32_t> command =
      system_.AcceleratorCommand(window_, key, ModifierBits(event.modifiers()));
  if (!command) return false;
  // Posted, so that the command runs after the key, as a menu choice would.
  system_.PostMessage(window_, WM_COMMAND, *command, 0);
  // The filter returns this to Qt, which then keeps the key from the focused control.
  return true;
}

}  // namespace kvr::ui
