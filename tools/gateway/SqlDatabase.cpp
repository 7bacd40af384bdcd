#include "SqlDatabase.h"

namespace kadrel {

Status SqlDatabase::transaction(const std::function<Status()>& work) {
  std::lock_guard lock(rowsLock());
  // The thread counts as within the transaction until it ends, however it ends.
  struct Within {
    std::atomic<std::thread::id>& thread;
    std::thread::id outer;
    ~Within() { thread.store(outer); }
  } within{transactionThread_, transactionThread_.exchange(std::this_thread::get_id())};
  if (auto begun = run(beginExclusive(), {}); !begun) return Status::failure(begun.error());
  Status done = work();
  if (done) {
    if (auto committed = run("COMMIT", {}); !committed) done = Status::failure(committed.error());
  }
  // The failure that ended the work is the one answered.
  if (!done) static_cast<void>(run("ROLLBACK", {}));
  return done;
}

}  // namespace kadrel
