#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Lifetime.h"
#include "ui/AppContext.h"
#include "ui/PanelHost.h"
#include "ui/Screen.h"
#include "upload/Upload.h"
#include "upload/UploadReport.h"
#include "upload/bigInputClipUI.h"

namespace kadrel {

// The screen that publishes one rendered video: "login" takes the account, "info" the title,
// tags, category and description, and the upload button starts the upload, opens the uploaded
// video's watch page, or cancels. The upload controller does the work and reports into it.
class UploadView : public Screen, public UploadReport {
 public:
  UploadView(AppContext& context, Upload& upload, const ScreenData& data);
  ~UploadView() override;

  static constexpr const char* kCategoryPrompt = "Select a category";

  void activate() override;
  void deactivate() override;
  void layout(int width, int height) override;

  void loginClickHandler();
  void uploadClickHandler();
  void backButtonHandler();
  // "login" or "info"; entering either clears the feedback line.
  void setState(const std::string& state);
  const std::string& state() const { return state_; }

  // UploadReport.
  void showFeedback(const std::string& text) override;
  void showInfoState() override { setState("info"); }
  void showUploadingMask(bool shown) override;
  void showUploadButton(const std::string& lineOne, const std::string& lineTwo,
                        double progress) override;
  void clearFocus() override;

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

  AppContext& context_;
  Upload& upload_;
  std::string state_;
  Part* loginGroup_ = nullptr;
  Part* infoGroup_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kadrel
