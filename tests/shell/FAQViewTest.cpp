#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "shell/KadrelApp.h"
#include "support/TestApp.h"
#include "ui/Scroller.h"
#include "ui/Theme.h"

namespace kadrel {
namespace {

struct FaqFixture {
  FaqFixture() {
    app.launch();
    test.loop.advance(4500);
    EXPECT_TRUE(tap(test.stage, "faqButton"));
    test.loop.runUntilIdle();
  }

  TestContext test;
  KadrelApp app{test.context};
};

TEST(FAQView, ShowsTheQuestionsPictureInAScrollerUnderItsTitle) {
  FaqFixture faq;
  ASSERT_EQ(faq.test.nav.activeName(), "FaqView");
  EXPECT_EQ(faq.test.nav.activeScreen()->title(), "FAQ");
  EXPECT_EQ(findOnStage(faq.test.stage, "titleText")->text, "FAQ");

  Part& picture = *findOnStage(faq.test.stage, "faqText");
  auto* scroller = dynamic_cast<Scroller*>(picture.parent());
  ASSERT_NE(scroller, nullptr);
  EXPECT_GE(scroller->toStage({0, 0}).y, theme::kTitleBarHeight) << "below the title bar";
  EXPECT_LE(picture.toStage({0, 0}).x + picture.width * picture.scaleX, 480) << "fits across";
  ASSERT_GT(scroller->maxScroll(), 0);

  // A drag up moves the picture up, and it stops at its bottom.
  const Point start = scroller->stageCentre();
  faq.test.stage.pointerDown(start);
  faq.test.stage.pointerMove({start.x, start.y - 300});
  faq.test.stage.pointerUp({start.x, start.y - 300});
  EXPECT_DOUBLE_EQ(scroller->scrollOffset(), 300);
  scroller->scrollTo(1e9);
  EXPECT_DOUBLE_EQ(scroller->scrollOffset(), scroller->maxScroll());
}

TEST(FAQView, TheAnswersNameTheDesktopKeys) {
  std::ifstream in(KADREL_SOURCE_DIR "/assets/faqText.svg");
  const std::string faq((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(faq.empty());
  EXPECT_NE(faq.find(">Esc goes one screen back"), std::string::npos);
  EXPECT_NE(faq.find("On the home screen press Esc<"), std::string::npos);
  EXPECT_NE(faq.find("F11 switches"), std::string::npos);
  for (const char* deviceKey : {"Back goes", "press Back", "Menu switches"}) {
    EXPECT_EQ(faq.find(deviceKey), std::string::npos) << deviceKey;
  }
}

TEST(FAQView, BackButtonAndBackKeyBothLeadHome) {
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "back key" : "back button");
    FaqFixture faq;
    ASSERT_EQ(faq.test.nav.activeName(), "FaqView");
    if (key) {
      faq.test.device.press(DeviceKey::Back);
    } else {
      EXPECT_TRUE(tap(faq.test.stage, "backButton"));
    }
    faq.test.loop.runUntilIdle();
    EXPECT_EQ(faq.test.nav.names(), std::vector<std::string>{"StartView"});
    EXPECT_FALSE(faq.test.device.exitCode.has_value());
  }
}

// The picture's last line is a link to the maker's web site, reached by scrolling down.
TEST(FAQView, TheLastLineOpensTheWebSite) {
  FaqFixture faq;
  auto* scroller = dynamic_cast<Scroller*>(findOnStage(faq.test.stage, "faqText")->parent());
  ASSERT_NE(scroller, nullptr);
  EXPECT_FALSE(tap(faq.test.stage, "faqWebsiteLink")) << "out of view at first";
  scroller->scrollTo(1e9);
  ASSERT_TRUE(tap(faq.test.stage, "faqWebsiteLink"));
  ASSERT_EQ(faq.test.links.opened.size(), 1u);
  EXPECT_EQ(faq.test.links.opened[0], faq.test.context.config.get(Config::kWebsiteUrl));
  EXPECT_EQ(faq.test.links.opened[0].rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace kadrel
