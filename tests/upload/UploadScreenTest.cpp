// The upload screen and its controller, through the stage, against the reference gateway.
#include <gtest/gtest.h>

#include "UploadScreenFixture.h"
#include "media/VideoList.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

using UploadScreen = UploadScreenFixture;

// A piece or the closing request, not a remote call.
bool isPiece(const HttpRequest& request) {
  return request.url.find("sendVideo.php") != std::string::npos;
}

TEST_F(UploadScreen, LogsInUploadsWritesTheDescriptorAndOpensTheShareScreen) {
  const fs::path video = writeVideo("sunset.flv", 650000);  // 7 pieces of 100000 bytes
  XmlRecord before = VideoList::descriptorFor("sunset.flv");
  before.setValue("shareinfo/facebook", "posted");
  ASSERT_TRUE(VideoList::writeDescriptor(t.files, media("sunset.xml"), before).ok());
  open(video);
  EXPECT_EQ(view().state(), "login");

  logIn();
  EXPECT_EQ(view().state(), "info");
  EXPECT_EQ(feedback(), "Login accepted");
  EXPECT_TRUE(upload->logged);

  fillForm();
  EXPECT_EQ(input("titleInput").text(), "Sunset") << "the form survives the category picker";
  EXPECT_EQ(view().catDown->getSource().get("catLabel").text, "Gaming");
  EXPECT_EQ(buttonLine("lineOne"), "Upload to YouTube");

  // What the button says as each request goes out: after k pieces, the (k+1)-th request.
  std::vector<std::string> progress;
  onRequest = [&](const HttpRequest& request) {
    if (isPiece(request)) progress.push_back(buttonLine("lineOne") + " | " + buttonLine("lineTwo"));
  };
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  EXPECT_EQ(feedback(), "Uploading to YouTube ...");
  EXPECT_TRUE(view().uploadingMask->visible);
  settle();

  const std::vector<std::string> expected = {
      "Uploading ... | ",
      "Uploading ...14% | Click to cancel",
      "Uploading ...28% | Click to cancel",
      "Uploading ...42% | Click to cancel",
      "Uploading ...57% | Click to cancel",
      "Uploading ...71% | Click to cancel",
      "Uploading ...85% | Click to cancel",
      "Uploading ...100% | Click to cancel",
  };
  EXPECT_EQ(progress, expected);

  ASSERT_EQ(t.nav.activeName(), "ShareView");
  const std::string id = upload->currentVideoID;
  ASSERT_EQ(id.size(), 11u);
  const auto shared = t.nav.activeScreen()->data().xmlInfo;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->value("uploadinfo/url"), std::string(kWatchPage) + "watch?v=" + id);

  const Result<XmlRecord> written = VideoList::readDescriptor(t.files, media("sunset.xml"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->value("filename"), "sunset.flv");
  EXPECT_EQ(written->value("shareinfo/facebook"), "posted") << "other elements stay as they were";
  EXPECT_EQ(written->value("uploadinfo/method"), "youtube");
  EXPECT_EQ(written->value("uploadinfo/title"), "Sunset");
  EXPECT_EQ(written->value("uploadinfo/description"), "Over the bay\nat dusk");
  EXPECT_EQ(written->value("uploadinfo/category"), "Games");
  EXPECT_EQ(written->value("uploadinfo/tags"), "sun,sea, sky");
  EXPECT_EQ(written->value("uploadinfo/url"), std::string(kWatchPage) + "watch?v=" + id);
  EXPECT_EQ(fileText(gateway.data() / "videos" / (id + ".flv")), patternBytes(650000));
  EXPECT_TRUE(upload->uploading) << "the upload screen's button now opens the watch page";

  // As the gateway received them: every piece but the last of exactly 100000 bytes, as text/xml,
  // and the calls as AMF.
  std::vector<std::string> pieces(6, "text/xml 100000");
  pieces.insert(pieces.end(), {"text/xml 50000", "text/xml 0"});
  EXPECT_EQ(proxy.pieceLines(), pieces);
  EXPECT_EQ(proxy.callLines(), (std::vector<std::string>{"application/x-amf YouTube.checkLogin",
                                                         "application/x-amf YouTube.sendYouTube"}));
}

TEST_F(UploadScreen, AfterTheUploadTheButtonOpensTheWatchPageAndBackClearsTheForm) {
  open(writeVideo("harbour.flv", 1000));
  logIn();
  fillForm();
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  ASSERT_EQ(t.nav.activeName(), "ShareView");
  const std::string id = upload->currentVideoID;
  t.nav.pop();
  settle();
  EXPECT_EQ(buttonLine("lineOne"), "File Uploaded");
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  EXPECT_EQ(t.links.opened, std::vector<std::string>{std::string(kWatchPage) + "watch?v=" + id});
  EXPECT_TRUE(fs::exists(media("harbour.xml"))) << "a missing descriptor is created";

  ASSERT_TRUE(tap(t.stage, "backButton"));
  settle();
  EXPECT_TRUE(upload->currentTitle.empty());
  EXPECT_TRUE(upload->currentCat.empty());
  EXPECT_TRUE(upload->currentVideoID.empty());
  EXPECT_FALSE(upload->uploading);
  open(media("harbour.flv"));
  EXPECT_EQ(view().state(), "info") << "still logged in";
  EXPECT_EQ(input("titleInput").text(), "Title");
  EXPECT_EQ(input("titleInput").field().textColor, 0x717171u);
}

TEST_F(UploadScreen, ARefusedLoginSaysSoAndStoresNothing) {
  open(writeVideo("sunset.flv", 1000));
  const std::string settingsBefore = fileText(settingsFile());
  logIn("wrong", true);
  EXPECT_EQ(feedback(), "The account was not accepted");
  EXPECT_EQ(view().state(), "login");
  EXPECT_FALSE(upload->logged);
  EXPECT_EQ(fileText(settingsFile()), settingsBefore);
  EXPECT_TRUE(t.credentials->entries.empty());
}

TEST_F(UploadScreen, AGatewayOutOfReachIsAFailedLogin) {
  // Port 1 on this machine: nothing listens there.
  t.context.config.set(Config::kUploadServer, "http://127.0.0.1:1/");
  open(writeVideo("sunset.flv", 1000));
  const std::string settingsBefore = fileText(settingsFile());
  logIn();
  EXPECT_EQ(feedback(), "Could not log in, check your account or your connectivity");
  EXPECT_EQ(view().state(), "login");
  EXPECT_FALSE(upload->logged);
  EXPECT_EQ(fileText(settingsFile()), settingsBefore);
}

TEST_F(UploadScreen, ARememberedAccountKeepsThePasswordOnlyInTheKeyring) {
  open(writeVideo("sunset.flv", 1000));
  logIn(GatewayRunner::kPassword, true);
  ASSERT_EQ(feedback(), "Login accepted");
  EXPECT_EQ(t.credentials->entries.at("youtubePassword"), GatewayRunner::kPassword);
  const std::string stored = fileText(settingsFile());
  EXPECT_EQ(stored.find(GatewayRunner::kPassword), std::string::npos) << stored;
  EXPECT_EQ(settings->settingsXML->value("storeAccount"), "yes");
  EXPECT_EQ(settings->settingsXML->value("youtube/username"), "alice");
  EXPECT_TRUE(settings->settingsXML->has("youtube/password"));
  EXPECT_EQ(settings->settingsXML->value("youtube/password"), "");

  // The next run opens with the account filled in, the password masked.
  upload->logged = false;
  t.nav.pop();
  open(media("sunset.flv"));
  EXPECT_EQ(input("userInput").text(), "alice");
  EXPECT_EQ(input("userInput").field().textColor, 0x333333u);
  EXPECT_EQ(input("passInput").text(), GatewayRunner::kPassword);
  EXPECT_TRUE(input("passInput").field().masked);
  EXPECT_TRUE(view()._storeAccount);

  // Enter in the password field logs in without remembering: the stored password goes.
  ASSERT_TRUE(tap(t.stage, "passInput"));
  pressEnter();
  settle();
  EXPECT_EQ(view().state(), "info");
  EXPECT_TRUE(t.credentials->entries.empty());
  EXPECT_EQ(settings->settingsXML->value("storeAccount"), "no");
  EXPECT_EQ(settings->settingsXML->value("youtube/username"), "alice");
}

TEST_F(UploadScreen, WithoutAKeyringTheBoxStaysOffSaysWhyAndTheUserNameStays) {
  t.credentials->running = false;
  open(writeVideo("sunset.flv", 1000));
  typeInto("userInput", "alice");
  ASSERT_TRUE(tap(t.stage, "storeAccountBox"));
  settle();
  EXPECT_EQ(feedback(), "The password cannot be remembered on this computer, as it has no keyring");
  EXPECT_FALSE(view()._storeAccount);
  EXPECT_EQ(view().storeAccountBox->getSource().get("storeAccountTick").look, 1);
  EXPECT_EQ(input("userInput").text(), "alice");

  // A remembered account on a computer whose keyring has gone since: its name, the box off.
  XmlRecord remembered = *settings->settingsXML;
  remembered.setValue("storeAccount", "yes");
  remembered.setValue("youtube/username", "alice");
  ASSERT_TRUE(settings->saveSettings(remembered.toString()).ok());
  t.nav.pop();
  open(media("sunset.flv"));
  EXPECT_EQ(input("userInput").text(), "alice");
  EXPECT_FALSE(view()._storeAccount);
  EXPECT_EQ(view().storeAccountBox->getSource().get("storeAccountTick").look, 1);
}

TEST_F(UploadScreen, AKeyringThatFailsWhenThePasswordIsStoredIsSaidInOneSentence) {
  open(writeVideo("sunset.flv", 1000));
  typeInto("userInput", GatewayRunner::kUser);
  typeInto("passInput", GatewayRunner::kPassword);
  ASSERT_TRUE(tap(t.stage, "storeAccountBox"));
  settle();
  ASSERT_TRUE(view()._storeAccount);
  t.credentials->running = false;
  ASSERT_TRUE(tap(t.stage, "loginButton"));
  settle();
  EXPECT_EQ(view().state(), "info");
  EXPECT_EQ(feedback(), "Login accepted, but the password cannot be remembered on this computer");
  EXPECT_EQ(fileText(settingsFile()).find(GatewayRunner::kPassword), std::string::npos);
  EXPECT_EQ(settings->settingsXML->value("youtube/username"), "alice");
}

TEST_F(UploadScreen, ALoginToAPlainHttpServerElsewhereSaysWhyItWasNotSent) {
  t.context.config.set(Config::kUploadServer, "http://192.0.2.1/");
  open(writeVideo("sunset.flv", 1000));
  logIn();
  EXPECT_EQ(feedback(),
            "The upload server http://192.0.2.1/upload/gateway.php is not reached over https, so "
            "the account is not sent to it");
  EXPECT_EQ(view().state(), "login");
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(UploadScreen, AnOlderSettingsFileStillGivesItsPassword) {
  XmlRecord older = *settings->settingsXML;
  older.setValue("storeAccount", "yes");
  older.setValue("youtube/username", "alice");
  older.setValue("youtube/password", "fromfile");
  ASSERT_TRUE(settings->saveSettings(older.toString()).ok());
  open(writeVideo("sunset.flv", 1000));
  EXPECT_EQ(input("passInput").text(), "fromfile");
  EXPECT_TRUE(input("passInput").field().masked);
}

TEST_F(UploadScreen, TheLoginButtonAndTheUploadButtonCheckTheirFieldsInOrder) {
  open(writeVideo("sunset.flv", 1000));
  ASSERT_TRUE(tap(t.stage, "loginButton"));
  EXPECT_EQ(feedback(), "Please fill your username with valid information");
  typeInto("userInput", "Username");
  ASSERT_TRUE(tap(t.stage, "loginButton"));
  EXPECT_EQ(feedback(), "Please fill your username with valid information")
      << "the placeholder's own text counts as empty";
  input("userInput").showText("alice");
  ASSERT_TRUE(tap(t.stage, "loginButton"));
  EXPECT_EQ(feedback(), "Please fill your password with valid information");
  EXPECT_FALSE(input("passInput").field().masked) << "the placeholder shows unmasked";

  typeInto("passInput", GatewayRunner::kPassword);
  EXPECT_TRUE(input("passInput").field().masked);
  ASSERT_TRUE(tap(t.stage, "loginButton"));
  settle();
  ASSERT_EQ(view().state(), "info");
  const struct {
    const char* field;  // filled before the tap; empty: nothing more
    const char* message;
    const char* focused;
  } steps[] = {
      {"", "Please input a valid title", "titleInput"},
      {"titleInput", "Please input at least one valid tag", "tagsInput"},
      {"tagsInput", "Please select a category", ""},
  };
  for (const auto& step : steps) {
    if (*step.field) typeInto(step.field, "x");
    ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
    EXPECT_EQ(feedback(), step.message);
    EXPECT_EQ(t.stage.focus(), *step.focused ? &input(step.focused).field() : nullptr)
        << step.message;
  }
  upload->currentCat = {"Games", "Gaming"};
  Part& button = view().uploadButtonClip->getSource();
  ASSERT_TRUE(pressOn(t.stage, "uploadButtonClip"));
  EXPECT_EQ(button.look, 2) << "pressed while held";
  releaseOn(t.stage, "uploadButtonClip");
  EXPECT_EQ(button.look, 1);
  EXPECT_EQ(feedback(), "Please input a valid description");
  EXPECT_EQ(t.stage.focus(), &input("descriptionText").field());
  EXPECT_FALSE(upload->uploading);
}

TEST_F(UploadScreen, EnterMovesFromFieldToField) {
  open(writeVideo("sunset.flv", 1000));
  typeInto("userInput", "alice");
  pressEnter();
  EXPECT_EQ(t.stage.focus(), &input("passInput").field());
  t.stage.typeText(GatewayRunner::kPassword);
  pressEnter();
  settle();
  ASSERT_EQ(view().state(), "info") << "Enter in the password field logs in";
  typeInto("titleInput", "Sunset");
  pressEnter();
  EXPECT_EQ(t.stage.focus(), &input("tagsInput").field());
  EXPECT_EQ(upload->currentTitle, "Sunset") << "leaving the field commits it";
  pressEnter();
  EXPECT_EQ(t.stage.focus(), &input("descriptionText").field());
}

TEST_F(UploadScreen, TappingTheButtonDuringTheUploadCancelsItAndASecondUploadNeedsNoLogin) {
  open(writeVideo("sunset.flv", 650000));
  logIn();
  fillForm();
  // What the client sends, as "piece" and "call" (the gateway's AMF endpoint).
  std::vector<std::string> sent;
  bool cancelled = false;
  onRequest = [&](const HttpRequest& request) {
    sent.push_back(isPiece(request) ? "piece" : "call");
    if (sent.size() == 3 && !cancelled) {
      cancelled = true;
      EXPECT_EQ(buttonLine("lineTwo"), "Click to cancel");
      EXPECT_TRUE(tap(t.stage, "uploadButtonClip")) << "the mask leaves the button usable";
    }
  };
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  EXPECT_EQ(feedback(), "Upload cancelled by user");
  EXPECT_EQ(buttonLine("lineOne"), "Upload to YouTube");
  EXPECT_EQ(buttonLine("lineTwo"), "");
  EXPECT_EQ(view().uploadButtonClip->getSource().get("progressBar").scaleX, 0);
  EXPECT_FALSE(view().uploadingMask->visible);
  EXPECT_FALSE(upload->uploading);
  EXPECT_EQ(sent, std::vector<std::string>(3, "piece")) << "nothing follows the request under way";
  EXPECT_EQ(t.nav.activeName(), "UploadView");

  sent.clear();
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  ASSERT_EQ(t.nav.activeName(), "ShareView");
  std::vector<std::string> whole(8, "piece");
  whole.push_back("call");
  EXPECT_EQ(sent, whole) << "the pieces and the publishing call, no new login";
}

TEST_F(UploadScreen, AnUploadWhoseScreenWasLeftGoesOnAndEndsWithAToast) {
  open(writeVideo("sunset.flv", 250000));
  logIn();
  fillForm();
  int pieces = 0;
  onRequest = [&](const HttpRequest& request) {
    if (!isPiece(request) || ++pieces != 2) return;
    EXPECT_TRUE(tap(t.stage, "backButton"));
    // A new upload screen, for another video, is not the left upload's to write into.
    ScreenData data;
    data.videoFile = media("other.flv");
    t.nav.push("UploadView", std::move(data));
  };
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  ASSERT_EQ(t.nav.activeName(), "UploadView") << "the share screen is not opened";
  EXPECT_EQ(buttonLine("lineOne"), "Upload to YouTube");
  EXPECT_EQ(feedback(), "");
  EXPECT_FALSE(view().uploadingMask->visible);
  const Result<XmlRecord> written = VideoList::readDescriptor(t.files, media("sunset.xml"));
  ASSERT_TRUE(written.ok()) << written.error();
  const std::string url = written->value("uploadinfo/url");
  const std::string id = url.substr(url.rfind('=') + 1);
  EXPECT_EQ(url, std::string(kWatchPage) + "watch?v=" + id);
  EXPECT_EQ(written->value("uploadinfo/title"), "Sunset") << "the form as it was at the start";
  EXPECT_EQ(toastText(), "Upload complete - Video ID is " + id);
  EXPECT_TRUE(upload->currentVideoID.empty());
}

TEST_F(UploadScreen, AVideoThatCannotBeReadIsReportedAndTheScreenReset) {
  open(media("gone.flv"));
  logIn();
  fillForm();
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  EXPECT_EQ(feedback().rfind("The video could not be read: ", 0), 0u) << feedback();
  EXPECT_EQ(buttonLine("lineOne"), "Upload to YouTube");
  EXPECT_FALSE(view().uploadingMask->visible);
  EXPECT_FALSE(upload->uploading);
  EXPECT_TRUE(gateway.pieceRequests().empty());
}

}  // namespace
}  // namespace kadrel

namespace kadrel {
namespace {

TEST_F(UploadScreen, ACancelAfterThePiecesStillTakesThePublishingAnswer) {
  open(writeVideo("sunset.flv", 150000));
  logIn();
  fillForm();
  onRequest = [&](const HttpRequest& request) {
    if (isPiece(request)) return;
    EXPECT_EQ(feedback(), "Upload complete, getting response from YouTube");
    EXPECT_TRUE(tap(t.stage, "uploadButtonClip"));
    EXPECT_EQ(feedback(), "Upload cancelled by user");
  };
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  ASSERT_EQ(t.nav.activeName(), "ShareView");
  const Result<XmlRecord> written = VideoList::readDescriptor(t.files, media("sunset.xml"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->value("uploadinfo/url"),
            std::string(kWatchPage) + "watch?v=" + upload->currentVideoID);
}

TEST_F(UploadScreen, AFailedPublishingCallKeepsTheFormForASecondTry) {
  open(writeVideo("sunset.flv", 1000));
  logIn();
  fillForm();
  // A gateway in plain http away from this machine gets no account: the call fails unsent.
  t.context.config.set(Config::kUploadServer, "http://192.0.2.1/");
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  EXPECT_EQ(feedback(),
            "The upload server http://192.0.2.1/upload/gateway.php is not reached over https, so "
            "the account is not sent to it");
  EXPECT_FALSE(upload->uploading);
  EXPECT_FALSE(view().uploadingMask->visible);
  EXPECT_EQ(buttonLine("lineOne"), "Upload to YouTube");
  EXPECT_EQ(input("titleInput").text(), "Sunset");

  t.context.config.set(Config::kUploadServer, proxy.base());
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  ASSERT_EQ(t.nav.activeName(), "ShareView");
  const Result<XmlRecord> written = VideoList::readDescriptor(t.files, media("sunset.xml"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->value("uploadinfo/tags"), "sun,sea, sky");
}

TEST_F(UploadScreen, APublishingResultThatIsNoVideoIdIsAFailedUploadAndGoesNowhere) {
  open(writeVideo("sunset.flv", 1000));
  logIn();
  fillForm();
  const AmfValue notIds[] = {
      AmfValue::null(),
      AmfValue(),
      AmfValue::string(""),
      AmfValue::number(42),
      AmfValue::boolean(true),
      AmfValue::string("abc/../x"),
      AmfValue::string("ab cd"),
      AmfValue::string("ab?v=1"),
      AmfValue::string("<b>x</b>"),
      AmfValue::string("caf\xC3\xA9"),
  };
  for (const AmfValue& result : notIds) {
    proxy.answerPublishingWith(result);
    ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
    settle();
    const std::string what = testing::PrintToString(result.text());
    ASSERT_EQ(t.nav.activeName(), "UploadView") << what;
    EXPECT_EQ(feedback(), "An error ocurred, try again later") << what;
    EXPECT_FALSE(upload->uploading) << what;
    EXPECT_TRUE(upload->currentVideoID.empty()) << what;
    EXPECT_EQ(buttonLine("lineOne"), "Upload to YouTube") << what;
    EXPECT_FALSE(fs::exists(media("sunset.xml"))) << what;
  }
  proxy.answerPublishingWith(AmfValue::string("Ab_9-xYz"));
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  ASSERT_EQ(t.nav.activeName(), "ShareView");
  const Result<XmlRecord> written = VideoList::readDescriptor(t.files, media("sunset.xml"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->value("uploadinfo/url"), "https://watch.example.org/watch?v=Ab_9-xYz");
}

TEST_F(UploadScreen, ANewUploadAfterACancelOfThePublishingCallStillTakesItsAnswer) {
  open(writeVideo("sunset.flv", 150000));
  logIn();
  fillForm();
  bool restarted = false;
  onRequest = [&](const HttpRequest& request) {
    if (isPiece(request) || restarted) return;
    restarted = true;
    // The publishing call goes out: cancel, and start again at once.
    EXPECT_TRUE(tap(t.stage, "uploadButtonClip"));
    EXPECT_EQ(feedback(), "Upload cancelled by user");
    EXPECT_TRUE(tap(t.stage, "uploadButtonClip"));
  };
  ASSERT_TRUE(tap(t.stage, "uploadButtonClip"));
  settle();
  ASSERT_TRUE(restarted);
  ASSERT_EQ(t.nav.activeName(), "ShareView") << "the second upload ends on the share screen";
  const std::string second = upload->currentVideoID;
  const std::string toast = toastText();
  const std::string prefix = "Upload complete - Video ID is ";
  ASSERT_TRUE(toast.starts_with(prefix)) << "the first upload's answer is told: " << toast;
  const std::string first = toast.substr(prefix.size());
  EXPECT_NE(first, second);
  EXPECT_EQ(fileText(gateway.data() / "videos" / (first + ".flv")), patternBytes(150000));
  EXPECT_EQ(fileText(gateway.data() / "videos" / (second + ".flv")), patternBytes(150000));
}

}  // namespace
}  // namespace kadrel
