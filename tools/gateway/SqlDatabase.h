#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// One SQL engine as the gateway's records speak to it: statements with bound parameters only,
// written with $1, $2 … in the order they appear, every value a text (NULL as nothing).
// Implementations run one statement at a time under rowsLock() (an engine whose readers never
// wait for its writer may run reads outside it); any thread may call. A transaction holds that
// lock from its BEGIN to its COMMIT, so the statements of other threads wait for it.
class SqlDatabase {
 public:
  using Value = std::optional<std::string>;
  using Row = std::vector<Value>;

  virtual ~SqlDatabase() = default;

  // Runs one statement; answers its rows (none for a statement that returns none).
  [[nodiscard]] virtual Result<std::vector<Row>> run(const std::string& sql,
                                                     const std::vector<Value>& parameters) = 0;
  // Runs work between BEGIN and COMMIT, with ROLLBACK when it fails. Serialised across every
  // node that shares the database (the engine's own lock), so that a schema is migrated once.
  [[nodiscard]] Status transaction(const std::function<Status()>& work);
  // "sqlite" or "postgresql": where a statement must differ.
  virtual const char* engine() const = 0;

 protected:
  // The statement that begins a transaction that no other writer runs beside.
  virtual const char* beginExclusive() const = 0;
  std::recursive_mutex& rowsLock() { return lock_; }
  // Whether the calling thread is within transaction(): its reads see its own writes only on
  // the transaction's connection.
  bool inTransactionHere() const { return transactionThread_.load() == std::this_thread::get_id(); }

 private:
  std::recursive_mutex lock_;
  std::atomic<std::thread::id> transactionThread_;
};

}  // namespace kadrel
