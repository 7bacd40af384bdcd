#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "format/Xml.h"
#include "library/LibraryWork.h"
#include "library/capturedListItemRenderer.h"
#include "platform/Files.h"
#include "platform/WeakRef.h"
#include "preview/Render.h"
#include "ui/Part.h"

namespace kadrel {

class VideoListView;

// One row of the library list, 480 x 126, reused for whichever entry the list binds it to. It
// holds its panel and, in front of it, the thumbnail; it is not touch-sensitive itself. It
// hears every render and shows the progress of the one that renders its entry.
class videoListSkin : public Part {
 public:
  videoListSkin(VideoListView& view, Stage& stage);
  ~videoListSkin() override;

  // Takes the entry and shows it (updateItemRenderer).
  void bind(const FileEntry& entry);
  // The row content of the media folder's rules: lines, title colour, mode, Upload or Share,
  // thumbnail and descriptor. Read off the loop; shown when it arrives.
  void updateItemRenderer();

  void listItemClickHandler(Event& event);
  void listMenuClickHandler(Event& event);
  void renderClickHandler(Event& event);
  void deleteClickHandler(Event& event);

  // The panel in front of the thumbnail (a menu is open) or behind it.
  void panelInFront(bool front);

  // The entry an open menu acts on, taken when the row was selected: by the time a button is
  // pressed the row may show another entry.
  struct Selection {
    FileEntry entry;
    std::optional<XmlRecord> descriptor;
    // What a question names: the file, or the folder with its number of images.
    std::string subject;
  };
  void clearSelection() { selection_.reset(); }

  FileEntry _itemData;
  capturedListItemRenderer* _itemRenderer = nullptr;
  // The thumbnail box; its child thumbnailBitmap shows the picture letterboxed.
  Part* _image = nullptr;
  std::optional<XmlRecord> xmlLoaded;

 private:
  void askConfirmation(const std::string& text, ListenerId& handler,
                       void (videoListSkin::*answer)(Event&));
  std::vector<std::filesystem::path> framesOf(const FileEntry& folder) const;
  // Hides the confirmation and drops its handler; true when the answer was the confirm button.
  bool confirmationAnswered(Event& event, ListenerId& handler);
  void classified(const std::filesystem::path& path, const LibraryRow& row);
  void showRow(const LibraryRow& row);
  void showPlaceholder();
  void showThumbnail(const std::filesystem::path& path);
  void loadThumbnail();
  void thumbnailLoaded(const Thumbnail& thumbnail);
  void showDefaultThumbnail();
  void followRenders();
  RenderListener starterListener();
  bool rendersThisEntry(const std::filesystem::path& entry) const;
  void showRenderProgress(const RenderProgress& progress);
  void hideRenderProgress();

  VideoListView& view_;
  WeakRef<Render> render_;
  Render::ListenerId renderListener_ = 0;
  std::optional<Selection> selection_;
  Part* bitmap_ = nullptr;
  Part* artwork_ = nullptr;
  ListenerId renderHandler_ = 0;
  ListenerId deleteHandler_ = 0;
  // At most one read of the row's content and one of its picture on their way per row, so a
  // fast scroll does not queue work for rows long gone; a row bound again meanwhile reads anew.
  bool classifying_ = false;
  bool classifyAgain_ = false;
  // The picture this row should show and the one it shows.
  std::filesystem::path wantedThumbnail_;
  std::filesystem::path shownThumbnail_;
  bool loadingThumbnail_ = false;
};

}  // namespace kadrel
