// How an object store address and its credentials are read: the s3:// text a user gives, and
// the keys from the environment or a credentials file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/ObjectStore.h"
#include "support/ScopedEnvironment.h"

namespace kadrel {
namespace {

struct AddressCase {
  std::string text;
  std::string endpoint, bucket, prefix, region;
};

TEST(ObjectStoreAddress, ReadsEachPartOfAnAddress) {
  const AddressCase cases[] = {
      {"s3://frames?endpoint=http://127.0.0.1:9000", "http://127.0.0.1:9000", "frames", "",
       "us-east-1"},
      {"s3://frames/roof/cam-1/?endpoint=http://127.0.0.1:9000/&region=eu-west-2",
       "http://127.0.0.1:9000", "frames", "roof/cam-1", "eu-west-2"},
      {"s3://my.frames-2/a?region=eu-central-1&endpoint=https://store.example.net",
       "https://store.example.net", "my.frames-2", "a", "eu-central-1"},
      {"s3://frames/a//?endpoint=http://h:1", "http://h:1", "frames", "a", "us-east-1"},
      {"s3://frames/a b?endpoint=http://[::1]:7480", "http://[::1]:7480", "frames", "a b",
       "us-east-1"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    Result<ObjectStoreAddress> address = ObjectStoreAddress::parse(c.text);
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address->endpoint, c.endpoint);
    EXPECT_EQ(address->bucket, c.bucket);
    EXPECT_EQ(address->prefix, c.prefix);
    EXPECT_EQ(address->region, c.region);
  }
}

TEST(ObjectStoreAddress, NamesTheWrongPart) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://frames?endpoint=http://h:1",
       "\"http://frames?endpoint=http://h:1\" does not begin with s3://"},
      {"s3://Frames?endpoint=http://h:1", "has a bucket \"Frames\" that is not 3 to 63"},
      {"s3://ab?endpoint=http://h:1", "has a bucket \"ab\" that is not 3 to 63"},
      {"s3://-frames?endpoint=http://h:1", "has a bucket \"-frames\""},
      {"s3://frames/a", "names no endpoint"},
      {"s3://frames//a?endpoint=http://h:1", "has a prefix \"/a\" with an empty folder name"},
      {"s3://frames/a//b?endpoint=http://h:1", "has a prefix \"a//b\" with an empty folder name"},
      {"s3://frames?endpoint=ftp://h:1",
       "\"ftp://h:1\" that does not begin with http:// or https://"},
      {"s3://frames?endpoint=http://h:1/path",
       "\"http://h:1/path\" that holds more than a host and port"},
      {"s3://frames?endpoint=http://h:99999",
       "\"http://h:99999\" that has no port from 1 to 65535"},
      {"s3://frames?endpoint=http://h:", "that has no port from 1 to 65535"},
      {"s3://frames?endpoint=http://:80", "\"http://:80\" that names no host"},
      {"s3://frames?endpoint=http://a:1&endpoint=http://b:1", "names endpoint twice"},
      {"s3://frames?endpoint=http://a:1&region=eu&region=us", "names region twice"},
      {"s3://frames?endpoint=http://a:1&region=EU", "has a region \"EU\" that is not lower-case"},
      {"s3://frames?endpoint=http://a:1&region=", "has a region \"\""},
      {"s3://frames?endpoint=http://a:1&secret=x",
       "has an unknown parameter \"secret\"; endpoint and region are known"},
      {"s3://frames?endpoint", "has a parameter \"endpoint\" without a value"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    Result<ObjectStoreAddress> address = ObjectStoreAddress::parse(text);
    ASSERT_FALSE(address);
    EXPECT_NE(address.error().find("The object store address "), std::string::npos)
        << address.error();
    EXPECT_NE(address.error().find(expected), std::string::npos) << address.error();
    EXPECT_NE(address.error().find("(s3://BUCKET/PREFIX?endpoint=http://HOST:PORT)"),
              std::string::npos)
        << address.error();
  }
}

TEST(ObjectStoreAddress, NeverQuotesAPasswordInTheEndpoint) {
  Result<ObjectStoreAddress> address =
      ObjectStoreAddress::parse("s3://frames?endpoint=http://me:hunter2@store.example.net");
  ASSERT_FALSE(address);
  EXPECT_NE(address.error().find("\"http://***@store.example.net\" that holds more than a host"),
            std::string::npos)
      << address.error();
  EXPECT_EQ(address.error().find("hunter2"), std::string::npos) << address.error();
}

// The environment a case sees: the two keys and the credentials file, each set or removed.
struct CredentialsCase {
  const char* name;
  std::optional<std::string> accessKey, secretKey;
  // The file's content; nullopt: AWS_SHARED_CREDENTIALS_FILE unset; "<missing>": names no file.
  std::optional<std::string> file;
  // The keys read, or the failure's text.
  std::string expectedAccess, expectedSecret, expectedError;
};

TEST(ObjectStoreCredentials, ComeFromTheEnvironmentElseTheFilesDefaultProfile) {
  const std::string profiles =
      "# keys of the roof camera\n"
      "[other]\n"
      "aws_access_key_id = OTHERKEY\n"
      "aws_secret_access_key = othersecret\n"
      "\n"
      "[default]\n"
      "  aws_access_key_id=DEFAULTKEY  \n"
      "; a comment\n"
      "aws_secret_access_key =\tdefault/secret+=\r\n"
      "[later]\n"
      "aws_secret_access_key = latersecret\n";
  const CredentialsCase cases[] = {
      {"both variables", "ENVKEY", "envsecret", std::nullopt, "ENVKEY", "envsecret", ""},
      {"variables before the file", "ENVKEY", "envsecret", profiles, "ENVKEY", "envsecret", ""},
      {"the file's default profile", std::nullopt, std::nullopt, profiles, "DEFAULTKEY",
       "default/secret+=", ""},
      {"only the key id", "ENVKEY", std::nullopt, profiles, "", "",
       "AWS_ACCESS_KEY_ID is set without AWS_SECRET_ACCESS_KEY; set both, or neither to use "
       "AWS_SHARED_CREDENTIALS_FILE"},
      {"only the secret", std::nullopt, "envsecret", std::nullopt, "", "",
       "AWS_SECRET_ACCESS_KEY is set without AWS_ACCESS_KEY_ID"},
      {"no default profile", std::nullopt, std::nullopt,
       "[other]\naws_access_key_id = K\naws_secret_access_key = S\n", "", "",
       "has no [default] profile"},
      {"no secret in the profile", std::nullopt, std::nullopt, "[default]\naws_access_key_id = K\n",
       "", "", "has no aws_secret_access_key"},
      {"no key id in the profile", std::nullopt, std::nullopt,
       "[default]\naws_secret_access_key = S\n", "", "", "has no aws_access_key_id"},
      {"a file that is not there", std::nullopt, std::nullopt, "<missing>", "", "",
       "(AWS_SHARED_CREDENTIALS_FILE) cannot be read"},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, "", "",
       "No object store credentials: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or "
       "AWS_SHARED_CREDENTIALS_FILE to a credentials file with a [default] profile"},
  };
  const auto folder =
      std::filesystem::temp_directory_path() / ("kadrel-credentials-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const CredentialsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / "credentials";
    std::filesystem::remove(path);
    if (c.file && *c.file != "<missing>") std::ofstream(path) << *c.file;
    ScopedEnvironment access("AWS_ACCESS_KEY_ID", c.accessKey);
    ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", c.secretKey);
    ScopedEnvironment file("AWS_SHARED_CREDENTIALS_FILE",
                           c.file ? std::optional(path.string()) : std::nullopt);
    Result<ObjectStoreCredentials> credentials = ObjectStoreCredentials::fromEnvironment();
    if (c.expectedError.empty()) {
      ASSERT_TRUE(credentials) << credentials.error();
      EXPECT_EQ(credentials->accessKey, c.expectedAccess);
      EXPECT_EQ(credentials->secretKey, c.expectedSecret);
    } else {
      ASSERT_FALSE(credentials);
      EXPECT_NE(credentials.error().find(c.expectedError), std::string::npos)
          << credentials.error();
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kadrel
