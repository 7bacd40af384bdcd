#pragma once

#include <memory>
#include <string>

#include "format/Xml.h"
#include "share/Share.h"
#include "share/ShareView.h"
#include "support/TestApp.h"
#include "ui/ScreenData.h"

namespace kadrel {

// What the share screen opens with: the descriptor of a video uploaded to url, with its title
// and description where given.
inline ScreenData uploadedVideo(const std::string& url, const std::string& title = "",
                                const std::string& description = "") {
  auto descriptor = std::make_shared<XmlRecord>(*XmlRecord::parse("<KadrelDescriptor/>"));
  if (!title.empty()) descriptor->setValue("uploadinfo/title", title);
  if (!description.empty()) descriptor->setValue("uploadinfo/description", description);
  descriptor->setValue("uploadinfo/url", url);
  ScreenData data;
  data.xmlInfo = descriptor;
  return data;
}

// The share screen of share on the test's stage, over the start screen it goes back to, which
// is shown.
inline void standShareScreen(TestContext& t, Share& share) {
  t.nav.registerScreen("StartView", [](const ScreenData& data) {
    return std::make_unique<Screen>("StartView", data);
  });
  t.nav.registerScreen("ShareView", [&t, &share](const ScreenData& data) {
    return std::make_unique<ShareView>(t.context, share, data);
  });
  share.initSharing();
  t.nav.push("StartView");
}

}  // namespace kadrel
