// The rows of an archiving table changed between two moments, as the connection's last
// difference query classified them, and the SQL that reads their versions: the ids
// written into IN lists, or, for many ids, classified by the DBMS into a difference
// table of the connection.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"

namespace vyr::sqlserver {


// Kinds of a changed row, as the fetch query's t1 and the difference table's DML_TYPE
// number them less one.
enum MssArchiveDiffKind : int32_t { kDiffInserted = 0, kDiffUpdated = 1, kDiffDeleted = 2 };

// Ids in one list above which the fetch classifies through the difference table.
inline constexpr size_t kArchiveDiffInListMax = 1000;
// Entries the lists start with and grow by.
inline constexpr size_t kArchiveDiffListStep = 1000;

}  // namespace vyr::sqlserver

// Made at the connection's first difference query; overwritten by each one.
struct MSS_ARCHIVE_DIFFERENCES {
  std::vector<int64_t> lists[3];  // inserted, updated, deleted
  double from = 0, to = 0;        // the window, OLE dates (UTC)
  std::u16string table;           // the archiving table read, qualified and quoted
  std::u16string rowid_column;    // the row id its versions share, quoted
  // One stored version's id and its two dates: KWX_ARCHIVE_OID, KWX_FROM_DATE and
  // KWX_TO_DATE in place; a history table's own row id and date columns (quoted).
  std::u16string version_column = u"KWX_ARCHIVE_OID";
  std::u16string from_column = u"KWX_FROM_DATE", to_column = u"KWX_TO_DATE";
  std::u16string difference_table;  // the connection's difference table, once made
  bool table_form = false;          // the last classification filled it
};

namespace vyr::sqlserver {

// The connection's lists, made (1,000 entries each) on first use; null without memory.
MSS_ARCHIVE_DIFFERENCES* db_archive_differences_lists_init(DB_INSTANCE* inst);
// Drops the difference table the connection made and frees the lists.
void db_archive_differences_lists_free(DB_INSTANCE* inst);
// Appends an id to its list, growing it by 1,000 entries when full; -12 without memory.
int db_archive_differences_add(MSS_ARCHIVE_DIFFERENCES* d, MssArchiveDiffKind kind, int64_t id);
inline int db_archive_differences_add_inserted(MSS_ARCHIVE_DIFFERENCES* d, int64_t id) {
  return db_archive_differences_add(d, kDiffInserted, id);
}
inline int db_archive_differences_add_updated(MSS_ARCHIVE_DIFFERENCES* d, int64_t id) {
  return db_archive_differences_add(d, kDiffUpdated, id);
}
inline int db_archive_differences_add_deleted(MSS_ARCHIVE_DIFFERENCES* d, int64_t id) {
  return db_archive_differences_add(d, kDiffDeleted, id);
}

// Whether the fetch classifies through the difference table: a list above 1,000 ids,
// or VYRARCHIVEDIFFWITHTEMP set.
bool db_archive_differences_use_table(const MSS_ARCHIVE_DIFFERENCES& d);

// The fetch query's "WITH DifferenceQ AS (...) " for the last classification: ids in IN
// lists, or joined with the difference table (which must be filled first). Its eight
// markers are the moments db_archive_differences_bind_moments binds.
std::u16string db_archive_differences_with_text(const MSS_ARCHIVE_DIFFERENCES& d, bool table_form);

// The fetch query of a stream's difference read: the WITH text, the stream query's
// select and from lists joined with DifferenceQ on each version's archive id (the
// query's table as `reference` names it), its where text, in the order inserted,
// updated, deleted.
std::u16string db_archive_differences_fetch_sql(const MSS_ARCHIVE_DIFFERENCES& d, const std::u16string& select_from,
                                                const std::u16string& where_text, const std::u16string& reference);

// Empties (or creates) the difference table and lets the DBMS classify the window's row
// ids into it.
int db_archive_differences_fill_table(DB_INSTANCE* inst, MSS_ARCHIVE_DIFFERENCES* d);

// Binds the eight moments of the WITH text from *index on, advancing it: the to moment
// four times, the from moment three times, the to moment once.
int db_archive_differences_bind_moments(DB_INSTANCE* inst, vyr::odbc::CliCursor* c, int16_t* index);

// An OLE date as the DBMS timestamp, milliseconds kept as the fraction.
int db_timestamp_from_ole(double ole, SQL_TIMESTAMP_STRUCT* out);
// The archive's open-ended date, 9999-12-31 23:59:59: a current row's KWX_TO_DATE (the
// edits' and the current-rows query's).
SQL_TIMESTAMP_STRUCT db_edit_open_ended_date();

}  // namespace vyr::sqlserver
