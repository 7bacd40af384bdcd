// The reference gateway's refusals, each answered with an error and nothing written outside its
// folders, and its accounts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>

#include "GatewayRunner.h"
#include "platform/RemotingPacket.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

// Every file under folder, relative to it.
std::vector<std::string> filesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class GatewayTest : public ::testing::Test {
 protected:
  httplib::Result piece(const std::string& name, const std::string& newFile,
                        const std::string& body) {
    httplib::Params params{{"name", name}, {"newfile", newFile}};
    return client.Post(httplib::append_query_params("/upload/sendVideo.php", params), body,
                       "text/xml");
  }
  // One remoting call; the answer's message target and body.
  std::pair<std::string, AmfValue> call(const std::string& target,
                                        std::vector<std::string> arguments) {
    std::vector<AmfValue> values;
    for (std::string& argument : arguments) values.push_back(AmfValue::string(std::move(argument)));
    RemotingPacket packet;
    packet.messages.push_back({target, "/1", AmfValue::strictArray(std::move(values))});
    const auto answer = client.Post("/upload/gateway.php", packet.encode(), "application/x-amf");
    if (!answer || answer->status != 200) return {"no answer", {}};
    const Result<RemotingPacket> reply = RemotingPacket::decode(answer->body);
    if (!reply || reply->messages.size() != 1) return {"unreadable", {}};
    return {reply->messages[0].target, reply->messages[0].body};
  }
  std::string stage(const std::string& name, const std::string& bytes) {
    EXPECT_EQ(piece(name, "1", bytes)->status, 200);
    return piece(name, "0", "")->body;
  }

  TempDir dir;
  GatewayRunner gateway{dir.path() / "data", 1000};
  httplib::Client client{"127.0.0.1", gateway.port()};
};

TEST_F(GatewayTest, NamesThatCouldLeaveTheStagingFolderAreRefused) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"../escape.flv", "The file name holds a path separator"},
      {"/tmp/escape.flv", "The file name holds a path separator"},
      {"a\\b.flv", "The file name holds a path separator"},
      {"..", "The file name holds \"..\""},
      {"a..flv", "The file name holds \"..\""},
      {std::string("a\0b.flv", 7), "The file name holds a NUL"},
      {std::string(256, 'n'), "The file name is longer than 255 bytes"},
      {"", "The file name is empty"},
  };
  for (const auto& [name, message] : names) {
    const auto answer = piece(name, "1", "bytes");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << name;
    EXPECT_EQ(answer->body, message + "\n") << name;
  }
  EXPECT_EQ(piece(std::string(255, 'n'), "1", "x")->status, 200) << "255 bytes is allowed";
  EXPECT_EQ(filesUnder(dir.path()).size(), 2u) << "the accounts and the one allowed piece";
  EXPECT_FALSE(fs::exists(dir.path() / "escape.flv"));
}

TEST_F(GatewayTest, PiecesWithoutABeginningOrOverTheLimitAreRefused) {
  EXPECT_EQ(piece("sunset.flv", "0", "abc")->body,
            "No upload of sunset.flv was begun (newfile=1)\n");
  EXPECT_EQ(piece("sunset.flv", "2", "abc")->status, 400);

  EXPECT_EQ(piece("sunset.flv", "1", std::string(600, 'a'))->status, 200);
  const auto over = piece("sunset.flv", "0", std::string(600, 'b'));
  EXPECT_EQ(over->status, 413);
  EXPECT_EQ(over->body, "The upload is larger than 1000 bytes\n");
  EXPECT_EQ(piece("sunset.flv", "0", "")->status, 400) << "the upload is gone";
  EXPECT_EQ(piece("big.flv", "1", std::string(1001, 'c'))->status, 413);
  EXPECT_EQ(filesUnder(dir.path()), std::vector<std::string>{"data/accounts"});
}

TEST_F(GatewayTest, AccountsAreCheckedAndPasswordsNeverLogged) {
  EXPECT_EQ(call("YouTube.checkLogin", {"alice", "s3cret"}),
            std::make_pair(std::string("/1/onResult"), AmfValue::boolean(true)));
  EXPECT_EQ(call("YouTube.checkLogin", {"alice", "S3cret"}).second, AmfValue::boolean(false));
  EXPECT_EQ(call("YouTube.checkLogin", {"bob", "s3cret"}).second, AmfValue::boolean(false));
  EXPECT_EQ(call("YouTube.unknown", {}).first, "/1/onStatus");
  std::ifstream accounts(dir.path() / "data" / "accounts");
  const std::string text(std::istreambuf_iterator<char>(accounts), {});
  EXPECT_EQ(text.rfind("alice:$argon2id$", 0), 0u) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  for (const std::string& line : gateway.log()) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
  EXPECT_FALSE(gateway.log().empty());
}

TEST_F(GatewayTest, APublishingCallWithAWrongAccountOrAForeignPathPublishesNothing) {
  const std::string staged = stage("sunset.flv", "video bytes");
  ASSERT_EQ(staged.size(), 24 + 1 + 10) << staged;
  const auto publish = [&](std::string user, std::string password, std::string path,
                           std::string name) {
    const auto [target, body] = call(
        "YouTube.sendYouTube", {user, password, path, name, "video/flv", "T", "D", "22", "a,b"});
    EXPECT_EQ(target, "/1/onStatus");
    const AmfValue* description = body.member("description");
    return description ? description->asString() : std::string();
  };
  EXPECT_EQ(publish("alice", "wrong", "tmp/" + staged, staged), "The account was not accepted");
  EXPECT_EQ(publish("alice", "s3cret", "tmp/../accounts", "../accounts"),
            "The file name holds a path separator");
  EXPECT_EQ(publish("alice", "s3cret", "tmp/accounts", "accounts"),
            "No file of that name was staged here");
  EXPECT_EQ(publish("alice", "s3cret", "tmp/x" + staged, staged),
            "The staged path is not tmp/ and its name");
  EXPECT_EQ(call("YouTube.sendYouTube", {"alice", "s3cret"}).first, "/1/onStatus");
  EXPECT_EQ(filesUnder(dir.path()),
            (std::vector<std::string>{"data/accounts", "data/staging/" + staged}));

  const auto [target, id] = call("YouTube.sendYouTube", {"alice", "s3cret", "tmp/" + staged, staged,
                                                         "video/flv", "T", "D", "22", "a"});
  EXPECT_EQ(target, "/1/onResult");
  EXPECT_EQ(filesUnder(dir.path()),
            (std::vector<std::string>{"data/accounts", "data/videos/" + id.asString() + ".flv",
                                      "data/videos/" + id.asString() + ".xml"}));
}

TEST_F(GatewayTest, ARemotingCallOverAMegabyteIsNotRead) {
  const auto answer =
      client.Post("/upload/gateway.php", std::string((1 << 20) + 1, '\0'), "application/x-amf");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
}

TEST(GatewayProgram, AddUserReadsThePasswordFromStandardInputAndStoresOnlyAHash) {
  TempDir dir;
  const std::string command = std::string(KADREL_BINARY_DIR) +
                              "/tools/kadrel-gateway add-user bob --data " + dir.path().string() +
                              " >/dev/null";
  FILE* program = popen(command.c_str(), "w");
  ASSERT_NE(program, nullptr);
  std::fputs("horse battery\n", program);
  ASSERT_EQ(pclose(program), 0);
  GatewayAccounts accounts(dir.path() / "accounts");
  EXPECT_TRUE(accounts.accepts("bob", "horse battery"));
  EXPECT_FALSE(accounts.accepts("bob", "horse battery\n"));
  std::ifstream file(dir.path() / "accounts");
  const std::string text(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(text.find("horse"), std::string::npos);
}

}  // namespace
}  // namespace kadrel
