/*
 * Runs the upload command in-process against a local gateway and checks its exit status, its two
 * output streams and the files it leaves behind. The fixture points the command at the gateway
 * through environment variables, arguments() builds a valid command line, and run() feeds the
 * password as standard input. Tests then vary one thing at a time: the input, the file, the
 * gateway's state or a single option. Status 0 goes with a published video, 1 with a failed upload
 * and 2 with a malformed command line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "GatewayRunner.h"
#include "cli/Cli.h"
#include "platform/Files.h"
#include "platform/Xml.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"

namespace kadrel::cli {

namespace {

struct UploadRun {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The reference gateway on 127.0.0.1 with the upload server and the watch page pointed at it, a
// video of three and a half pieces in the media folder, and a bus without a keyring, so that no
// test reaches the user's own.
class UploadCommandTest : public ::testing::Test {
 protected:
  UploadCommandTest() {
    std::string bytes(350000, '\0');
    // The values repeat every 251 bytes, starting 7, 138, 18. A piece of 100000 bytes is no
    // multiple of 251, so neighbouring pieces differ and a swapped one would show when the files
    // are compared.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    EXPECT_TRUE(files.write(video, bytes).ok());
  }

  // The space after the second comma in the tags lets a test see that the text passes through
  // unchanged. The title option and its value sit at positions 2 and 3, which the test of wrong
  // use relies on.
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
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err, false, in, false};
    const int status = cli::run(args, console);
    return {status, out.str(), err.str()};
  }

  // The order of these members matters: the gateway is built on gatewayDir, the video path on
  // home, and two of the variables on the gateway's address. Destruction runs backwards, so the
  // scoped variables end before the gateway, and the gateway before its folder.
  Files files;
  TempDir gatewayDir;
  GatewayRunner gateway{gatewayDir.path()};
  TempDir home;
  std::filesystem::path video = home.path() / "Kadrel" / "sunset.flv";
  ScopedEnvironment server{"KADREL_UPLOAD_SERVER", gateway.base()};
  ScopedEnvironment watchPage{"KADREL_WATCH_PAGE", gateway.base()};
  ScopedEnvironment bus{"DBUS_SESSION_BUS_ADDRESS",
                        "unix:path=" + (home.path() / "no-bus").string()};
};

TEST_F(UploadCommandTest, PublishesTheVideoWritesItsDescriptorAndPrintsTheWatchAddress) {
  const UploadRun upload = run(arguments(video), "s3cret\n");
  ASSERT_EQ(upload.status, 0) << upload.err;
  const std::string prefix = gateway.base() + "watch?v=";
  ASSERT_TRUE(upload.out.starts_with(prefix)) << upload.out;
  ASSERT_TRUE(upload.out.ends_with("\n"));
  // The id is what lies between the prefix and the final newline, hence the extra 1 taken off the
  // length.
  const std::string id = upload.out.substr(prefix.size(), upload.out.size() - prefix.size() - 1);
  EXPECT_EQ(id.size(), 11u) << upload.out;

  const auto descriptor = XmlRecord::parse(fileText(home.path() / "Kadrel" / "sunset.xml"));
  ASSERT_TRUE(descriptor.ok()) << descriptor.error();
  EXPECT_TRUE(descriptor->value("uploadinfo/url").ends_with("watch?v=" + id));
  EXPECT_EQ(descriptor->value("uploadinfo/title"), "Sunset");
  EXPECT_EQ(descriptor->value("uploadinfo/category"), "Games");
  EXPECT_EQ(descriptor->value("uploadinfo/tags"), "sun,sea, sky");
  EXPECT_EQ(descriptor->value("uploadinfo/description"), "Over the bay");

  EXPECT_EQ(fileText(gatewayDir.path() / "videos" / (id + ".flv")), fileText(video));
  // 350000 bytes in pieces of 100000, and the empty closing request.
  EXPECT_EQ(gateway.pieceRequests().size(), 5u);
  const auto published = XmlRecord::parse(fileText(gatewayDir.path() / "videos" / (id + ".xml")));
  ASSERT_TRUE(published.ok());
  EXPECT_EQ(published->value("keywords"), "sun,sea, sky");
  EXPECT_EQ(published->value("user"), "alice");
  EXPECT_EQ(fileText(home.path() / "private" / "settings.xml").find("s3cret"), std::string::npos);
}

TEST_F(UploadCommandTest, ARememberedAccountWhereNoKeyringRunsTakesThePasswordFromInput) {
  const std::filesystem::path settings = home.path() / "private" / "settings.xml";
  // The settings remember the account but hold an empty password, and the bus socket does not
  // exist, so the input has to supply the password.
  ASSERT_TRUE(files
                  .write(settings,
                         "<kadrel_prefs><storeAccount>yes</storeAccount><youtube><username>alice"
                         "</username><password></password></youtube><version>1.1</version>"
                         "</kadrel_prefs>")
                  .ok());
  const UploadRun upload = run(arguments(video), "s3cret\n");
  EXPECT_EQ(upload.status, 0) << upload.err;
  EXPECT_TRUE(upload.out.starts_with(gateway.base() + "watch?v=")) << upload.out;
  EXPECT_EQ(fileText(settings).find("s3cret"), std::string::npos);
}

TEST_F(UploadCommandTest, EachFailureIsAMessageAndStatusOneWithNothingPublished) {
  struct Case {
    const char* what;
    std::string input;
    std::filesystem::path file;
    bool gatewayStopped;
    std::string message;
  };
  const std::filesystem::path missing = home.path() / "Kadrel" / "gone.flv";
  // The case that stops the gateway must stay last, because nothing starts it again for a case
  // after it.
  const Case cases[] = {
      {"wrong password", "guess\n", video, false, "The account was not accepted"},
      {"no password", "", video, false, "No password was given"},
      {"no video", "s3cret\n", missing, false, "There is no video at " + missing.string()},
      {"gateway away", "s3cret\n", video, true,
       "Could not log in, check your account or your connectivity"},
  };
  for (const Case& c : cases) {
    if (c.gatewayStopped) gateway.stop();
    const UploadRun upload = run(arguments(c.file), c.input);
    EXPECT_EQ(upload.status, 1) << c.what;
    EXPECT_EQ(upload.err, "kadrel-cli upload: " + c.message + "\n") << c.what;
    EXPECT_EQ(upload.out, "") << c.what;
    EXPECT_FALSE(files.exists(home.path() / "Kadrel" / "sunset.xml")) << c.what;
  }
  // Checked once for all the cases: the folder that receives published videos must not even have
  // been created.
  EXPECT_FALSE(std::filesystem::exists(gatewayDir.path() / "videos"));
}

TEST_F(UploadCommandTest, APieceTheGatewayRefusesIsAFaultOfThePublishingCall) {
  TempDir smallDir;
  // The limit of 50000 is below the 100000-byte pieces, so the first full piece is already too
  // large.
  GatewayRunner small(smallDir.path(), 50000);
  ScopedEnvironment smallServer{"KADREL_UPLOAD_SERVER", small.base()};
  const UploadRun upload = run(arguments(video), "s3cret\n");
  EXPECT_EQ(upload.status, 1);
  EXPECT_EQ(upload.err, "kadrel-cli upload: An error ocurred, try again later\n");
  EXPECT_EQ(upload.out, "");
  EXPECT_FALSE(files.exists(home.path() / "Kadrel" / "sunset.xml"));
}

TEST_F(UploadCommandTest, AGatewayGoneMidWayEndsTheUploadWithStatusOne) {
  // Long enough that the gateway stops well before the last of its 101 requests.
  EXPECT_TRUE(files.write(video, std::string(10000000, 'v')).ok());
  // Waiting for the first recorded piece puts the break after the login, so the expected message
  // is the one for a lost gateway and not the one for a failed login.
  std::thread stopper([this] {
    while (gateway.pieceRequests().empty()) std::this_thread::yield();
    gateway.stop();
  });
  const UploadRun upload = run(arguments(video), "s3cret\n");
  // Joined before the checks, so the thread is finished with the gateway by the time the fixture
  // is torn down.
  stopper.join();
  EXPECT_EQ(upload.status, 1);
  EXPECT_TRUE(upload.err.starts_with("kadrel-cli upload: The gateway could not be reached: "))
      << upload.err;
  EXPECT_EQ(upload.out, "");
  EXPECT_FALSE(files.exists(home.path() / "Kadrel" / "sunset.xml"));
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
    // Each tested option occurs once in arguments() with its value in the next element, so
    // overwriting that element spoils one value per run.
    const auto option = std::find(args.begin(), args.end(), c.option);
    *(option + 1) = c.value;
    const UploadRun upload = run(args, "s3cret\n");
    EXPECT_EQ(upload.status, 2) << c.option;
    EXPECT_NE(upload.err.find(c.message), std::string::npos) << upload.err;
  }
  std::vector<std::string> untitled = arguments(video);
  // Elements 0 and 1 are the command and the file; erasing 2 and 3 drops the option together with
  // its value.
  untitled.erase(untitled.begin() + 2, untitled.begin() + 4);
  const UploadRun upload = run(untitled, "s3cret\n");
  EXPECT_EQ(upload.status, 2);
  EXPECT_NE(upload.err.find("--title is required"), std::string::npos) << upload.err;
  // Covers all four runs above: arguments are checked before the first request goes out.
  EXPECT_TRUE(gateway.log().empty());
}

}  // namespace

}  // namespace kadrel::cli
