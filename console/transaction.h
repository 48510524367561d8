#pragma once
// One write transaction on a connection: everything between its start and
// Commit reaches the file together, or, when the transaction ends without
// Commit (a failure on the way), not at all. It takes the write lock at its
// start, so a reader (the service's poll) never sees half of it.

#include "common/database/database.h"

namespace corvane::console {

class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) {
    connection_.Execute("BEGIN IMMEDIATE");
  }
  ~Transaction() {
    if (open_) {
      try {
        connection_.Execute("ROLLBACK");
      } catch (...) {
        // Closing the connection rolls back as well.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit() {
    connection_.Execute("COMMIT");
    open_ = false;
  }

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace corvane::console
