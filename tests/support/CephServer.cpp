#include "support/CephServer.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <system_error>

#include "format/Url.h"

namespace kadrel {

namespace {

// Past every bound of the script itself: a script that hangs regardless is ended.
constexpr const char* kScriptTimeout = "timeout 180 ";

// What the shell command line printed, or a failure with it when it did not succeed.
Result<std::string> outputOf(const std::string& line, const std::string& name) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen((line + " 2>&1").c_str(), "r"),
                                                       ::pclose);
  if (!pipe) return Status::failure(name + " could not be run");
  std::string output;
  std::array<char, 4096> buffer{};
  while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    output.append(buffer.data(), read);
  }
  if (::pclose(pipe.release()) != 0) return Status::failure(name + " failed:\n" + output);
  return output;
}

}  // namespace

Result<CephServer*> CephServer::shared() {
  static const auto server = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "kadrel-ceph-XXXXXX").string();
    std::unique_ptr<CephServer> made;
    if (::mkdtemp(folder.data())) made.reset(new CephServer(folder));
    Status started =
        made ? made->start() : Status::failure("No folder for the Ceph store could be made");
    return std::pair{std::move(made), std::move(started)};
  }();
  if (!server.second) return server.second;
  return server.first.get();
}

CephServer::~CephServer() {
  run("stop").status().ignoreFailure();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Result<std::string> CephServer::run(const std::string& command, const std::string& extra) const {
  return outputOf(kScriptTimeout + std::string(KADREL_SOURCE_DIR) +
                      "/tests/support/ceph-server.sh " + command + " '" + folder_.string() + "' " +
                      extra,
                  "ceph-server.sh " + command);
}

Status CephServer::start() {
  Result<std::string> output = run("start", std::to_string(::getpid()));
  if (!output) return output.status();
  std::istringstream lines(*output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (name == "KADREL_TEST_S3_ENDPOINT") endpoint_ = value;
    if (name == "KADREL_TEST_S3_BUCKET") bucket_ = value;
    if (name == "AWS_ACCESS_KEY_ID") credentials_.accessKey = value;
    if (name == "AWS_SECRET_ACCESS_KEY") credentials_.secretKey = value;
  }
  if (endpoint_.empty() || bucket_.empty() || credentials_.secretKey.empty()) {
    return Status::failure("ceph-server.sh start printed no store:\n" + *output);
  }
  return {};
}

ObjectStoreAddress CephServer::address(const std::string& prefix) const {
  ObjectStoreAddress address;
  address.endpoint = endpoint_;
  address.bucket = bucket_;
  address.prefix = prefix;
  return address;
}

std::string CephServer::addressText(const std::string& prefix) const {
  return "s3://" + bucket_ + (prefix.empty() ? "" : "/" + prefix) + "?endpoint=" + endpoint_;
}

Result<std::string> CephServer::unfinishedUploads(const std::string& keyPrefix) const {
  // Signed as it is sent: the query in order, each parameter with "=".
  const std::string url =
      endpoint_ + "/" + bucket_ + "?prefix=" + percentEncode(keyPrefix) + "&uploads=";
  return outputOf(
      "curl --silent --show-error --fail --max-time 20 --aws-sigv4 "
      "aws:amz:us-east-1:s3 --user '" +
          credentials_.accessKey + ":" + credentials_.secretKey +
          "' --header 'x-amz-content-sha256: UNSIGNED-PAYLOAD' '" + url + "'",
      "curl");
}

Status CephServer::stopGateway() {
  return run("stop-gateway").status();
}

Status CephServer::startGateway() {
  return run("start-gateway").status();
}

Result<std::string> readObject(ObjectStore& store, std::string_view key, std::uint64_t offset,
                               std::uint64_t length) {
  std::string bytes;
  Status read = store.read(key, offset, length, [&bytes](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  if (!read) return read;
  return bytes;
}

}  // namespace kadrel
