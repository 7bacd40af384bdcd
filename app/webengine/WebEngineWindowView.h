#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <string>

#include "WindowWebView.h"

class QQuickItem;

namespace kadrel {

// A WebEngineView item of Qt Quick alone in a window of its own, that window embedded in the
// application's window. Qt Quick rather than widgets, because the application has no widgets.
class WebEngineWindowView : public QObject, public WindowWebView {
  Q_OBJECT

 public:
  // A view in a child window of parent, or nothing with the reason in *problem.
  static WebEngineWindowView* make(QWindow* parent, std::string* problem);
  ~WebEngineWindowView() override;

  void setGeometry(const QRect& area) override;
  void load(const QUrl& url) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void urlChanged();
  void browserStopped(const QString& reason);

 private:
  WebEngineWindowView(QQuickWindow* window, QObject* browser);
  void fail(const std::string& reason);

  QPointer<QQuickWindow> window_;
  QObject* browser_;
};

}  // namespace kadrel
