#include "GatewayRunner.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kadrel {

namespace {

Gateway::Options optionsOf(std::uint64_t maxUploadBytes, const std::filesystem::path& tlsFolder,
                           bool stagingNeedsLogin) {
  Gateway::Options options;
  options.maxUploadBytes = maxUploadBytes;
  if (!tlsFolder.empty()) {
    options.certificate = tlsFolder / "cert.pem";
    options.key = tlsFolder / "key.pem";
  }
  options.keepAliveSeconds = 1;
  options.stagingNeedsLogin = stagingNeedsLogin;
  return options;
}

}  // namespace

GatewayRunner::GatewayRunner(std::filesystem::path dataFolder, std::uint64_t maxUploadBytes,
                             const std::filesystem::path& tlsFolder, bool stagingNeedsLogin)
    : GatewayRunner(std::move(dataFolder),
                    optionsOf(maxUploadBytes, tlsFolder, stagingNeedsLogin)) {}

GatewayRunner::GatewayRunner(std::filesystem::path dataFolder, Gateway::Options options)
    : data_(std::move(dataFolder)) {
  const bool https = !options.certificate.empty();
  options.dataFolder = data_;
  options.log = [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
  };
  auto opened = Gateway::open(std::move(options));
  // Without its records no gateway runs: the test cannot go on.
  if (!opened) throw std::runtime_error("The gateway did not open: " + opened.error());
  gateway_ = std::move(*opened);
  EXPECT_TRUE(gateway_->accounts().add(kUser, kPassword, GatewayAccounts::Strength::Minimal).ok());
  const Result<int> bound = gateway_->bind("127.0.0.1", 0);
  EXPECT_TRUE(bound.ok()) << bound.error();
  port_ = bound.value_or(0);
  base_ = std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
  thread_ = std::thread([this] { gateway_->serve(); });
}

GatewayRunner::~GatewayRunner() {
  drain();
}

void GatewayRunner::drain() {
  gateway_->stop();
  if (thread_.joinable()) thread_.join();
}

void GatewayRunner::stop() {
  gateway_->stop();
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
