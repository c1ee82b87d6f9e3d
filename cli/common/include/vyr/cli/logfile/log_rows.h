// Log-file rows on a CLI back-end: the owner's catalogue rows read and completed with
// their registrations, and ids written into and removed from a data table in arrays.
// The texts, the table names and the cursor kind are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The longest log-file name a catalogue row holds.
constexpr int32_t kLogNameChars = 255;

// The catalogue rows the text selects (name, id, data id, registration, flags, session
// tag, column; with `with_location` the data table's database, owner and table), at most
// one with `single`, marker 1 bound to `bound` when given. Names come back as
// "<owner>.<name>"; without the location a row that keeps its ids in a table of its own
// is passed over.
int db_log_read_catalogue(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& sql,
                          const std::u16string* bound, bool single, bool with_location,
                          std::vector<DB_LOGFILE_INFO>* out);
// Table, layer and registration of each record: one lookup per registration, through
// the server's hook; `table_name` writes a registration's table as a log file names it.
void db_log_fill_registrations(DB_INSTANCE* inst, std::u16string (*table_name)(const DB_REGINFO& registration),
                               std::vector<DB_LOGFILE_INFO>* rows);
// How a build names and reads its log-file catalogue for db_log_query_catalogue.
struct LogQueryPolicy {
  // The user a log file without an owner belongs to.
  std::u16string (*user)(DB_INSTANCE* inst);
  // The owner's catalogue table.
  std::u16string (*catalogue)(DB_INSTANCE* inst, const std::u16string& owner);
  // A registration's table as a log file names it.
  std::u16string (*registration_table)(const DB_REGINFO& registration);
  // The select list's head as the build writes it, up to and including column_name.
  const char16_t* select_head;
  // Brings a catalogue that lacks a newer column up to date before the read is tried
  // once more; null where the build keeps no older catalogues.
  int (*upgrade)(DB_INSTANCE* inst, const std::u16string& catalogue) = nullptr;
};
// The catalogue rows of the owner (the log user's when empty) that match the condition,
// read as db_log_read_catalogue does and completed with their registrations, appended
// to *out.
int db_log_query_catalogue(const LogQueryPolicy& p, DB_INSTANCE* inst, const std::u16string& owner,
                           const std::u16string& condition, const std::u16string* bound, bool single,
                           bool with_location, std::vector<DB_LOGFILE_INFO>* out);
// Ids through a statement of two markers per id (the id and its guard), in arrays of
// 101 rows: 64-bit markers when `wide`, else 32-bit.
int db_log_write_ids(DB_INSTANCE* inst, const std::u16string& sql, bool wide, int32_t cursor_kind,
                     const std::vector<int64_t>& ids);
// Ids into the log file's data table `table`: its (data id, id) pairs when the log file
// has a data id, else the ids alone, in arrays of `block` rows, committed on the
// autonomous connection; a failure rolls it back: -44 for a missing privilege, else -51.
int db_log_insert_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const std::u16string& table, size_t block,
                      const std::vector<int64_t>& ids);
// The catalogue row `logfile_id` takes the name (at most `width` characters): its
// UPDATE ("... SET logfile_name = ? WHERE logfile_id = ?") on the autonomous connection,
// committed; a name the catalogue holds already is -252.
int db_log_rename_row(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& name, int32_t width,
                      int32_t logfile_id);
// Ids through a statement of one 64-bit marker, in one array.
int db_log_remove_ids(DB_INSTANCE* inst, const std::u16string& sql, int32_t cursor_kind,
                      const std::vector<int32_t>& ids);

}  // namespace vyr::cli
