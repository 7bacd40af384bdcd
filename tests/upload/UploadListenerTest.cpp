// The upload controller followed by a listener that is no screen, on services without a stage,
// against the reference gateway.
#include <gtest/gtest.h>

#include <thread>

#include "UploadScreenFixture.h"
#include "media/VideoList.h"
#include "support/HeldFiles.h"
#include "upload/UploadListener.h"

namespace kadrel {
namespace {

// Writes every report down as a line.
class RecordingListener : public UploadListener {
 public:
  // The reference watches lifetime_, which is how the engine notices that a listener is gone
  // without being told. lifetime_ is declared last and so destroyed first, before the reports and
  // url it guards.
  WeakRef<UploadListener> ref() { return WeakRef<UploadListener>(*this, lifetime_.watch()); }

  void loginChecking() override { reports.push_back("loginChecking"); }
  void loginAccepted() override { reports.push_back("loginAccepted"); }
  void loginFailed(const std::string& message, const std::string& reason) override {
    reports.push_back("loginFailed " + message + " | " + reason);
  }
  void passwordNotRemembered() override { reports.push_back("passwordNotRemembered"); }
  void uploadStarted() override { reports.push_back("uploadStarted"); }
  void piecesSent(int sent, int total) override {
    reports.push_back("piecesSent " + std::to_string(sent) + "/" + std::to_string(total));
  }
  void piecesDelivered() override { reports.push_back("piecesDelivered"); }
  void published(const UploadPublished& upload) override {
    reports.push_back("published " + upload.message);
    url = upload.descriptor->value("uploadinfo/url");
  }
  void uploadFailed(const std::string& message) override {
    reports.push_back("uploadFailed " + message);
  }
  void uploadCancelled() override { reports.push_back("uploadCancelled"); }
  void transportFailed(const std::string& reason) override {
    reports.push_back("transportFailed " + reason);
  }

  std::vector<std::string> reports;
  std::string url;

 private:
  Lifetime lifetime_;
};

// Runs the engine without an upload screen. Messages that no listener takes land in notices, so a
// test can tell a report from a notice.
class UploadListening : public UploadScreenFixture {
 protected:
  UploadListening() {
    engine = makeEngine(services);
    engine->onNotice = [this](const std::string& message) { notices.push_back(message); };
  }

  // Whatever services the engine runs on, its settings go through the fixture's own settings
  // object, so swapping the files under an engine does not move where the account is saved. The
  // callback captures the fixture, so an engine must not outlive it.
  std::unique_ptr<Upload> makeEngine(Services& on) {
    return std::make_unique<Upload>(on, [this](const std::string& text, Settings::Saved saved) {
      return settings->saveSettings(text, std::move(saved));
    });
  }

  // The same services on other files.
  Services servicesOn(Files& files) const {
    // The entries are matched by position, and only the second differs from the fixture's. A
    // member added to Services has to be added here in the same place.
    return {services.loop,           files,
            services.camera,         services.paths,
            services.config,         services.appDir,
            services.settings,       services.http,
            services.makeHttpClient, services.cameraSwitch,
            services.credentials,    services.workers};
  }

  void logInAndUpload(const std::filesystem::path& video) { logInAndUpload(*engine, video); }
  // The login has to be settled before the upload begins, because the upload needs the accepted
  // account. The upload itself is only started: the caller settles, and can first change something
  // while it is under way.
  void logInAndUpload(Upload& upload, const std::filesystem::path& video) {
    upload.checkLogin(GatewayRunner::kUser, GatewayRunner::kPassword);
    settle();
    upload.currentTitle = "Sunset";
    upload.currentTags = "sun,sea";
    upload.currentCat = {"Games", "Gaming"};
    upload.currentDesc = "Over the bay";
    upload.uploadTempServer(video);
  }

  // The engine's services alone: no stage, navigator or screen among them.
  Services services = t.context;
  std::unique_ptr<Upload> engine;
  std::vector<std::string> notices;
};

TEST_F(UploadListening, AWholeUploadIsReportedInOrderAndOpensNoScreen) {
  RecordingListener listener;
  engine->listen(listener.ref());
  logInAndUpload(writeVideo("sunset.flv", 350000));  // 4 pieces of 100000 bytes
  settle();

  // Three reports before the pieces, four pieces and two closing reports make nine. 350000 bytes
  // are three full pieces and a last one of 50000.
  ASSERT_EQ(listener.reports.size(), 9u) << testing::PrintToString(listener.reports);
  const std::string id = engine->currentVideoID;
  ASSERT_EQ(id.size(), 11u);
  EXPECT_EQ(listener.reports,
            (std::vector<std::string>{"loginChecking", "loginAccepted", "uploadStarted",
                                      "piecesSent 1/4", "piecesSent 2/4", "piecesSent 3/4",
                                      "piecesSent 4/4", "piecesDelivered",
                                      "published Upload complete - Video ID is " + id}));
  EXPECT_EQ(listener.url, std::string(kWatchPage) + "watch?v=" + id);
  // StartView was there before the upload; a second name would mean that the engine had opened a
  // screen itself.
  EXPECT_EQ(t.nav.names(), std::vector<std::string>{"StartView"});
  EXPECT_TRUE(notices.empty());
}

// Runs the same upload twice, once with a descriptor write that succeeds and once with one that
// fails. Both times the video counts as published, since the gateway already has it; a failed
// write only lengthens the message.
TEST_F(UploadListening, TheDescriptorIsWrittenOnAWorkerAndTheListenerHearsHowThatWent) {
  const auto video = writeVideo("sunset.flv", 1000);
  const auto descriptor = media("sunset.xml");
  struct Case {
    std::string failure;
    // What the message says after the id.
    std::string after;
  };
  // The order of the cases matters: the first leaves a descriptor on the disk, which gives the
  // second something that a failed write could damage.
  for (const Case& c :
       {Case{"", ""}, Case{"No space left on device",
                           "; Cannot save " + descriptor.string() + ": No space left on device"}}) {
    HeldFiles<> files;
    files.holdUnder(descriptor);
    files.failWith(c.failure);
    Services held = servicesOn(files);
    auto upload = makeEngine(held);
    RecordingListener listener;
    upload->listen(listener.ref());
    std::vector<std::string> heardBeforeTheWrite;
    // Asked on the loop while the write runs: what an exit does.
    bool recordingMeanwhile = false;
    std::string heardWhenRecorded;
    files.onArrival([&] {
      // A copy of the reports as they stood when the write began. Its last line must be
      // piecesDelivered, which shows that the published report waits for the write.
      heardBeforeTheWrite = listener.reports;
      // Posted rather than called here, because this callback runs with the write, off the loop's
      // thread, while the engine is to be asked on the loop.
      services.loop.post([&] {
        recordingMeanwhile = upload->recording();
        // Keeps the listener's last report at the moment the callback runs. Were the callback run
        // before the listener was told, this would hold piecesDelivered and the comparison at the
        // end would fail.
        upload->whenRecorded([&] { heardWhenRecorded = listener.reports.back(); });
      });
    });
    const std::string before = fileText(descriptor);
    logInAndUpload(*upload, video);
    settle();

    const std::string id = upload->currentVideoID;
    ASSERT_EQ(id.size(), 11u) << c.failure;
    ASSERT_FALSE(heardBeforeTheWrite.empty()) << c.failure;
    EXPECT_EQ(heardBeforeTheWrite.back(), "piecesDelivered") << c.failure;
    // One entry means one write of the descriptor, and the next check that it did not run on the
    // test's own thread, which runs the loop.
    ASSERT_EQ(files.threads().size(), 1u) << c.failure;
    EXPECT_NE(files.threads().front(), std::this_thread::get_id()) << c.failure;
    EXPECT_EQ(listener.reports.back(), "published Upload complete - Video ID is " + id + c.after);
    EXPECT_EQ(listener.url, std::string(kWatchPage) + "watch?v=" + id) << c.failure;
    // Read through the fixture's plain files, so neither the hold nor the injected failure touches
    // the check.
    const Result<XmlRecord> written = VideoList::readDescriptor(t.files, descriptor);
    if (c.failure.empty()) {
      ASSERT_TRUE(written.ok()) << written.error();
      EXPECT_EQ(written->value("uploadinfo/url"), std::string(kWatchPage) + "watch?v=" + id);
    } else {
      EXPECT_EQ(fileText(descriptor), before) << "a failed write leaves the file as it was";
    }
    EXPECT_TRUE(recordingMeanwhile) << c.failure;
    EXPECT_EQ(heardWhenRecorded, listener.reports.back()) << "told once the listener heard";
    EXPECT_FALSE(upload->recording());
  }
}

// The listener follows the newest upload. Once the second has started, the end of the first can no
// longer be reported as published without being mistaken for the second's, so it arrives through
// onNotice.
TEST_F(UploadListening, AnUploadStartedWhileTheLastOnesDescriptorIsWrittenLetsThatOneEndAsANotice) {
  const auto first = writeVideo("sunset.flv", 1000);
  const auto second = writeVideo("harbour.flv", 1000);
  HeldFiles<> files;
  files.holdUnder(media("sunset.xml"));
  Services held = servicesOn(files);
  auto upload = makeEngine(held);
  std::vector<std::string> told;
  upload->onNotice = [&](const std::string& message) { told.push_back(message); };
  RecordingListener listener;
  upload->listen(listener.ref());
  // Starting the second upload from the loop during the first one's write puts it between the
  // first one's last piece and its published report.
  files.onArrival([&] { services.loop.post([&] { upload->uploadTempServer(second); }); });
  logInAndUpload(*upload, first);
  settle();

  const Result<XmlRecord> written = VideoList::readDescriptor(t.files, media("sunset.xml"));
  ASSERT_TRUE(written.ok()) << written.error();
  const std::string url = written->value("uploadinfo/url");
  // currentVideoID already belongs to the second upload, so the first id is cut out of the
  // descriptor's address: the 8 skipped characters are the length of "watch?v=".
  const std::string firstId = url.substr(url.find("watch?v=") + 8);
  ASSERT_EQ(firstId.size(), 11u) << url;
  EXPECT_EQ(told, std::vector<std::string>{"Upload complete - Video ID is " + firstId});
  const std::string secondId = upload->currentVideoID;
  EXPECT_NE(secondId, firstId);
  EXPECT_EQ(listener.reports.back(), "published Upload complete - Video ID is " + secondId);
  EXPECT_TRUE(t.files.exists(media("harbour.xml")));
}

// Destroying the listener is enough to end the reports; the engine finds its weak reference empty.
// The upload still runs to its end, and its closing message goes to onNotice instead of being
// lost.
TEST_F(UploadListening, AListenerThatEndedHearsNothingAndTheEndIsANotice) {
  auto listener = std::make_unique<RecordingListener>();
  engine->listen(listener->ref());
  logInAndUpload(writeVideo("sunset.flv", 250000));
  // Gone without unlisten, in the middle of the upload.
  listener.reset();
  settle();
  ASSERT_EQ(notices.size(), 1u);
  // An id of 11 characters.
  EXPECT_TRUE(notices[0].starts_with("Upload complete - Video ID is ")) << notices[0];
  // The fixed text before the id is 30 characters long, counting its last space.
  EXPECT_EQ(notices[0].size(), 30u + 11u) << notices[0];
  EXPECT_EQ(t.nav.names(), std::vector<std::string>{"StartView"});
}

TEST_F(UploadListening, AListenerThatLeftHearsNothingMore) {
  RecordingListener listener;
  RecordingListener other;
  engine->listen(listener.ref());
  // A wrong password, refused by the gateway. The reason is empty here, so the recorded line ends
  // right after the bar and its space.
  engine->checkLogin(GatewayRunner::kUser, "guess");
  // Another's leaving does not stop the reports to this one.
  engine->unlisten(other);
  settle();
  engine->unlisten(listener);
  // The same refusal again, now with nobody listening: the two reports expected below are both
  // from the first attempt.
  engine->checkLogin(GatewayRunner::kUser, "guess");
  settle();
  EXPECT_EQ(listener.reports, (std::vector<std::string>{
                                  "loginChecking", "loginFailed The account was not accepted | "}));
}

TEST_F(UploadListening, AnAccountThatCannotBeWrittenToTheSettingsIsANotice) {
  RecordingListener listener;
  engine->listen(listener.ref());
  // Lets earlier work finish before the settings file is blocked, so that the one notice expected
  // below comes from saving the account.
  settle();
  // The write's partial file cannot be made: the settings file keeps what it held.
  const auto partial = Files::partialPathOf(settingsFile());
  // A folder in the place of the partial file makes opening it for writing fail, whatever rights
  // the user running the tests has.
  std::filesystem::create_directories(partial);
  const std::string before = fileText(settingsFile());
  engine->checkLogin(GatewayRunner::kUser, GatewayRunner::kPassword);
  settle();
  // The login stays accepted although its account could not be saved; the failure shows only in
  // the notice.
  EXPECT_EQ(listener.reports, (std::vector<std::string>{"loginChecking", "loginAccepted"}));
  EXPECT_EQ(notices,
            std::vector<std::string>{"Cannot create " + partial.string() + ": Is a directory"});
  EXPECT_EQ(fileText(settingsFile()), before);
  // The settings in memory must not run ahead of the file: a user name that was not written does
  // not appear there either.
  EXPECT_EQ(settings->settingsXML->value("youtube/username"), "") << "what the file holds";
}

}  // namespace
}  // namespace kadrel
