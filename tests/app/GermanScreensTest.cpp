#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <clocale>
#include <cstdlib>
#include <set>

#include "PartPainter.h"
#include "Snapshot.h"
#include "platform/Translation.h"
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

// Every text on the stage lies inside its part's box as the painter lays it out, whole.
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
  }
}

// The texts on the stage that are among the wanted ones.
void expectShown(Stage& stage, const std::set<std::string>& wanted) {
  std::set<std::string> shown;
  for (const Part* part : shownTexts(stage)) shown.insert(part->text);
  for (const std::string& text : wanted) EXPECT_TRUE(shown.count(text)) << "not shown: " << text;
}

TEST_F(GermanScreens, TheSettingsSpeakGermanAndFit) {
  SnapshotApp app;
  app.startToHome();
  app.nav.push("SettingsView");
  app.loop.advance(1000);
  expectShown(app.stage,
              {"Einstellungen", "KAMERA", "AUFNAHME", "VIDEO", "SONSTIGES", "Aufnahme alle",
               "Aufnahmeart", "Bilder pro Sekunde", "Temporäre beim Beenden löschen", "Automatisch",
               "Festplatte", "Sekunden", "Von Hand", "Nein", "Speichern"});
  expectNothingCutOff(app.stage);
  Snapshot::writeAndCheck(app.stage, "German_SettingsView");
}

TEST_F(GermanScreens, EveryOptionPickerSpeaksGermanAndFits) {
  struct Picker {
    const char* item;
    std::set<std::string> texts;
  };
  const Picker pickers[] = {
      {"captureModeListItem", {"Aufnahme", "AUFNAHMEART", "Festplatte", "Speicher"}},
      {"timeScaleListItem", {"ZEITEINHEIT", "Minuten", "Sekunden"}},
      {"limitModeListItem", {"BEGRENZUNG", "Bilder", "Zeit", "Von Hand"}},
      {"resolutionListItem", {"Video", "AUFNAHMEAUFLÖSUNG"}},
      {"framesPerSecondListItem", {"BILDER PRO SEKUNDE"}},
      {"deleteOnExitListItem", {"Sonstiges", "TEMPORÄRE DATEIEN BEIM BEENDEN LÖSCHEN", "Ja"}},
      {"showTempListItem", {"TEMPORÄRE DATEIEN IN DER LISTE ZEIGEN", "Nein"}},
      {"cameraListItem", {"Kamera", "Automatisch", "Testbild", "Nutzen"}},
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
                              "This part of Kadrel is not available in this version."}) {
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

}  // namespace
}  // namespace kadrel
