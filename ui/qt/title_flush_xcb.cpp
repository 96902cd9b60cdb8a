// FlushTitle on X11: Qt's xcb connection, flushed.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "ui/qt/title_flush.h"

void FlushTitle() {
  // Null on Wayland; the offscreen platform of the tests has the interface but no xcb connection.
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection != nullptr) (void)xcb_flush(connection);  // <= 0 only on a broken connection, where nothing shows anyway
}
