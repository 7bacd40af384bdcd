#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Lifetime.h"
#include "platform/Translation.h"
#include "ui/AppContext.h"
#include "ui/PanelHost.h"
#include "ui/Screen.h"
#include "upload/Upload.h"
#include "upload/UploadListener.h"
#include "upload/bigInputClipUI.h"

namespace kadrel {

// The screen that publishes one rendered video: "login" takes the account, "info" the title,
// tags, category and description, and the upload button starts the upload, opens the uploaded
// video's watch page, or cancels. The upload controller does the work and reports to it while
// it is active; a published video opens the share screen.
class UploadView : public Screen, public UploadListener {
 public:
  UploadView(AppContext& context, Upload& upload, const ScreenData& data);
  ~UploadView() override;

  static constexpr const char* kCategoryPrompt = trMark("Select a category");

  void activate() override;
  void deactivate() override;
  void layout(int width, int height) override;

  void loginClickHandler();
  void uploadClickHandler();
  void backButtonHandler();
  // "login" or "info"; entering either clears the feedback line.
  void setState(const std::string& state);
  const std::string& state() const { return state_; }

  void showFeedback(const std::string& text);
  void showUploadingMask(bool shown);
  // The upload button: its two lines and how much of its progress bar is filled (0 to 1).
  void showUploadButton(const std::string& lineOne, const std::string& lineTwo, double progress);
  // Takes the keyboard focus from every field, which commits the one being edited.
  void clearFocus();

  // UploadListener.
  void loginChecking() override;
  void loginAccepted() override;
  void loginFailed(const std::string& message, const std::string& reason) override;
  void passwordNotRemembered() override;
  void uploadStarted() override;
  void piecesSent(int sent, int total) override;
  void piecesDelivered() override;
  void published(const UploadPublished& upload) override;
  void uploadFailed(const std::string& message) override;
  void uploadCancelled() override;
  void transportFailed(const std::string& reason) override {}

  bool _storeAccount = false;
  Part* feedback = nullptr;
  bigInputClipUI* userInput = nullptr;
  bigInputClipUI* passInput = nullptr;
  PanelHost* storeAccountBox = nullptr;
  PanelHost* loginButton = nullptr;
  bigInputClipUI* titleInput = nullptr;
  bigInputClipUI* tagsInput = nullptr;
  PanelHost* catDown = nullptr;
  bigInputClipUI* descriptionText = nullptr;
  PanelHost* uploadButtonClip = nullptr;
  Part* uploadingMask = nullptr;

 private:
  void build();
  void buildLogin(Part& group);
  void buildInfo(Part& group);
  // A form field in row row (0 at the top) of the form.
  bigInputClipUI& addInput(Part& group, const std::string& name, const std::string& placeholder,
                           bigInputClipUI::Kind kind, int row);
  PanelHost& addButtonHost(Part& group, const std::string& name, const std::string& label,
                           double y);
  void setup();
  void fillStoredAccount();
  void fillInfo();
  void setStoreAccount(bool on);
  // then() once the keyring has answered; where there is none, the box stays off and the
  // feedback line says why.
  void whenKeyringServes(std::function<void()> then);
  void showUploadState();
  void resetUploadButton();

  AppContext& context_;
  Upload& upload_;
  std::string state_;
  Part* loginGroup_ = nullptr;
  Part* infoGroup_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kadrel
