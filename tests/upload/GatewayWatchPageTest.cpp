// The watch page of a published video: the copy that browsers play (H.264 with its index in
// front, served in ranges), its poster and link previews, what the page says until the copy is
// made or when it cannot be, and the page in a real browser.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <regex>
#include <thread>

#include "CookieClient.h"
#include "GatewayRunner.h"
#include "format/RemotingPacket.h"
#include "support/HeadlessChromium.h"
#include "support/TestApp.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::quoted;
using testing::runCommand;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 20;

// The four-letter types of an MP4 file's top-level boxes, in file order.
std::vector<std::string> topLevelBoxes(const std::string& bytes) {
  std::vector<std::string> types;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    types.push_back(bytes.substr(at + 4, 4));
    if (size < 8) break;
    at += size;
  }
  return types;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A gateway with one account that a real FLV was published to over its own remoting and
// piece routes.
class WatchPage : public ::testing::Test {
 protected:
  // Publishes a 2-second video of kFrames pictures at 10 per second; answers its id.
  std::string publish(const std::string& title, const std::string& description) {
    const fs::path flv = dir.path() / "sunset.flv";
    std::vector<Bitmap> frames;
    for (int i = 0; i < kFrames; ++i) frames.push_back(testing::patternFrame(kWidth, kHeight, i));
    EXPECT_TRUE(testing::writeVideo(flv, frames, kWidth, kHeight, 10).ok());
    EXPECT_EQ(call("YouTube.checkLogin", {GatewayRunner::kUser, GatewayRunner::kPassword}),
              AmfValue::boolean(true));
    const auto piece = [&](const std::string& newFile, const std::string& body) {
      return client.post("/upload/sendVideo.php?name=sunset.flv&newfile=" + newFile, body,
                         "text/xml");
    };
    EXPECT_EQ(piece("1", testing::readBytes(flv))->status, 200);
    const std::string staged = piece("0", "")->body;
    const AmfValue id = call("YouTube.sendYouTube",
                             {GatewayRunner::kUser, GatewayRunner::kPassword, "tmp/" + staged,
                              staged, "video/flv", title, description, "22", "sunset"});
    return id.is(AmfValue::Kind::String) ? id.asString() : std::string();
  }
  AmfValue call(const std::string& target, std::vector<std::string> arguments) {
    std::vector<AmfValue> values;
    for (std::string& argument : arguments) values.push_back(AmfValue::string(std::move(argument)));
    RemotingPacket packet;
    packet.messages.push_back({target, "/1", AmfValue::strictArray(std::move(values))});
    const auto answer = client.post("/upload/gateway.php", packet.encode(), "application/x-amf");
    const Result<RemotingPacket> reply =
        answer ? RemotingPacket::decode(answer->body) : Result<RemotingPacket>::failure("");
    return reply && reply->messages.size() == 1 ? reply->messages[0].body : AmfValue();
  }
  std::string page(const std::string& id) {
    const auto answer = client.http.Get("/watch?v=" + id);
    return answer ? answer->body : std::string();
  }
  // The watch page once it no longer says that the copy is being made, within a minute.
  std::string pageOnceCopied(const std::string& id) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    std::string text = page(id);
    while (contains(text, "is being made") && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(20ms);
      text = page(id);
    }
    return text;
  }
  std::string base() const { return gateway.base(); }
  // What ffprobe reads of the first stream in bytes: its codec, size and any further entry.
  std::string probed(const std::string& bytes, const std::string& name,
                     const std::string& option = "", const std::string& entry = "") {
    const fs::path file = dir.path() / name;
    EXPECT_TRUE(Files().write(file, bytes).ok());
    return runCommand("ffprobe -v error -select_streams v:0 " + option +
                      " -show_entries stream=codec_name,width,height" +
                      (entry.empty() ? "" : "," + entry) + " -of csv=p=0 " + quoted(file))
        .output;
  }

  TempDir dir;
  GatewayRunner gateway{dir.path() / "data"};
  CookieClient client{gateway.port()};
};

TEST_F(WatchPage, APublishedVideoGetsAnH264CopyWithItsIndexFirstAndAPoster) {
  const std::string id = publish("Sunset <b>& \"friends\"", "Over the bay\nin March");
  ASSERT_EQ(id.size(), 11u);
  const std::string text = pageOnceCopied(id);
  const std::string mp4 = "playable/" + id + ".mp4";
  const std::string png = "playable/" + id + ".png";
  for (const std::string& part : std::vector<std::string>{
           "<title>Sunset &lt;b&gt;&amp; &quot;friends&quot;</title>",
           "<video id=\"player\" controls playsinline preload=\"metadata\" poster=\"" + png +
               "\"><source src=\"" + mp4 + "\" type=\"video/mp4\"></video>",
           "<p class=\"description\">Over the bay\nin March</p>",
           "<a href=\"videos/" + id + ".flv\" download>Download the video</a>",
           "<meta property=\"og:type\" content=\"video.other\">",
           std::string("<meta property=\"og:title\" content=\"Sunset &lt;b&gt;&amp; "
                       "&quot;friends&quot;\">"),
           std::string("<meta property=\"og:description\" content=\"Over the bay\nin March\">"),
           "<meta property=\"og:url\" content=\"" + base() + "watch?v=" + id + "\">",
           "<meta property=\"og:image\" content=\"" + base() + png + "\">",
           "<meta property=\"og:video\" content=\"" + base() + mp4 + "\">",
           std::string("<meta property=\"og:video:type\" content=\"video/mp4\">"),
           std::string("<meta name=\"twitter:card\" content=\"summary_large_image\">"),
           "<meta name=\"twitter:image\" content=\"" + base() + png + "\">",
       }) {
    EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
  }
  EXPECT_FALSE(contains(text, dir.path().string())) << "no server path on the page";

  const auto video = client.http.Get("/" + mp4);
  ASSERT_TRUE(video);
  ASSERT_EQ(video->status, 200);
  EXPECT_EQ(video->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(video->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(probed(video->body, "copy.mp4", "-count_frames", "nb_read_frames"),
            "h264,160,120,20\n");
  const std::vector<std::string> boxes = topLevelBoxes(video->body);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat) << "the index comes before the pictures";

  // Browsers seek with ranges.
  const auto part = client.http.Get("/" + mp4, {{"Range", "bytes=100-199"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_TRUE(part->body == video->body.substr(100, 100)) << "bytes 100 to 199";
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 100-199/" + std::to_string(video->body.size()));

  const auto poster = client.http.Get("/" + png);
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(probed(poster->body, "poster.png"), "png,160,120\n");
  const auto log = gateway.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "playable copy of " + id + " made"), log.end());

  for (const std::string& missing :
       {std::string("/watch?v=abcdefghijk"), std::string("/playable/abcdefghijk.mp4"),
        "/playable/" + id + ".flv", "/playable/" + id + ".xml"}) {
    const auto answer = client.http.Get(missing);
    ASSERT_TRUE(answer) << missing;
    EXPECT_EQ(answer->status, 404) << missing;
  }
}

TEST_F(WatchPage, UntilTheCopyIsMadeAndWhenItFailsThePageOffersTheDownload) {
  // A video published before the gateway started, with no copy yet: its page asks for one. The
  // file is a pipe, so that the copy waits for the test.
  const std::string id = "abcdefghijk";
  const fs::path videos = dir.path() / "data" / "videos";
  fs::create_directories(videos);
  ASSERT_TRUE(Files()
                  .write(videos / (id + ".xml"),
                         "<video><title>Dusk</title><file>" + id + ".flv</file></video>")
                  .ok());
  ASSERT_EQ(mkfifo((videos / (id + ".flv")).c_str(), 0600), 0);
  const std::string making = page(id);
  // The copy waits on the pipe until it is written to; it is, whatever the page said.
  int pipe = -1;
  const auto giveUp = std::chrono::steady_clock::now() + 20s;
  while (pipe < 0 && std::chrono::steady_clock::now() < giveUp) {
    pipe = ::open((videos / (id + ".flv")).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(pipe, 0);
  ASSERT_EQ(::write(pipe, "not a video", 11), 11);
  ::close(pipe);

  EXPECT_TRUE(contains(making,
                       "<p id=\"copy\">A copy that plays in the browser is being made; reload "
                       "this page in a minute. Meanwhile the video can be downloaded.</p>"))
      << making;
  const std::string failed = pageOnceCopied(id);
  for (const std::string& text : {making, failed}) {
    EXPECT_TRUE(contains(text, "<h1>Dusk</h1>")) << text;
    EXPECT_TRUE(contains(text, "<a href=\"videos/" + id + ".flv\" download>")) << text;
    EXPECT_FALSE(contains(text, "<video")) << text;
    EXPECT_FALSE(contains(text, "og:video")) << text;
  }
  EXPECT_TRUE(contains(failed,
                       "<p id=\"copy\">This video cannot be played in the browser; download it "
                       "to watch it.</p>"))
      << failed;
  std::string said;
  for (const std::string& line : gateway.log()) {
    if (line.starts_with("playable copy of " + id + " failed: ")) said = line;
  }
  EXPECT_FALSE(said.empty()) << "the failure is in the log";
  EXPECT_FALSE(contains(failed, "failed")) << "the reason stays in the log";
  const fs::path playable = dir.path() / "data" / "playable";
  EXPECT_TRUE(!fs::exists(playable) || fs::is_empty(playable)) << "nothing is left of the copy";
}

TEST_F(WatchPage, PreviewAddressesComeOnlyFromAPlainHost) {
  const std::string id = publish("Sunset", "");
  ASSERT_TRUE(contains(pageOnceCopied(id), "<video")) << "the copy was made";
  struct Case {
    std::string host;
    std::string url;  // og:url, or empty when the page has none
  };
  for (const Case& c : {Case{"kadrel.example.org", "http://kadrel.example.org/watch?v="},
                        Case{"[::1]:8090", "http://[::1]:8090/watch?v="}, Case{"a\"><script>b", ""},
                        Case{"evil.example/x", ""}, Case{"user@evil.example", ""}}) {
    const auto answer = client.http.Get("/watch?v=" + id, {{"Host", c.host}});
    ASSERT_TRUE(answer) << c.host;
    const bool absolute = contains(answer->body, "og:url");
    EXPECT_EQ(absolute, !c.url.empty()) << c.host;
    if (absolute) {
      EXPECT_TRUE(contains(answer->body, "<meta property=\"og:url\" content=\"" + c.url + id))
          << answer->body;
    }
    EXPECT_FALSE(contains(answer->body, "<script>")) << c.host;
    EXPECT_TRUE(contains(answer->body, "<video")) << "the page plays either way";
  }
}

TEST_F(WatchPage, PlaysInABrowserAndAnUnknownVideoIsANotFoundPage) {
  if (!HeadlessChromium::path()) {
    GTEST_SKIP() << "Skipped: /usr/bin/chromium is not installed (Debian: chromium)";
  }
  const std::string id = publish("Sunset", "Over the bay");
  ASSERT_TRUE(contains(pageOnceCopied(id), "<video")) << "the copy was made";
  HeadlessChromium browser(dir.path() / "browser");
  // Waits up to 20 s for each step: the page, enough data to play, and the clock moving.
  const std::string until =
      "const until = async (test) => { const end = Date.now() + 20000;"
      "  while (!test()) { if (Date.now() > end) return false;"
      "    await new Promise(done => setTimeout(done, 20)); } return true; };";
  const std::string played = browser.run(
      base() + "watch?v=" + id,
      "(async () => {" + until +
          "  await until(() => document.readyState === 'complete');"
          "  const video = document.querySelector('video');"
          "  if (!video) return 'no video element';"
          "  const playing = video.play().then(() => 'playing', e => e.message);"
          "  await until(() => video.readyState === 4);"
          "  const ready = video.readyState;"
          "  const start = video.currentTime;"
          "  await until(() => video.currentTime > start + 0.2);"
          "  return `${await playing} readyState ${ready} from ${start} to ${video.currentTime} "
          "error ${video.error ? video.error.code : 'none'} size ${video.videoWidth}x"
          "${video.videoHeight}`;"
          "})()");
  std::smatch found;
  ASSERT_TRUE(std::regex_match(played, found,
                               std::regex("playing readyState 4 from ([0-9.]+) to ([0-9.]+) "
                                          "error none size 160x120")))
      << played;
  EXPECT_GT(std::stod(found[2]), std::stod(found[1]) + 0.2) << played;

  const std::string missing =
      browser.run(base() + "watch?v=zzzzzzzzzzz",
                  "(async () => {" + until +
                      "  await until(() => document.readyState === 'complete');"
                      "  const entry = performance.getEntriesByType('navigation')[0];"
                      "  return `${entry.responseStatus} ${document.title} | "
                      "${document.querySelector('h1').textContent}`;"
                      "})()");
  EXPECT_EQ(missing, "404 No such video | No such video");
}

}  // namespace
}  // namespace kadrel
