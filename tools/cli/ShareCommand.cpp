/*
 * Builds the share subcommand. Parsing fills a ShareJob::Options that the returned Command keeps,
 * and running the Command makes a ShareJob from it and turns its Status into an exit status.
 */
#include <memory>

#include "cli/CommonOptions.h"
#include "cli/ShareJob.h"
#include "format/Text.h"

namespace kadrel::cli {

namespace {

// The options write straight into job, so it must outlive the parsing.
void declare(CLI::App& options, ShareJob::Options& job) {
  options.add_option("video", job.video, "An uploaded video: its descriptor holds its address")
      ->required()
      ->type_name("VIDEO.flv");
  CLI::Option* twitter = options.add_flag_callback(
      "--twitter", [&job] { job.service = ShareService::Twitter; },
      "Tweet the message (its first 140 characters)");
  CLI::Option* facebook = options.add_flag_callback(
      "--facebook", [&job] { job.service = ShareService::Facebook; },
      "Post the message on the Facebook wall, with the video's title, description and address");
  // Refuses both flags together; the callback below refuses neither, so exactly one service is
  // chosen.
  twitter->excludes(facebook);
  // Without this option job.message stays unset, which tells the job to make the message itself.
  options
      .add_option_function<std::string>(
          "--message", [&job](const std::string& text) { job.message = text; },
          "The message in place of the ready-made one (\"Watch this awesome time-lapse video "
          "that I've captured in \" and the address)")
      ->type_name("TEXT");
  options.add_flag("--short", job.shortAddress,
                   "Put the short address from the shortener in the message in place of the full "
                   "one (the wall post links the full one)");
  addFolder(options, kPrivateDirOption, job.pathOptions);
  // The service in job starts as Twitter, so without this check a command naming no service would
  // post a tweet.
  options.callback([twitter, facebook] {
    if (twitter->count() == 0 && facebook->count() == 0) refuseUse("Give --twitter or --facebook");
  });
}

// The job prints its feedback itself; only the reason of a failure is printed here, on the error
// stream.
int share(const ShareJob::Options& options, Console& console) {
  ShareJob job(options, console);
  if (const Status posted = job.run(); !posted) {
    // The reason may quote a provider's answer or a pasted address: text from outside.
    console.err << "kadrel-cli share: " << escapedControls(posted.error()) << "\n";
    return exitFailed;
  }
  return exitOk;
}

}  // namespace

Command shareCommand(CLI::App& tool) {
  CLI::App* options = tool.add_subcommand(
      "share",
      "Posts a message about an uploaded video as a tweet or on a Facebook wall, as the share "
      "screen does. The sign-in runs in any browser: open the address printed, sign in, and "
      "paste the address the browser ended on. Prints the share screen's feedback, one line "
      "each; the exit status is 0 only when the post was accepted. Takes the share screen's "
      "settings from kadrel.conf or the environment (KADREL_TWITTER_CONSUMER_KEY and the others "
      "listed in the README).");
  // Parsing and running both happen after this function returns. The action holds the shared
  // pointer by value, which keeps the options alive as long as the Command.
  auto arguments = std::make_shared<ShareJob::Options>();
  declare(*options, *arguments);
  return {options, [arguments](Console& console) { return share(*arguments, console); }};
}

}  // namespace kadrel::cli
