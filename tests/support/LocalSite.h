#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include "support/ServingThread.h"

namespace kadrel {

// Pages on 127.0.0.1, served from a thread of their own while the site lives. routes adds them,
// told the site's base address ("http://127.0.0.1:PORT/").
class LocalSite {
 public:
  explicit LocalSite(const std::function<void(httplib::Server&, const std::string& base)>& routes) {
    const int port = server_.bind_to_any_port("127.0.0.1");
    EXPECT_GT(port, 0);
    base_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    routes(server_, base_);
    thread_ = std::make_unique<ServingThread>([this] { server_.listen_after_bind(); },
                                              [this] { return server_.is_running(); },
                                              [this] { server_.stop(); });
  }
  const std::string& base() const { return base_; }

 private:
  httplib::Server server_;
  std::string base_;
  std::unique_ptr<ServingThread> thread_;
};

}  // namespace kadrel
