// How the state-tree tools write what they find: each line to the instance's error log
// with the tool's prefix ("Diagnose Tables: ", "Repair Tables: ") and, without it, to the
// caller's report file; and the lines every back-end's tools write alike for a table's
// lock, its release and its repair.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "vyr/backend_api.h"

namespace vyr::common {

struct StateTreeReport {
  DB_INSTANCE* inst;
  FILE* file;
  std::string prefix;
  void log_only(const std::string& text, int level = 0) const;
  void to_file(const std::string& text) const;
  void both(const std::string& text) const {
    log_only(text);
    to_file(text);
  }
};

// A table lock not taken: a database error (with the extended error) and a conflict go to
// both, any other code to the log alone.
void db_state_tree_lock_failure(const StateTreeReport& rep, int rc, const std::string& name);
// A table lock not released, to both (a database error with the extended error).
void db_state_tree_unlock_failure(const StateTreeReport& rep, int rc, const std::string& name);

// What one table's repair did.
struct StateTreeCleaned {
  int64_t adds_removed = 0, deletes_removed = 0, deletes_recreated = 0, redundant_removed = 0;
  bool quit = false;  // the run stops after this table
  bool any() const { return adds_removed || deletes_removed || deletes_recreated || redundant_removed; }
};

// The lines of one table's repair: a failure (the log saying "Error %d encountered when
// <logged_verb> ...") with the delete counts reached and, when the run stops, its quitting
// lines; else what was cleaned, or that nothing was to fix.
void db_state_tree_report_cleaned(const StateTreeReport& rep, int rc, const StateTreeCleaned& c,
                                  const std::string& name, const char* logged_verb);

}  // namespace vyr::common
