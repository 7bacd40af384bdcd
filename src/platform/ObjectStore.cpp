#include "platform/ObjectStore.h"

#include <cstdlib>
#include <fstream>

#include "format/Text.h"
#include "format/Url.h"

namespace kadrel {

namespace {

constexpr std::string_view kScheme = "s3://";
constexpr const char* kForm = " (s3://BUCKET/PREFIX?endpoint=http://HOST:PORT)";

Status badAddress(std::string message) {
  return Status::failure("The object store address " + message + kForm);
}

// Bucket names as every S3 store takes them in a path: 3 to 63 lower-case letters, digits, dots
// and hyphens, beginning and ending with a letter or digit.
bool isBucketName(std::string_view name) {
  if (name.size() < 3 || name.size() > 63) return false;
  const auto letterOrDigit = [](char c) { return isAsciiLower(c) || (c >= '0' && c <= '9'); };
  for (const char c : name) {
    if (!letterOrDigit(c) && c != '.' && c != '-') return false;
  }
  return letterOrDigit(name.front()) && letterOrDigit(name.back());
}

bool isPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

// http(s)://HOST[:PORT], a trailing slash allowed and dropped.
Result<std::string> parseEndpoint(std::string_view text) {
  const auto bad = [&](const std::string& why) {
    return badAddress("has an endpoint \"" + maskCredentials(text) + "\" that " + why);
  };
  std::string_view rest = text;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else {
    return bad("does not begin with http:// or https://");
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.find_first_of("/?#@%") != std::string_view::npos) {
    return bad("holds more than a host and port");
  }
  const auto colon = rest.rfind(':');
  const bool bracketed = rest.starts_with('[');
  const bool hasPort = colon != std::string_view::npos && (!bracketed || rest[colon - 1] == ']');
  const std::string_view host = hasPort ? rest.substr(0, colon) : rest;
  if (host.empty()) return bad("names no host");
  if (hasPort && !isPort(rest.substr(colon + 1))) return bad("has no port from 1 to 65535");
  return std::string(text.substr(0, text.size() - (text.ends_with('/') ? 1 : 0)));
}

bool isRegion(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!isAsciiLower(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

Status applyParameter(std::string_view parameter, ObjectStoreAddress& address, bool& sawEndpoint,
                      bool& sawRegion) {
  const auto equals = parameter.find('=');
  if (equals == std::string_view::npos) {
    return badAddress("has a parameter \"" + std::string(parameter) + "\" without a value");
  }
  const std::string_view name = parameter.substr(0, equals);
  const std::string_view value = parameter.substr(equals + 1);
  if (name == "endpoint") {
    if (sawEndpoint) return badAddress("names endpoint twice");
    sawEndpoint = true;
    Result<std::string> endpoint = parseEndpoint(value);
    if (!endpoint) return endpoint.status();
    address.endpoint = std::move(*endpoint);
    return {};
  }
  if (name == "region") {
    if (sawRegion) return badAddress("names region twice");
    sawRegion = true;
    if (!isRegion(value)) {
      return badAddress("has a region \"" + std::string(value) +
                        "\" that is not lower-case letters, digits and hyphens");
    }
    address.region = std::string(value);
    return {};
  }
  return badAddress("has an unknown parameter \"" + std::string(name) +
                    "\"; endpoint and region are known");
}

// The [default] profile of an AWS-style credentials file: "name = value" lines under section
// headers, "#" and ";" lines being comments.
Result<ObjectStoreCredentials> readCredentialsFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    return Status::failure("The credentials file " + path +
                           " (AWS_SHARED_CREDENTIALS_FILE) cannot be read");
  }
  ObjectStoreCredentials credentials;
  bool inDefault = false;
  bool sawDefault = false;
  std::string line;
  while (std::getline(file, line)) {
    const std::string text = trimmed(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    if (text.front() == '[') {
      inDefault = text == "[default]";
      sawDefault = sawDefault || inDefault;
      continue;
    }
    const auto equals = text.find('=');
    if (!inDefault || equals == std::string::npos) continue;
    const std::string name = trimmed(std::string_view(text).substr(0, equals));
    const std::string value = trimmed(std::string_view(text).substr(equals + 1));
    if (name == "aws_access_key_id") credentials.accessKey = value;
    if (name == "aws_secret_access_key") credentials.secretKey = value;
  }
  if (!sawDefault)
    return Status::failure("The credentials file " + path + " has no [default] profile");
  for (const auto& [key, value] : {std::pair{"aws_access_key_id", &credentials.accessKey},
                                   std::pair{"aws_secret_access_key", &credentials.secretKey}}) {
    if (value->empty()) {
      return Status::failure("The [default] profile of " + path + " has no " + key);
    }
  }
  return credentials;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Result<ObjectStoreAddress> ObjectStoreAddress::parse(std::string_view text) {
  if (!text.starts_with(kScheme)) {
    return badAddress("\"" + maskCredentials(text) + "\" does not begin with s3://");
  }
  std::string_view rest = text.substr(kScheme.size());
  const auto question = rest.find('?');
  const std::string_view location = rest.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);

  ObjectStoreAddress address;
  const auto slash = location.find('/');
  const std::string_view bucket = location.substr(0, slash);
  if (!isBucketName(bucket)) {
    return badAddress("has a bucket \"" + std::string(bucket) +
                      "\" that is not 3 to 63 lower-case letters, digits, dots and hyphens");
  }
  address.bucket = std::string(bucket);
  if (slash != std::string_view::npos) {
    std::string_view prefix = location.substr(slash + 1);
    while (prefix.ends_with('/')) prefix.remove_suffix(1);
    if (prefix.starts_with('/') || prefix.find("//") != std::string_view::npos) {
      return badAddress("has a prefix \"" + std::string(prefix) + "\" with an empty folder name");
    }
    address.prefix = std::string(prefix);
  }

  bool sawEndpoint = false;
  bool sawRegion = false;
  std::string_view parameters = query;
  while (!parameters.empty()) {
    const auto ampersand = parameters.find('&');
    if (Status applied =
            applyParameter(parameters.substr(0, ampersand), address, sawEndpoint, sawRegion);
        !applied) {
      return applied;
    }
    if (ampersand == std::string_view::npos) break;
    parameters.remove_prefix(ampersand + 1);
  }
  if (!sawEndpoint) return badAddress("names no endpoint");
  return address;
}

std::string ObjectStoreAddress::display() const {
  return "s3://" + bucket + (prefix.empty() ? "" : "/" + prefix);
}

Result<ObjectStoreCredentials> ObjectStoreCredentials::fromEnvironment() {
  const std::string accessKey = environment("AWS_ACCESS_KEY_ID");
  const std::string secretKey = environment("AWS_SECRET_ACCESS_KEY");
  if (!accessKey.empty() && !secretKey.empty()) return ObjectStoreCredentials{accessKey, secretKey};
  if (!accessKey.empty() || !secretKey.empty()) {
    return Status::failure(
        std::string(accessKey.empty() ? "AWS_SECRET_ACCESS_KEY" : "AWS_ACCESS_KEY_ID") +
        " is set without " + (accessKey.empty() ? "AWS_ACCESS_KEY_ID" : "AWS_SECRET_ACCESS_KEY") +
        "; set both, or neither to use AWS_SHARED_CREDENTIALS_FILE");
  }
  const std::string file = environment("AWS_SHARED_CREDENTIALS_FILE");
  if (!file.empty()) return readCredentialsFile(file);
  return Status::failure(
      "No object store credentials: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or "
      "AWS_SHARED_CREDENTIALS_FILE to a credentials file with a [default] profile");
}

}  // namespace kadrel
