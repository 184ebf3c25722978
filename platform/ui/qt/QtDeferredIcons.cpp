/*
 * The style installed here answers requests for the two tool bar extension icons with an icon that
 * holds just the base style and the icon's number. The first call that needs content, a null check
 * included, reads the real icon, and later calls use that copy. Other icons, and requests that
 * carry a style option, go straight to the base style.
 */
#include "platform/ui/qt/QtDeferredIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

namespace kvr::ui {
namespace {

// An icon of the base style read on its first use, then drawn as the style would draw it.
class DeferredIcon : public QIconEngine {
 public:
  DeferredIcon(QPointer<QStyle> style, QStyle::StandardPixmap which)
      : style_(std::move(style)), which_(which) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return Icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  bool isNull() override { return Icon().isNull(); }
  QString key() const override { return QStringLiteral("kvr-deferred"); }
  QIconEngine* clone() const override { return new DeferredIcon(style_, which_); }

 private:
  // Tries the style once: if it is already destroyed, the guarded pointer is null and the icon
  // stays empty from then on.
  const QIcon& Icon() {
    if (!read_ && style_ != nullptr) icon_ = style_->standardIcon(which_);
    read_ = true;
    return icon_;
  }

  QPointer<QStyle> style_;
  QStyle::StandardPixmap which_;
  bool read_ = false;
  QIcon icon_;
};

class DeferringStyle : public QProxyStyle {
 public:
  QIcon standardIcon(QStyle::StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (option == nullptr && (which == SP_ToolBarHorizontalExtensionButton ||
                              which == SP_ToolBarVerticalExtensionButton)) {
      // The engine gets the base style, not this one: asked again, this one would hand out another
      // deferred icon, without end.
      return QIcon(new DeferredIcon(QPointer<QStyle>(baseStyle()), which));
    }
    return QProxyStyle::standardIcon(which, option, widget);
  }
};

}  // namespace

void DeferStandardIcons() {
  QApplication::setStyle(new DeferringStyle);
}

}  // namespace kvr::ui
