/*
 * Runs one post from checks to result on an event loop of its own. The checks come first and can
 * fail without the loop; then the address is shortened if asked, and the sign-in is requested. The
 * answers of the shortener, the pasted address and the sharing controller drive the remaining
 * steps. Each ending goes through finish, which keeps the result and stops the loop so that run
 * can return it.
 */
#include "cli/ShareJob.h"

#include "media/VideoList.h"
#include "platform/PluginHttpClient.h"
#include "share/ShareMessage.h"

namespace kadrel::cli {

ShareJob::ShareJob(Options options, Console& console)
    : options_(std::move(options)),
      console_(console),
      services_{loop_, files_, camera_, Paths::resolve(options_.pathOptions), {}, {}, nullptr},
      descriptor_(VideoList::descriptorTemplate()) {
  // Read through the resolved paths, and before the controller is made from services_.
  services_.config = Config::load(files_, services_.paths);
  for (const auto& notice : services_.config.notices())
    console_.err << "kadrel-cli: " << notice << "\n";
  // http_ owns the client and services_ holds a bare pointer to it, which must be set before Share
  // is built.
  http_ = std::make_unique<PluginHttpClient>(loop_);
  services_.http = http_.get();
  share_ = std::make_unique<Share>(services_);
  share_->initSharing();
}

// Stops the controller from following this job while its members still exist. It also runs when
// prepare failed and listen was never called.
ShareJob::~ShareJob() {
  share_->unlisten(*this);
}

Status ShareJob::run() {
  if (Status ready = prepare(); !ready) return ready;
  // Queued first, so the work starts once the loop runs and a quit from finish finds it running.
  loop_.post([this] { options_.shortAddress ? shorten() : request(); });
  loop_.run();
  return result_;
}

// The order decides which problem is reported: the video, its descriptor, its address, the
// service's settings, then the shortener's.
Status ShareJob::prepare() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(options_.video, error)) {
    return Status::failure("There is no video at " + options_.video.string());
  }
  // A video without a descriptor keeps the template from the constructor, and the test of the
  // address below decides.
  const auto path = VideoList::companionPath(options_.video, ".xml");
  if (files_.exists(path)) {
    auto descriptor = VideoList::readDescriptor(files_, path);
    if (!descriptor) return descriptor.status();
    descriptor_ = std::move(*descriptor);
  }
  fullUrl_ = descriptor_.value("uploadinfo/url");
  if (fullUrl_.empty()) return Status::failure("This video has not been uploaded yet");
  if (const std::string missing = share_->missingSetting(options_.service); !missing.empty()) {
    return Status::failure(
        Config::missingText(Share::serviceName(options_.service) + " posting", missing));
  }
  if (const std::string missing = missingSetting(); !missing.empty()) {
    return Status::failure(Config::missingText("The short address", missing));
  }
  // Made with the full address, which shorten later looks for when it puts in the short one.
  message_ = options_.message.value_or(ShareMessage::about(fullUrl_));
  return {};
}

// Gives the first empty setting of the three, or nothing when the full address is used, so a plain
// post needs none of them.
std::string ShareJob::missingSetting() const {
  if (!options_.shortAddress) return {};
  for (const char* key : {Config::kGoogleApiKey, Config::kShortenerProxy, Config::kShortenerApi}) {
    if (services_.config.get(key).empty()) return key;
  }
  return {};
}

void ShareJob::shorten() {
  const Config& config = services_.config;
  // Kept in a member, as the answer comes after this method has returned.
  shortener_ = std::make_unique<UrlShortener>(*http_, config.get(Config::kShortenerProxy),
                                              config.get(Config::kShortenerApi));
  shortener_->shorten(fullUrl_, config.get(Config::kGoogleApiKey),
                      lifetime_.guard([this](Result<std::string> shortUrl) {
                        // A failed shortening ends the job; it does not fall back on the full
                        // address.
                        if (!shortUrl) return finish(shortUrl.status());
                        // As the share screen's toggle switches it.
                        message_ = ShareMessage::withAddress(message_, fullUrl_, *shortUrl);
                        // Only now, as message() must already hand out the text with the short
                        // address.
                        request();
                      }));
}

void ShareJob::request() {
  view_ = std::make_shared<PastedAddressView>(
      loop_, console_, [this](const std::optional<std::string>& address) { pasted(address); });
  // Listening starts before the request, so no report of the sign-in is missed.
  share_->listen(WeakRef<ShareListener>(*this, lifetime_.watch()));
  if (options_.service == ShareService::Facebook) {
    share_->requestFacebookAuthorization(view_);
  } else {
    share_->requestTwitterAuthorization(view_);
  }
}

void ShareJob::pasted(const std::optional<std::string>& address) {
  if (!address) return finish(Status::failure("No address was pasted"));
  if (const std::string problem = share_->signInProblem(options_.service, *address);
      !problem.empty()) {
    return finish(Status::failure(problem));
  }
  // signInEnded may have dropped the view before this address arrived.
  if (view_) view_->show(*address);
}

// Flushed line by line, so the feedback appears at once even when the output is piped.
void ShareJob::say(const std::string& text) {
  if (!text.empty()) console_.out << text << "\n" << std::flush;
}

void ShareJob::posted(ShareService, const std::string& text) {
  say(text);
  finish({});
}

// The text goes to the output like other feedback, while the reason becomes the result of run.
void ShareJob::failed(ShareService, const std::string& text, const std::string& reason) {
  say(text);
  finish(Status::failure(reason));
}

// The first ending counts; a later report cannot replace its result.
void ShareJob::finish(Status status) {
  if (done_) return;
  done_ = true;
  result_ = std::move(status);
  loop_.quit();
}

}  // namespace kadrel::cli
