// The peer of the start-up benchmark: the least a Qt program does to answer --version and to
// paint one window, printing the same first-paint line as the app.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <cstdio>
#include <string_view>

namespace {

class Window : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(0, 0, width(), height(), Qt::darkGray);
    if (painted_) return;
    painted_ = true;
    std::fprintf(stderr, "first paint\n");
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::printf("minimal 1\n");
    return 0;
  }
  QGuiApplication app(argc, argv);
  Window window;
  window.resize(480, 800);
  window.show();
  return app.exec();
}
