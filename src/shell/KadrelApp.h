#pragma once

#include <memory>

#include "ui/AppContext.h"

namespace kadrel {

class Main;

// The application object: shows the splash screen, creates Main once the splash has been up
// for its minimum time, and routes the back key between screens by the active screen's name.
class KadrelApp {
 public:
  explicit KadrelApp(AppContext& context);
  ~KadrelApp();

  static constexpr double kSplashMinimumMs = 4500;

  // Shows the splash and, after its minimum time, runs creationCompleteHandler.
  void launch();
  // Creates Main, keeps the display in portrait, starts the controllers.
  void creationCompleteHandler();
  // The navigation part of the back key.
  void backKeyHandler();

  Main* main() { return main_.get(); }

 private:
  void showSplash();
  void onKey(KeyPress& press);

  AppContext& context_;
  std::unique_ptr<Main> main_;
  Part* splash_ = nullptr;
  TaskId splashTask_ = 0;
};

}  // namespace kadrel
