#include "UploadScreenFixture.h"

#include <fstream>

#include "settings/SettingsOptionView.h"
#include "settings/optionListItem.h"

namespace kadrel {

UploadScreenFixture::UploadScreenFixture() {
  t.context.config.set(Config::kUploadServer, proxy.base());
  t.context.config.set(Config::kWatchPage, kWatchPage);
  t.context.makeHttpClient = [this](EventLoop& loop) {
    return std::make_unique<ObservedHttpClient>(loop, onRequest);
  };
  settings = std::make_unique<Settings>(t.context);
  upload =
      std::make_unique<Upload>(t.context, [this](const std::string& text, Settings::Saved saved) {
        return settings->saveSettings(text, std::move(saved));
      });
  for (const char* name : {"StartView", "ShareView"}) {
    t.nav.registerScreen(
        name, [name](const ScreenData& data) { return std::make_unique<Screen>(name, data); });
  }
  t.nav.registerScreen("UploadView", [this](const ScreenData& data) {
    return std::make_unique<UploadView>(t.context, *upload, data);
  });
  t.nav.registerScreen("SettingsOptionView", [this](const ScreenData& data) {
    return std::make_unique<SettingsOptionView>(t.context, *settings, upload->currentCat, data);
  });
  t.nav.push("StartView");
}

UploadScreenFixture::~UploadScreenFixture() {
  onRequest = nullptr;
  t.nav.popToFirst();
  settle();
}

std::string UploadScreenFixture::patternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

std::filesystem::path UploadScreenFixture::writeVideo(const std::string& name, std::size_t bytes) {
  EXPECT_TRUE(t.files.write(media(name), patternBytes(bytes)).ok());
  return media(name);
}

std::string UploadScreenFixture::fileText(const std::filesystem::path& path) const {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void UploadScreenFixture::open(const std::filesystem::path& video) {
  ScreenData data;
  data.videoFile = video;
  t.nav.push("UploadView", std::move(data));
  settle();
}

UploadView& UploadScreenFixture::view() {
  auto* screen = dynamic_cast<UploadView*>(t.nav.activeScreen());
  if (!screen) throw std::logic_error("the upload screen is not the active screen");
  return *screen;
}

bigInputClipUI& UploadScreenFixture::input(const std::string& name) {
  auto* field = dynamic_cast<bigInputClipUI*>(view().find(name));
  if (!field) throw std::logic_error("no field " + name);
  return *field;
}

void UploadScreenFixture::typeInto(const std::string& field, const std::string& text) {
  EXPECT_TRUE(tap(t.stage, field)) << field;
  EXPECT_EQ(t.stage.focus(), &input(field).field()) << field;
  t.stage.typeText(text);
}

void UploadScreenFixture::logIn(const std::string& password, bool remember) {
  typeInto("userInput", GatewayRunner::kUser);
  typeInto("passInput", password);
  if (remember) {
    EXPECT_TRUE(tap(t.stage, "storeAccountBox"));
    // The box is ticked once the keyring has answered.
    settle();
  }
  EXPECT_TRUE(tap(t.stage, "loginButton"));
  settle();
}

void UploadScreenFixture::fillForm(const std::string& tags) {
  typeInto("titleInput", "Sunset");
  typeInto("tagsInput", tags);
  ASSERT_TRUE(tap(t.stage, "catDown"));
  settle();
  auto* picker = dynamic_cast<SettingsOptionView*>(t.nav.activeScreen());
  ASSERT_NE(picker, nullptr) << "the category field opens the picker";
  bool chosen = false;
  for (Part* part : picker->optionList().listItemData) {
    auto* option = static_cast<optionListItem*>(part);
    if (option->title() != "Gaming") continue;
    t.stage.pointerDown(option->stageCentre());
    t.stage.pointerUp(option->stageCentre());
    chosen = true;
    break;
  }
  ASSERT_TRUE(chosen);
  settle();
  typeInto("descriptionText", "Over the bay");
  pressEnter();
  t.stage.typeText("at dusk");
  t.stage.setFocus(nullptr);
}

std::string UploadScreenFixture::toastText() {
  const auto& toasts = t.stage.overlayLayer().children();
  for (auto it = toasts.rbegin(); it != toasts.rend(); ++it) {
    if (Part* text = (*it)->find("messageText")) return text->text;
  }
  return {};
}

}  // namespace kadrel
