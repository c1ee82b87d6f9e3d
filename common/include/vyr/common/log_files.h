// The per-connection rules of log files that are the same on every DBMS: which log files
// a connection has open (or keeps closed for reuse), where each keeps its ids (shared
// table, a standalone or session table of its own, a pool table), the ids buffered
// before they reach the DBMS, and when the pool of tables is asked again. The back-end
// keeps its SQL: it writes and removes buffered ids, takes a pool table and creates
// its own tables through `LogFileStore`, and reads ids back with its own reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/logfile_record.h"

namespace vyr::common {

// What a log file holds (taken from the caller at every open) and where its ids are
// (the back-end's choice, never the caller's).
constexpr int32_t kLogKindFlags = DB_LOG_ROWID | DB_LOG_LAYER | DB_LOG_USER_COLUMN;
constexpr int32_t kLogPlaceFlags = DB_LOG_STANDALONE | DB_LOG_SESSION | DB_LOG_WHOLE_NAME;

// Ids an entry gathers from a query before they are written; removals are written
// every kLogDeleteBatch ids.
constexpr size_t kLogInsertBatch = 1000;
constexpr size_t kLogDeleteBatch = 100;
// After a pool request found no free table, none is asked for this long; a request
// reclaims the tables of dead sessions at most this often.
constexpr int64_t kLogPoolRetrySeconds = 10;
constexpr int64_t kLogPoolReclaimSeconds = 300;

// The back-end's open reader of a log file opened for reading.
struct LogIdReader {
  virtual ~LogIdReader() = default;
};

// One open (or cached) log file of the connection.
struct LogFileEntry {
  int32_t descriptor = 0;
  DB_LOGFILE_INFO info = {};
  int32_t mode = 0;                     // 0 read, 1..3 written
  std::unique_ptr<LogIdReader> reader;  // mode 0: the open id reader
  int32_t holds_deletes = 0;            // the buffered ids are deletes
  int32_t last_result = 0;              // failure of the last flush, or what ended the reader
  std::vector<int64_t> inserts;         // buffered ids to add
  std::vector<int32_t> deletes;         // buffered ids to remove (at most kLogDeleteBatch)
  int32_t closed = 0;                   // deleted; kept only for reuse
  int32_t opened = 0;                   // the caller holds the descriptor
};

struct LogFileState {
  LogFileState() = default;
  LogFileState(const LogFileState&) = delete;
  LogFileState& operator=(const LogFileState&) = delete;
  ~LogFileState();

  int32_t enabled = 0;
  int32_t session = 0;              // session number (tag of temporary log files)
  int32_t countdown = 2147483647;   // ids of log files without catalogue rows
  int32_t next_descriptor = 0;
  int32_t name_counter = 0;         // db_log_make_temp_name
  std::vector<LogFileEntry*> list;  // newest first; owned
  int32_t standalone_count = 0;
  int32_t max_standalone = 0;       // MAXSTANDALONELOGS, lowered after a failure
  int32_t allow_session = 0;        // ALLOWSESSIONLOGFILE, turned off after a failure
  int32_t hold_pool = 1;            // HOLDLOGPOOLTABLES
  int32_t session_table = 0;        // the session table exists
  int32_t session_pool = 0;         // ... as this pool table
  int32_t session_temp = 0;         // ... under its temporary name
  std::u16string session_name;      // ... qualified name when it is a table of our own
  std::u16string session_bare;      // ... and the name the records store
  int32_t catalogue_checked = 0;
  int32_t shared_rows_written = 0;
  int32_t admin = -1;               // current user is the admin: -1 unknown
  int64_t last_empty_pool = 0;      // time of the last pool request that found nothing
  int64_t last_reclaim_pool = 0;    // time of the last reclaiming pool request
  // Whether those times were ever set: the clocks the back-ends count on (monotonic, or
  // a test's) may start near 0, so a time of 0 cannot mean "never".
  bool empty_pool_seen = false;
  bool reclaimed_pool = false;
};

// The DBMS calls the rules need. Each call commits its own work, or rolls it back and
// answers the failure.
class LogFileStore {
 public:
  virtual ~LogFileStore() = default;
  // Adds ids (positive, within 32 bits, none twice in a row) to the log file's table;
  // an id already there is passed over.
  virtual int insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) = 0;
  // Removes ids from the log file's table; none there is no failure.
  virtual int delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) = 0;
  // A pool table for this connection: *table 0 when none is free (or the pool may not
  // be asked now, see db_log_pool_may_ask).
  virtual int pool_take(int32_t* table) = 0;
  // Creates the connection's standalone or session table; *temporary when the DBMS
  // keeps it as a temporary table. *qualified names it in SQL, *bare in the records.
  virtual int create_table(bool session, int32_t* temporary, std::u16string* qualified, std::u16string* bare) = 0;
  // Added ids are written whenever this many are buffered (0: only at a flush), for a
  // DBMS whose array statements take a fixed block.
  virtual size_t insert_batch() const { return 0; }
  // Whether a standalone or session table may be made now; where DDL would end the
  // caller's transaction it may not, and a log file that finds no pool table keeps its
  // ids in the shared table.
  virtual bool may_create_tables() const { return true; }
};

// ---- where a log file keeps its ids ----
// In a standalone or session table (of its own or from the pool) rather than the shared one.
inline bool db_log_in_own_table(const DB_LOGFILE_INFO& info) {
  return (info.flags & (DB_LOG_STANDALONE | DB_LOG_SESSION)) != 0;
}
// Its table has a data id column: every table but a standalone table of its own.
inline bool db_log_has_data_id(const DB_LOGFILE_INFO& info) {
  return !((info.flags & DB_LOG_STANDALONE) && info.pool_table == 0);
}
// It has a row in the owner's catalogue: not when its table is a pool table or is known
// only by its bare (temporary) name.
inline bool db_log_has_catalogue_row(const DB_LOGFILE_INFO& info) {
  return !(info.flags & DB_LOG_WHOLE_NAME) && info.pool_table == 0;
}

// ---- the open list ----
// A new entry at the head of the list under the next descriptor (null without memory).
LogFileEntry* db_log_entry_add(LogFileState* s, const DB_LOGFILE_INFO& info, int32_t mode, int32_t opened);
// The entry a caller holds by that descriptor: opened and not deleted.
LogFileEntry* db_log_entry_find(LogFileState* s, int32_t descriptor);
// Takes the entry out of the list and frees it.
void db_log_entry_unlink(LogFileState* s, LogFileEntry* e);
// Entries not deleted whose ids are in the session table.
int db_log_session_entries(const LogFileState& s);
// The caller gives the descriptor back (its buffers flushed): the entry stays for the
// next log file of the session when it holds a standalone or session table and no other
// entry of the same log file is in the list; otherwise it goes.
void db_log_entry_close(LogFileState* s, LogFileEntry* e);
// An open of a log file against the entries named like it (named() picks them): a
// cached entry is taken again with the caller's mode and kind (and data id when written
// anew) and answered through *taken; a second writer is refused (QO_LOG_ALREADY_OPEN);
// an entry this connection writes is flushed before the log file is read. *taken null:
// the caller adds a new entry.
int db_log_entry_reopen(LogFileState* s, DB_LOGFILE_INFO* info, int32_t mode,
                     const std::function<bool(const LogFileEntry&)>& named, LogFileStore& store,
                     LogFileEntry** taken);
// A closed entry for a new temporary log file: the one of the same name (same()
// picks it, *same set), else the last one outside the session table, else the first.
// Only entries candidate() accepts are looked at (empty: every closed entry); the rest
// stay closed. It is marked neither closed nor opened, takes the caller's kind and
// table, and hands the place of its ids to *info. Null when there is none.
LogFileEntry* db_log_reuse_closed_entry(LogFileState* s, DB_LOGFILE_INFO* info,
                                     const std::function<bool(const LogFileEntry&)>& same_name, bool* same,
                                     const std::function<bool(const LogFileEntry&)>& candidate = {});
// A log file the connection deleted but keeps for reuse is gone for callers.
bool db_log_kept_for_reuse(const LogFileState& s, int32_t logfile_id);
// The entry (not deleted) of a data id, or null.
const LogFileEntry* db_log_entry_by_data_id(const LogFileState& s, int32_t data_id);
// A stored change of a log file's persistence, told to the connection: the open entries
// (not deleted) of the log file that had `logfile_id` take its new record (registering
// it may have given it another id), the caller's record the new flags.
void db_log_entries_altered(LogFileState* s, int32_t logfile_id, const DB_LOGFILE_INFO& next, DB_LOGFILE_INFO* info);
// Appends the records of entries (not deleted) that match and are not listed yet.
void db_log_add_open_entries(const LogFileState& s, const std::function<bool(const DB_LOGFILE_INFO&)>& match,
                          std::vector<DB_LOGFILE_INFO>* rows);
// The one statement of a set operation (1 intersection, 2 union, 3 difference, 4
// symmetric difference) that fills the result r from a and b in the DBMS, each named by
// its data table (ta, tb, tr); empty for any other type.
std::u16string db_log_combine_sql(int32_t type, const DB_LOGFILE_INFO& a, std::u16string_view ta,
                                  const DB_LOGFILE_INFO& b, std::u16string_view tb, const DB_LOGFILE_INFO& r,
                                  std::u16string_view tr);
// "<user>.XX<session, 8 digits>_<counter>": a name no other session makes.
std::u16string db_log_make_temp_name(LogFileState* s, const std::u16string& user);

// ---- id buffers ----
// Writes the buffered inserts (nothing while deletes are held). An id beyond 32 bits
// is refused (QO_INVALID_PARAM_VALUE), never cut; a failure stays in last_result and
// keeps the buffer. QO_LOGS_NOT_ENABLED for a log file opened for reading.
int db_log_flush_inserts(LogFileState* s, LogFileEntry* e, LogFileStore& store);
// Writes the buffered deletes; after a failure they are dropped.
int db_log_flush_deletes(LogFileEntry* e, LogFileStore& store);
// Both; the first failure is answered.
int db_log_flush_entry(LogFileState* s, LogFileEntry* e, LogFileStore& store);
// Every writer the caller holds of one log file writes its buffered ids (before the
// log file's ids are counted); the first failure is answered.
int db_log_flush_writers(LogFileState* s, int32_t logfile_id, LogFileStore& store);
// Buffers ids to add (held deletes are written first): ids not positive and repeats of
// the one before are passed over. With the store's insert batch, whole batches are
// written at once and the rest stays buffered.
int db_log_buffer_add_ids(LogFileEntry* e, const int64_t* ids, int32_t count, LogFileStore& store,
                          LogFileState* s = nullptr);
// Buffers ids to remove (held inserts are written first), written every kLogDeleteBatch;
// an id beyond 32 bits is refused.
int db_log_buffer_delete_ids(LogFileState* s, LogFileEntry* e, const int64_t* ids, int32_t count, LogFileStore& store);
// One id of a query filling the log file: buffered when positive, written every
// kLogInsertBatch ids.
int db_log_buffer_take_id(LogFileState* s, LogFileEntry* e, int64_t id, LogFileStore& store);
// Drops what is buffered (the log file is emptied).
void db_log_buffer_clear(LogFileEntry* e);

// ---- steps of the exports ----
// Log files start on a connection: its session tag, a fresh countdown of ids, and the
// server's MAXSTANDALONELOGS, ALLOWSESSIONLOGFILE and HOLDLOGPOOLTABLES (kept as they
// are without a configuration).
void db_log_start(LogFileState* s, int32_t session, int32_t max_standalone, int32_t allow_session, int32_t hold_pool);
// Ids added to (add) or removed from the log file a writer's descriptor holds:
// QO_INVALID_PARAM_VALUE for a null array or a negative count, QO_INVALID_LOG_DESCRIPTOR
// for an unknown descriptor, QO_LOGS_NOT_ENABLED for a reader.
int db_log_take_ids(LogFileState* s, int32_t descriptor, const int64_t* ids, int32_t count, bool add,
                    LogFileStore& store);
// The caller gives a descriptor back; a writer's buffered ids are written first and that
// answer is returned. QO_INVALID_LOG_DESCRIPTOR for an unknown descriptor.
int db_log_close_descriptor(LogFileState* s, int32_t descriptor, LogFileStore& store);
// Up to `most` ids of a log file opened for reading: 0 while more follow; the reader's
// end (QO_NO_MORE_ROWS) with the last block, and at once on every later call. open()
// starts the back-end's reader in e->reader (QO_NO_MORE_ROWS when there are no ids);
// take() gives the current id and moves to the next (0 while there is one); finished()
// runs once the reader is gone at its end.
int db_log_read_ids(LogFileState* s, int32_t descriptor, int32_t most, int64_t* ids, int32_t* count,
                    const std::function<int(LogFileEntry*)>& open,
                    const std::function<int(LogFileEntry*, int64_t*)>& take, const std::function<void()>& finished);

// ---- the pool and the connection's own tables ----
// Whether a pool table may be asked for now (never without a connection id, not again
// within kLogPoolRetrySeconds of a request that found none); *reclaim when the request
// may take back tables of dead sessions.
bool db_log_pool_may_ask(const LogFileState& s, int32_t connection_id, int64_t now, int32_t* reclaim);
// Notes the answer of a request made at `now`.
void db_log_pool_answered(LogFileState* s, int64_t now, int32_t reclaim, int32_t table);
// Where a new temporary log file keeps its ids: while fewer standalone tables than
// allowed are held, a pool table or a new standalone table (a failed creation lowers
// the allowance to what is held); else, when allowed, the session table (made once, a
// pool table first; a failed creation turns the session table off); else the shared
// table (*shared). Where the store may not make tables now, no pool table means the
// shared table. Without a connection id (names carry it) the shared table serves.
int db_log_choose_data_table(LogFileState* s, int32_t connection_id, DB_LOGFILE_INFO* info, int* shared,
                          LogFileStore& store);

}  // namespace vyr::common
