#include "library/VideoListView.h"

#include "platform/Translation.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr double kListWidth = capturedListItemRenderer::kWidth;
constexpr double kDimmedShadow = 0.85;
constexpr double kDimmedThumbnail = 0.25;

double listHeight(double stageHeight) {
  return std::max(0.0, stageHeight - theme::kTitleBarHeight);
}

}  // namespace

VideoListView::VideoListView(AppContext& context, VideoList& library, Render& render,
                             const ScreenData& data)
    : Screen("VideoListView", data, trMark("Captured Time Lapses")),
      context_(context),
      library_(library),
      render_(render),
      work_(context, library) {
  Part& root = this->root();
  const double width = context_.stage.width();
  const double height = context_.stage.height();
  widgets::addBackground(root, width, height);
  auto list = std::make_unique<LibraryList>(context_.stage, kListWidth, listHeight(height),
                                            [this] { return makeRow(); });
  list->y = theme::kTitleBarHeight;
  videoList = static_cast<LibraryList*>(&root.add(std::move(list)));
  widgets::addTitleBar(root, width, title(), [this] { backButtonHandler(); });
}

VideoListView::~VideoListView() = default;

void VideoListView::activate() {
  itemRenderersArray.clear();
  rescan();
}

void VideoListView::layout(int width, int height) {
  widgets::fitChrome(root(), width, height, context_.stage);
  videoList->x = (width - kListWidth) / 2;
  videoList->setViewHeight(listHeight(height));
}

void VideoListView::rescan() {
  const unsigned scan = ++latestScan_;
  work_.scan([this, scan](std::vector<FileEntry> entries) {
    if (scan == latestScan_) videoList->setData(std::move(entries));
  });
}

std::unique_ptr<videoListSkin> VideoListView::makeRow() {
  auto row = std::make_unique<videoListSkin>(*this, context_.stage);
  itemRenderersArray.push_back({row->_itemRenderer, row->_image});
  // A row made while a menu is open (the window grew) joins the dimmed rows.
  if (selected_) dim(itemRenderersArray.back());
  return row;
}

void VideoListView::selectRow(videoListSkin& row) {
  videoList->scrollingEnabled = false;
  for (const auto& registered : itemRenderersArray) dim(registered);
  row.panelInFront(true);
  capturedListItemRenderer& panel = *row._itemRenderer;
  capturedListItemRenderer::showOverlay(panel.itemRendererSelected());
  panel.childrenTouchable = true;
  selected_ = &row;
  videoList->selectedIndex = videoList->rowIndex(row);
}

void VideoListView::deselect(videoListSkin& row) {
  videoList->scrollingEnabled = true;
  for (const auto& registered : itemRenderersArray) restore(registered);
  row.panelInFront(false);
  row.clearSelection();
  selected_ = nullptr;
  videoList->selectedIndex = -1;
}

void VideoListView::showQuestion(videoListSkin& row, bool asking) {
  Part& menu = row._itemRenderer->itemRendererSelected();
  if (asking) {
    capturedListItemRenderer::hideOverlay(menu);
  } else {
    capturedListItemRenderer::showOverlay(menu);
  }
  row.panelInFront(!asking);
  row._image->alpha = asking ? 1 : kDimmedThumbnail;
}

void VideoListView::dim(const RegisteredRow& row) {
  row.renderer->itemRendererShadow().alpha = kDimmedShadow;
  row.renderer->childrenTouchable = false;
  row.image->alpha = kDimmedThumbnail;
}

void VideoListView::restore(const RegisteredRow& row) {
  capturedListItemRenderer::hideOverlay(row.renderer->itemRendererSelected());
  row.renderer->itemRendererShadow().alpha = 0;
  row.renderer->childrenTouchable = true;
  row.image->alpha = 1;
}

void VideoListView::backButtonHandler() {
  context_.nav.popToFirst();
}

}  // namespace kadrel
