#include <algorithm>
#include <memory>

#include "cli/CommonOptions.h"
#include "cli/UploadJob.h"
#include "settings/SettingsOptionTable.h"

namespace kadrel::cli {

namespace {

const SettingsOptionTable& categories() {
  return *SettingsOptionTable::find(SettingsOptionTable::kCategoryOpener);
}

std::string categoryCodes() {
  std::string codes;
  for (const auto& option : categories().options) {
    codes += (codes.empty() ? "" : ", ") + option.value;
  }
  return codes;
}

// [code, label] of a category code the gateway knows.
bool readCategory(const std::string& code, std::vector<std::string>& category) {
  const auto& options = categories().options;
  const auto found = std::find_if(options.begin(), options.end(),
                                  [&](const auto& option) { return option.value == code; });
  if (found == options.end()) return false;
  category = {found->value, found->label};
  return true;
}

// An option that must be given with a text that is not empty, as the upload form asks.
void addText(CLI::App& options, const std::string& name, std::string& value,
             const std::string& description, const std::string& type) {
  addRead(
      options, name, "a text that is not empty",
      [&value](const std::string& text) {
        value = text;
        return !text.empty();
      },
      description)
      ->required()
      ->type_name(type);
}

void declare(CLI::App& options, UploadJob::Options& job) {
  options.add_option("video", job.video, "The FLV video to upload")
      ->required()
      ->type_name("VIDEO.flv");
  addText(options, "--title", job.title, "Title of the video", "TEXT");
  addText(options, "--tags", job.tags, "Keywords, separated by commas", "a,b");
  addRead(
      options, "--category", "one of " + categoryCodes(),
      [&job](const std::string& code) { return readCategory(code, job.category); },
      "Category of the video: " + categoryCodes())
      ->required()
      ->type_name("CODE");
  addText(options, "--description", job.description, "Description of the video", "TEXT");
  addText(options, "--user", job.user,
          "Account at the gateway; its password is the one the app remembers for it, else a line "
          "read from standard input",
          "NAME");
  options.add_flag("--remember", job.remember,
                   "Remember the typed password for the app: its keyring keeps it and its "
                   "settings name this account (without it, nothing the app remembers changes)");
  addFolder(options, kStorageRootOption, job.pathOptions);
  addFolder(options, kPrivateDirOption, job.pathOptions);
}

int upload(const UploadJob::Options& options, Console& console) {
  UploadJob job(options, console);
  const Result<std::string> watchAddress = job.run();
  if (!watchAddress) {
    console.err << "kadrel-cli upload: " << watchAddress.error() << "\n";
    return exitFailed;
  }
  console.out << *watchAddress << "\n";
  return exitOk;
}

}  // namespace

Command uploadCommand(CLI::App& tool) {
  CLI::App* options = tool.add_subcommand(
      "upload",
      "Uploads a video to the upload gateway (uploadServer of kadrel.conf, env "
      "KADREL_UPLOAD_SERVER), writes its descriptor beside it as the app does, and prints its "
      "watch address.");
  auto arguments = std::make_shared<UploadJob::Options>();
  declare(*options, *arguments);
  return {options, [arguments](Console& console) { return upload(*arguments, console); }};
}

}  // namespace kadrel::cli
