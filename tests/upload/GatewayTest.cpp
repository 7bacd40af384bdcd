// The reference gateway's refusals, each answered with an error and nothing written outside its
// folders, and its accounts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "CookieClient.h"
#include "FolderVideoStore.h"
#include "GatewayAttack.h"
#include "GatewayRunner.h"
#include "LoginThrottle.h"
#include "PlayableCopy.h"
#include "format/RemotingPacket.h"
#include "platform/Translation.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

// Every file under folder, relative to it.
// The files under folder, without the log and index that SQLite keeps beside open records.
std::vector<std::string> filesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".sqlite-wal") || name.ends_with(".sqlite-shm")) continue;
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(call("YouTube.checkLogin", {GatewayRunner::kUser, GatewayRunner::kPassword}).second,
              AmfValue::boolean(true));
  }
  httplib::Result piece(const std::string& name, const std::string& newFile,
                        const std::string& body, CookieClient* from = nullptr) {
    httplib::Params params{{"name", name}, {"newfile", newFile}};
    return (from ? *from : client)
        .post(httplib::append_query_params("/upload/sendVideo.php", params), body, "text/xml");
  }
  // One remoting call; the answer's message target and body.
  std::pair<std::string, AmfValue> call(const std::string& target,
                                        std::vector<std::string> arguments) {
    std::vector<AmfValue> values;
    for (std::string& argument : arguments) values.push_back(AmfValue::string(std::move(argument)));
    RemotingPacket packet;
    packet.messages.push_back({target, "/1", AmfValue::strictArray(std::move(values))});
    const auto answer = client.post("/upload/gateway.php", packet.encode(), "application/x-amf");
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
  GatewayRunner gateway{dir.path() / "data", 1000, {}, true};
  CookieClient client{gateway.port()};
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
  EXPECT_EQ(filesUnder(dir.path()).size(), 2u) << "the records and the one allowed piece";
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
  EXPECT_EQ(filesUnder(dir.path()), std::vector<std::string>{"data/gateway.sqlite"});
}

TEST_F(GatewayTest, AccountsAreCheckedAndPasswordsNeverLogged) {
  EXPECT_EQ(call("YouTube.checkLogin", {"alice", "s3cret"}),
            std::make_pair(std::string("/1/onResult"), AmfValue::boolean(true)));
  EXPECT_EQ(call("YouTube.checkLogin", {"alice", "S3cret"}).second, AmfValue::boolean(false));
  EXPECT_EQ(call("YouTube.checkLogin", {"bob", "s3cret"}).second, AmfValue::boolean(false));
  EXPECT_EQ(call("YouTube.unknown", {}).first, "/1/onStatus");
  const std::string hash =
      gateway.gateway().records().accountHash("alice").value_or({}).value_or("");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  for (const char* file : {"gateway.sqlite", "gateway.sqlite-wal"}) {
    EXPECT_EQ(fileText(dir.path() / "data" / file).find("s3cret"), std::string::npos) << file;
  }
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
            (std::vector<std::string>{"data/gateway.sqlite", "data/staging/" + staged}));

  const auto [target, id] = call("YouTube.sendYouTube", {"alice", "s3cret", "tmp/" + staged, staged,
                                                         "video/flv", "T", "D", "22", "a"});
  EXPECT_EQ(target, "/1/onResult");
  EXPECT_EQ(
      filesUnder(dir.path()),
      (std::vector<std::string>{"data/gateway.sqlite", "data/videos/" + id.asString() + ".flv",
                                "data/videos/" + id.asString() + ".xml"}));
}

TEST_F(GatewayTest, AnUploadNamedAsARecordNeitherReplacesNorShowsTheRecord) {
  const std::string staged = stage("notes.xml", "<video><user>mallory</user></video>");
  const auto [target, id] = call("YouTube.sendYouTube", {"alice", "s3cret", "tmp/" + staged, staged,
                                                         "video/flv", "T", "D", "22", "a"});
  ASSERT_EQ(target, "/1/onResult");
  const fs::path videos = dir.path() / "data" / "videos";
  EXPECT_EQ(filesUnder(videos),
            (std::vector<std::string>{id.asString() + ".bin", id.asString() + ".xml"}));
  EXPECT_NE(fileText(videos / (id.asString() + ".xml")).find("<user>alice</user>"),
            std::string::npos)
      << "the record is the gateway's, not the upload";
  for (const char* extension : {".xml", ".XML"}) {
    const auto answer = client.http.Get("/videos/" + id.asString() + extension);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404) << extension;
    EXPECT_EQ(answer->body.find("alice"), std::string::npos) << extension;
  }
  const auto video = client.http.Get("/videos/" + id.asString() + ".bin");
  ASSERT_TRUE(video);
  EXPECT_EQ(video->status, 200);
}

TEST_F(GatewayTest, ARemotingCallOverAMegabyteIsNotRead) {
  const auto answer =
      client.post("/upload/gateway.php", std::string((1 << 20) + 1, '\0'), "application/x-amf");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
}

using namespace std::chrono_literals;

TEST_F(GatewayTest, HeadersOverTheirLimitAre431AndTheServerGoesOn) {
  std::string manyLines = "GET /watch?v=x HTTP/1.1\r\nHost: a\r\n";
  for (int i = 0; i < 101; ++i) manyLines += "X-" + std::to_string(i) + ": v\r\n";
  const std::string oneLongLine =
      "GET /watch?v=x HTTP/1.1\r\nHost: a\r\nX-Long: " + std::string(17 * 1024, 'a') + "\r\n";
  const std::string huge =
      "GET /watch?v=x HTTP/1.1\r\nHost: a\r\nX-Huge: " + std::string(1 << 20, 'a') + "\r\n";
  for (const std::string& request : {manyLines, oneLongLine, huge}) {
    RawConnection raw(gateway.port());
    raw.send(request + "\r\n");
    const std::string received = raw.readUntilClosed(5000ms);
    EXPECT_EQ(received.rfind("HTTP/1.1 431", 0), 0u) << received.substr(0, 80);
  }
  EXPECT_EQ(client.http.Get("/watch?v=none")->status, 404) << "still serving";
}

TEST_F(GatewayTest, AConnectionClosesAfterARefusalInsteadOfReadingOnAsANewRequest) {
  RawConnection raw(gateway.port());
  // A piece of an upload never begun, its body, then a second request on the same connection.
  const std::string body(50, 'x');
  raw.send(
      "POST /upload/sendVideo.php?name=a.flv&newfile=0 HTTP/1.1\r\nHost: a\r\n"
      "Content-Length: 50\r\n\r\n" +
      body + "GET /watch?v=none HTTP/1.1\r\nHost: a\r\n\r\n");
  const std::string received = raw.readUntilClosed(5000ms);
  EXPECT_TRUE(raw.closed());
  EXPECT_EQ(answersIn(received), 1) << received;
  EXPECT_EQ(received.rfind("HTTP/1.1 400", 0), 0u) << received;
}

TEST_F(GatewayTest, ABodyOverTheLimitMidWayIsRefusedAndTheConnectionCloses) {
  ASSERT_EQ(piece("sunset.flv", "1", std::string(600, 'a'))->status, 200);
  std::string cookies;
  for (const auto& [name, value] : client.cookies) cookies += name + "=" + value + "; ";
  RawConnection raw(gateway.port());
  // Chunks without a declared length: the limit is met only as they arrive.
  std::string request =
      "POST /upload/sendVideo.php?name=sunset.flv&newfile=0 HTTP/1.1\r\n"
      "Host: a\r\nTransfer-Encoding: chunked\r\nCookie: " +
      cookies + "\r\n\r\n";
  for (int i = 0; i < 5; ++i) request += "64\r\n" + std::string(100, 'b') + "\r\n";
  raw.send(request + "0\r\n\r\nGET /watch?v=none HTTP/1.1\r\nHost: a\r\n\r\n");
  const std::string received = raw.readUntilClosed(5000ms);
  EXPECT_TRUE(raw.closed());
  EXPECT_EQ(received.rfind("HTTP/1.1 413", 0), 0u) << received;
  EXPECT_NE(received.find("The upload is larger than 1000 bytes"), std::string::npos);
  EXPECT_EQ(answersIn(received), 1) << "the connection took no further request";
  EXPECT_EQ(filesUnder(dir.path()), std::vector<std::string>{"data/gateway.sqlite"});
}

TEST(GatewayDeadlines, ASlowSenderIsCutAtItsDeadlineWhileOthersAreAnswered) {
  TempDir dir;
  Gateway::Options options;
  options.connections.headerSeconds = 1;
  GatewayRunner gateway(dir.path(), options);
  RawConnection slow(gateway.port());
  ASSERT_TRUE(slow.connected());
  const auto start = std::chrono::steady_clock::now();
  std::string received;
  // One header byte every 100 ms: never idle, never done.
  const std::string headers =
      "GET /watch?v=x HTTP/1.1\r\nHost: a\r\nX-Slow: " + std::string(200, 'a');
  for (std::size_t i = 0; i < headers.size() && !slow.closed(); ++i) {
    if (!slow.send(headers.substr(i, 1))) break;
    slow.readSome(100ms, received);
    if (i == 3) {
      httplib::Client other("127.0.0.1", gateway.port());
      EXPECT_EQ(other.Get("/watch?v=none")->status, 404);
    }
  }
  const auto cut = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(slow.closed() || !slow.send("a"));
  EXPECT_LT(cut, 5s) << "cut near its 1 s deadline";
  EXPECT_EQ(received.find("200"), std::string::npos);
}

TEST_F(GatewayTest, APieceNeedsTheSessionThatBeganItsUpload) {
  CookieClient stranger{gateway.port()};
  EXPECT_EQ(piece("sunset.flv", "1", "abc", &stranger)->body,
            "An upload begins only after a login (checkLogin)\n");
  ASSERT_EQ(piece("sunset.flv", "1", "abc")->status, 200);
  // The stranger logs in as well, and takes the upload's cookie.
  std::vector<AmfValue> login{AmfValue::string("alice"), AmfValue::string("s3cret")};
  RemotingPacket packet;
  packet.messages.push_back({"YouTube.checkLogin", "/1", AmfValue::strictArray(login)});
  ASSERT_EQ(stranger.post("/upload/gateway.php", packet.encode(), "application/x-amf")->status,
            200);
  stranger.cookies["kadrel_upload"] = client.cookies.at("kadrel_upload");
  EXPECT_EQ(piece("sunset.flv", "0", "INJECTED", &stranger)->status, 400);
  EXPECT_EQ(piece("sunset.flv", "0", "", &stranger)->status, 400) << "nor closed by a stranger";
  const std::string staged = piece("sunset.flv", "0", "")->body;
  EXPECT_EQ(fileText(dir.path() / "data" / "staging" / staged), "abc");
}

TEST_F(GatewayTest, OneLoginPerRequestAndThePublishingCallNeedsNoSecondCheck) {
  std::vector<AmfValue> login{AmfValue::string("alice"), AmfValue::string("guess")};
  RemotingPacket packet;
  for (const char* response : {"/1", "/2"}) {
    packet.messages.push_back({"YouTube.checkLogin", response, AmfValue::strictArray(login)});
  }
  const auto answer = client.post("/upload/gateway.php", packet.encode(), "application/x-amf");
  const Result<RemotingPacket> reply = RemotingPacket::decode(answer->body);
  ASSERT_TRUE(reply.ok());
  ASSERT_EQ(reply->messages.size(), 2u);
  EXPECT_EQ(reply->messages[0].body, AmfValue::boolean(false));
  EXPECT_EQ(reply->messages[1].target, "/2/onStatus");
  EXPECT_EQ(reply->messages[1].body.member("description")->asString(),
            "One password check per request");
}

TEST(LoginThrottle, FiveFreeFailuresThenWaitsThatDoubleUpToAMinute) {
  TempDir dir;
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  LoginThrottle throttle(**records);
  const auto t0 = LoginThrottle::Clock::time_point() + 1000h;
  std::vector<long> waits;
  for (int i = 0; i < 14; ++i) {
    waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(
                        throttle.wait("alice", "10.0.0." + std::to_string(i), t0))
                        .count());
    throttle.failed("alice", "10.0.0." + std::to_string(i), t0);
  }
  EXPECT_EQ(waits, (std::vector<long>{0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 60, 60, 60}));
  // From one address, over many accounts.
  for (int i = 0; i < 6; ++i) throttle.failed("user" + std::to_string(i), "10.9.9.9", t0);
  EXPECT_EQ(throttle.wait("someone", "10.9.9.9", t0), 2s);
  EXPECT_EQ(throttle.wait("someone", "10.9.9.8", t0), 0s);
  EXPECT_EQ(throttle.wait("alice", "10.1.1.1", t0 + 61min), 0s) << "forgotten after an hour";
  throttle.failed("bob", "10.2.2.2", t0);
  throttle.succeeded("user0", "10.9.9.9");
  EXPECT_EQ(throttle.wait("x", "10.9.9.9", t0), 0s);
}

TEST(GatewayAccounts, AnUnknownNameCostsAsMuchAsAWrongPasswordAndTheFileIsPrivate) {
  TempDir dir;
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  GatewayAccounts accounts(**records);
  ASSERT_TRUE(accounts.add("alice", "s3cret").ok());
  const auto timed = [&](const char* name) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(accounts.accepts(name, "wrong"));
    return std::chrono::steady_clock::now() - start;
  };
  timed("alice");
  const auto wrong = timed("alice");
  const auto unknown = timed("nobody");
  EXPECT_GT(unknown * 3, wrong) << "an unknown name runs a whole hash check";
  EXPECT_EQ(fs::status(dir.path() / "gateway.sqlite").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(GatewayStaging, AbandonedUploadsAndOldLeftoversAreRemovedAndTotalsAreCapped) {
  TempDir dir;
  const fs::path folder = dir.path() / "staging";
  fs::create_directories(folder);
  writeFile(folder / "0123456789abcdef01234567_old.flv", "old");
  fs::last_write_time(folder / "0123456789abcdef01234567_old.flv",
                      fs::file_time_type::clock::now() - 25h);
  writeFile(folder / "0123456789abcdef01234567_new.flv", "new");
  writeFile(folder / "0123456789abcdef01234567.part", "partial");
  auto now = std::chrono::system_clock::now();
  GatewayStaging::Limits limits;
  limits.uploadBytes = 100;
  limits.accountBytes = 10;
  limits.totalBytes = 15;
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  FolderVideoStore store(dir.path());
  GatewayStaging staging(store, **records, limits, [&now] { return now; });
  EXPECT_EQ(filesUnder(folder), std::vector<std::string>{"0123456789abcdef01234567_new.flv"});

  const auto mine = staging.begin("a.flv", "s1", "alice");
  ASSERT_TRUE(mine.ok());
  const auto piece = [&](const Result<GatewayRecords::Upload>& upload) {
    EXPECT_TRUE(upload.ok()) << upload.error();
    auto received = staging.receive(upload.value_or({}));
    EXPECT_TRUE(received.ok()) << received.error();
    return received.value_or(nullptr);
  };
  const auto sending = piece(mine);
  EXPECT_TRUE(staging.append(*sending, "0123456789").ok());
  const auto more = staging.begin("b.flv", "s1", "alice");
  EXPECT_EQ(staging.append(*piece(more), "x").error(),
            "This account's unpublished uploads are at their limit of 10 bytes");
  const auto other = staging.begin("c.flv", "s2", "bob");
  EXPECT_EQ(staging.append(*piece(other), "xyz").error(),
            "The gateway's staging space is full; try again later");
  now += 25h;
  staging.removeAbandoned();
  EXPECT_FALSE(staging.find(mine->id, "a.flv", "s1").ok());
  EXPECT_TRUE(filesUnder(folder).size() <= 1u);
}

TEST(GatewayWatch, RangesAreOneWellFormedRangeOrNone) {
  TempDir dir;
  GatewayRunner gateway(dir.path());
  fs::create_directories(dir.path() / "videos");
  writeFile(dir.path() / "videos" / "abcdefghijk.flv", "0123456789");
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string contentRange;
  };
  const std::vector<Case> cases = {
      {"", 200, "0123456789", ""},
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=8-99", 206, "89", "bytes 8-9/10"},
      {"bytes=99999999-", 416, "", "bytes */10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=0-1,3-4", 200, "0123456789", ""},
      {"bytes=5-2", 200, "0123456789", ""},
      {"lines=1-2", 200, "0123456789", ""},
  };
  httplib::Client client("127.0.0.1", gateway.port());
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (!c.range.empty()) headers.emplace("Range", c.range);
    const auto answer = client.Get("/videos/abcdefghijk.flv", headers);
    ASSERT_TRUE(answer) << c.range;
    EXPECT_EQ(answer->status, c.status) << c.range;
    EXPECT_EQ(answer->get_header_value("Content-Range"), c.contentRange) << c.range;
    if (c.status != 416) {
      EXPECT_EQ(answer->body, c.body) << c.range;
      EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(c.body.size()));
    }
  }
}

TEST(GatewayWatch, ThePageEscapesItsTextsAndIsValidUtf8) {
  TempDir dir;
  GatewayRunner gateway(dir.path());
  fs::create_directories(dir.path() / "videos");
  writeFile(dir.path() / "videos" / "abcdefghijk.xml",
            "<video><title>&lt;b&gt;caf\xC3\xA9 \xFF\xC3</title><description>\xED\xA0\x80"
            "</description><file>abcdefghijk.flv</file></video>");
  httplib::Client client("127.0.0.1", gateway.port());
  const auto page = client.Get("/watch?v=abcdefghijk");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<title>&lt;b&gt;caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD</title>"),
            std::string::npos)
      << page->body;
  EXPECT_EQ(page->body.find("\xED\xA0"), std::string::npos);
}

TEST(GatewayProgram, AnAddressInUseAndBadOptionsAreRefusedAtStart) {
  TempDir dir;
  GatewayRunner first(dir.path() / "first");
  const std::string program = std::string(KADREL_BINARY_DIR) + "/tools/kadrel-gateway";
  const auto run = [&](const std::string& arguments) {
    return testing::runCommand(program + " " + arguments + " 2>&1");
  };
  const std::string address = "127.0.0.1:" + std::to_string(first.port());
  const testing::CommandResult taken =
      run("--listen " + address + " --data " + dir.path().string());
  EXPECT_EQ(taken.exitStatus, 1);
  EXPECT_EQ(taken.output, "kadrel-gateway: Address " + address + " is already in use\n");
  for (const std::string& arguments :
       {std::string("--data /proc/nope"), "--max-upload -5 --data " + dir.path().string(),
        "--database postgresql://kadrel:pw@db/kadrel --data " + dir.path().string(),
        "--database 'postgresql:///kadrel?password=pw' --data " + dir.path().string(),
        "--store s3://videos --data " + dir.path().string(),
        "--store 'http://127.0.0.1:9/videos' --data " + dir.path().string(), std::string("--nope"),
        std::string("add-user")}) {
    const testing::CommandResult refused = run(arguments);
    EXPECT_EQ(refused.exitStatus, 2) << arguments;
    EXPECT_EQ(refused.output.rfind("kadrel-gateway: ", 0), 0u) << refused.output;
  }
  // The store's keys come from the environment alone.
  const testing::CommandResult keyless = testing::runCommand(
      "env -u AWS_ACCESS_KEY_ID -u AWS_SECRET_ACCESS_KEY -u AWS_SHARED_CREDENTIALS_FILE " +
      program + " --store 's3://videos?endpoint=http://127.0.0.1:9' --data " + dir.path().string() +
      " 2>&1");
  EXPECT_EQ(keyless.exitStatus, 1);
  EXPECT_EQ(keyless.output,
            "kadrel-gateway: No object store credentials: set AWS_ACCESS_KEY_ID and "
            "AWS_SECRET_ACCESS_KEY, or AWS_SHARED_CREDENTIALS_FILE to a credentials file with a "
            "[default] profile\n");
  const testing::CommandResult help = run("--help");
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output.find(KADREL_BINARY_DIR), std::string::npos) << help.output;
  EXPECT_EQ(run("--version").output.rfind("kadrel-gateway ", 0), 0u);
}

TEST(GatewayProgram, SpeaksTheChosenLanguage) {
  TempDir dir;
  const std::string program =
      "LANGUAGE=de " + std::string(KADREL_BINARY_DIR) + "/tools/kadrel-gateway";
  struct Case {
    std::string arguments;
    std::string says;
  };
  for (const Case& c :
       {Case{"", "kadrel-gateway: --data ORDNER fehlt\n"},
        Case{"--data /proc/nope",
             "kadrel-gateway: Der Datenordner /proc/nope lässt sich nicht anlegen: "},
        Case{"--listen nowhere --data " + dir.path().string(),
             "kadrel-gateway: --listen nimmt HOST:PORT, etwa 127.0.0.1:8090\n"}}) {
    const testing::CommandResult refused =
        testing::runCommand(program + " " + c.arguments + " 2>&1");
    EXPECT_EQ(refused.exitStatus, 2) << c.arguments;
    EXPECT_EQ(refused.output.substr(0, c.says.size()), c.says) << c.arguments;
  }
}

// The operator reads the log in the gateway's language: a copy that failed says so in it.
TEST(GatewayLog, SpeaksTheChosenLanguage) {
  for (const bool german : {false, true}) {
    const ScopedEnvironment language("LANGUAGE",
                                     german ? std::optional<std::string>("de") : std::nullopt);
    startTranslation();
    TempDir dir;
    std::mutex mutex;
    std::condition_variable logged;
    std::vector<std::string> lines;
    {
      PlayableCopy copies(dir.path() / "playable", [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        logged.notify_all();
      });
      EXPECT_EQ(copies.request("abcdefghijk", dir.path() / "absent.flv"),
                PlayableCopy::State::Making);
      std::unique_lock lock(mutex);
      ASSERT_TRUE(logged.wait_for(lock, std::chrono::seconds(20), [&] { return !lines.empty(); }));
    }
    const std::string says = german ? "abspielbare Kopie von abcdefghijk fehlgeschlagen: "
                                    : "playable copy of abcdefghijk failed: ";
    EXPECT_EQ(lines.front().substr(0, says.size()), says) << lines.front();
  }
  std::setlocale(LC_MESSAGES, "C");
  startTranslation();
}

// CLI11's words for bad options and its help's headings, said anew by the kind of problem.
TEST(GatewayProgram, SaysTheParsersProblemsInTheChosenLanguage) {
  struct Case {
    std::string arguments;
    std::string english;
    std::string german;
  };
  const Case cases[] = {
      {"--bogus", "kadrel-gateway: The following argument was not expected: --bogus\n",
       "kadrel-gateway: Das folgende Argument war nicht erwartet: --bogus\n"},
      {"--listen", "kadrel-gateway: --listen: 1 required HOST:PORT missing\n",
       "kadrel-gateway: --listen: 1 nötige Angabe HOST:PORT fehlt\n"},
      {"--max-upload lots", "kadrel-gateway: --max-upload: Value lots not in range 0.000000 to ",
       "kadrel-gateway: --max-upload: Der Wert lots liegt nicht zwischen 0.000000 und "},
      {"add-user", "kadrel-gateway: NAME is required\n", "kadrel-gateway: NAME ist nötig\n"},
      {"--cert c.pem", "kadrel-gateway: --cert requires --key\n",
       "kadrel-gateway: --cert braucht --key\n"},
  };
  const std::string program = std::string(KADREL_BINARY_DIR) + "/tools/kadrel-gateway";
  for (const bool german : {false, true}) {
    const std::string run = (german ? "LANGUAGE=de " : "LANGUAGE= ") + program + " ";
    for (const Case& c : cases) {
      const testing::CommandResult refused = testing::runCommand(run + c.arguments + " 2>&1");
      const std::string& says = german ? c.german : c.english;
      EXPECT_EQ(refused.exitStatus, 2) << c.arguments;
      EXPECT_EQ(refused.output.substr(0, says.size()), says) << c.arguments;
    }
    const std::string help = testing::runCommand(run + "--help").output;
    for (const char* heading :
         {german ? "\nAufruf: kadrel-gateway [OPTIONEN] [BEFEHL]\n"
                 : "\nUsage: kadrel-gateway [OPTIONS] [SUBCOMMAND]\n",
          german ? "\nOptionen:\n" : "\nOptions:\n", german ? "\nBefehle:\n" : "\nSubcommands:\n",
          german ? "Die Version des Programms zeigen und beenden\n"
                 : "Display program version information and exit\n",
          german ? "FILE Braucht: --key" : "FILE Needs: --key"}) {
      EXPECT_NE(help.find(heading), std::string::npos) << heading << help;
    }
  }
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
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  GatewayAccounts accounts(**records);
  EXPECT_TRUE(accounts.accepts("bob", "horse battery"));
  EXPECT_FALSE(accounts.accepts("bob", "horse battery\n"));
  EXPECT_EQ(fileText(dir.path() / "gateway.sqlite").find("horse"), std::string::npos);
}

}  // namespace
}  // namespace kadrel
