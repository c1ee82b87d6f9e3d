/*
 * Words the outcome of locking, unlocking and cleaning a table for the two destinations of a
 * report, the error log and an optional file. Log lines carry the report's prefix; file lines do
 * not. The failure functions add the extended database error only for QO_DB_IO_ERROR.
 */
#include "vyr/common/state_tree_report.h"

#include "vyr/common/extended_error_report.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::common {

void StateTreeReport::log_only(const std::string& text, int level) const {
  MUB_print_vyrerr(::common_state(inst)->log, level, "%s%s", prefix.c_str(), text.c_str());
}

void StateTreeReport::to_file(const std::string& text) const {
  // A run without a file is allowed and simply writes to the log alone.
  if (file) std::fputs(text.c_str(), file);
}

void db_state_tree_lock_failure(const StateTreeReport& rep, int rc, const std::string& name) {
  if (rc == QO_DB_IO_ERROR) {
    rep.both("Database error when attempting to lock " + name + "\n");
    db_print_extended_error(rep.inst, rep.file);
  } else if (rc == QO_LOCK_CONFLICT) {
    rep.both("Lock Conflict when attempting to examine " + name + "\n");
  } else {
    // Other lock errors go to the log only, while an unlock failure always reaches both.
    rep.log_only("Error " + std::to_string(rc) + " when attempting to lock " + name + "\n");
  }
}

void db_state_tree_unlock_failure(const StateTreeReport& rep, int rc, const std::string& name) {
  rep.both((rc == QO_DB_IO_ERROR ? std::string("Database error") : "Error " + std::to_string(rc)) +
           " when attempting to unlock " + name + "\n");
  if (rc == QO_DB_IO_ERROR) db_print_extended_error(rep.inst, rep.file);
}

void db_state_tree_report_cleaned(const StateTreeReport& rep, int rc, const StateTreeCleaned& c,
                                  const std::string& name, const char* logged_verb) {
  // Shared by the failure and success branches, so deletes already handled before an error are
  // still listed. Counts of zero print nothing.
  auto deletes = [&] {
    if (c.deletes_removed || c.deletes_recreated)
      rep.to_file("  " + std::to_string(c.deletes_removed) + " delete rows removed, " +
                  std::to_string(c.deletes_recreated) + " delete rows recreated.\n");
    if (c.redundant_removed) rep.to_file("  " + std::to_string(c.redundant_removed) + " redundant deletes rows removed.\n");
  };
  if (rc != 0) {
    // The log uses the caller's verb, the file always says "repairing". The number of removed adds
    // rows is not given on this path.
    rep.log_only("Error " + std::to_string(rc) + " encountered when " + logged_verb + " " + name + "\n");
    rep.to_file("Error " + std::to_string(rc) + " encountered when repairing " + name + "\n");
    deletes();
    if (c.quit) {
      rep.log_only("Quiting ...\n", 1);
      rep.to_file("Quiting...\n");
    }
  } else if (c.any()) {
    rep.to_file("Successfully cleaned " + name + "\n");
    if (c.adds_removed) rep.to_file("  " + std::to_string(c.adds_removed) + " adds rows removed.\n");
    deletes();
  } else {
    rep.to_file("Nothing to fix for " + name + "\n");
  }
}

}  // namespace vyr::common
