#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "format/Result.h"
#include "platform/EventLoop.h"
#include "platform/Lifetime.h"
#include "platform/PluginLibrary.h"

namespace kadrel {

// One object that a plugin makes, made at its first use: the plugin is mapped on a thread of its
// own (mapping a large library takes milliseconds the loop does not wait for), then the object is
// made on the loop thread and handed to every use that waited for it. A plugin that cannot be
// loaded fails every use, then and later, with the loader's reason. Loop thread only.
template <class Interface>
class PluginObject {
 public:
  // Loop thread: the object from the plugin's entry point, never null.
  using Make = std::function<std::unique_ptr<Interface>(void* entry)>;
  // The object, or why there is none.
  using Use = std::function<void(Result<Interface*>)>;

  PluginObject(EventLoop& loop, const PluginKind& kind, Make make,
               std::vector<std::filesystem::path> folders)
      : loop_(loop), kind_(kind), make_(std::move(make)), folders_(std::move(folders)) {}
  ~PluginObject() {
    lifetime_.end();
    if (loader_.joinable()) loader_.join();
  }
  PluginObject(const PluginObject&) = delete;
  PluginObject& operator=(const PluginObject&) = delete;

  // Once the object exists, use runs at once with it; a failure runs it later, on the loop (never
  // inside this call); before either, it waits for the plugin.
  void use(Use use) {
    if (object_) return use(object_.get());
    if (!failure_.ok()) {
      loop_.post(lifetime_.guard([use = std::move(use), failure = failure_] { use(failure); }));
      return;
    }
    waiting_.push_back(std::move(use));
    if (!loader_.joinable()) startLoading();
  }

 private:
  void startLoading() {
    loader_ = std::thread([this, loading = BackgroundWork(loop_),
                           loaded = lifetime_.guard([this](const Result<void*>& entry) {
                             this->loaded(entry);
                           })]() mutable {
      loading.finish(
          [loaded, entry = PluginLibrary::entry(kind_, folders_)]() mutable { loaded(entry); });
    });
  }

  void loaded(const Result<void*>& entry) {
    if (entry) {
      object_ = make_(*entry);
    } else {
      failure_ = entry.status();
    }
    for (Use& use : std::exchange(waiting_, {})) {
      use(object_ ? Result<Interface*>(object_.get()) : Result<Interface*>(failure_));
    }
  }

  EventLoop& loop_;
  PluginKind kind_;
  Make make_;
  std::vector<std::filesystem::path> folders_;
  std::thread loader_;
  std::vector<Use> waiting_;
  std::unique_ptr<Interface> object_;
  Status failure_;
  Lifetime lifetime_;
};

}  // namespace kadrel
