#pragma once

#include <string>
#include <utility>

namespace kadrel {

// The result of an operation that can fail. A failure is a failure whatever its message, an empty
// one included. The compiler makes the caller look at it; a cleanup whose failure does not matter
// says so with ignoreFailure().
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

  // Marks a result as deliberately unused: best-effort cleanups whose failure changes nothing.
  void ignoreFailure() const {}

 private:
  explicit Status(std::string message) : failed_(true), error_(std::move(message)) {}
  bool failed_ = false;
  std::string error_;
};

}  // namespace kadrel
