#include "GatewayRunner.h"

#include <gtest/gtest.h>

namespace kadrel {

GatewayRunner::GatewayRunner(std::filesystem::path dataFolder, std::uint64_t maxUploadBytes,
                             const std::filesystem::path& tlsFolder)
    : data_(std::move(dataFolder)),
      gateway_(Gateway::Options{data_, maxUploadBytes,
                                tlsFolder.empty() ? tlsFolder : tlsFolder / "cert.pem",
                                tlsFolder.empty() ? tlsFolder : tlsFolder / "key.pem", 1,
                                [this](const std::string& line) {
                                  std::lock_guard lock(mutex_);
                                  log_.push_back(line);
                                }}) {
  EXPECT_TRUE(gateway_.accounts().add(kUser, kPassword, GatewayAccounts::Strength::Minimal).ok());
  const Result<int> bound = gateway_.bind("127.0.0.1", 0);
  EXPECT_TRUE(bound.ok()) << bound.error();
  port_ = bound.value_or(0);
  base_ = std::string(tlsFolder.empty() ? "http" : "https") +
          "://127.0.0.1:" + std::to_string(port_) + "/";
  thread_ = std::thread([this] { gateway_.serve(); });
}

GatewayRunner::~GatewayRunner() {
  drain();
}

void GatewayRunner::drain() {
  gateway_.stop();
  if (thread_.joinable()) thread_.join();
}

void GatewayRunner::stop() {
  gateway_.stop();
}

std::vector<std::string> GatewayRunner::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::string> GatewayRunner::pieceRequests() const {
  std::vector<std::string> pieces;
  for (const std::string& line : log()) {
    if (line.find("/upload/sendVideo.php") != std::string::npos) pieces.push_back(line);
  }
  return pieces;
}

}  // namespace kadrel
