// Uploads to the reference gateway on 127.0.0.1, over real HTTP, on the virtual loop.
#include "upload/YouTubeUploader.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "GatewayRunner.h"
#include "UploadProxy.h"
#include "format/RemotingPacket.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/ServingThread.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

std::string patternBytes(std::size_t size, int seed = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 251);
  return bytes;
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// The events of one upload as text: "fileLoaded 2", "pieceUploaded 1/2", "youTubeResult ID".
std::string describe(const YouTubeEvent& event) {
  std::string text = event.type();
  if (const auto* loaded = std::get_if<YouTubeEvent::FileLoaded>(&event._userData)) {
    text += " " + std::to_string(loaded->pieces);
  }
  if (const auto* progress = std::get_if<YouTubeEvent::PieceUploaded>(&event._userData)) {
    text += " " + std::to_string(progress->sent) + "/" + std::to_string(progress->total);
  }
  return text;
}

struct Upload {
  Upload(VirtualLoop& loop, HttpClient& http, const std::string& base,
         const std::string& password = GatewayRunner::kPassword)
      : uploader(loop, http, {base + "upload/sendVideo.php", base + "upload/gateway.php"},
                 GatewayRunner::kUser, password) {
    uploader.addListener([this](const YouTubeEvent& event) {
      types.push_back(describe(event));
      events.push_back(event);
    });
  }
  const YouTubeEvent* last(const std::string& type) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->type() == type) return &*it;
    }
    return nullptr;
  }
  std::string videoId() const {
    const YouTubeEvent* result = last(YouTubeEvent::YOUTUBE_RESULT);
    return result ? std::get<YouTubeEvent::YouTubeResult>(result->_userData).result.text()
                  : std::string();
  }

  YouTubeUploader uploader;
  std::vector<std::string> types;
  std::vector<YouTubeEvent> events;
};

class YouTubeUploaderTest : public ::testing::Test {
 protected:
  fs::path video(const std::string& name, const std::string& bytes) {
    const fs::path file = dir.path() / "media" / name;
    fs::create_directories(file.parent_path());
    writeFile(file, bytes);
    return file;
  }
  void load(Upload& upload, const fs::path& file, std::uint64_t pieceBytes = 1000,
            std::vector<std::string> keywords = {"a", "b"}) {
    upload.uploader.loadVideo(file, "Sunset", "Over the bay", "Travel", std::move(keywords),
                              pieceBytes);
  }
  fs::path published(const std::string& id) { return gateway->data() / "videos" / (id + ".flv"); }
  std::vector<std::string> newFileFlags() {
    std::vector<std::string> flags;
    for (const std::string& line : gateway->pieceRequests()) {
      const auto at = line.find("newfile=");
      flags.push_back(line.substr(at + 8, 1) + line.substr(line.rfind(" (")));
    }
    return flags;
  }

  TempDir dir;
  std::unique_ptr<GatewayRunner> gateway = std::make_unique<GatewayRunner>(dir.path() / "gateway");
  VirtualLoop loop;
  CurlHttpClient http{loop};
};

struct PieceCase {
  std::size_t fileBytes;
  std::vector<std::string> requests;  // newfile flag and body bytes of each request
  std::vector<std::string> events;
};

TEST_F(YouTubeUploaderTest, AFileGoesInCeilLOverSizePiecesAndOneEmptyClosingRequest) {
  const std::vector<PieceCase> cases = {
      {2000,
       {"1 (1000 bytes)", "0 (1000 bytes)", "0 (0 bytes)"},
       {"fileLoading", "fileLoaded 2", "pieceUploaded 1/2", "pieceUploaded 2/2", "fileUploaded",
        "youTubeResult"}},
      {2001,
       {"1 (1000 bytes)", "0 (1000 bytes)", "0 (1 bytes)", "0 (0 bytes)"},
       {"fileLoading", "fileLoaded 3", "pieceUploaded 1/3", "pieceUploaded 2/3",
        "pieceUploaded 3/3", "fileUploaded", "youTubeResult"}},
      {1,
       {"1 (1 bytes)", "0 (0 bytes)"},
       {"fileLoading", "fileLoaded 1", "pieceUploaded 1/1", "fileUploaded", "youTubeResult"}},
      {0, {"1 (0 bytes)"}, {"fileLoading", "fileLoaded 0", "fileUploaded", "youTubeResult"}},
  };
  for (const PieceCase& c : cases) {
    gateway =
        std::make_unique<GatewayRunner>(dir.path() / ("gateway" + std::to_string(c.fileBytes)));
    const std::string bytes = patternBytes(c.fileBytes);
    Upload upload(loop, http, gateway->base());
    load(upload, video("sunset.flv", bytes));
    loop.runUntilIdle();
    EXPECT_EQ(newFileFlags(), c.requests) << c.fileBytes << " bytes";
    ASSERT_EQ(upload.types, c.events) << c.fileBytes << " bytes";
    const std::string id = upload.videoId();
    EXPECT_EQ(id.size(), 11u);
    EXPECT_EQ(contentOf(published(id)), bytes) << "the published file is the video, byte for byte";
  }
}

TEST_F(YouTubeUploaderTest, TheFileNameTravelsPercentEncodedAndArrivesUnchanged) {
  Upload upload(loop, http, gateway->base());
  load(upload, video("a&b c#1.flv", patternBytes(1500)));
  loop.runUntilIdle();
  const std::vector<std::string> lines = gateway->pieceRequests();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("?name=a&b c#1.flv&newfile=1 200"), std::string::npos) << lines[0];
  ASSERT_FALSE(upload.videoId().empty());
  EXPECT_EQ(contentOf(published(upload.videoId())), patternBytes(1500));
}

TEST_F(YouTubeUploaderTest, ACancelWhileTheFileIsReadStopsBeforeTheFirstRequest) {
  Upload upload(loop, http, gateway->base());
  EXPECT_FALSE(upload.uploader.cancelUpload()) << "nothing to cancel before loadVideo";
  load(upload, video("sunset.flv", patternBytes(3000)));
  EXPECT_TRUE(upload.uploader.cancelUpload());
  loop.runUntilIdle();
  EXPECT_EQ(upload.types, std::vector<std::string>{"fileLoading"});
  EXPECT_TRUE(gateway->log().empty());
}

TEST_F(YouTubeUploaderTest, ACancelMidWaySendsNothingMore) {
  Upload upload(loop, http, gateway->base());
  upload.uploader.addListener([&](const YouTubeEvent& event) {
    if (describe(event) == "pieceUploaded 2/5") {
      EXPECT_TRUE(upload.uploader.cancelUpload());
    }
  });
  load(upload, video("sunset.flv", patternBytes(5000)));
  loop.runUntilIdle();
  EXPECT_EQ(upload.types.back(), "pieceUploaded 2/5");
  // A request's log line is written after its answer went out.
  gateway->drain();
  EXPECT_EQ(gateway->pieceRequests().size(), 2u);
}

TEST_F(YouTubeUploaderTest, ACancelAfterThePublishingCallStillGetsItsAnswer) {
  Upload upload(loop, http, gateway->base());
  upload.uploader.addListener([&](const YouTubeEvent& event) {
    if (event.type() == YouTubeEvent::FILE_UPLOADED) {
      EXPECT_TRUE(upload.uploader.cancelUpload());
    }
  });
  load(upload, video("sunset.flv", patternBytes(1500)));
  loop.runUntilIdle();
  EXPECT_EQ(upload.types.back(), "youTubeResult");
  EXPECT_TRUE(fs::exists(published(upload.videoId())));
}

TEST_F(YouTubeUploaderTest, AGatewayThatStopsMidWayEndsTheChainWithIoErrorAndANewUploadWorks) {
  Upload upload(loop, http, gateway->base());
  upload.uploader.addListener([&](const YouTubeEvent& event) {
    if (describe(event) == "pieceUploaded 2/4") gateway->stop();
  });
  load(upload, video("sunset.flv", patternBytes(4000)));
  loop.runUntilIdle();
  ASSERT_EQ(upload.types.back(), "ioError");
  const auto& failure = std::get<YouTubeEvent::IoError>(upload.events.back()._userData);
  EXPECT_GT(failure.errorId, 0);
  EXPECT_FALSE(failure.reason.empty());
  // A connection that the stopped gateway still held may answer the request under way; the
  // one after it fails, and nothing follows the failure: no retry, no closing request.
  const std::vector<std::string> before(upload.types.begin(), upload.types.end() - 1);
  const std::vector<std::string> twoPieces = {"fileLoading", "fileLoaded 4", "pieceUploaded 1/4",
                                              "pieceUploaded 2/4"};
  std::vector<std::string> threePieces = twoPieces;
  threePieces.push_back("pieceUploaded 3/4");
  EXPECT_TRUE(before == twoPieces || before == threePieces) << testing::PrintToString(upload.types);
  EXPECT_TRUE(upload.uploader.cancelUpload());

  gateway = std::make_unique<GatewayRunner>(dir.path() / "again");
  Upload second(loop, http, gateway->base());
  load(second, video("sunset.flv", patternBytes(4000)));
  loop.runUntilIdle();
  EXPECT_EQ(second.types.back(), "youTubeResult") << testing::PrintToString(second.types);
  EXPECT_EQ(contentOf(published(second.videoId())), patternBytes(4000));
}

TEST_F(YouTubeUploaderTest, AConnectionCutAfterAStoredRequestEndsTheUploadAndNothingGoesTwice) {
  // 3500 bytes: 4 pieces of 1000 bytes and less.
  for (const int cut : {1, 2, 4}) {
    gateway = std::make_unique<GatewayRunner>(dir.path() / ("cut" + std::to_string(cut)));
    UploadProxy proxy(gateway->port());
    proxy.cutAfterPiece(cut);
    Upload upload(loop, http, proxy.base());
    load(upload, video("sunset.flv", patternBytes(3500)));
    loop.runUntilIdle();
    ASSERT_EQ(upload.types.back(), "ioError") << "cut after request " << cut;
    EXPECT_EQ(upload.types.size(), 2u + static_cast<std::size_t>(cut))
        << "fileLoading, fileLoaded and one pieceUploaded for each answered request";
    const auto& failure = std::get<YouTubeEvent::IoError>(upload.events.back()._userData);
    EXPECT_GT(failure.errorId, 0);
    EXPECT_EQ(proxy.pieces().size(), static_cast<std::size_t>(cut)) << "no request is sent again";
    gateway->drain();
    EXPECT_EQ(gateway->pieceRequests().size(), static_cast<std::size_t>(cut));
    EXPECT_FALSE(fs::exists(gateway->data() / "videos")) << "nothing is published";
  }
}

TEST_F(YouTubeUploaderTest, AfterACutWhoseRetryCouldNotConnectTheClientStillUploads) {
  {
    // The retry libcurl would make finds nobody listening: libcurl still means to rewind the
    // body of that request when the client sends its next one.
    UploadProxy proxy(gateway->port());
    proxy.cutAfterPiece(2, UploadProxy::AfterCut::StopListening);
    Upload first(loop, http, proxy.base());
    load(first, video("sunset.flv", patternBytes(3500)));
    loop.runUntilIdle();
    ASSERT_EQ(first.types.back(), "ioError");
  }
  Upload second(loop, http, gateway->base());
  load(second, video("sunset.flv", patternBytes(3500)));
  loop.runUntilIdle();
  ASSERT_EQ(second.types.back(), "youTubeResult") << testing::PrintToString(second.types);
  EXPECT_EQ(contentOf(published(second.videoId())), patternBytes(3500));
}

TEST_F(YouTubeUploaderTest, AVideoThatChangesOrGoesMidWayEndsWithIoError) {
  for (const bool removed : {false, true}) {
    const fs::path file = video("sunset.flv", patternBytes(3000));
    Upload upload(loop, http, gateway->base());
    upload.uploader.addListener([&](const YouTubeEvent& event) {
      if (describe(event) != "pieceUploaded 1/3") return;
      if (removed) {
        fs::remove(file);
      } else {
        writeFile(file, patternBytes(3000, 7) + "x");
      }
    });
    load(upload, file);
    loop.runUntilIdle();
    ASSERT_EQ(upload.types.back(), "ioError") << (removed ? "removed" : "changed");
    const auto& failure = std::get<YouTubeEvent::IoError>(upload.events.back()._userData);
    EXPECT_EQ(failure.errorId, HttpClient::kBodyUnavailable);
    EXPECT_NE(failure.reason.find(removed ? "went away" : "changed"), std::string::npos)
        << failure.reason;
  }
}

TEST_F(YouTubeUploaderTest, AVideoThatCannotBeReadIsAnIoErrorAndNothingIsSent) {
  const fs::path folder = dir.path() / "folder.flv";
  const fs::path fifo = dir.path() / "fifo.flv";
  fs::create_directory(folder);
  // Nobody writes to it: opening it must not wait for a writer.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path file;
    std::string reason;
  } cases[] = {
      {dir.path() / "missing.flv", "cannot be read: No such file or directory"},
      {folder, "cannot be read: it is not a file"},
      {fifo, "cannot be read: it is not a file"},
  };
  for (const auto& [file, reason] : cases) {
    Upload upload(loop, http, gateway->base());
    load(upload, file);
    loop.runUntilIdle();
    ASSERT_EQ(upload.types, (std::vector<std::string>{"fileLoading", "ioError"})) << file;
    const auto& failure = std::get<YouTubeEvent::IoError>(upload.events.back()._userData);
    EXPECT_EQ(failure.reason, "The video " + file.string() + " " + reason);
  }
  EXPECT_TRUE(gateway->log().empty());
}

TEST_F(YouTubeUploaderTest, AWrongPasswordIsAFaultAndNothingIsPublished) {
  Upload upload(loop, http, gateway->base(), "wrong");
  load(upload, video("sunset.flv", patternBytes(1500)));
  loop.runUntilIdle();
  ASSERT_EQ(upload.types.back(), "youTubeFault");
  const auto& fault = std::get<YouTubeEvent::YouTubeFault>(upload.events.back()._userData).fault;
  EXPECT_EQ(fault.description, "The account was not accepted");
  EXPECT_FALSE(fs::exists(gateway->data() / "videos"));
}

TEST_F(YouTubeUploaderTest, CredentialsGoOnlyOverHttpsOrToThisMachine) {
  // Pieces would go to the local gateway, the account to a plain-http server elsewhere.
  YouTubeUploader uploader(
      loop, http, {gateway->base() + "upload/sendVideo.php", "http://192.0.2.7/upload/gateway.php"},
      GatewayRunner::kUser, GatewayRunner::kPassword);
  std::vector<YouTubeEvent> events;
  uploader.addListener([&](const YouTubeEvent& event) { events.push_back(event); });
  uploader.loadVideo(video("sunset.flv", patternBytes(10)), "t", "d", "c", {"k"});
  loop.runUntilIdle();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].type(), "youTubeFault");
  EXPECT_EQ(std::get<YouTubeEvent::YouTubeFault>(events[1]._userData).fault.description,
            "The upload server http://192.0.2.7/upload/gateway.php is not reached over https, so "
            "the account is not sent to it");
  EXPECT_TRUE(gateway->log().empty());

  const std::vector<std::pair<std::string, bool>> endpoints = {
      {"https://upload.example.org/upload/gateway.php", true},
      {"HTTPS://upload.example.org/", true},
      {"http://127.0.0.1:8090/upload/gateway.php", true},
      {"http://127.1.2.3/", true},
      {"http://localhost:8090/", true},
      {"http://[::1]:8090/", true},
      {"http://user@127.0.0.1/", true},
      {"http://upload.example.org/upload/gateway.php", false},
      {"http://127.0.0.1.example.org/", false},
      {"http://127.0.0.1@example.org/", false},
      {"ftp://127.0.0.1/", false},
      {"", false},
  };
  for (const auto& [endpoint, allowed] : endpoints) {
    EXPECT_EQ(YouTubeService::credentialsRefusal(endpoint).empty(), allowed) << endpoint;
  }
}

// A stand-in gateway that answers the closing request with a text of the test's choosing and
// keeps the arguments of the publishing call.
class RecordingGateway {
 public:
  explicit RecordingGateway(std::string closingAnswer) : closingAnswer_(std::move(closingAnswer)) {
    server_.Post("/upload/sendVideo.php",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   response.set_content(request.body.empty() ? closingAnswer_ : "", "text/plain");
                 });
    server_.Post("/upload/gateway.php",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   const Result<RemotingPacket> call = RemotingPacket::decode(request.body);
                   RemotingPacket answer;
                   if (call && !call->messages.empty()) {
                     std::lock_guard lock(mutex_);
                     for (const AmfValue& argument : call->messages[0].body.elements()) {
                       arguments_.push_back(argument.asString());
                     }
                     answer.messages.push_back({call->messages[0].response + "/onResult", "null",
                                                AmfValue::string("abcdefghijk")});
                   }
                   response.set_content(answer.encode(), "application/x-amf");
                 });
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::make_unique<ServingThread>([this] { server_.listen_after_bind(); },
                                              [this] { return server_.is_running(); },
                                              [this] { server_.stop(); });
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<std::string> arguments() const {
    std::lock_guard lock(mutex_);
    return arguments_;
  }

 private:
  std::string closingAnswer_;
  httplib::Server server_;
  int port_ = 0;
  std::unique_ptr<ServingThread> thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> arguments_;
};

TEST_F(YouTubeUploaderTest, ThePublishingCallNamesTheStagedFileUntrimmedWithTypeAndKeywords) {
  RecordingGateway recording("x.flv\n");
  Upload upload(loop, http, recording.base());
  load(upload, video("sunset.flv", patternBytes(1500)), 1000, {"a", "b", " c d"});
  loop.runUntilIdle();
  EXPECT_EQ(upload.videoId(), "abcdefghijk");
  EXPECT_EQ(recording.arguments(),
            (std::vector<std::string>{"alice", "s3cret", "tmp/x.flv\n", "x.flv\n", "video/flv",
                                      "Sunset", "Over the bay", "Travel", "a,b, c d"}));
}

TEST_F(YouTubeUploaderTest, SeveralUploadsOfOneNameAtOnceNeverMix) {
  constexpr int kUploads = 4;
  std::vector<std::unique_ptr<CurlHttpClient>> clients;
  std::vector<std::unique_ptr<Upload>> uploads;
  for (int i = 0; i < kUploads; ++i) {
    clients.push_back(std::make_unique<CurlHttpClient>(loop));
    uploads.push_back(std::make_unique<Upload>(loop, *clients.back(), gateway->base()));
    load(*uploads.back(),
         video("client" + std::to_string(i) + "/sunset.flv", patternBytes(20000 + i, i)));
  }
  loop.runUntilIdle();
  for (int i = 0; i < kUploads; ++i) {
    ASSERT_EQ(uploads[i]->types.back(), "youTubeResult") << i;
    EXPECT_EQ(contentOf(published(uploads[i]->videoId())), patternBytes(20000 + i, i)) << i;
  }
}

TEST_F(YouTubeUploaderTest, TheWatchPageShowsTheVideoAndLinksToItsBytes) {
  Upload upload(loop, http, gateway->base());
  upload.uploader.loadVideo(video("sunset.flv", patternBytes(2500)), "Sun <set>",
                            "Over\nthe bay & more", "Travel", {"a"}, 1000);
  loop.runUntilIdle();
  const std::string id = upload.videoId();
  ASSERT_EQ(id.size(), 11u);
  httplib::Client client("127.0.0.1", gateway->port());
  const auto page = client.Get("/watch?v=" + id);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<h1>Sun &lt;set&gt;</h1>"), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("Over\nthe bay &amp; more"), std::string::npos);
  EXPECT_NE(page->body.find("href=\"videos/" + id + ".flv\""), std::string::npos);
  const auto bytes = client.Get("/videos/" + id + ".flv");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->body, patternBytes(2500));
  EXPECT_EQ(client.Get("/watch?v=AAAAAAAAAAA")->status, 404);
}

}  // namespace
}  // namespace kadrel
