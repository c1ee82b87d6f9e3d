// What the operations on a CLI back-end's multiversioned tables share: the names of a
// table's delta tables as statements write them and as the lookups take them, the
// caller's state lists read as numbers, the lineage selections written from the values
// of the caller's records, statements bound to those values, the extended error kept
// across a clean-up after a failure, and the working logs of shapes and XML documents
// whose rows go.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_cache.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The business, adds and deletes tables as statements name them, the row-id column as
// statements write it, and the business and adds tables as the lookups take them.
struct DeltaNames {
  std::u16string business, adds, deletes, rowid, lookup, adds_lookup;
};

// The extended error as it stands, put back when this goes, so that the first failure
// is what stays reported.
struct KeptError {
  explicit KeptError(DB_INSTANCE* i) : inst(i), kept(::common_state(i)->xerr) {}
  ~KeptError() { ::common_state(inst)->xerr = kept; }
  KeptError(const KeptError&) = delete;
  KeptError& operator=(const KeptError&) = delete;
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
  KeptError keep(inst);
  finish();
  return rc;
}

// A state list as the server writes it ("1,5,9"): each item a number, else -66.
int db_delta_parse_state_list(const VYRWCHAR* text, std::vector<int64_t>* ids);
// A statement text of fixed pieces: each %s, %S, %U, %d, %lld or %I64d of the pattern
// takes the next argument as it stands.
std::u16string db_delta_format(std::u16string_view pattern, std::initializer_list<std::u16string> args);
// The ids again as "1,5,9".
std::u16string db_delta_state_list_text(const std::vector<int64_t>& ids);

// How the lower end of a lineage selection is written.
enum class LineageLow { kNone, kAbove, kFrom };
// "SELECT l.lineage_id FROM <lineages> l WHERE l.lineage_name = ? AND l.lineage_id <= ?"
// and, by `low`, " AND l.lineage_id > ?" or ">= ?"; `values` gets what the markers take
// from the record: lineage name, high id and, with a lower end, low id.
std::u16string db_delta_lineage_select(const std::u16string& lineages, const DB_LINEAGE_SUBQUERY& q, LineageLow low,
                                       std::vector<int64_t>* values);
// The same with the numbers written in, for texts that other writers embed.
std::u16string db_delta_lineage_literal(const std::u16string& lineages, int64_t lineage_name, int64_t high);

// Prepares the text with one BIGINT marker per value on the cursor kind, binds the values
// in order and executes it.
int db_delta_run_bound(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<int64_t>& values,
                       int32_t kind);

// What the working logs ask of the DBMS.
struct DeltaLogPolicy {
  // A column name as statements write it.
  std::u16string (*column_name)(const VYRWCHAR* column);
  // Whether the shapes of a layer's removed rows are cleaned up, and whether its shapes
  // are known by the rows' ids (the layer stores them in the row).
  bool (*feature_cleanup)(const QO_LAYER* layer);
  bool (*row_shapes)(const QO_LAYER* layer);
  // Adds the ids the rows of a query give to an open log.
  int (*add_ids_by_query)(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                          const VYRWCHAR* condition, int64_t* count);
  // A log's data table as the log files name it.
  std::u16string (*log_data_table)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
  // The shapes and documents no row uses any more, by the ids of the logs.
  int (*delete_orphan_shapes)(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                              const DB_LOGFILE_INFO* log, int32_t id_count);
  int (*delete_orphan_docs)(DB_INSTANCE* inst, const DB_REGINFO& registration,
                            const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                            const std::vector<const DB_LOGFILE_INFO*>& logs, bool commit);
  // Qualified name of the XML columns' catalogue.
  std::u16string (*xmlcolumns_table)(DB_INSTANCE* inst);
};

// A log record whose data table is named as the log files name it: a pool table's record
// keeps its bare name, which would resolve in the user's schema. -56 when it cannot hold it.
int db_delta_qualified_log(const DeltaLogPolicy& p, DB_INSTANCE* inst, const DB_LOGFILE_INFO& log,
                           DB_LOGFILE_INFO* out);

// The registration's XML columns from their catalogue, in column-id order (none without
// XML columns).
int db_delta_xml_columns(const DeltaLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& registration,
                         std::vector<XMLCOLUMN_CACHE_ENTRY>* out);

// The shapes of the adds rows a condition selects, logged before those rows go and
// deleted afterwards where no row uses them any more.
class FeatureLog {
 public:
  FeatureLog(const DeltaLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& registration, const QO_LAYER* layer);
  ~FeatureLog();
  FeatureLog(const FeatureLog&) = delete;
  FeatureLog& operator=(const FeatureLog&) = delete;
  // Opens the log on the adds table (nothing for a layer without feature clean-up).
  int open(const DeltaNames& names);
  // Adds the shape ids (row shapes: row ids) of the adds rows under the condition.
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
  const DeltaLogPolicy& p_;
  DB_INSTANCE* inst_;
  const DB_REGINFO& registration_;
  const QO_LAYER* layer_;
  DB_LOGFILE_INFO log_{};
  int32_t descriptor_ = 0;
  bool made_ = false;
  int64_t count_ = 0;  // -1: not known
};

// The XML documents of the adds rows a condition selects, one log per XML column of the
// table, deleted afterwards where no business or adds row refers to them any more. The
// documents' deletes stay in the caller's transaction.
class XmlLogs {
 public:
  XmlLogs(const DeltaLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& registration);
  ~XmlLogs();
  XmlLogs(const XmlLogs&) = delete;
  XmlLogs& operator=(const XmlLogs&) = delete;
  // The table's XML columns (from their catalogue) and a log for each; nothing for a
  // table without XML columns.
  int open(const DeltaNames& names);
  int add(const std::u16string& condition);
  // Adds the documents of the rows of another table (read as "b") under the condition.
  int add_from(const std::u16string& table, const std::u16string& condition);
  int close();
  // open, the documents of the business rows deleted in the first states and of the
  // adds rows of the second (each a selection of state ids), close.
  int by_states(const DeltaNames& names, const std::u16string& delete_states, const std::u16string& add_states);
  // Deletes the documents no row refers to and the logs.
  int clean_up();
  // Deletes the documents no row refers to and keeps the logs, for a caller that ends
  // its unit of work before they go (finish or discard).
  int delete_orphans();
  // Deletes the logs after success; a log that cannot be deleted is told, not failed.
  void finish();
  void discard();

 private:
  const DeltaLogPolicy& p_;
  DB_INSTANCE* inst_;
  const DB_REGINFO& registration_;
  std::vector<XMLCOLUMN_CACHE_ENTRY> entries_;
  std::vector<const XMLCOLUMN_CACHE_ENTRY*> columns_;
  std::vector<DB_LOGFILE_INFO> logs_;
  std::vector<int32_t> descriptors_;
};

}  // namespace vyr::cli
