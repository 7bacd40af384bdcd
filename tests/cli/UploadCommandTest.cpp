/*
 * Drives the upload command inside this process as a user would from a shell: arguments and typed
 * input go in, the exit status and the text of both output streams come back. The fixture starts a
 * gateway and a proxy and sets the environment to match before a test body begins, then run()
 * executes the command on a thread of its own. A test can judge a run from both ends, by what was
 * printed and written under home and by what proxy recorded and the gateway stored. A test that
 * needs another server or watch page overrides the environment before it calls run().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "GatewayRunner.h"
#include "UploadProxy.h"
#include "cli/Cli.h"
#include "format/Xml.h"
#include "platform/Files.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"

namespace kadrel::cli {

namespace {

// What one run left behind: the value cli::run returned and the complete text of both streams, so
// a test can compare a whole message up to its final newline.
struct UploadRun {
  int status;
  std::string out;
  std::string err;
};

// Every run ends within this time or ends the test program, so that a run that hangs never
// holds the suite. The HTTP client gives up on a silent server well before.
constexpr auto kRunBound = std::chrono::seconds(90);

// Differs from the proxy's address, so the printed address shows which of the two settings it came
// from. The closing slash matters: tests append "watch?v=" directly.
constexpr const char* kWatchPage = "https://watch.example.org/";

std::string fileText(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as stored for the comparison of videos. A file that cannot be
  // opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The reference gateway on 127.0.0.1 behind a recording proxy that is the upload server, a watch
// page elsewhere, a video of three and a half pieces in the media folder, and a bus without a
// keyring, so that no test reaches the user's own.
class UploadCommandTest : public ::testing::Test {
 protected:
  UploadCommandTest() {
    std::string bytes(350000, '\0');
    // The pattern repeats after 251 bytes, which does not divide the piece size of 100000, so the
    // four pieces begin with different bytes: 7, 66, 125 and 184. Pieces joined in the wrong order
    // therefore cannot equal the original.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    EXPECT_TRUE(files.write(video, bytes).ok());
  }

  // Tests edit this list, so its layout matters: the option --title and its value stand at indexes
  // 2 and 3, and an option's value directly follows its name. The space in the tags is deliberate,
  // as tests expect it back unchanged.
  std::vector<std::string> arguments(const std::filesystem::path& file) const {
    return {"upload",         file.string(),
            "--title",        "Sunset",
            "--tags",         "sun,sea, sky",
            "--category",     "Games",
            "--description",  "Over the bay",
            "--user",         GatewayRunner::kUser,
            "--storage-root", home.path().string(),
            "--private-dir",  (home.path() / "private").string()};
  }

  UploadRun run(const std::vector<std::string>& args, const std::string& input) {
    std::promise<UploadRun> ran;
    std::future<UploadRun> result = ran.get_future();
    // The thread uses args, input and ran by reference, so this call must not return before the
    // thread has ended.
    std::thread runner([&] {
      std::istringstream in(input);
      std::ostringstream out;
      std::ostringstream err;
      Console console{out, err, false, in, false};
      const int status = cli::run(args, console);
      // Comes last, with the streams' text copied out, so a ready future means that the command
      // has returned and its output is complete.
      ran.set_value({status, out.str(), err.str()});
    });
    if (result.wait_for(kRunBound) != std::future_status::ready) {
      ADD_FAILURE() << "kadrel-cli upload did not end within 90 s";
      // A running thread cannot be stopped from outside, and leaving here would destroy the locals
      // it still uses, so the failure is recorded and the process ends.
      std::abort();
    }
    runner.join();
    return result.get();
  }

  std::filesystem::path settingsFile() const { return home.path() / "private" / "settings.xml"; }
  std::filesystem::path descriptor() const { return home.path() / "Kadrel" / "sunset.xml"; }

  // The order of these members is a rule: they are built from top to bottom and destroyed in
  // reverse. The gateway needs its folder, the proxy the gateway's port, the server setting the
  // proxy's address, and video and bus the path of home.
  Files files;
  TempDir gatewayDir;
  // As the real gateway does, pieces are taken only from the session that logged in.
  GatewayRunner gateway{gatewayDir.path(), 2ull << 30, {}, true};
  UploadProxy proxy{gateway.port()};
  TempDir home;
  std::filesystem::path video = home.path() / "Kadrel" / "sunset.flv";
  ScopedEnvironment server{"KADREL_UPLOAD_SERVER", proxy.base()};
  ScopedEnvironment watchPage{"KADREL_WATCH_PAGE", kWatchPage};
  ScopedEnvironment bus{"DBUS_SESSION_BUS_ADDRESS",
                        "unix:path=" + (home.path() / "no-bus").string()};
};

TEST_F(UploadCommandTest, PublishesTheVideoWritesItsDescriptorAndPrintsTheWatchAddress) {
  const UploadRun upload = run(arguments(video), "s3cret\n");
  ASSERT_EQ(upload.status, 0) << upload.err;
  const std::string prefix = std::string(kWatchPage) + "watch?v=";
  ASSERT_TRUE(upload.out.starts_with(prefix)) << upload.out;
  ASSERT_TRUE(upload.out.ends_with("\n"));
  // Cuts off the prefix of 34 characters and the newline: 46 characters of output leave an id of
  // 11. The two checks above ensure that the subtraction cannot go below zero.
  const std::string id = upload.out.substr(prefix.size(), upload.out.size() - prefix.size() - 1);
  EXPECT_EQ(id.size(), 11u) << upload.out;

  const auto written = XmlRecord::parse(fileText(descriptor()));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->value("uploadinfo/url"), prefix + id);
  EXPECT_EQ(written->value("uploadinfo/title"), "Sunset");
  EXPECT_EQ(written->value("uploadinfo/category"), "Games");
  EXPECT_EQ(written->value("uploadinfo/tags"), "sun,sea, sky");
  EXPECT_EQ(written->value("uploadinfo/description"), "Over the bay");

  // The pieces must have been joined in order and without loss, since the stored video is compared
  // byte for byte.
  EXPECT_EQ(fileText(gatewayDir.path() / "videos" / (id + ".flv")), fileText(video));
  // 350000 bytes in pieces of 100000 and the empty closing request, as the gateway got them.
  EXPECT_EQ(proxy.pieceLines(),
            (std::vector<std::string>{"text/xml 100000", "text/xml 100000", "text/xml 100000",
                                      "text/xml 50000", "text/xml 0"}));
  // Calls are recorded apart from pieces, so this fixes the order of login and publishing, not
  // where the pieces fall between them.
  EXPECT_EQ(proxy.callLines(), (std::vector<std::string>{"application/x-amf YouTube.checkLogin",
                                                         "application/x-amf YouTube.sendYouTube"}));
  const auto published = XmlRecord::parse(fileText(gatewayDir.path() / "videos" / (id + ".xml")));
  ASSERT_TRUE(published.ok());
  EXPECT_EQ(published->value("keywords"), "sun,sea, sky");
  EXPECT_EQ(published->value("user"), "alice");
  EXPECT_EQ(fileText(settingsFile()).find("s3cret"), std::string::npos);
}

TEST_F(UploadCommandTest, WithOnlyTheUploadServerSetTheVideoIsWatchedOnThatServer) {
  // Hides the fixture's value for this test, leaving the upload server as the source of the
  // printed address.
  const ScopedEnvironment noWatchPage("KADREL_WATCH_PAGE", std::nullopt);
  const UploadRun upload = run(arguments(video), "s3cret\n");
  ASSERT_EQ(upload.status, 0) << upload.err;
  EXPECT_TRUE(upload.out.starts_with(proxy.base() + "watch?v=")) << upload.out;
}

TEST_F(UploadCommandTest, ARememberedAccountWhereNoKeyringRunsTakesThePasswordFromInput) {
  // The stored account has a name but an empty password, so the login can succeed only with the
  // line given as input.
  ASSERT_TRUE(files
                  .write(settingsFile(),
                         "<kadrel_prefs><storeAccount>yes</storeAccount><youtube><username>alice"
                         "</username><password></password></youtube><version>1.1</version>"
                         "</kadrel_prefs>")
                  .ok());
  const UploadRun upload = run(arguments(video), "s3cret\n");
  EXPECT_EQ(upload.status, 0) << upload.err;
  EXPECT_TRUE(upload.out.starts_with(std::string(kWatchPage) + "watch?v=")) << upload.out;
  EXPECT_EQ(fileText(settingsFile()).find("s3cret"), std::string::npos);
}

TEST_F(UploadCommandTest, ATypedPasswordChangesWhatTheAppRemembersOnlyWithRemember) {
  // A different name from the one passed with --user, so that a run that stores its own account
  // shows up. The text is later compared whole, which also catches a rewrite with equal values.
  const std::string carol =
      "<kadrel_prefs><storeAccount>yes</storeAccount><youtube><username>carol</username>"
      "<password></password></youtube><version>1.1</version></kadrel_prefs>";
  ASSERT_TRUE(files.write(settingsFile(), carol).ok());
  const UploadRun typed = run(arguments(video), "s3cret\n");
  ASSERT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(fileText(settingsFile()), carol) << "the app still remembers carol";

  std::vector<std::string> remember = arguments(video);
  remember.push_back("--remember");
  const UploadRun remembered = run(remember, "s3cret\n");
  // The upload still counts as a success: the message on err is a notice, and the status stays 0.
  ASSERT_EQ(remembered.status, 0) << remembered.err;
  // This bus has no keyring: the name is remembered, the password cannot be.
  EXPECT_EQ(remembered.err,
            "kadrel-cli upload: Login accepted, but the password cannot be remembered on this "
            "computer\n");
  const auto settings = XmlRecord::parse(fileText(settingsFile()));
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->value("storeAccount"), "yes");
  EXPECT_EQ(settings->value("youtube/username"), "alice");
  EXPECT_EQ(fileText(settingsFile()).find("s3cret"), std::string::npos);
}

TEST_F(UploadCommandTest, EachFailureIsAMessageAndStatusOneWithNothingPublished) {
  struct Case {
    const char* what;
    std::string input;
    std::filesystem::path file;
    std::string server;  // empty: the proxy
    std::string message;
  };
  const std::filesystem::path missing = home.path() / "Kadrel" / "gone.flv";
  const Case cases[] = {
      {"wrong password", "guess\n", video, "", "The account was not accepted"},
      {"no password", "", video, "", "No password was given"},
      {"no video", "s3cret\n", missing, "", "There is no video at " + missing.string()},
      {"plain http elsewhere", "s3cret\n", video, "http://192.0.2.1/",
       "The upload server http://192.0.2.1/upload/gateway.php is not reached over https, so the "
       "account is not sent to it"},
  };
  for (const Case& c : cases) {
    // Lasts for one pass of the loop and hides the fixture's member of the same name, so the next
    // case starts from the fixture's setting again.
    const ScopedEnvironment server("KADREL_UPLOAD_SERVER",
                                   c.server.empty() ? proxy.base() : c.server);
    const UploadRun upload = run(arguments(c.file), c.input);
    EXPECT_EQ(upload.status, 1) << c.what;
    EXPECT_EQ(upload.err, "kadrel-cli upload: " + c.message + "\n") << c.what;
    EXPECT_EQ(upload.out, "") << c.what;
    EXPECT_FALSE(files.exists(descriptor())) << c.what;
  }
  // The successful upload finds its video in this folder, so its absence after the four cases
  // shows that the gateway stored no video.
  EXPECT_FALSE(std::filesystem::exists(gatewayDir.path() / "videos"));
}

TEST_F(UploadCommandTest, AGatewayOutOfReachIsNamedWithWhyAndWhereToSetAnother) {
  // Port 1 on this machine: nothing listens there.
  const ScopedEnvironment away("KADREL_UPLOAD_SERVER", "http://127.0.0.1:1/");
  const UploadRun upload = run(arguments(video), "s3cret\n");
  EXPECT_EQ(upload.status, 1);
  // The start and the end of the message are checked apart because the reason between them comes
  // from the failed connection and its wording is not fixed here.
  EXPECT_TRUE(upload.err.starts_with(
      "kadrel-cli upload: Could not log in, check your account or your connectivity. The request "
      "to http://127.0.0.1:1/upload/gateway.php failed: "))
      << upload.err;
  EXPECT_TRUE(
      upload.err.ends_with(". The upload server is http://127.0.0.1:1/, set by "
                           "uploadServer in kadrel.conf or KADREL_UPLOAD_SERVER\n"))
      << upload.err;
  EXPECT_EQ(upload.out, "");
}

TEST_F(UploadCommandTest, APieceTheGatewayRefusesIsAFaultOfThePublishingCall) {
  TempDir smallDir;
  // The limit of 50000 is below the first piece of 100000 bytes, so the upload is refused after
  // the login. This run goes straight to the small gateway and bypasses the proxy.
  GatewayRunner small(smallDir.path(), 50000);
  ScopedEnvironment smallServer{"KADREL_UPLOAD_SERVER", small.base()};
  const UploadRun upload = run(arguments(video), "s3cret\n");
  EXPECT_EQ(upload.status, 1);
  EXPECT_EQ(upload.err, "kadrel-cli upload: An error ocurred, try again later\n");
  EXPECT_EQ(upload.out, "");
  EXPECT_FALSE(files.exists(descriptor()));
}

TEST_F(UploadCommandTest, AConnectionCutAfterAStoredPieceFailsAndNothingIsSentTwice) {
  proxy.cutAfterPiece(2);
  const UploadRun upload = run(arguments(video), "s3cret\n");
  EXPECT_EQ(upload.status, 1);
  EXPECT_TRUE(upload.err.starts_with("kadrel-cli upload: The gateway could not be reached: "))
      << upload.err;
  EXPECT_EQ(upload.out, "") << "no watch address";
  EXPECT_FALSE(files.exists(descriptor()));
  // The gateway may already have stored a piece whose answer was lost, so a retry could add it
  // twice. A resend would make this count three.
  EXPECT_EQ(proxy.pieces().size(), 2u) << "the cut piece is not sent again";
  // Must come before the look at the folder, so that a request still in progress cannot change the
  // result afterwards.
  gateway.drain();
  EXPECT_FALSE(std::filesystem::exists(gatewayDir.path() / "videos")) << "nothing is published";
}

TEST_F(UploadCommandTest, APublishingResultThatIsNoVideoIdFailsWithNothingWritten) {
  // A null, an empty text, a text with markup characters and a number: the third would end up in
  // the printed address and the descriptor if any text passed as an id.
  for (const AmfValue& result : {AmfValue::null(), AmfValue::string(""),
                                 AmfValue::string("x\"><script>"), AmfValue::number(7)}) {
    proxy.answerPublishingWith(result);
    const UploadRun upload = run(arguments(video), "s3cret\n");
    EXPECT_EQ(upload.status, 1) << result.text();
    EXPECT_EQ(upload.err, "kadrel-cli upload: An error ocurred, try again later\n");
    EXPECT_EQ(upload.out, "");
    EXPECT_FALSE(files.exists(descriptor())) << result.text();
  }
}

TEST_F(UploadCommandTest, WrongUseIsStatusTwoAndSendsNothing) {
  struct Case {
    std::string option;
    std::string value;
    std::string message;
  };
  const Case cases[] = {
      {"--title", "", "--title needs a text that is not empty, not ''"},
      {"--category", "Cooking", "--category needs one of"},
      {"--user", "", "--user needs a text that is not empty, not ''"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = arguments(video);
    // The search succeeds for the three cases, since arguments() contains their options, and the
    // element after the match is the value to replace.
    const auto option = std::find(args.begin(), args.end(), c.option);
    *(option + 1) = c.value;
    const UploadRun upload = run(args, "s3cret\n");
    EXPECT_EQ(upload.status, 2) << c.option;
    EXPECT_NE(upload.err.find(c.message), std::string::npos) << upload.err;
  }
  std::vector<std::string> untitled = arguments(video);
  // Removes indexes 2 and 3, the option --title and its value; the end of the range is exclusive.
  untitled.erase(untitled.begin() + 2, untitled.begin() + 4);
  const UploadRun upload = run(untitled, "s3cret\n");
  EXPECT_EQ(upload.status, 2);
  EXPECT_NE(upload.err.find("--title is required"), std::string::npos) << upload.err;
  // Covers the four runs above together: wrong use is found before even the login is sent.
  EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace

}  // namespace kadrel::cli
