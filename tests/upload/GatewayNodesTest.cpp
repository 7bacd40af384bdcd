// Two gateway nodes on one PostgreSQL server: what one node records, the other answers from.
// Nodes that share a data folder (as over a network file system) behind a round-robin balancer
// take each other's pieces.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "Balancer.h"
#include "GatewayProcess.h"
#include "GatewayRunner.h"
#include "LoginThrottle.h"
#include "PostgresServer.h"
#include "VideoBytes.h"
#include "format/RemotingPacket.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

// The "name=value" of the cookie name that an answer sets, or empty.
std::string cookieOf(const httplib::Result& answer, const std::string& name) {
  for (auto [it, end] = answer->headers.equal_range("Set-Cookie"); it != end; ++it) {
    if (it->second.rfind(name + "=", 0) == 0) return it->second.substr(0, it->second.find(';'));
  }
  return {};
}

RemotingPacket callOf(const std::string& target, const std::vector<std::string>& texts) {
  std::vector<AmfValue> arguments;
  for (const std::string& text : texts) arguments.push_back(AmfValue::string(text));
  RemotingPacket packet;
  packet.messages.push_back({target, "/1", AmfValue::strictArray(std::move(arguments))});
  return packet;
}

httplib::Result login(int port, const std::string& password) {
  return httplib::Client("127.0.0.1", port)
      .Post("/upload/gateway.php", callOf("YouTube.checkLogin", {"alice", password}).encode(),
            "application/x-amf");
}

// A node's options: logins needed, records on postgres, video bytes in store (none: the data
// folder).
Gateway::Options nodeOptions(const PostgresServer& postgres, const std::string& store = {}) {
  Gateway::Options options;
  options.database = postgres.address();
  options.store = store;
  options.stagingNeedsLogin = true;
  options.keepAliveSeconds = 1;
  return options;
}

// A client that keeps the gateway's cookies whichever node it reaches.
struct Visitor {
  httplib::Result post(int port, const std::string& path, const std::string& body,
                       const char* type) {
    std::string header;
    for (const auto& [name, value] : cookies)
      header += (header.empty() ? "" : "; ") + name + "=" + value;
    httplib::Client node("127.0.0.1", port);
    // A closing request waits for its upload to be composed, longer on a busy machine.
    node.set_read_timeout(60, 0);
    httplib::Result answer = node.Post(path, httplib::Headers{{"Cookie", header}}, body, type);
    if (!answer) return answer;
    for (auto [it, end] = answer->headers.equal_range("Set-Cookie"); it != end; ++it) {
      const std::string pair = it->second.substr(0, it->second.find(';'));
      cookies[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
    }
    return answer;
  }
  std::map<std::string, std::string> cookies;
};

// Two nodes share the video bytes: a data folder, or an object store with a folder per node.
class GatewayNodes : public ::testing::TestWithParam<VideoBytes::In> {
 protected:
  // The data folder of node (the shared one on a folder store).
  std::filesystem::path nodeFolder(const std::string& node) const {
    return GetParam() == VideoBytes::In::Folder ? dir.path() / "data" : dir.path() / node;
  }

  TempDir dir;
  VideoBytes bytes{GetParam(), dir.path() / "data"};
};

TEST_P(GatewayNodes, ThroughABalancerPiecesAlternateBetweenNodesAndMakeOneByteIdenticalVideo) {
  ASSERT_EQ(bytes.problem(), "");
  PostgresServer postgres;
  ASSERT_TRUE(postgres.started()) << postgres.problem();
  GatewayRunner a(nodeFolder("a"), nodeOptions(postgres, bytes.storeAddress()));
  GatewayRunner b(nodeFolder("b"), nodeOptions(postgres, bytes.storeAddress()));
  Balancer balancer({a.port(), b.port()});
  ASSERT_NE(balancer.port(), 0) << balancer.problem();
  const int front = balancer.port();

  std::string video(250001, '\0');
  for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * 7919) >> 3);
  Visitor client;
  const auto logged =
      client.post(a.port(), "/upload/gateway.php",
                  callOf("YouTube.checkLogin", {"alice", "s3cret"}).encode(), "application/x-amf");
  ASSERT_TRUE(logged && client.cookies.count("kadrel_session"));
  // Pieces of 100000 bytes, then the empty closing request.
  for (std::size_t offset = 0; offset < video.size(); offset += 100000) {
    const auto sent = client.post(
        front, std::string("/upload/sendVideo.php?name=sunset.flv&newfile=") + (offset ? "0" : "1"),
        video.substr(offset, 100000), "text/xml");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << offset << ": " << sent->body;
  }
  const auto closed =
      client.post(front, "/upload/sendVideo.php?name=sunset.flv&newfile=0", "", "text/xml");
  ASSERT_TRUE(closed && closed->status == 200);
  const std::string staged = closed->body;
  EXPECT_EQ(staged.substr(24), "_sunset.flv");

  // A request's log line follows its answer.
  const auto linesBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (a.pieceRequests().size() + b.pieceRequests().size() < 4 &&
         std::chrono::steady_clock::now() < linesBy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(a.pieceRequests().size(), 2u) << "each node took every other request";
  EXPECT_EQ(b.pieceRequests().size(), 2u);
  const auto published = client.post(
      front, "/upload/gateway.php",
      callOf("YouTube.sendYouTube",
             {"alice", "s3cret", "tmp/" + staged, staged, "video/flv", "Dusk", "D", "22", "k"})
          .encode(),
      "application/x-amf");
  ASSERT_TRUE(published);
  const Result<RemotingPacket> reply = RemotingPacket::decode(published->body);
  ASSERT_TRUE(reply.ok() && reply->messages.size() == 1);
  ASSERT_EQ(reply->messages[0].target, "/1/onResult");
  const std::string id = reply->messages[0].body.asString();
  for (const int port : {front, front, a.port(), b.port()}) {
    httplib::Client node("127.0.0.1", port);
    const auto bytes = node.Get("/videos/" + id + ".flv");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->body == video) << "byte-identical from " << port;
    const auto page = node.Get("/watch?v=" + id);
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<h1>Dusk</h1>"), std::string::npos) << page->body;
  }
  EXPECT_TRUE(bytes.read("videos/" + id + ".flv") == video) << "as stored";
  EXPECT_EQ(bytes.names("staging"), std::vector<std::string>{})
      << "the pieces went when they were composed";
}

// Bytes that differ from one upload to the next.
std::string videoBytes(std::size_t size, std::size_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(((i + seed) * 7919) >> 3);
  return bytes;
}

// One upload through the balancer as the upload client makes it: a login, the pieces, the
// closing request and the publishing call. Answers the video's id, or empty after a request
// that failed in transport (after which the client sends nothing more); any other end is a
// test failure.
std::string uploadThrough(int port, const std::string& video, std::atomic<int>& pieces) {
  Visitor client;
  const auto logged =
      client.post(port, "/upload/gateway.php",
                  callOf("YouTube.checkLogin", {"alice", "s3cret"}).encode(), "application/x-amf");
  if (!logged) return {};
  EXPECT_TRUE(client.cookies.count("kadrel_session")) << logged->status;
  for (std::size_t offset = 0; offset < video.size(); offset += 100000) {
    const auto sent = client.post(
        port, std::string("/upload/sendVideo.php?name=v.flv&newfile=") + (offset ? "0" : "1"),
        video.substr(offset, 100000), "text/xml");
    if (!sent) return {};
    EXPECT_EQ(sent->status, 200) << sent->body;
    ++pieces;
  }
  const auto closed =
      client.post(port, "/upload/sendVideo.php?name=v.flv&newfile=0", "", "text/xml");
  if (!closed) return {};
  EXPECT_EQ(closed->status, 200) << closed->body;
  const std::string staged = closed->body;
  const auto published = client.post(
      port, "/upload/gateway.php",
      callOf("YouTube.sendYouTube",
             {"alice", "s3cret", "tmp/" + staged, staged, "video/flv", "T", "D", "22", "k"})
          .encode(),
      "application/x-amf");
  if (!published) return {};
  const Result<RemotingPacket> reply = RemotingPacket::decode(published->body);
  EXPECT_TRUE(reply.ok() && reply->messages.size() == 1 &&
              reply->messages[0].target == "/1/onResult")
      << staged;
  return reply.ok() && !reply->messages.empty() ? reply->messages[0].body.asString() : "";
}

TEST_P(GatewayNodes, ANodeKilledAmidConcurrentUploadsEndsOnlyItsRequestsAndCorruptsNothing) {
  ASSERT_EQ(bytes.problem(), "");
  PostgresServer postgres;
  ASSERT_TRUE(postgres.started()) << postgres.problem();
  auto records = GatewayRecords::open(postgres.address(), dir.path() / "records");
  ASSERT_TRUE(records.ok()) << records.error();
  GatewayAccounts accounts(**records);
  ASSERT_TRUE(accounts.add("alice", "s3cret", GatewayAccounts::Strength::Minimal).ok());
  auto doomed = std::make_unique<GatewayProcess>(nodeFolder("a"), postgres.address(),
                                                 bytes.storeAddress(), dir.path() / "a.log");
  GatewayProcess survivor(nodeFolder("b"), postgres.address(), bytes.storeAddress(),
                          dir.path() / "b.log");
  ASSERT_NE(doomed->port(), 0);
  ASSERT_NE(survivor.port(), 0);
  Balancer balancer({doomed->port(), survivor.port()});
  ASSERT_NE(balancer.port(), 0) << balancer.problem();

  constexpr int kUploads = 20;
  // Begun once the node is gone: every one of them must reach the live node and finish.
  constexpr int kAfterwards = 4;
  std::vector<std::string> videos;
  for (int i = 0; i < kUploads + kAfterwards; ++i) videos.push_back(videoBytes(1000000 + i, i));
  std::vector<std::string> ids(kUploads + kAfterwards);
  std::atomic<int> pieces = 0;
  std::vector<std::thread> uploads;
  for (int i = 0; i < kUploads; ++i) {
    uploads.emplace_back([&, i] { ids[i] = uploadThrough(balancer.port(), videos[i], pieces); });
  }
  // A fourth of the way in, bounded by a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (pieces < kUploads * 11 / 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  doomed->kill();
  for (int i = kUploads; i < kUploads + kAfterwards; ++i) {
    uploads.emplace_back([&, i] { ids[i] = uploadThrough(balancer.port(), videos[i], pieces); });
  }
  for (std::thread& upload : uploads) upload.join();

  int published = 0;
  for (int i = kUploads; i < kUploads + kAfterwards; ++i) {
    EXPECT_FALSE(ids[i].empty()) << "upload " << i << ", begun after the kill, finished";
  }
  for (int i = 0; i < kUploads + kAfterwards; ++i) {
    if (ids[i].empty()) continue;
    published += i < kUploads;
    EXPECT_TRUE(bytes.read("videos/" + ids[i] + ".flv") == videos[i])
        << "upload " << i << " published whole";
  }
  // Every video stored is one of the uploads, whole, even one whose answer was lost.
  for (const std::string& name : bytes.names("videos")) {
    if (!name.ends_with(".flv")) continue;
    const std::optional<std::string> stored = bytes.read("videos/" + name);
    EXPECT_NE(std::find(videos.begin(), videos.end(), stored.value_or("")), videos.end()) << name;
  }
  EXPECT_LT(published, kUploads) << "the kill came amid the uploads";

  // What the killed node left staged goes once it is a day old, as on one machine.
  EXPECT_NE(bytes.names("staging"), std::vector<std::string>{}) << "it left some";
  const std::unique_ptr<VideoStore> store = bytes.makeStore();
  GatewayStaging dayLater(*store, **records, {},
                          [] { return std::chrono::system_clock::now() + std::chrono::hours(25); });
  dayLater.removeAbandoned();
  EXPECT_EQ(bytes.names("staging"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Stores, GatewayNodes,
                         ::testing::Values(VideoBytes::In::Folder, VideoBytes::In::ObjectStore),
                         [](const auto& info) {
                           return info.param == VideoBytes::In::Folder ? "SharedFolder"
                                                                       : "ObjectStore";
                         });

TEST(GatewayNodeLogins, ALoginOnOneNodeOpensUploadsAndPublishingOnTheOther) {
  PostgresServer postgres;
  ASSERT_TRUE(postgres.started()) << postgres.problem();
  TempDir dir;
  GatewayRunner a(dir.path() / "a", nodeOptions(postgres));
  GatewayRunner b(dir.path() / "b", nodeOptions(postgres));

  EXPECT_EQ(cookieOf(login(a.port(), "wrong"), "kadrel_session"), "") << "none for a refusal";
  const std::string session = cookieOf(login(a.port(), "s3cret"), "kadrel_session");
  ASSERT_FALSE(session.empty());
  httplib::Client onB("127.0.0.1", b.port());
  const auto stranger = onB.Post("/upload/sendVideo.php?name=x.flv&newfile=1", "abc", "text/xml");
  EXPECT_EQ(stranger->body, "An upload begins only after a login (checkLogin)\n");

  httplib::Headers cookies{{"Cookie", session}};
  const auto begun =
      onB.Post("/upload/sendVideo.php?name=x.flv&newfile=1", cookies, "abc", "text/xml");
  ASSERT_EQ(begun->status, 200) << begun->body;
  cookies = {{"Cookie", session + "; " + cookieOf(begun, "kadrel_upload")}};
  const std::string staged =
      onB.Post("/upload/sendVideo.php?name=x.flv&newfile=0", cookies, "", "text/xml")->body;
  ASSERT_EQ(staged.size(), 24u + 1 + 5) << staged;

  // The publishing call on b, with the login made on a, needs no password check: b would hold
  // one back for a minute now.
  for (int i = 0; i < 12; ++i) {
    b.gateway().throttle().failed("alice", "127.0.0.1", LoginThrottle::Clock::now());
  }
  EXPECT_EQ(a.gateway().throttle().wait("alice", "10.1.1.1", LoginThrottle::Clock::now()),
            std::chrono::seconds(60))
      << "failed logins count on every node";
  onB.set_read_timeout(10, 0);
  const RemotingPacket publish =
      callOf("YouTube.sendYouTube",
             {"alice", "s3cret", "tmp/" + staged, staged, "video/flv", "T", "D", "22", "k"});
  const auto published =
      onB.Post("/upload/gateway.php", cookies, publish.encode(), "application/x-amf");
  ASSERT_TRUE(published) << "answered at once";
  const Result<RemotingPacket> reply = RemotingPacket::decode(published->body);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->messages.at(0).target, "/1/onResult");
}

}  // namespace
}  // namespace kadrel
