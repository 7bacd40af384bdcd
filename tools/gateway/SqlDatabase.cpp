#include "SqlDatabase.h"

namespace kadrel {

Status SqlDatabase::transaction(const std::function<Status()>& work) {
  std::lock_guard lock(rowsLock());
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
