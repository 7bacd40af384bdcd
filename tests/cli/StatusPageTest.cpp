// The status page of a headless capture: its figures and frame over real HTTP on 127.0.0.1,
// what it refuses, and the page in a real browser.
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <regex>
#include <thread>

#include "CliRun.h"
#include "GatewayAttack.h"
#include "capture/Cam.h"
#include "capture/Capture.h"
#include "format/Png.h"
#include "platform/Translation.h"
#include "settings/Settings.h"
#include "status/CaptureStatus.h"
#include "status/StatusPage.h"
#include "status/StatusServer.h"
#include "support/FakeCamera.h"
#include "support/HeadlessChromium.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::quoted;
using testing::runCommand;

// Storage whose free space is known.
class SevenGigabytesFree : public Files {
 public:
  // 7 << 30 is 7 × 1,073,741,824 = 7,516,192,768, the freeBytes the JSON checks expect and the
  // 7168 Mb (7 × 1024) the page shows. The ull suffix is needed because the product does not fit a
  // 32-bit int.
  std::uint64_t freeSpace(const fs::path&) const override { return 7ull << 30; }
};

// Filling a Request by hand lets the method be any string, so GET, POST and HEAD all take the same
// route. The client lives for one call, so requests share no connection. The result is false when
// no answer came; test it before reading the status or body.
httplib::Result request(int port, const std::string& method, const std::string& target) {
  httplib::Client client("127.0.0.1", port);
  // The target goes out as written, dots and escapes included.
  client.set_url_encode(false);
  httplib::Request sent;
  sent.method = method;
  sent.path = target;
  return client.send(sent);
}

httplib::Result get(int port, const std::string& target) {
  return request(port, "GET", target);
}

// A capture on the virtual loop from a camera showing one colour, followed by a status server
// on 127.0.0.1.
struct ServedCapture {
  explicit ServedCapture(const std::string& host = "127.0.0.1") {
    // The size differs from the 90 x 60 bitmap that start() delivers, so the size of the served
    // JPEG shows that the frame was scaled to the setting.
    settings->setValue("resolution", "120x80");
    EXPECT_TRUE(cam.initCamera().ok());
    // Port 0 lets the system pick a free port, which start() hands back for the requests to use.
    // After a failed start the port stays 0 and the failure is already recorded.
    const Result<int> started = server.start({host, 0});
    EXPECT_TRUE(started.ok()) << started.error();
    port = started.value_or(0);
    status.emplace(loop, files, engine, server);
  }

  // Starts a capture of one frame every 300 s, three frames in all unless told another limit,
  // and takes the first.
  void start(const std::string& limitMode = "frame", const std::string& limitValue = "3") {
    // The bitmap is delivered before the capture starts, so the frame due at time zero has a
    // picture to take. runUntilIdle() then does the work already due without moving the clock:
    // elapsedSeconds is still 0 afterwards.
    camera.deliver(Bitmap(90, 60, true, 0xFF336699));
    auto values = std::make_shared<XmlRecord>(*settings);
    values->setValue("captureEvery", "300");
    values->setValue("timeScale", "seconds");
    values->setValue("captureMethod", "disk");
    values->setValue("limitMode", limitMode);
    values->setValue("limitValue", limitValue);
    engine.startCaptureHandler(values);
    loop.runUntilIdle();
  }
  // For targets that must answer 200. Without an answer it records a failure and returns an empty
  // string; with another status it still returns the body, so the caller's comparison prints it
  // too.
  std::string body(const std::string& target) {
    const auto answer = get(port, target);
    EXPECT_TRUE(answer) << target;
    if (!answer) return {};
    EXPECT_EQ(answer->status, 200) << target << ": " << answer->body;
    return answer->body;
  }
  // Takes a path without a query, since it adds the question mark itself.
  std::string withToken(const std::string& path) const { return path + "?token=" + server.token(); }

  // The order of these members matters. Each is built from ones above it: cam from camera and
  // settings, engine from loop, files, cam and the path of root. Destruction runs in reverse, so
  // status goes before the server and the engine it was given.
  VirtualLoop loop;
  SevenGigabytesFree files;
  TempDir root;
  FakeCamera camera;
  std::shared_ptr<XmlRecord> settings =
      std::make_shared<XmlRecord>(*XmlRecord::parse(Settings::defaultText()));
  Cam cam{camera, settings};
  Capture engine{loop, files, cam, root.path()};
  StatusServer server;
  // Filled at the end of the constructor, once the server has started, hence the optional.
  std::optional<CaptureStatus> status;
  int port = 0;
};

// The pixels of a JPEG as FFmpeg decodes them, as RGB bytes, with the size ffprobe reads.
struct DecodedJpeg {
  std::string probed;
  std::string rgb;
};

// Both tools read the bytes from a file in folder, and a second call there overwrites it. The
// rawvideo output has no header, just three bytes a pixel row by row, so 120 x 80 gives 28,800
// bytes.
DecodedJpeg decodeJpeg(const std::string& bytes, const std::filesystem::path& folder) {
  const auto file = folder / "frame.jpg";
  EXPECT_TRUE(Files().write(file, bytes).ok());
  return {
      runCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                 quoted(file))
          .output,
      runCommand("ffmpeg -v error -i " + quoted(file) + " -f rawvideo -pix_fmt rgb24 -").output};
}

// JPEG is lossy, so a channel may be off by up to 4 levels: for 0x33, which is 51, 47 to 55 pass.
bool near(unsigned char value, int wanted) {
  return std::abs(int(value) - wanted) <= 4;
}

// Follows one capture through its whole life on the virtual clock. Frames fall at 0, 300 and 600
// s, and the figures are read before the first, between frames and after the last.
TEST(StatusPage, FiguresAndTheFrameFollowTheCapture) {
  ServedCapture served;
  EXPECT_EQ(served.body(served.withToken("/status.json")),
            "{\"state\":\"waiting\",\"frames\":0,\"frameLimit\":null,\"intervalSeconds\":0,"
            "\"elapsedSeconds\":0,\"remainingSeconds\":null,\"freeBytes\":null}\n");
  // Uses get() because body() would record the expected 404 as a failure.
  const auto noFrame = get(served.port, served.withToken("/frame.jpg"));
  ASSERT_TRUE(noFrame);
  EXPECT_EQ(noFrame->status, 404);
  EXPECT_EQ(noFrame->body, "No frame yet\n");

  served.start();
  // Three frames span two intervals, so 2 × 300 = 600 s remain after the first one, not 900.
  EXPECT_EQ(served.body(served.withToken("/status.json")),
            "{\"state\":\"capturing\",\"frames\":1,\"frameLimit\":3,\"intervalSeconds\":300,"
            "\"elapsedSeconds\":0,\"remainingSeconds\":600,\"freeBytes\":7516192768}\n");
  served.loop.advance(1000);
  EXPECT_EQ(served.body(served.withToken("/status.json")),
            "{\"state\":\"capturing\",\"frames\":1,\"frameLimit\":3,\"intervalSeconds\":300,"
            "\"elapsedSeconds\":1,\"remainingSeconds\":599,\"freeBytes\":7516192768}\n");
  // With the second already passed this makes exactly 300 s, the moment the second frame is due.
  served.loop.advance(299000);
  EXPECT_EQ(served.body(served.withToken("/status.json")),
            "{\"state\":\"capturing\",\"frames\":2,\"frameLimit\":3,\"intervalSeconds\":300,"
            "\"elapsedSeconds\":300,\"remainingSeconds\":300,\"freeBytes\":7516192768}\n");

  const std::string page = served.body(served.withToken("/"));
  // The refresh period equals the capture interval. The frame number in the image address changes
  // with each frame, so a reloaded page asks for a new address rather than one the browser may
  // have kept. The ampersand before it is escaped, as HTML attributes need.
  for (const std::string& part :
       {std::string("<meta http-equiv=\"refresh\" content=\"300\">"),
        std::string("<h1>Capturing</h1>"),
        "<img id=\"frame\" src=\"frame.jpg?token=" + served.server.token() + "&amp;frame=2\"",
        std::string("<dt>Frames taken</dt><dd id=\"frames\">2 of 3</dd>"),
        std::string("<dt>Elapsed</dt><dd id=\"elapsed\">05:00</dd>"),
        std::string("<dt>Remaining</dt><dd id=\"remaining\">05:00</dd>"),
        std::string("<dt>Free space</dt><dd id=\"free\">7168 Mb free</dd>")}) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  }

  const auto frame = get(served.port, served.withToken("/frame.jpg"));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->get_header_value("Content-Type"), "image/jpeg");
  const DecodedJpeg decoded = decodeJpeg(frame->body, served.root.path());
  EXPECT_EQ(decoded.probed, "mjpeg,120,80\n");
  // An ASSERT, because the loop below reads three bytes at a time and would run past the end if
  // the size were not a multiple of three.
  ASSERT_EQ(decoded.rgb.size(), 120u * 80 * 3);
  for (std::size_t at = 0; at < decoded.rgb.size(); at += 3) {
    ASSERT_TRUE(near(decoded.rgb[at], 0x33) && near(decoded.rgb[at + 1], 0x66) &&
                near(decoded.rgb[at + 2], 0x99))
        << "pixel " << at / 3;
  }

  // The third frame at 600 s reaches the limit, which ends the capture without a stop. The
  // remaining time is then 0 rather than null.
  served.loop.advance(300000);
  EXPECT_EQ(served.body(served.withToken("/status.json")),
            "{\"state\":\"ended\",\"frames\":3,\"frameLimit\":3,\"intervalSeconds\":300,"
            "\"elapsedSeconds\":600,\"remainingSeconds\":0,\"freeBytes\":7516192768}\n");
  EXPECT_NE(served.body(served.withToken("/")).find("<h1>Capture ended</h1>"), std::string::npos);
}

TEST(StatusPage, AMirroredCaptureShowsTheFramesNotYetMirrored) {
  ServedCapture served;
  served.start();
  const std::string plain = served.body(served.withToken("/"));
  // The whole page can be searched for the word, since the token in it is made of hex digits and
  // cannot contain it.
  EXPECT_EQ(plain.find("mirror"), std::string::npos) << "no mirror, no line of it";
  // One and twelve cover the singular and the plural. The second call also shows that the number
  // replaces the earlier one: 12 is expected, not 13.
  for (const auto& [frames, line] : {std::pair{std::size_t{1}, std::string("1 frame")},
                                     std::pair{std::size_t{12}, std::string("12 frames")}}) {
    served.status->mirrorWaiting(frames);
    // The extra key comes last and is there only once mirrorWaiting() has been called; the other
    // tests compare the full JSON without it.
    EXPECT_EQ(served.body(served.withToken("/status.json")),
              "{\"state\":\"capturing\",\"frames\":1,\"frameLimit\":3,\"intervalSeconds\":300,"
              "\"elapsedSeconds\":0,\"remainingSeconds\":600,\"freeBytes\":7516192768,"
              "\"mirrorWaiting\":" +
                  std::to_string(frames) + "}\n");
    const std::string page = served.body(served.withToken("/"));
    EXPECT_NE(page.find("<dt>Not yet mirrored</dt><dd id=\"mirror\">" + line + "</dd>"),
              std::string::npos)
        << page;
  }
}

TEST(StatusPage, TheRemainingTimeFollowsTheLimit) {
  struct Case {
    std::string limitMode;
    std::string limitValue;
    // After the first frame, a second later, and once the capture is stopped by hand.
    std::string atStart;
    std::string aSecondLater;
    std::string stopped;
    std::string shown;
  };
  for (const Case& c : {
           // A time limit counts down in seconds from 900, and after one second the page shows 899
           // s as 14:59. A capture without a limit has nothing to count down, so it stays null
           // even after the stop, while the timed one drops to 0.
           Case{"time", "900", "900", "899", "0", "14:59"},
           Case{"user", "", "null", "null", "null", "until stopped"},
       }) {
    ServedCapture served;
    served.start(c.limitMode, c.limitValue);
    // Cuts the value out of the JSON. The label with its quotes and colon is 19 characters long,
    // so the value starts at + 19 and runs to the next comma, which the freeBytes key after it
    // guarantees. If the label is missing, the whole JSON is returned and shows up in the failure
    // message.
    const auto remaining = [&served] {
      const std::string figures = served.body(served.withToken("/status.json"));
      const auto at = figures.find("\"remainingSeconds\":");
      return at == std::string::npos ? figures
                                     : figures.substr(at + 19, figures.find(',', at) - at - 19);
    };
    EXPECT_EQ(remaining(), c.atStart) << c.limitMode;
    served.loop.advance(1000);
    EXPECT_EQ(remaining(), c.aSecondLater) << c.limitMode;
    EXPECT_NE(served.body(served.withToken("/"))
                  .find("<dt>Remaining</dt><dd id=\"remaining\">" + c.shown + "</dd>"),
              std::string::npos)
        << c.limitMode;
    // The stop comes one second in, long before the time limit, and the loop must run once more
    // before the figures are read.
    served.engine.stopCaptureHandler();
    served.loop.runUntilIdle();
    EXPECT_EQ(remaining(), c.stopped) << c.limitMode;
  }
}

// The page's words follow the language the capture runs in; its figures and the names of
// status.json stay as they are.
TEST(StatusPage, SpeaksTheLanguageOfTheCapture) {
  struct Case {
    // Null means LANGUAGE is unset for the case, which gives the English words.
    const char* language;
    StatusSnapshot snapshot;
    std::vector<std::string> parts;
  };
  // The snapshots are built by hand and go straight to the page functions, so no server, camera or
  // clock takes part.
  StatusSnapshot waiting;
  waiting.intervalSeconds = 5;
  StatusSnapshot capturing;
  capturing.state = StatusSnapshot::State::Capturing;
  capturing.frames = 2;
  capturing.frameLimit = 3;
  capturing.intervalSeconds = 300;
  capturing.elapsedSeconds = 300;
  capturing.remainingSeconds = 300;
  capturing.freeBytes = 7516192768;
  // With a JPEG the page holds an image with an alt text; without one it holds the "No frame yet"
  // paragraph. The page only links to the picture, so these bytes need not be a real JPEG.
  capturing.frameJpeg = std::make_shared<const std::string>("jpeg");
  // The copy keeps 300 s remaining, yet the page must say that none is left: there the state
  // outranks the figure. The JSON prints the figure as it stands.
  StatusSnapshot ended = capturing;
  ended.state = StatusSnapshot::State::Ended;
  const Case cases[] = {
      {nullptr,
       waiting,
       {"<html lang=\"en\">", "<title>Kadrel capture: 0 frames</title>",
        "<h1>Waiting for the camera</h1>", "<p id=\"frame\">No frame yet</p>",
        "<dt>Frames taken</dt><dd id=\"frames\">0</dd>",
        "<dt>Remaining</dt><dd id=\"remaining\">until stopped</dd>",
        "<dt>Free space</dt><dd id=\"free\">known after the first frame</dd>",
        "<dt>One frame every</dt><dd id=\"interval\">5 s</dd>"}},
      {"de",
       waiting,
       {"<html lang=\"de\">", "<title>Kadrel-Aufnahme, Bilder: 0</title>",
        "<h1>Warten auf die Kamera</h1>", "<p id=\"frame\">Noch kein Bild</p>",
        "<dt>Aufgenommene Bilder</dt><dd id=\"frames\">0</dd>",
        "<dt>Verbleibend</dt><dd id=\"remaining\">bis zum Anhalten</dd>",
        "<dt>Freier Platz</dt><dd id=\"free\">bekannt nach dem ersten Bild</dd>",
        "<dt>Ein Bild alle</dt><dd id=\"interval\">5 s</dd>"}},
      {nullptr,
       capturing,
       {"<title>Kadrel capture: 2 of 3 frames</title>", "<h1>Capturing</h1>",
        "alt=\"The latest frame\"", "<dt>Frames taken</dt><dd id=\"frames\">2 of 3</dd>",
        "<dt>Elapsed</dt><dd id=\"elapsed\">05:00</dd>",
        "<dt>Free space</dt><dd id=\"free\">7168 Mb free</dd>"}},
      {"de",
       capturing,
       {"<title>Kadrel-Aufnahme, Bilder: 2 von 3</title>", "<h1>Aufnahme läuft</h1>",
        "alt=\"Das neueste Bild\"", "<dt>Aufgenommene Bilder</dt><dd id=\"frames\">2 von 3</dd>",
        "<dt>Vergangen</dt><dd id=\"elapsed\">05:00</dd>",
        "<dt>Freier Platz</dt><dd id=\"free\">7168 MB frei</dd>"}},
      {nullptr,
       ended,
       {"<h1>Capture ended</h1>",
        "<dt>Remaining</dt><dd id=\"remaining\">none, the capture has ended</dd>"}},
      {"de",
       ended,
       {"<h1>Aufnahme beendet</h1>",
        "<dt>Verbleibend</dt><dd id=\"remaining\">keine, die Aufnahme ist beendet</dd>"}},
  };
  for (const Case& c : cases) {
    // The variable must be set before startTranslation() and stay set while the page is built, so
    // the guard lives for the whole round.
    const ScopedEnvironment language(
        "LANGUAGE", c.language ? std::optional<std::string>(c.language) : std::nullopt);
    startTranslation();
    const std::string page = statuspage::html(c.snapshot, "token");
    for (const std::string& part : c.parts) {
      EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    }
    // Checked in every round, so it runs under both languages and would catch a translated name or
    // a number written in a local style.
    EXPECT_EQ(statuspage::json(ended),
              "{\"state\":\"ended\",\"frames\":2,\"frameLimit\":3,\"intervalSeconds\":300,"
              "\"elapsedSeconds\":300,\"remainingSeconds\":300,\"freeBytes\":7516192768}\n");
  }
  // Locale and translation belong to the whole process, and the last case ran in German. Both are
  // set again here, after the guard has gone, so that later tests do not inherit its words.
  std::setlocale(LC_MESSAGES, "C");
  startTranslation();
}

TEST(StatusPage, AnswersOnlyAGetWithItsTokenAndNoFileByItsPath) {
  ServedCapture served;
  served.start();
  const std::string token = served.server.token();
  // An ASSERT, since the cases below cut and extend the token on the strength of this length.
  ASSERT_EQ(token.size(), 32u);
  std::string wrong = token;
  // Changes just the last digit: a 0 becomes 1, anything else becomes 0. The result always differs
  // from the token but has its length and its first 31 digits.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  const std::string frameFile =
      (served.root.path() / "tmp" / "tempCaptured_1" / "capturedFrame1.png").string();
  // The frame really is on disk at this path, so a 404 for it below means that the server does not
  // serve it, not that the file is missing.
  ASSERT_TRUE(Files().exists(frameFile));
  const std::string noToken =
      "The page needs its token: add ?token= with the token that kadrel-cli capture printed\n";
  const std::string wrongToken = "That is not the token of this capture\n";
  struct Case {
    std::string method;
    std::string target;
    int status;
    std::string body;
  };
  // The path cases carry the right token, so their 404 is due to the path alone. A token that is
  // absent gets one message; one that is empty, altered, too short or too long gets the other. An
  // empty body here means that the body is not compared, as for the page itself and for HEAD,
  // whose answer has none.
  const std::vector<Case> cases = {
      {"GET", "/status.json", 403, noToken},
      {"GET", "/frame.jpg", 403, noToken},
      {"GET", "/?token=", 403, wrongToken},
      {"GET", "/?token=" + wrong, 403, wrongToken},
      {"GET", "/?token=" + token.substr(0, 31), 403, wrongToken},
      {"GET", "/?token=" + token + "0", 403, wrongToken},
      {"GET", "/?token=" + token, 200, ""},
      {"POST", "/status.json?token=" + token, 405, "Only GET is answered\n"},
      {"PUT", "/status.json?token=" + token, 405, "Only GET is answered\n"},
      {"DELETE", "/frame.jpg?token=" + token, 405, "Only GET is answered\n"},
      {"HEAD", "/?token=" + token, 405, ""},
      {"GET", "/../status.json?token=" + token, 404, "Not found\n"},
      {"GET", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd?token=" + token, 404, "Not found\n"},
      {"GET", "/frame.jpg/..%2f..%2ftmp%2ftempCaptured_1%2fcapturedFrame1.png?token=" + token, 404,
       "Not found\n"},
      {"GET", "/tmp/tempCaptured_1/capturedFrame1.png?token=" + token, 404, "Not found\n"},
      {"GET", "/capturedFrame1.png?token=" + token, 404, "Not found\n"},
      {"GET", frameFile + "?token=" + token, 404, "Not found\n"},
      {"GET", "/%2e%2e" + frameFile + "?token=" + token, 404, "Not found\n"},
  };
  for (const Case& c : cases) {
    const auto answer = request(served.port, c.method, c.target);
    ASSERT_TRUE(answer) << c.method << " " << c.target;
    EXPECT_EQ(answer->status, c.status) << c.method << " " << c.target;
    if (!c.body.empty()) {
      EXPECT_EQ(answer->body, c.body) << c.method << " " << c.target;
    }
    // HTTP requires a 405 answer to name the allowed methods.
    if (c.status == 405) {
      EXPECT_EQ(answer->get_header_value("Allow"), "GET") << c.target;
    }
    // The token is part of the page's address, which a browser could otherwise pass on in the
    // Referer header. The header is expected on refusals as well.
    EXPECT_EQ(answer->get_header_value("Referrer-Policy"), "no-referrer") << c.target;
  }
}

TEST(StatusPage, OversizedHeadersAndSlowSendersDoNotStopThePage) {
  using namespace std::chrono_literals;
  ServedCapture served;
  served.start();
  const std::string page = "/status.json?token=" + served.server.token();
  RawConnection big(served.port);
  // One header of 1 << 20 = 1,048,576 bytes in an otherwise complete request. The answer must be
  // 431, Request Header Fields Too Large, and the connection must then close.
  big.send("GET " + page + " HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(1 << 20, 'a') +
           "\r\n\r\n");
  EXPECT_EQ(big.readUntilClosed(5000ms).rfind("HTTP/1.1 431", 0), 0u);
  // Slow senders, each one byte every 100 ms, are cut at their 2 s deadline.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 16; ++i) slow.push_back(std::make_unique<RawConnection>(served.port));
  const auto start = std::chrono::steady_clock::now();
  std::string ignored;
  // Each round sends one byte on every connection and waits up to 100 ms on the first. The steady
  // bytes keep the connections from ever being idle, so a mere idle timeout would not cut them.
  // The 60 rounds, about 6 s, bound the loop if the server never closes.
  for (int tick = 0; tick < 60 && !slow.front()->closed(); ++tick) {
    for (auto& connection : slow) connection->send("G");
    slow.front()->readSome(100ms, ignored);
    // The third round falls well before the deadline, so the 16 slow connections are still open
    // while this request is answered.
    if (tick == 2) {
      EXPECT_EQ(get(served.port, page)->status, 200) << "a real client is answered";
    }
  }
  EXPECT_TRUE(slow.front()->closed());
  // Leaves room above the 2 s deadline for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(StatusPage, AnAddressBeyondLoopbackStillNeedsTheToken) {
  ServedCapture served("0.0.0.0");
  served.start();
  const auto refused = get(served.port, "/status.json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(served.server.pageUrl(),
            "http://0.0.0.0:" + std::to_string(served.port) + "/?token=" + served.server.token());
  EXPECT_NE(served.body(served.withToken("/status.json")).find("\"frames\":1,"), std::string::npos);
}

TEST(StatusPage, TellsLoopbackFromOtherAddresses) {
  for (const auto& [host, loopback] : {std::pair{"127.0.0.1", true},
                                       {"127.1.2.3", true},
                                       {"::1", true},
                                       {"localhost", true},
                                       {"0.0.0.0", false},
                                       {"::", false},
                                       {"192.168.1.20", false},
                                       {"127.example", false},
                                       {"128.0.0.1", false}}) {
    EXPECT_EQ(StatusServer::isLoopback(host), loopback) << host;
  }
}

// Both servers run at the same time in one process, so a token shared by the process would fail
// here.
TEST(StatusPage, EachServerHasItsOwnToken) {
  StatusServer first;
  StatusServer second;
  ASSERT_TRUE(first.start({"127.0.0.1", 0}).ok());
  ASSERT_TRUE(second.start({"127.0.0.1", 0}).ok());
  EXPECT_TRUE(std::regex_match(first.token(), std::regex("[0-9a-f]{32}"))) << first.token();
  EXPECT_NE(first.token(), second.token());
}

TEST(StatusPage, ABrowserShowsTheFrameCountAndTheFrame) {
  const auto browser = HeadlessChromium::path();
  if (!browser) GTEST_SKIP() << "Skipped: /usr/bin/chromium is not installed (Debian: chromium)";
  ServedCapture served;
  served.start();
  const std::string url = "http://127.0.0.1:" + std::to_string(served.port) + served.withToken("/");
  // The profile folder lies under the test's own root, so the run does not touch the user's
  // browser profile.
  const std::string run = *browser + " --headless --no-sandbox --disable-gpu --user-data-dir=" +
                          quoted(served.root.path() / "browser") + " ";
  // --dump-dom prints the document after the browser has loaded it. The single quotes keep the
  // shell from reading the question mark as a pattern.
  const auto dom = runCommand(run + "--dump-dom '" + url + "' 2>/dev/null");
  EXPECT_NE(dom.output.find("<dd id=\"frames\">1 of 3</dd>"), std::string::npos) << dom.output;

  // The frame is 120 x 80 of #336699 on a page of #161616: the browser decoded and drew it.
  const auto shot = served.root.path() / "page.png";
  runCommand(run + "--window-size=400,300 --screenshot=" + quoted(shot) + " '" + url +
             "' 2>/dev/null");
  const auto bytes = Files().read(shot);
  ASSERT_TRUE(bytes.ok()) << "no screenshot: " << bytes.error();
  const auto picture = png::decode(*bytes);
  ASSERT_TRUE(picture.ok()) << picture.error();
  int framePixels = 0;
  for (const std::uint32_t argb : picture->pixels()) {
    if (near((argb >> 16) & 0xFF, 0x33) && near((argb >> 8) & 0xFF, 0x66) &&
        near(argb & 0xFF, 0x99)) {
      ++framePixels;
    }
  }
  // The frame has 120 × 80 = 9600 pixels and nine tenths of them, 8640, must show its colour,
  // which allows for blurred edges. The background, 0x16 in each channel, is too dark to be
  // counted.
  EXPECT_GE(framePixels, 120 * 80 * 9 / 10);
}

}  // namespace

namespace cli {
namespace {

// An output stream whose lines another thread reads as they are written.
class LinePipe {
 public:
  LinePipe() : out(&buffer_) {
    // If no pipe can be made both ends are -1: fdopen() then gives null, line() returns nothing
    // and writes fail. Otherwise reading_ takes over the read end, which fclose() closes; the
    // write end stays with closeWriting().
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    buffer_.fd = fds_[1];
    reading_ = fdopen(fds_[0], "r");
  }
  ~LinePipe() {
    closeWriting();
    if (reading_) std::fclose(reading_);
  }
  // The reader sees the end of the output.
  void closeWriting() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = buffer_.fd = -1;
  }
  // The next line without its end, or nothing at the end of the output.
  std::optional<std::string> line() {
    char* text = nullptr;
    std::size_t size = 0;
    const ssize_t got = reading_ ? getline(&text, &size, reading_) : -1;
    std::optional<std::string> result;
    // The count includes the newline: "frame 1\n" gives 8, and 7 characters are kept. A last line
    // without a newline is kept whole.
    if (got > 0) result = std::string(text, text[got - 1] == '\n' ? got - 1 : got);
    std::free(text);
    return result;
  }

 private:
  // Sets up no buffer space, so each character or block goes straight to write() and the reader
  // gets it without a flush.
  struct Buffer : std::streambuf {
    // An eof argument carries no character to write, so it is answered with a value that means
    // success.
    int_type overflow(int_type c) override {
      if (c == traits_type::eof()) return traits_type::not_eof(c);
      const char byte = traits_type::to_char_type(c);
      return write(fd, &byte, 1) == 1 ? c : traits_type::eof();
    }
    // The stream takes a count other than n, such as the -1 of a failed write, as an error.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      return write(fd, s, static_cast<std::size_t>(n));
    }
    int fd = -1;
  };

  int fds_[2] = {-1, -1};
  Buffer buffer_;
  std::FILE* reading_ = nullptr;

 public:
  // Declared after buffer_, whose address it takes: the buffer is built first and destroyed last.
  std::ostream out;
};

// No test reaches the machine's system bus.
const ScopedEnvironment noSystemBus("DBUS_SYSTEM_BUS_ADDRESS",
                                    "unix:path=/nonexistent/kadrel-system-bus");

// kadrel-cli capture in-process on a thread of its own, its output read as it comes. Ctrl+C is
// ignored outside the capture, which takes it while it runs; stop() presses it once the
// capture has begun, and the end of the test stops a capture still running.
class CaptureThread {
 public:
  explicit CaptureThread(const std::vector<std::string>& words)
      : previous_(std::signal(SIGINT, SIG_IGN)) {
    // The words are captured by value because the caller's list may be a temporary that is gone
    // before the thread reads it.
    thread_ = std::thread([this, words] {
      Console console{output.out, errors, false};
      std::vector<std::string> args = {"capture"};
      args.insert(args.end(), words.begin(), words.end());
      status = run(args, console);
      // Gives the reader the end of the output, so readUntil() returns false when the capture
      // finishes early instead of waiting forever.
      output.closeWriting();
    });
  }
  ~CaptureThread() {
    // The thread is joined before the old handler returns. The other way round, the raised SIGINT
    // could meet the default action and end the test program.
    stop();
    std::signal(SIGINT, previous_);
  }

  // Reads up to the line starting with prefix; every line read is kept.
  bool readUntil(const std::string& prefix) {
    while (const auto next = output.line()) {
      lines.push_back(*next);
      if (next->starts_with(prefix)) return true;
    }
    return false;
  }
  // The line read that starts with prefix, or an empty one.
  std::string lineStarting(const std::string& prefix) const {
    for (const std::string& line : lines) {
      if (line.starts_with(prefix)) return line;
    }
    return {};
  }
  // Presses Ctrl+C and waits for the capture to end.
  void stop() {
    // Makes a second call do nothing, as when a test has stopped the capture and the destructor
    // follows. The join also makes status ready to read.
    if (!thread_.joinable()) return;
    std::raise(SIGINT);
    thread_.join();
  }

  LinePipe output;
  std::ostringstream errors;
  std::vector<std::string> lines;
  int status = -1;

 private:
  void (*previous_)(int);
  std::thread thread_;
};

TEST(StatusPageCli, ACaptureServesItsFiguresAndFrameUntilItEnds) {
  TempDir root;
  // At five minutes a frame the second one is far off, so the count stays at 1 while the test
  // makes its requests.
  CaptureThread capture({"--camera", "test", "--every", "5m", "--frames", "3", "--resolution",
                         "360x240", "--serve", "127.0.0.1:0", "--storage-root",
                         root.path().string()});
  ASSERT_TRUE(capture.readUntil("frame 1 ")) << capture.errors.str();
  std::smatch found;
  const std::string printed = capture.lineStarting("Status page: ");
  ASSERT_TRUE(std::regex_match(
      printed, found,
      std::regex("Status page: http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{32})")))
      << printed;
  const int port = std::stoi(found[1]);
  const std::string token = found[2];
  const auto figures = get(port, "/status.json?token=" + token);
  ASSERT_TRUE(figures);
  // Compares just the start of the JSON, because this capture runs on the real clock and disk,
  // whose figures vary.
  EXPECT_NE(figures->body.find("{\"state\":\"capturing\",\"frames\":1,\"frameLimit\":3,"
                               "\"intervalSeconds\":300,"),
            std::string::npos)
      << figures->body;
  // The frame is coded on a worker after its line is printed.
  httplib::Result jpeg = get(port, "/frame.jpg?token=" + token);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Only a 404 is tried again; a lost connection or another status ends the wait at once and is
  // reported below.
  while (jpeg && jpeg->status == 404 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    jpeg = get(port, "/frame.jpg?token=" + token);
  }
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->status, 200);
  EXPECT_EQ(decodeJpeg(jpeg->body, root.path()).probed, "mjpeg,360,240\n");
  EXPECT_EQ(get(port, "/status.json")->status, 403);

  // Ctrl+C ends the capture, and the page with it.
  capture.stop();
  // A false result means that no answer came at all: the server has gone, not merely refused.
  EXPECT_FALSE(get(port, "/status.json?token=" + token));
  // Stopping by Ctrl+C after one of three frames still counts as success.
  EXPECT_EQ(capture.status, exitOk) << capture.errors.str();
  // The token is printed on standard output only and must not turn up among the errors.
  EXPECT_EQ(capture.errors.str().find(token), std::string::npos);
}

TEST(StatusPageCli, AnAddressBeyondThisMachineIsSaidToBeOpen) {
  TempDir root;
  const std::string open =
      "kadrel-cli capture: the status page is open beyond this machine over plain HTTP; anyone "
      "who sees its address with the token can watch the capture.\n";
  for (const auto& [address, warned] : {std::pair{"0.0.0.0:0", true}, {"127.0.0.1:0", false}}) {
    const CliRun result =
        runInProcess({"capture", "--camera", "test", "--every", "5s", "--frames", "1", "--serve",
                      address, "--storage-root", root.path().string()});
    EXPECT_EQ(result.status, exitOk) << result.err;
    // The text before the first colon is the host, which holds for these two IPv4 addresses. The
    // printed port is the one the system picked in place of 0, so the check stops at the colon.
    const std::string host = std::string(address).substr(0, std::string(address).find(':'));
    EXPECT_TRUE(result.out.starts_with("Status page: http://" + host + ":")) << result.out;
    EXPECT_EQ(result.err.find(open) != std::string::npos, warned) << result.err;
  }
}

TEST(StatusPageCli, RefusesAnAddressItCannotServe) {
  TempDir root;
  struct Case {
    std::string address;
    std::string message;
  };
  const std::string needs =
      "kadrel-cli capture: --serve needs ADDRESS:PORT such as "
      "127.0.0.1:8080 or [::1]:8080, not '";
  // In turn: no port, no host, a port one above the highest, 65535, an IPv6 address without its
  // brackets, and a port that is not a number.
  for (const Case& c : {Case{"nowhere", needs + "nowhere'."}, Case{":8080", needs + ":8080'."},
                        Case{"127.0.0.1:65536", needs + "127.0.0.1:65536'."},
                        Case{"::1:8080", needs + "::1:8080'."},
                        Case{"127.0.0.1:port", needs + "127.0.0.1:port'."}}) {
    const CliRun result =
        runInProcess({"capture", "--camera", "test", "--every", "5s", "--frames", "1", "--serve",
                      c.address, "--storage-root", root.path().string()});
    EXPECT_EQ(result.status, exitUsage) << c.address;
    // Only the first line is compared, so other text may follow the message.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message) << result.err;
  }
  // A port that another server holds.
  httplib::Server holder;
  // Binding is enough to hold the port; the holder never has to answer a request.
  const int taken = holder.bind_to_any_port("127.0.0.1");
  ASSERT_GT(taken, 0);
  const std::string address = "127.0.0.1:" + std::to_string(taken);
  // One frame at most: a capture that shared the port would end rather than run on.
  const CliRun busy = runInProcess({"capture", "--camera", "test", "--every", "5s", "--frames", "1",
                                    "--serve", address, "--storage-root", root.path().string()});
  // The address is well formed but cannot be used, so this is a failed run and not a usage error.
  EXPECT_EQ(busy.status, exitFailed);
  EXPECT_EQ(busy.err, "kadrel-cli capture: Cannot listen on " + address + "\n");
  // The folder of the first capture was never made, so the refusal came before the capture stored
  // anything.
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel" / "tmp" / "tempCaptured_1"));
}

}  // namespace
}  // namespace cli
}  // namespace kadrel
