#pragma once

#include <string>

#include "media/LibraryRow.h"
#include "ui/Part.h"
#include "ui/Stage.h"

namespace kadrel {

// The panel of one library row: three text lines, the tap surface that dims the row
// (itemRendererShadow), the action menu (itemRendererSelected), the confirmation overlay
// (itemRendererConfirmation) and the render-progress overlay (itemRendererProgress). Its buttons
// raise CaptureListEvent: the menu's on the panel, the confirmation's on the overlay.
class capturedListItemRenderer : public Part {
 public:
  explicit capturedListItemRenderer(Stage& stage);

  static constexpr double kWidth = 480;
  static constexpr double kHeight = 126;
  // Where the row's thumbnail sits over the panel.
  static constexpr double kThumbnailX = 8;
  static constexpr double kThumbnailY = 1.5;
  static constexpr double kThumbnailWidth = 185;
  static constexpr double kThumbnailHeight = 123;
  // The largest font of the line that names what a question is about.
  static constexpr double kSubjectFontSize = 16;

  // Title colours of sequence rows: capture folders stand out from rendered sequences.
  static constexpr std::uint32_t kCaptureTitleColor = 0xFFFF00;
  static constexpr std::uint32_t kSequenceTitleColor = 0xFF931E;
  static std::uint32_t titleColor(LibraryRow::Tone tone);

  // Video (Play, Upload or Share by uploaded, and the uploadedMark on an uploaded one) or
  // Sequence (Preview, Render); both offer Delete and Cancel.
  void setItemRendererMode(LibraryRow::Mode mode, bool uploaded);
  LibraryRow::Mode itemRendererMode() const { return mode_; }

  // Shows an overlay at full strength and lets it take touches, or hides it and makes it deaf.
  static void showOverlay(Part& overlay);
  static void hideOverlay(Part& overlay);

  Part& firstLine() { return *firstLine_; }
  Part& secLine() { return *secLine_; }
  Part& thirdLine() { return *thirdLine_; }
  Part& itemRendererShadow() { return *shadow_; }
  Part& itemRendererSelected() { return *menu_; }
  Part& itemRendererConfirmation() { return *confirmation_; }
  Part& itemRendererProgress() { return *progress_; }

 private:
  void buildMenu(Stage& stage);
  void buildConfirmation(Stage& stage);
  void buildUploadedMark();
  void buildProgress(Stage& stage);
  // A button that raises its action code on target when clicked.
  Part& addActionButton(Part& parent, const std::string& name, const std::string& label,
                        double width, Part& target, Stage& stage);

  LibraryRow::Mode mode_ = LibraryRow::Mode::Sequence;
  Part* firstLine_ = nullptr;
  Part* secLine_ = nullptr;
  Part* thirdLine_ = nullptr;
  Part* shadow_ = nullptr;
  Part* menu_ = nullptr;
  Part* confirmation_ = nullptr;
  Part* progress_ = nullptr;
  Part* uploadedMark_ = nullptr;
};

}  // namespace kadrel
