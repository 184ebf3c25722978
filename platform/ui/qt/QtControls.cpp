/*
 * Picks the widget for a window from its class name, style and control state, and ties the widget
 * to its QtWindowWidget interface. MakeWindowWidget stores the interface's address in a property
 * of the widget, and WindowWidgetOf reads it back for callers that hold just the QWidget.
 * PassActivation moves activation from a disabled window to whatever holds it.
 */
#include "platform/ui/qt/QtControls.h"

#include <QApplication>
#include <QTimer>
#include <cstring>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/TextControl.h"
#include "platform/ui/qt/QtFocus.h"
#include "platform/ui/qt/QtItemViews.h"
#include "platform/ui/qt/QtSimpleControls.h"
#include "platform/ui/qt/QtTextControls.h"

namespace kvr::ui {

namespace {

constexpr char kWindowWidgetProperty[] = "kvrWindowWidget";

QtWindowWidget* MakeButtonWidget(WindowSystem& system, Hwnd window, QWidget* parent) {
  // The button type is a number, not a set of flags: BS_AUTOCHECKBOX (3) shares bits with
  // BS_GROUPBOX (7), so the masked value is compared whole.
  if ((system.GetStyle(window) & BS_TYPEMASK) == BS_GROUPBOX) {
    return new QtGroupBoxControl(system, window, parent);
  }
  return new QtButtonControl(system, window, parent);
}

QtWindowWidget* MakeTextWidget(WindowSystem& system, Hwnd window, QWidget* parent, bool rich) {
  const auto* model = system.State<TextControl>(window);
  if (rich || (model != nullptr && model->Multiline())) {
    return new QtTextEditControl(system, window, parent);
  }
  return new QtLineEditControl(system, window, parent);
}

QtWindowWidget* MakeByClass(WindowSystem& system, Hwnd window, QWidget* parent) {
  const std::string name = system.GetClassName(window);
  const bool child = system.GetParent(window) != 0;
  // Tested before the child check, because a dialog may be top-level while other top-level windows
  // get no widget here.
  if (name == kDialogClass) return new QtDialogWindow(system, window, parent, child);
  if (!child) return nullptr;
  if (name == kTreeViewClass) return new QtTreeControl(system, window, parent);
  if (name == kListViewClass) return new QtListControl(system, window, parent);
  if (name == kHeaderClass) return new QtHeaderControl(system, window, parent);
  if (name == kRichEditClass) return MakeTextWidget(system, window, parent, /*rich=*/true);
  if (name == kEditClass) return MakeTextWidget(system, window, parent, /*rich=*/false);
  if (name == kButtonClass) return MakeButtonWidget(system, window, parent);
  if (name == kComboBoxClass) return new QtComboControl(system, window, parent);
  if (name == kStaticClass) return new QtStaticControl(system, window, parent);
  if (name == kTrackbarClass) return new QtTrackbarControl(system, window, parent);
  if (name == kTabControlClass) return new QtTabControl(system, window, parent);
  return new QtPlainChild(system, window, parent);
}

}  // namespace

void QtWindowWidget::PlaceWindow(const QRect& place) {
  // For a top-level widget Qt moves the frame's corner but sizes the area inside the frame.
  Widget()->move(place.topLeft());
  Widget()->setFixedSize(place.size());
}

void PassActivation(WindowSystem& system, Hwnd window, QWidget& widget) {
  // Runs once control is back in the event loop, and not at all if the widget is gone by then. The
  // window may have been enabled meanwhile, so that is checked first.
  QTimer::singleShot(0, &widget, [&system, window] {
    if (system.IsEnabled(window)) return;
    const Hwnd popup = system.EnabledPopup(window);
    if (popup != 0) {
      system.SetForegroundWindow(popup);
      return;
    }
    // A box or a chooser of the toolkit's own holds the window: it takes the keyboard.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) GiveKeyboard(*modal);
  });
}

QtWindowWidget* MakeWindowWidget(WindowSystem& system, Hwnd window, QWidget* parent) {
  QtWindowWidget* made = MakeByClass(system, window, parent);
  if (made != nullptr) {
    // The address is that of the QtWindowWidget, which can differ from the QWidget's in the same
    // object, so it must be cast back to exactly this type.
    made->Widget()->setProperty(kWindowWidgetProperty,
                                QVariant::fromValue(reinterpret_cast<quintptr>(made)));
  }
  return made;
}

QtWindowWidget* WindowWidgetOf(QWidget* widget) {
  if (widget == nullptr) return nullptr;
  const QVariant value = widget->property(kWindowWidgetProperty);
  return value.isValid() ? reinterpret_cast<QtWindowWidget*>(value.value<quintptr>()) : nullptr;
}

}  // namespace kvr::ui
