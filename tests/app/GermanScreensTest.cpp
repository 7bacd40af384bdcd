#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <clocale>
#include <cstdlib>
#include <set>
#include <sstream>

#include "PartPainter.h"
#include "Snapshot.h"
#include "capture/Capture.h"
#include "format/Png.h"
#include "library/VideoListView.h"
#include "platform/Translation.h"
#include "platform/VideoPlayerFactory.h"
#include "share/ShareStand.h"
#include "shell/Main.h"
#include "ui/thrownMessage.h"
#include "upload/UploadView.h"

namespace kadrel {
namespace {

// The application as a user who chose German starts it: LANGUAGE=de, the catalogue of the build
// tree found beside the program.
class GermanScreens : public testing::Test {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "de", 1);
    startTranslation();
  }
  void TearDown() override {
    unsetenv("LANGUAGE");
    std::setlocale(LC_MESSAGES, "C");
    startTranslation();
  }
};

void collectTexts(const Part& part, std::vector<const Part*>& texts) {
  if (!part.visible) return;
  if ((part.kind == PartKind::Text || part.kind == PartKind::TextField) && !part.text.empty()) {
    texts.push_back(&part);
  }
  for (const auto& child : part.children()) collectTexts(*child, texts);
}

std::vector<const Part*> shownTexts(Stage& stage) {
  std::vector<const Part*> texts;
  collectTexts(stage.root(), texts);
  collectTexts(stage.overlayLayer(), texts);
  return texts;
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Every text on the stage lies inside its part's box as the painter lays it out, whole, and its
// lines break between words only.
void expectNothingCutOff(Stage& stage) {
  for (const Part* part : shownTexts(stage)) {
    if (part->width <= 0) continue;
    SCOPED_TRACE(part->name + ": " + part->text);
    const double padding = part->kind == PartKind::TextField ? PartPainter::kFieldPadding : 0;
    const PartPainter::TextLayout layout = PartPainter::textLayout(*part, padding);
    const QRectF drawn =
        QFontMetricsF(layout.font).boundingRect(layout.area, layout.flags, layout.text);
    const double height = part->height > 0 ? part->height : drawn.bottom();
    const QRectF box = QRectF(0, 0, part->width, height).adjusted(-0.5, -0.5, 0.5, 0.5);
    EXPECT_TRUE(box.contains(drawn)) << "drawn " << drawn.width() << " x " << drawn.height()
                                     << " in a " << part->width << " x " << part->height << " box";
    EXPECT_EQ(wordsOf(layout.text.toStdString()), wordsOf(part->text))
        << "a word broken across lines: " << layout.text.toStdString();
  }
}

// The texts on the stage that are among the wanted ones.
void expectShown(Stage& stage, const std::set<std::string>& wanted) {
  std::set<std::string> shown;
  for (const Part* part : shownTexts(stage)) shown.insert(part->text);
  for (const std::string& text : wanted) EXPECT_TRUE(shown.count(text)) << "not shown: " << text;
}

// The text of the named part on the stage.
std::string textOf(Stage& stage, const std::string& name) {
  const Part* part = findOnStage(stage, name);
  return part ? part->text : "(no part " + name + ")";
}

void writeFrames(SnapshotApp& app, const std::filesystem::path& folder, int count) {
  const FrameList frames = app.patternFrames(count);
  for (int k = 0; k < count; ++k) {
    const auto file = folder / ("capturedFrame" + std::to_string(k + 1) + ".png");
    ASSERT_TRUE(app.files.write(file, png::encode(*frames.bitmaps[k])).ok());
  }
}

TEST_F(GermanScreens, TheSettingsSpeakGermanAndFit) {
  SnapshotApp app;
  app.startToHome();
  app.nav.push("SettingsView");
  app.loop.advance(1000);
  expectShown(app.stage,
              {"Einstellungen", "KAMERA", "AUFNAHME", "VIDEO", "SONSTIGES", "Aufnahme alle",
               "Aufnahmeart", "Bilder pro Sekunde", "Temporäre beim Beenden löschen", "Automatisch",
               "Laufwerk", "Sekunden", "Von Hand", "Nein", "Speichern"});
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_SettingsView");
}

TEST_F(GermanScreens, EveryOptionPickerSpeaksGermanAndFits) {
  struct Picker {
    const char* item;
    std::set<std::string> texts;
  };
  const Picker pickers[] = {
      {"captureModeListItem", {"Aufnahme", "AUFNAHMEART", "Laufwerk", "Speicher"}},
      {"timeScaleListItem", {"ZEITEINHEIT", "Minuten", "Sekunden"}},
      {"limitModeListItem", {"BEGRENZUNG", "Bilder", "Zeit", "Von Hand"}},
      {"resolutionListItem", {"Video", "AUFNAHMEAUFLÖSUNG"}},
      {"framesPerSecondListItem", {"BILDER PRO SEKUNDE"}},
      {"deleteOnExitListItem", {"Sonstiges", "TEMPORÄRE DATEIEN BEIM BEENDEN LÖSCHEN", "Ja"}},
      {"showTempListItem", {"TEMPORÄRE DATEIEN IN DER LISTE ZEIGEN", "Nein"}},
      {"cameraListItem", {"Kamera", "Automatisch", "Testbild", "Nutzen"}},
      {"captureWindowListItem",
       {"Aufnahme", "AUFNAHMEFENSTER", "Ganztägig", "Sonnenaufgang bis -untergang",
        "Morgen- bis Abenddämmerung"}},
      {"stampListItem", {"Video", "ZEITSTEMPEL", "Aus", "Datum und Uhrzeit", "Zeit"}},
      {"YoutubeCategory", {"Kategorien", "YOUTUBE-KATEGORIEN", "Gemeinnützige Organisationen"}},
  };
  for (const Picker& picker : pickers) {
    SCOPED_TRACE(picker.item);
    SnapshotApp app;
    app.startToHome();
    app.nav.push("SettingsView");
    ScreenData data;
    data.itemData = picker.item;
    app.nav.push("SettingsOptionView", data);
    app.loop.advance(1000);
    ASSERT_EQ(app.nav.activeName(), "SettingsOptionView");
    expectShown(app.stage, picker.texts);
    expectNothingCutOff(app.stage);
  }
}

TEST_F(GermanScreens, TheHomeScreenTheFaqAndTheLibrarysTitleSpeakGermanAndFit) {
  SnapshotApp app;
  app.startToHome();
  expectShown(app.stage, {"Neue Aufnahme", "Bibliothek", "Einstellungen", "Häufige Fragen"});
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_StartView");
  ASSERT_TRUE(tap(app.stage, "whatsNewButton"));
  app.loop.advance(100);
  expectShown(app.stage, {"Was ist neu"});
  expectNothingCutOff(app.stage);

  app.nav.push("FaqView");
  app.loop.advance(1000);
  expectShown(app.stage, {"Häufige Fragen"});
  expectNothingCutOff(app.stage);

  app.nav.push("VideoListView");
  app.loop.advance(1000);
  expectShown(app.stage, {"Aufgenommene Zeitraffer"});
  expectNothingCutOff(app.stage);
}

TEST_F(GermanScreens, TheLongestGermanMessagesFitAToast) {
  for (const char* english : {"The screen may go to sleep during a capture",
                              "No camera found: choose one in Settings, under Camera",
                              "This part of Kadrel is not available in this version.",
                              "Another render is still running: wait for it to end or cancel it",
                              "You cannot render this project twice"}) {
    SnapshotApp app;
    app.startToHome();
    const std::string german = tr(english);
    ASSERT_NE(german, english) << "no German for " << english;
    thrownMessage::raise(german, 2000, app.stage);
    app.loop.advance(300);
    expectShown(app.stage, {german});
    expectNothingCutOff(app.stage);
  }
}

TEST_F(GermanScreens, TheUploadFormAndItsFeedbackSpeakGermanAndFit) {
  SnapshotApp app;
  app.startToHome();
  ScreenData data;
  data.videoFile = app.context.appDir / "sunset.flv";
  app.nav.push("UploadView", data);
  app.loop.advance(500);
  expectShown(app.stage,
              {"Hochladen", "Benutzername", "Passwort", "Mein Konto merken", "Anmelden"});
  expectNothingCutOff(app.stage);
  auto& view = dynamic_cast<UploadView&>(*app.nav.activeScreen());
  for (const char* english :
       {"Login accepted, but the password cannot be remembered on this computer",
        "The password cannot be remembered on this computer, as it has no keyring",
        "Could not log in, check your account or your connectivity",
        "Please fill your username with valid information"}) {
    const std::string german = tr(english);
    ASSERT_NE(german, english) << "no German for " << english;
    view.showFeedback(german);
    expectNothingCutOff(app.stage);
  }

  app.app.main()->uploadClass->logged = true;
  app.nav.pop();
  app.nav.push("UploadView", data);
  app.loop.advance(500);
  expectShown(app.stage, {"Titel", "Schlagwörter", "Kategorie wählen", "Beschreibung",
                          "Auf YouTube hochladen"});
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_UploadView");
}

TEST_F(GermanScreens, TheShareScreenSpeaksGermanAndFits) {
  SnapshotApp app;
  app.startToHome();
  app.nav.push("ShareView", uploadedVideo("https://watch.example/watch?v=Qm3xTl9",
                                          "Harbour at dawn", "Boats leaving"));
  app.loop.advance(500);
  ASSERT_EQ(app.nav.activeName(), "ShareView");
  expectShown(app.stage, {"Teilen", "Kurz-URL"});
  expectNothingCutOff(app.stage);
}

TEST_F(GermanScreens, TheCaptureScreenSpeaksGermanAndFitsIdleRecordingAndWithItsNotice) {
  SnapshotApp app;
  app.startToHome();
  ASSERT_TRUE(tap(app.stage, "newCaptureButton"));
  app.loop.advance(500);
  ASSERT_EQ(app.nav.activeName(), "CaptureView");
  expectShown(app.stage, {"Aufnahme", "Alle 5 Sek.", "Laufwerk", "Speicher"});
  expectNothingCutOff(app.stage);

  ASSERT_TRUE(tap(app.stage, "captureRecordClip"));
  app.loop.advance(12000);
  ASSERT_EQ(app.nav.activeName(), "CaptureView");
  const auto itemText = [&app](const char* item) {
    return findOnStage(app.stage, item)->get("itemText").text;
  };
  EXPECT_EQ(itemText("captureFramesClip"), "3 Bilder aufgenommen");
  EXPECT_TRUE(itemText("captureDiskClip").ends_with(" MB frei")) << itemText("captureDiskClip");
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_CaptureView_recording");

  Part& notice = *findOnStage(app.stage, "captureNoticeClip");
  notice.get("itemText").text = Capture::cameraLostText(12);
  notice.visible = true;
  expectShown(app.stage, {"Kamera verloren, neue Verbindung … 12 Bilder ausgelassen"});
  expectNothingCutOff(app.stage);
}

TEST_F(GermanScreens, TheCaptureScreenOffersTheUnfinishedCaptureInGerman) {
  SnapshotApp app;
  app.startToHome();
  writeFrames(app, app.context.appDir / "tmp" / "tempCaptured_1", 1);
  ASSERT_TRUE(app.files
                  .write(app.context.appDir / "tmp" / "tempCaptured_1.xml",
                         "<kadrel_capture><captureEvery>5</captureEvery><timeScale>seconds"
                         "</timeScale><ended>no</ended></kadrel_capture>")
                  .ok());
  ASSERT_TRUE(tap(app.stage, "newCaptureButton"));
  app.loop.advance(500);
  expectShown(app.stage, {"Letzte Aufnahme fortsetzen? tempCaptured_1, 1 Bild"});
  expectNothingCutOff(app.stage);
}

TEST_F(GermanScreens, ThePreviewAndItsRenderSpeakGermanAndFit) {
  SnapshotApp app;
  app.startToHome();
  app.openPreview();
  app.loop.advance(500);
  expectShown(app.stage, {"Vorschau", "Aufgenommene Bilder: 3", "Aufnahmedauer: 00:21",
                          "Bildrate (Bilder pro Sekunde)", "Schleife und Ausgabe", "Schleife",
                          "Video", "Bildfolge", "Dateiname ...", "Rendern"});
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_PreviewView");

  // The untouched name field holds the German placeholder, which is no name to render under.
  ASSERT_TRUE(tap(app.stage, "renderButton"));
  app.loop.advance(100);
  EXPECT_EQ(textOf(app.stage, "feedback"), "Bitte einen gültigen Dateinamen eingeben");
  EXPECT_FALSE(app.app.main()->renderClass->busy());

  ASSERT_TRUE(tap(app.stage, "filenameInput"));
  app.stage.typeText("sunset");
  app.stage.keyDown(KEY_ENTER);
  ASSERT_TRUE(tap(app.stage, "renderButton"));
  app.loop.advance(40);
  ASSERT_TRUE(app.app.main()->renderClass->busy());
  expectShown(app.stage, {"Abbrechen", "Rendern als FLV ... ", "Wird gerendert ..."});
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_PreviewView_rendering");

  app.loop.advance(3000);
  ASSERT_FALSE(app.app.main()->renderClass->busy());
  expectShown(app.stage, {"Rendern fertig", "Gespeichert als sunset.flv", "Rendern"});
  expectNothingCutOff(app.stage);
}

TEST_F(GermanScreens, TheLibrarysRowsMenusQuestionsAndRenderSpeakGermanAndFit) {
  SnapshotApp app;
  app.startToHome();
  app.context.settings->setValue("showTemp", "yes");
  const auto media = app.context.appDir;
  ASSERT_TRUE(app.files.write(media / "harbour.flv", std::string(1 << 20, 'x')).ok());
  XmlRecord descriptor = VideoList::descriptorFor("harbour.flv");
  descriptor.setValue("uploadinfo/url", "https://watch.example/watch?v=abc");
  ASSERT_TRUE(VideoList::writeDescriptor(app.files, media / "harbour.xml", descriptor).ok());
  writeFrames(app, media / "trip", 1);
  writeFrames(app, media / "tmp" / "tempCaptured_2", 12);
  app.nav.push("VideoListView");
  app.loop.advance(1000);
  expectShown(app.stage, {"Aufgenommene Zeitraffer", "Gerendertes FLV", "Hochgeladen", "Bildfolge",
                          "1 Bild", "Bildfolge (temporär)", "12 Bilder"});
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_VideoListView");

  auto& view = dynamic_cast<VideoListView&>(*app.nav.activeScreen());
  const auto rowOf = [&view](const std::string& name) -> capturedListItemRenderer& {
    for (videoListSkin* skin : view.videoList->rows()) {
      if (skin->visible && skin->_itemData.name == name) return *skin->_itemRenderer;
    }
    throw std::logic_error("no row shows " + name);
  };
  const auto tapPart = [&app](Part& part) {
    app.stage.pointerDown(part.stageCentre());
    app.stage.pointerUp(part.stageCentre());
    app.loop.advance(100);
  };
  capturedListItemRenderer& video = rowOf("harbour.flv");
  tapPart(video.itemRendererShadow());
  ASSERT_TRUE(video.itemRendererSelected().visible);
  expectShown(app.stage, {"Abspielen", "Teilen", "Löschen", "Abbrechen"});
  expectNothingCutOff(app.stage);
  tapPart(video.get("listDeleteButton"));
  ASSERT_TRUE(video.itemRendererConfirmation().visible);
  expectShown(app.stage, {"Wirklich löschen?", "Ja", "Nein"});
  expectNothingCutOff(app.stage);
  tapPart(video.get("listConfirmCancelButton"));
  tapPart(video.get("listCancelButton"));

  capturedListItemRenderer& capture = rowOf("tempCaptured_2");
  tapPart(capture.itemRendererShadow());
  expectShown(app.stage, {"Vorschau", "Rendern"});
  tapPart(capture.get("listRenderButton"));
  expectShown(app.stage, {"Jetzt rendern?"});
  expectNothingCutOff(app.stage);
  // The row is rebuilt when the render ends: it is looked at while the render runs.
  Part& confirm = capture.get("listConfirmButton");
  app.stage.pointerDown(confirm.stageCentre());
  app.stage.pointerUp(confirm.stageCentre());
  Part& progress = capture.itemRendererProgress();
  ASSERT_TRUE(progress.visible);
  for (int step = 0; step < 1000 && progress.get("lineTwo").text.empty(); ++step) {
    ASSERT_TRUE(app.app.main()->renderClass->busy());
    app.loop.advance(1);
  }
  expectShown(app.stage, {"Bildfolge wird gerendert", "Abbrechen"});
  EXPECT_TRUE(progress.get("lineTwo").text.starts_with("Bild ")) << progress.get("lineTwo").text;
  EXPECT_TRUE(progress.get("lineTwo").text.ends_with(" von 12")) << progress.get("lineTwo").text;
  expectNothingCutOff(app.stage);
}

TEST_F(GermanScreens, ThePlayerTellsInGermanThatAVideoCannotBePlayed) {
  SnapshotApp app;
  app.context.makeVideoPlayer = makeVideoPlayer;
  app.startToHome();
  ASSERT_TRUE(app.files.write(app.context.appDir / "trip.flv", "FLV").ok());
  ScreenData data;
  data.videoURL = (app.context.appDir / "trip.flv").string();
  app.nav.push("PlayerView", data);
  app.loop.runUntilIdle();
  const std::string message = textOf(app.stage, "playerMessage");
  EXPECT_EQ(message,
            "Das Video " + data.videoURL + " kann nicht abgespielt werden: es ist keine FLV-Datei");
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_PlayerView");
}

}  // namespace
}  // namespace kadrel
