#include "platform/LongTaskCheck.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace kadrel {

namespace {

struct Check {
  double limitMs = 0;
  LongTaskCheck::Reporter report;
};

Check defaultCheck() {
#ifdef KADREL_LONG_TASK_MS
  return {KADREL_LONG_TASK_MS, [](const std::string& task, double elapsedMs) {
            std::cerr << "long task on the loop: " << elapsedMs << " ms in " << task << "\n";
          }};
#else
  return {};
#endif
}

Check& check() {
  static Check current = defaultCheck();
  return current;
}

// The function a dispatching task said it runs (describe), for the report.
thread_local const std::type_info* described = nullptr;

}  // namespace

void LongTaskCheck::enable(double limitMs, Reporter report) {
  check() = {limitMs, std::move(report)};
}

void LongTaskCheck::disable() {
  check() = {};
}

bool LongTaskCheck::enabled() {
  return check().limitMs > 0 && check().report;
}

void LongTaskCheck::run(const std::function<void()>& fn) {
  if (!enabled()) {
    fn();
    return;
  }
  described = nullptr;
  const auto start = std::chrono::steady_clock::now();
  fn();
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The reporter is copied: a report may switch the check off or replace it.
  if (elapsedMs > check().limitMs && enabled()) {
    auto report = check().report;
    report(nameOf(described ? *described : fn.target_type()), elapsedMs);
  }
}

void LongTaskCheck::describe(const std::function<void()>& fn) {
  if (enabled()) described = &fn.target_type();
}

std::string LongTaskCheck::nameOf(const std::function<void()>& fn) {
  return nameOf(fn.target_type());
}

std::string LongTaskCheck::nameOf(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace kadrel
