#include "library/videoListSkin.h"

#include <algorithm>

#include "library/CaptureListEvent.h"
#include "library/VideoListView.h"
#include "platform/Translation.h"
#include "preview/PreviewView.h"
#include "ui/Widgets.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

using Panel = capturedListItemRenderer;

}  // namespace

videoListSkin::videoListSkin(VideoListView& view, Stage& stage)
    : Part("videoListSkin"), view_(view) {
  setBounds(0, 0, Panel::kWidth, Panel::kHeight);
  touchable = false;
  _itemRenderer = static_cast<Panel*>(&add(std::make_unique<Panel>(stage)));
  _image = &add("image");
  _image->setBounds(Panel::kThumbnailX, Panel::kThumbnailY, Panel::kThumbnailWidth,
                    Panel::kThumbnailHeight);
  _image->touchable = false;
  _image->childrenTouchable = false;
  artwork_ = &_image->add("thumbnailArtwork", PartKind::Picture);
  artwork_->setBounds(0, 0, Panel::kThumbnailWidth, Panel::kThumbnailHeight);
  artwork_->looks = {Look::picture(VideoList::kDefaultThumbnail)};
  bitmap_ = &_image->add("thumbnailBitmap", PartKind::BitmapView);
  bitmap_->smoothing = true;

  _itemRenderer->addEventListener(CaptureListEvent::LIST_ITEM_CLICK,
                                  [this](Event& event) { listItemClickHandler(event); });
  _itemRenderer->addEventListener(CaptureListEvent::LIST_MENU_CLICK,
                                  [this](Event& event) { listMenuClickHandler(event); });
  followRenders();
}

videoListSkin::~videoListSkin() {
  if (render_) render_->unlisten(renderListener_);
}

void videoListSkin::bind(const FileEntry& entry) {
  // A row bound to another entry shows none of the previous one's content while its own is
  // read: blank lines and no picture.
  if (entry.path != _itemData.path) showPlaceholder();
  _itemData = entry;
  updateItemRenderer();
  // A reused row shows the progress of its new entry's render, or none.
  const Render& render = view_.render();
  if (render.running() && rendersThisEntry(render.running()->entry)) {
    showRenderProgress(render.lastProgress());
  } else {
    hideRenderProgress();
  }
}

// --- the render of this row's entry ---

void videoListSkin::followRenders() {
  render_ = weakRef(view_.render());
  Part& panel = _itemRenderer->itemRendererProgress();
  panel.get("lineOne").text = tr("Rendering sequence");
  panel.get("renderCancelButton").addEventListener(events::CLICK, [this](Event&) {
    if (render_ && render_->running() && rendersThisEntry(render_->running()->entry)) {
      render_->cancelRenderHandler();
    }
  });
  RenderListener listener;
  listener.started = [this](const RenderStart& start) {
    if (rendersThisEntry(start.entry)) {
      showRenderProgress({start.source, start.entry, 0, start.total, nullptr});
    }
  };
  listener.progress = [this](const RenderProgress& progress) {
    if (rendersThisEntry(progress.entry)) showRenderProgress(progress);
  };
  const auto stopped = [this](const RenderStart& start, const std::string&) {
    if (rendersThisEntry(start.entry)) hideRenderProgress();
  };
  listener.failed = stopped;
  listener.cancelled = stopped;
  renderListener_ = render_->listen(std::move(listener));
}

bool videoListSkin::rendersThisEntry(const std::filesystem::path& entry) const {
  return !entry.empty() && entry == _itemData.path;
}

void videoListSkin::showRenderProgress(const RenderProgress& progress) {
  Part& panel = _itemRenderer->itemRendererProgress();
  const double share = progress.total > 0 ? static_cast<double>(progress.done) / progress.total : 0;
  panel.get("itemRenderProgressBar").scaleX = share;
  panel.get("lineTwo").text = fillIn(
      tr("Frame {1} of {2}"), {std::to_string(progress.done), std::to_string(progress.total)});
  Panel::showOverlay(panel);
}

void videoListSkin::hideRenderProgress() {
  Panel::hideOverlay(_itemRenderer->itemRendererProgress());
}

RenderListener videoListSkin::starterListener() {
  // The row may be gone by the end: the player and the toast need only the stage and navigator.
  Stage& stage = view_.context().stage;
  Navigator& nav = view_.context().nav;
  RenderListener listener;
  listener.ended = [&nav](const RenderEnd& end) {
    ScreenData data;
    data.videoURL = end.written.string();
    nav.push("PlayerView", std::move(data));
  };
  listener.failed = [&stage](const RenderStart&, const std::string& message) {
    thrownMessage::raise(message, PreviewView::kRenderToastMs, stage);
  };
  return listener;
}

// --- the row's content and thumbnail: read off the loop, for the rows on screen only ---

void videoListSkin::updateItemRenderer() {
  if (classifying_) {
    classifyAgain_ = true;
    return;
  }
  classifying_ = true;
  classifyAgain_ = false;
  view_.work().classify(_itemData,
                        [this, path = _itemData.path, alive = lifetime()](LibraryRow row) {
                          if (alive.alive()) classified(path, row);
                        });
}

void videoListSkin::classified(const std::filesystem::path& path, const LibraryRow& row) {
  classifying_ = false;
  // The row was bound to another entry, or refreshed, meanwhile: read it again.
  if (path != _itemData.path || classifyAgain_) {
    updateItemRenderer();
    if (path != _itemData.path) return;
  }
  showRow(row);
}

void videoListSkin::showRow(const LibraryRow& row) {
  _itemRenderer->firstLine().text = row.title;
  _itemRenderer->firstLine().textColor = Panel::titleColor(row.titleTone);
  _itemRenderer->secLine().text = row.kind;
  _itemRenderer->thirdLine().text = row.sizeLine;
  _itemRenderer->setItemRendererMode(row.rowMode, row.uploaded);
  xmlLoaded = row.descriptor;
  showThumbnail(row.thumbnailPath);
}

void videoListSkin::showPlaceholder() {
  for (Part* line :
       {&_itemRenderer->firstLine(), &_itemRenderer->secLine(), &_itemRenderer->thirdLine()}) {
    line->text.clear();
  }
  xmlLoaded.reset();
  wantedThumbnail_.clear();
  bitmap_->bitmap.reset();
  shownThumbnail_.clear();
  artwork_->visible = false;
}

void videoListSkin::showThumbnail(const std::filesystem::path& path) {
  wantedThumbnail_ = path;
  if (path.empty()) {
    showDefaultThumbnail();
    return;
  }
  if (path == shownThumbnail_) return;
  // The previous entry's picture must not stand for this one while the new one loads.
  bitmap_->bitmap.reset();
  shownThumbnail_.clear();
  artwork_->visible = false;
  if (!loadingThumbnail_) loadThumbnail();
}

void videoListSkin::loadThumbnail() {
  loadingThumbnail_ = true;
  view_.work().loadThumbnail(wantedThumbnail_, Panel::kThumbnailWidth, Panel::kThumbnailHeight,
                             [this, alive = lifetime()](Thumbnail thumbnail) {
                               if (alive.alive()) thumbnailLoaded(thumbnail);
                             });
}

void videoListSkin::thumbnailLoaded(const Thumbnail& thumbnail) {
  loadingThumbnail_ = false;
  if (thumbnail.path != wantedThumbnail_) {
    // The row was bound to another entry meanwhile: that one's picture is the one to show.
    if (!wantedThumbnail_.empty() && wantedThumbnail_ != shownThumbnail_) loadThumbnail();
    return;
  }
  if (!thumbnail.bitmap) {
    showDefaultThumbnail();
    return;
  }
  bitmap_->bitmap = thumbnail.bitmap;
  bitmap_->setBounds(thumbnail.x, thumbnail.y, thumbnail.width, thumbnail.height);
  shownThumbnail_ = thumbnail.path;
  artwork_->visible = false;
}

void videoListSkin::showDefaultThumbnail() {
  bitmap_->bitmap.reset();
  shownThumbnail_.clear();
  artwork_->visible = true;
}

// --- taps and actions ---

void videoListSkin::panelInFront(bool front) {
  auto panel = remove(*_itemRenderer);
  if (front) {
    add(std::move(panel));
  } else {
    addAt(0, std::move(panel));
  }
}

void videoListSkin::listItemClickHandler(Event&) {
  const bool video = _itemRenderer->itemRendererMode() == LibraryRow::Mode::Video;
  selection_ = Selection{
      _itemData, xmlLoaded,
      video ? _itemData.name : _itemData.name + " (" + _itemRenderer->thirdLine().text + ")"};
  view_.selectRow(*this);
}

void videoListSkin::listMenuClickHandler(Event& event) {
  if (!selection_) return;
  const std::string code = static_cast<CaptureListEvent&>(event).code();
  const FileEntry& entry = selection_->entry;
  Navigator& nav = view_.context().nav;
  ScreenData data;
  if (code == CaptureListEvent::ITEM_PLAY) {
    data.videoURL = entry.path.string();
    nav.push("PlayerView", std::move(data));
  } else if (code == CaptureListEvent::ITEM_PREVIEW) {
    data.imagesArray.files = framesOf(entry);
    data.captureMethod = "list";
    data.filename = entry.name;
    nav.push("PreviewView", std::move(data));
  } else if (code == CaptureListEvent::ITEM_UPLOAD) {
    data.videoFile = entry.path;
    nav.push("UploadView", std::move(data));
  } else if (code == CaptureListEvent::ITEM_SHARE) {
    if (selection_->descriptor) data.xmlInfo = std::make_shared<XmlRecord>(*selection_->descriptor);
    nav.push("ShareView", std::move(data));
  } else if (code == CaptureListEvent::ITEM_RENDER) {
    askConfirmation(tr("Render this now ?"), renderHandler_, &videoListSkin::renderClickHandler);
  } else if (code == CaptureListEvent::ITEM_DELETE) {
    askConfirmation(tr("Confirm delete ?"), deleteHandler_, &videoListSkin::deleteClickHandler);
  } else if (code == CaptureListEvent::ITEM_CANCEL) {
    view_.deselect(*this);
  }
}

void videoListSkin::askConfirmation(const std::string& text, ListenerId& handler,
                                    void (videoListSkin::*answer)(Event&)) {
  Part& confirmation = _itemRenderer->itemRendererConfirmation();
  confirmation.get("confirmText").text = text;
  Part& subject = confirmation.get("confirmSubject");
  subject.text = selection_->subject;
  // A long name is set smaller rather than cut.
  widgets::fitFont(subject, view_.context().stage, Panel::kSubjectFontSize);
  Panel::showOverlay(confirmation);
  view_.showQuestion(*this, true);
  if (handler) return;
  handler = confirmation.addEventListener(CaptureListEvent::LIST_MENU_CLICK,
                                          [this, answer](Event& event) { (this->*answer)(event); });
}

bool videoListSkin::confirmationAnswered(Event& event, ListenerId& handler) {
  Part& confirmation = _itemRenderer->itemRendererConfirmation();
  Panel::hideOverlay(confirmation);
  confirmation.removeEventListener(handler);
  handler = 0;
  view_.showQuestion(*this, false);
  return static_cast<CaptureListEvent&>(event).code() == CaptureListEvent::ITEM_CONFIRM;
}

void videoListSkin::renderClickHandler(Event& event) {
  if (!confirmationAnswered(event, renderHandler_) || !selection_) return;
  const FileEntry& folder = selection_->entry;
  RenderRequest request;
  request.mode = RenderMode::VideoOnList;
  request.name = folder.name;
  request.frames = framesOf(folder);
  request.entry = folder.path;
  if (const auto refusal = view_.render().renderFileLapse(request, starterListener())) {
    thrownMessage::raise(Render::refusalText(*refusal), PreviewView::kRenderToastMs,
                         view_.context().stage);
  }
}

void videoListSkin::deleteClickHandler(Event& event) {
  if (!confirmationAnswered(event, deleteHandler_) || !selection_) return;
  // An entry that is already gone, or one that cannot go, leaves nothing to tell: the fresh
  // scan shows what the folder holds.
  view_.work().remove(selection_->entry, [&view = view_](const Status& removed) {
    removed.ignoreFailure();
    view.rescan();
  });
  view_.deselect(*this);
}

std::vector<std::filesystem::path> videoListSkin::framesOf(const FileEntry& folder) const {
  return view_.library().sequenceFrames(folder.path);
}

}  // namespace kadrel
