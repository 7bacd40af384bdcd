#pragma once

#include <string>
#include <utility>

namespace kadrel {

// The result of a platform operation that can fail: empty error means success.
class Status {
 public:
  Status() = default;
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  explicit Status(std::string message) : error_(std::move(message)) {}
  std::string error_;
};

}  // namespace kadrel
