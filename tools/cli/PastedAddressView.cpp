/*
 * Stands in for a browser window with the console: the address is printed, one line is read on a
 * worker, and the trimmed answer goes back to the event loop. Moving to that address is a separate
 * step, left to a call of show().
 */
#include "cli/PastedAddressView.h"

#include <memory>

#include "platform/Translation.h"

namespace kadrel::cli {

namespace {

// A pasted line without the blanks and the carriage return that terminals and files add.
std::string trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  // A blank line gives an empty text; substr would throw on npos.
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

PastedAddressView::PastedAddressView(EventLoop& loop, Console& console, Pasted pasted)
    : loop_(loop), console_(console), pasted_(std::move(pasted)) {}

void PastedAddressView::loadUrl(const std::string& url) {
  location_ = url;
  console_.out << tr("Open this address in any browser and sign in:") << "\n"
               << url << "\n"
               << std::flush;
  if (console_.inputIsTerminal) {
    console_.err << tr("Then paste here the address the browser ended on, and press Enter:") << "\n"
                 << std::flush;
  }
  auto work = std::make_shared<BackgroundWork>(loop_);
  reader_.run([this, work, done = lifetime_.guard([this](std::optional<std::string> line) {
    pasted_(std::move(line));
  })]() mutable {
    std::string line;
    std::optional<std::string> address;
    // Waits for Enter, so it runs on the reader and not on the loop. End of input leaves address
    // unset, unlike a blank line.
    if (std::getline(console_.in, line)) address = trimmed(line);
    work->finish([done = std::move(done), address = std::move(address)]() mutable {
      done(std::move(address));
    });
  });
}

void PastedAddressView::show(const std::string& address) {
  location_ = address;
  // The listener may dispose of this view.
  if (auto notify = onAddressChange) notify(address);
}

}  // namespace kadrel::cli
