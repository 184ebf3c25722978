#include "platform/ui/qt/QtStacking.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>

namespace kvr::ui {

void StackWindowUnder(QWidget& window, QWidget& above) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) {
    window.raise();
    above.raise();
    return;
  }
  // A window manager that reparents the windows into frames gets this as a configure request
  // and stacks the frames; without one the server stacks the two windows, siblings on the root.
  const uint32_t values[] = {static_cast<uint32_t>(above.winId()), XCB_STACK_MODE_BELOW};
  xcb_connection_t* connection = x11->connection();
  xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                       XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  xcb_flush(connection);
}

}  // namespace kvr::ui
