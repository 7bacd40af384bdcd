#pragma once

#include <vector>

#include "library/LibraryList.h"
#include "library/LibraryWork.h"
#include "library/videoListSkin.h"
#include "media/VideoList.h"
#include "ui/AppContext.h"
#include "ui/Screen.h"

namespace kadrel {

class Render;

// The library screen: one row per entry of the media folder, each with an action menu that
// plays, previews, renders, uploads, shares or deletes it.
class VideoListView : public Screen {
 public:
  VideoListView(AppContext& context, VideoList& library, Render& render, const ScreenData& data);
  ~VideoListView() override;

  // Empties the registry of rows and lists the media folder afresh.
  void activate() override;
  void layout(int width, int height) override;

  // Gives the list a fresh scan of the media folder, made off the loop: the rows change when it
  // arrives. Only the latest scan asked for is shown.
  void rescan();
  // Scrolling off; every row dimmed and deaf; this row's panel in front with its menu open.
  void selectRow(videoListSkin& row);
  // Scrolling back on; every row normal; this row's panel behind its thumbnail again.
  void deselect(videoListSkin& row);
  // A question over the selected row: its menu put away and its thumbnail shown at full
  // strength beside the question, so that the user sees what is asked about; or back to the menu.
  void showQuestion(videoListSkin& row, bool asking);
  // Back to the home screen.
  void backButtonHandler();

  AppContext& context() { return context_; }
  VideoList& library() { return library_; }
  Render& render() { return render_; }
  LibraryWork& work() { return work_; }

  // A row's panel and its thumbnail, as registered when the row was made.
  struct RegisteredRow {
    capturedListItemRenderer* renderer;
    Part* image;
  };
  std::vector<RegisteredRow> itemRenderersArray;
  LibraryList* videoList = nullptr;

 private:
  std::unique_ptr<videoListSkin> makeRow();
  void dim(const RegisteredRow& row);
  void restore(const RegisteredRow& row);

  AppContext& context_;
  VideoList& library_;
  Render& render_;
  LibraryWork work_;
  videoListSkin* selected_ = nullptr;
  unsigned latestScan_ = 0;
};

}  // namespace kadrel
