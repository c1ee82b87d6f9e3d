// What the operations on a multiversioned table's delta rows share: the table names, the
// caller's state lists read as numbers, the lineage selections written here from the
// values of the caller's records (never from a caller's text), statements bound to those
// values, and the working log of shapes whose rows go.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/xml_cache.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// [database].[owner].[table] of the business, adds and deletes tables, the row-id column
// bracketed, and database.owner.table of the business and adds tables as the layer and
// table lookups take them.
struct MssDeltaNames {
  std::u16string business, adds, deletes, rowid, lookup, adds_lookup;
};
int db_delta_table_names(DB_INSTANCE* inst, const DB_REGINFO& registration, MssDeltaNames* out);

// For the operations whose rows' rasters are not cleaned up yet: tables with a raster
// column are refused (-1008) before anything is sent.
int db_delta_refuse_side_values(const DB_REGINFO& registration);

// A state list as the server writes it ("1,5,9"): each item a number, else -66.
int db_delta_parse_state_list(const VYRWCHAR* text, std::vector<int64_t>* ids);
// A statement text of fixed pieces: each %s, %S, %U, %d, %lld or %I64d of the pattern
// takes the next argument as it stands.
std::u16string db_delta_format(std::u16string_view pattern, std::initializer_list<std::u16string> args);
// The ids again as "1,5,9".
std::u16string db_delta_state_list_text(const std::vector<int64_t>& ids);

// How the lower end of a lineage selection is written.
enum class MssLineageLow { kNone, kAbove, kFrom };
// "SELECT l.lineage_id FROM <lineages> l WHERE l.lineage_name = ? AND l.lineage_id <= ?"
// and, by `low`, " AND l.lineage_id > ?" or ">= ?"; `values` gets what the markers take
// from the record: lineage name, high id and, with a lower end, low id.
std::u16string db_delta_lineage_select(DB_INSTANCE* inst, const DB_LINEAGE_SUBQUERY& q, MssLineageLow low,
                                       std::vector<int64_t>* values);
// The same with the numbers written in, for texts that other writers embed.
std::u16string db_delta_lineage_literal(DB_INSTANCE* inst, int64_t lineage_name, int64_t high);

// Prepares the text with one BIGINT marker per value on the cursor kind, binds the values
// in order and executes it.
int db_delta_run_bound(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<int64_t>& values,
                       int32_t kind);
// The extended error kept across the clean-up after a failure, so the first failure is
// what stays reported.
struct MssKeptError {
  explicit MssKeptError(DB_INSTANCE* inst);
  ~MssKeptError();
  DB_INSTANCE* inst;
  DB_XERR kept;
};

// Ends a working log's clean-up whose orphan delete answered `rc`: `finish` deletes the
// logs, and after a failure that failure's error stays the one reported.
template <typename Finish>
int db_delta_clean_up_end(DB_INSTANCE* inst, int rc, Finish finish) {
  if (rc == 0) {
    finish();
    return 0;
  }
  MssKeptError keep(inst);
  finish();
  return rc;
}

// A log record whose data table is named as the log files name it: a pool table's record
// keeps its bare name, which would resolve in the user's schema. -56 when it cannot hold it.
int db_delta_qualified_log(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, DB_LOGFILE_INFO* out);

// The layer of a registration that is one (null otherwise), by the business table and
// the current user.
int db_delta_layer(DB_INSTANCE* inst, const DB_REGINFO& registration, const MssDeltaNames& names,
                   const QO_LAYER** layer);
// The names, then the layer.
int db_delta_names_and_layer(DB_INSTANCE* inst, const DB_REGINFO& registration, MssDeltaNames* names,
                             const QO_LAYER** layer);
// Shapes of removed rows are cleaned up for a layer without native storage, or a native
// one whose CAD data lives in its side table.
bool db_delta_feature_cleanup(const QO_LAYER* layer);
// The layer keeps CAD data in its side table.
bool db_delta_cad_side_table(const QO_LAYER* layer);

// The shapes of the adds rows a condition selects, logged before those rows go and
// deleted afterwards where no row uses them any more.
class MssFeatureLog {
 public:
  MssFeatureLog(DB_INSTANCE* inst, const DB_REGINFO& registration, const QO_LAYER* layer);
  ~MssFeatureLog();
  // Opens the log on the adds table (nothing for a layer without feature clean-up).
  int open(const MssDeltaNames& names);
  // Adds the shape ids (native: row ids) of the adds rows under the condition.
  int add(const std::u16string& condition);
  // Adds the values of the id column of the rows the FROM text reads (another table's).
  int add_from(const std::u16string& column, const std::u16string& from);
  int close();
  // Fills the closed log by one statement of the caller's that writes its rows itself,
  // on a connection of its own (kind 5, committed when its cursor goes); how many ids it
  // wrote is not known.
  int fill(const std::u16string& sql);
  // Deletes the shapes no row uses, then the log (the first failure's error kept).
  int clean_up();
  // Deletes the shapes no row uses and keeps the log, for a caller that ends its unit of
  // work before the log goes (finish or discard).
  int delete_orphans();
  // Deletes the log after success; a log that cannot be deleted is told, not failed.
  void finish();
  // Deletes the log alone (after a failure).
  void discard();
  bool active() const { return descriptor_ != 0 || made_; }
  int64_t count() const { return count_; }
  const DB_LOGFILE_INFO& info() const { return log_; }

 private:
  DB_INSTANCE* inst_;
  const DB_REGINFO& registration_;
  const QO_LAYER* layer_;
  DB_LOGFILE_INFO log_{};
  int32_t descriptor_ = 0;
  bool made_ = false;
  int64_t count_ = 0;  // -1: not known
};

// The statements of a merge into the new state, in order: the source states' adds rows,
// their CAD rows (with a geometry table), the delete entries. `columns` is the business
// table's columns as written, each followed by a comma; the lists are numbers.
std::vector<std::u16string> db_merge_statements(const MssDeltaNames& names, const std::u16string& columns,
                                                int64_t target, const std::u16string& target_lineage,
                                                const std::u16string& sources, const std::u16string& base_lineage,
                                                const std::u16string& geometry);

// The registration's XML columns from their catalogue, in column-id order (none without
// XML columns).
int db_delta_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, std::vector<XMLCOLUMN_CACHE_ENTRY>* out);

// The XML documents of the adds rows a condition selects, one log per XML column of the
// table, deleted afterwards where no business or adds row refers to them any more. The
// documents' deletes stay in the caller's transaction.
class MssXmlLogs {
 public:
  MssXmlLogs(DB_INSTANCE* inst, const DB_REGINFO& registration);
  ~MssXmlLogs();
  // The table's XML columns (from their catalogue) and a log for each; nothing for a
  // table without XML columns.
  int open(const MssDeltaNames& names);
  int add(const std::u16string& condition);
  // Adds the documents of the rows of another table (read as "b") under the condition.
  int add_from(const std::u16string& table, const std::u16string& condition);
  int close();
  // open, the documents of the business rows deleted in the first states and of the
  // adds rows of the second (each a selection of state ids), close.
  int by_states(const MssDeltaNames& names, const std::u16string& delete_states, const std::u16string& add_states);
  // Deletes the documents no row refers to and the logs.
  int clean_up();
  // Deletes the documents no row refers to and keeps the logs, for a caller that ends
  // its unit of work before they go (finish or discard).
  int delete_orphans();
  // Deletes the logs after success; a log that cannot be deleted is told, not failed.
  void finish();
  void discard();

 private:
  DB_INSTANCE* inst_;
  const DB_REGINFO& registration_;
  std::vector<XMLCOLUMN_CACHE_ENTRY> entries_;
  std::vector<const XMLCOLUMN_CACHE_ENTRY*> columns_;
  std::vector<DB_LOGFILE_INFO> logs_;
  std::vector<int32_t> descriptors_;
};

}  // namespace vyr::sqlserver
