#include "preview/PlayerView.h"

#include <filesystem>

#include "media/VideoList.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {
constexpr double kMargin = 16;
}  // namespace

PlayerView::PlayerView(AppContext& context, const ScreenData& data)
    : Screen("PlayerView", data), context_(context), loader_(context.loop) {
  build();
  loadFirstFrame();
}

void PlayerView::build() {
  Part& root = this->root();
  const double width = context_.stage.width();
  widgets::addBackground(root, width, context_.stage.height());
  videoDisplay = &root.add("videoDisplay", PartKind::BitmapView);
  videoDisplay->touchable = false;
  const std::filesystem::path video = data().videoURL;
  widgets::addLabel(root, "videoName", video.filename().string(), kMargin, 0, width - 2 * kMargin,
                    34, theme::kTitleSize, theme::kText, TextAlign::Center)
      .bold = true;
  widgets::addLabel(root, "videoFolder", video.parent_path().string(), kMargin, 0,
                    width - 2 * kMargin, 24, theme::kSmallSize, theme::kTextMuted,
                    TextAlign::Center);
}

void PlayerView::loadFirstFrame() {
  const auto thumbnail = VideoList::companionPath(data().videoURL, ".png");
  if (!context_.files.exists(thumbnail)) return;
  loader_.decodeFile(thumbnail, [this](DecodedImage image) {
    if (!image.bitmap) return;
    videoDisplay->bitmap = image.bitmap;
    fitFrame();
  });
}

void PlayerView::layout(int width, int height) {
  widgets::fitChrome(root(), width, height);
  fitFrame();
  Part& name = root().get("videoName");
  name.width = width - 2 * kMargin;
  name.y = height - 120;
  Part& folder = root().get("videoFolder");
  folder.width = name.width;
  folder.y = name.y + 40;
}

// The first frame fills the display's width, centred, with its aspect ratio kept.
void PlayerView::fitFrame() {
  const double width = context_.stage.width();
  const double height = context_.stage.height();
  if (!videoDisplay->bitmap || videoDisplay->bitmap->width() <= 0) return;
  const double factor = width / videoDisplay->bitmap->width();
  videoDisplay->width = width;
  videoDisplay->height = videoDisplay->bitmap->height() * factor;
  videoDisplay->x = 0;
  videoDisplay->y = (height - videoDisplay->height) / 2;
}

}  // namespace kadrel
