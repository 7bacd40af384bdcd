#pragma once

#include <functional>
#include <string>

#include "platform/Translation.h"
#include "settings/Settings.h"
#include "ui/AppContext.h"
#include "ui/PanelHost.h"
#include "ui/Screen.h"

namespace kadrel {

// The home screen: new capture, library, settings and FAQ, three share links, the maker's web
// site, the version label and the what's-new panel.
class StartView : public Screen {
 public:
  StartView(AppContext& context, Settings& settings, const ScreenData& data);

  static constexpr double kLogoWidth = 204;
  static constexpr double kLogoHeight = 767;
  static constexpr double kHomeTextTop = 265;
  static constexpr const char* kTweetText =
      "Capture astonishing #time-lapse videos in your #android device with Kadrel";

  void layout(int width, int height) override;

  static constexpr const char* kNoCameraText =
      trMark("No camera found: choose one in Settings, under Camera");

  // Runs each time the screen completes a layout.
  void updateHandler();
  // Opens the capture screen; without a camera, says how to choose one instead.
  void startCaptureHandler();
  void togglePopUpVersionHandler();
  std::string getAppVersion() const;

  // The share links, built at the first layout.
  std::string facebookLink;
  std::string twitterLink;
  std::string buzzLink;

  // The share page addresses for a web site.
  static std::string facebookShareLink(const std::string& site);
  static std::string twitterShareLink(const std::string& site);
  static std::string buzzPostLink(const std::string& site);

 private:
  void build();
  PanelHost& addButtonPanel(const std::string& name, double width, double height,
                            std::function<void()> tapped);
  void addShareGroup(const std::string& group, const std::string& picture, const std::string* link);
  void buildPopUp();
  void fitLogo(int width, int height);
  void socialMediaClickHandler(const std::string& link);
  void openLink(const std::string& link);

  AppContext& context_;
  Settings& settings_;
  std::string site_;
  bool linksBuilt_ = false;
  PanelHost* logo_ = nullptr;
  PanelHost* homeText_ = nullptr;
  Part* popUp_ = nullptr;
};

}  // namespace kadrel
