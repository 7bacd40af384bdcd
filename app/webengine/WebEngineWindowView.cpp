#include "WebEngineWindowView.h"

#include <unistd.h>

#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace kadrel {

namespace {

// The browser item; "stopped" tells of an engine whose page process ended other than normally.
constexpr char kBrowserQml[] = R"qml(
import QtQuick
import QtWebEngine
WebEngineView {
  signal stopped(string reason)
  anchors.fill: parent
  onRenderProcessTerminated: (status, exitCode) => {
    if (status !== WebEngineView.NormalTerminationStatus)
      stopped("its page process ended (status " + status + ", exit code " + exitCode + ")")
  }
}
)qml";

// Chromium will not start its sandbox as root (there is no unprivileged user to drop to), and
// without one it will not run at all; so as root, and only then, the sandbox is turned off,
// unless the user set QTWEBENGINE_DISABLE_SANDBOX either way. As any other user it stays on.
void allowRootWithoutSandbox() {
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}

// One engine for every view; it lives as long as the application object.
QQmlEngine& qmlEngine() {
  static QQmlEngine* engine = new QQmlEngine(QCoreApplication::instance());
  return *engine;
}

// Qt WebEngine draws with an OpenGL context shared with Qt Quick's. Told before the application
// object exists, Qt would make that context at every launch, mapping the OpenGL libraries and
// doubling the time to the first frame; made here, only a sign-in pays (Qt warns that it would
// rather be told before).
void shareOpenGLContexts() {
  if (QOpenGLContext::globalShareContext()) return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QtWebEngineQuick::initialize();
}

}  // namespace

WebEngineWindowView* WebEngineWindowView::make(QWindow* parent, std::string* problem) {
  allowRootWithoutSandbox();
  shareOpenGLContexts();
  // Without OpenGL the page would load but its window could never show it.
  if (const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
      !shared || !shared->isValid()) {
    *problem = "Qt WebEngine needs OpenGL, and this display offers none";
    return nullptr;
  }
  QQmlComponent component(&qmlEngine());
  component.setData(kBrowserQml, QUrl());
  QObject* browser = component.create();
  if (!browser) {
    *problem =
        "Qt WebEngine cannot make a browser: " + component.errorString().trimmed().toStdString();
    return nullptr;
  }
  auto* window = new QQuickWindow();
  window->setParent(parent);
  browser->setParent(window);
  qobject_cast<QQuickItem*>(browser)->setParentItem(window->contentItem());
  return new WebEngineWindowView(window, browser);
}

WebEngineWindowView::WebEngineWindowView(QQuickWindow* window, QObject* browser)
    : window_(window), browser_(browser) {
  connect(browser_, SIGNAL(urlChanged()), this, SLOT(urlChanged()));
  connect(browser_, SIGNAL(stopped(QString)), this, SLOT(browserStopped(QString)));
  // Connected, a failure to set up OpenGL is reported here instead of ending the program.
  connect(window_, &QQuickWindow::sceneGraphError, this,
          [this](QQuickWindow::SceneGraphError, const QString& message) {
            fail("its window has no OpenGL: " + message.toStdString());
          });
  window_->installEventFilter(this);
}

WebEngineWindowView::~WebEngineWindowView() {
  if (!window_) return;
  window_->disconnect(this);
  browser_->disconnect(this);
  window_->hide();
  // The view may be going from inside one of the browser's own signals.
  window_->deleteLater();
}

void WebEngineWindowView::setGeometry(const QRect& area) {
  window_->setGeometry(area);
  window_->show();
}

void WebEngineWindowView::load(const QUrl& url) {
  browser_->setProperty("url", url);
}

// Escape leaves the sign-in even while the page has the keyboard: it goes on to the application's
// window, where it is the back key.
bool WebEngineWindowView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Escape || !window_->parent()) return false;
  QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
  QCoreApplication::sendEvent(window_->parent(), &forwarded);
  return true;
}

void WebEngineWindowView::urlChanged() {
  if (auto notify = onUrlChange) notify(browser_->property("url").toUrl());
}

void WebEngineWindowView::browserStopped(const QString& reason) {
  fail(reason.toStdString());
}

void WebEngineWindowView::fail(const std::string& reason) {
  if (auto notify = onFailure) notify("Qt WebEngine stopped: " + reason);
}

}  // namespace kadrel
