// A multiversioned table's history brought up to date with the edits of a stretch of a
// lineage: the documents and rasters of the new versions the history lacks, the open
// versions of every row the stretch inserted, updated or deleted closed at the moment,
// the rows as the stretch's end state has them opened as new versions, and the id
// generators. Everything runs on the primary connection inside the caller's unit of
// work, which a failure rolls back whole.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <sql.h>

#include "archive/db2_history_copies.h"
#include "archive/db2_history_fill.h"
#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_rows.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/archive_step_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {
namespace {
// Named apart from the archive files compiled beside it.
namespace moves {

using Text = std::u16string;

// DB2 writes the open end of a history version as this timestamp.
const vyr::common::ArchiveStepSqlPolicy kStep{u"?", u"'9999-12-31-23.59.59.999999'"};

// A stretch record's markers take its lineage name, end state and start state; none
// when its text carries the numbers.
void add_values(const DB_LINEAGE_SUBQUERY& q, std::vector<int64_t>* out) {
  if (q.bind) out->insert(out->end(), {q.lineage_name, q.high_id, q.low_id});
}

// The history's columns as the server records them, released on every path.
class HistoryColumns {
 public:
  explicit HistoryColumns(DB_INSTANCE* inst) : hooks_(inst->common.hooks) {}
  ~HistoryColumns() {
    if (records_ && hooks_.column_defs_release) hooks_.column_defs_release(count_, records_);
  }
  HistoryColumns(const HistoryColumns&) = delete;
  HistoryColumns& operator=(const HistoryColumns&) = delete;
  int read(const Text& table) {
    if (!hooks_.column_defs_hook) return QO_OPERATION_NOT_AVAILABLE;
    return hooks_.column_defs_hook(hooks_.server_context, table.c_str(), &records_, &count_);
  }
  const DB_COLUMN_REGINFO* begin() const { return records_; }
  const DB_COLUMN_REGINFO* end() const { return records_ + (records_ ? count_ : 0); }

 private:
  const DB_INSTANCE_HOOKS& hooks_;
  DB_COLUMN_REGINFO* records_ = nullptr;
  int16_t count_ = 0;
};

int close_versions(DB_INSTANCE* inst, const Text& sql, int64_t moment, const DB_LINEAGE_SUBQUERY* stretch) {
  SQL_TIMESTAMP_STRUCT at{};
  if (int rc = vyr::cli::db_history_timestamp(moment, &at)) return rc;
  std::vector<int64_t> values;
  for (int i = 0; i < 3; ++i) add_values(stretch[i], &values);
  std::vector<int32_t> pairs = {DB_CT_DATE, 16};
  for (size_t i = 0; i < values.size(); ++i) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(pairs.size() / 2), pairs.data(), false,
                               vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setDate(1, 0, &at);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 2), 0, values[i]);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS || rc == kDb2NoRow) rc = 0;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, c.lastError());
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_archive_table Execute error (%d).\n", rc);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: %U\n", sql.c_str());
  }
  c.close();
  return rc;
}

int archive_table(DB_INSTANCE* inst, const DB_REGINFO& business, int64_t moment, const DB_LINEAGE_SUBQUERY* stretch) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook || !h.registration_by_name_hook) return QO_OPERATION_NOT_AVAILABLE;
  const Text owner = vyr::core::wstr(business.owner);
  const Text database = vyr::core::wstr(business.database_name[0] ? business.database_name : inst->database);
  const Text A = db_make_adds_table_name(inst, business.registration_id, database, owner);
  const Text D = db_make_deletes_table_name(inst, business.registration_id, database, owner);
  const Text R = db_delimited_identifier(vyr::core::wstr(business.rowid_column));
  if (R.empty()) return QO_INVALID_NAME;
  const Text SL1 = stretch[0].text, SL2 = stretch[1].text, SL3 = stretch[2].text;

  DB_ARCHIVE_INFO archive{};
  const Text table = owner + u"." + vyr::core::wstr(business.table_name);
  if (int rc = h.archive_find_hook(h.server_context, table.c_str(), 0, &archive)) return rc;
  DB_REGINFO history{};
  if (int rc = h.registration_by_name_hook(h.server_context, archive.history_table_name, &history)) return rc;
  const Text hname = db_delimited_identifier(vyr::core::wstr(history.owner)) + u"." +
                     db_delimited_identifier(vyr::core::wstr(history.table_name));
  const Text from = db_delimited_identifier(vyr::core::wstr(archive.from_date));
  const Text to = db_delimited_identifier(vyr::core::wstr(archive.to_date));
  if (history.owner[0] == 0 || history.table_name[0] == 0 || from.empty() || to.empty()) return QO_INVALID_NAME;

  // The history's columns but its row id and its two dates.
  HistoryColumns defs(inst);
  if (int rc = defs.read(vyr::core::wstr(history.owner) + u"." + vyr::core::wstr(history.table_name))) return rc;
  Text list;
  int32_t count = 0;
  for (const DB_COLUMN_REGINFO& d : defs) {
    if ((d.object_flags & DB_COLREG_ROWID) || db_compare_names(d.column_name, archive.from_date) == 0 ||
        db_compare_names(d.column_name, archive.to_date) == 0)
      continue;
    const Text c = db_delimited_identifier(vyr::core::wstr(d.column_name));
    if (c.empty()) return QO_INVALID_NAME;
    list += (count++ ? u", " : u"") + c;
  }
  if (count == 0) return QO_NOTHING_TO_DESCRIBE;

  // The adds rows of the stretch that no state of it deleted again: the inserted and
  // updated rows as its end state has them.
  const Text changed = vyr::common::archive_changed_rows_sql(A, D, R, SL1, SL2);
  std::vector<int64_t> changed_values;
  add_values(stretch[0], &changed_values);
  add_values(stretch[1], &changed_values);
  if (history.object_flags & DB_REG_XML)
    if (int rc = S_archive_table_xmls(inst, business, history, changed, stretch)) return rc;
  if (history.object_flags & DB_REG_RASTER)
    if (int rc = S_archive_table_raster(inst, business, history, changed, stretch)) return rc;
  if (int rc = close_versions(inst, vyr::common::archive_close_versions_sql(kStep, hname, to, A, D, R, SL1, SL2, SL3),
                              moment, stretch))
    return rc;
  if (int rc = S_history_table_insert(inst, count, list, from, to, changed, history, moment, changed_values))
    return rc;
  return db_history_copy_generators(inst, business, history,
                                    "DB_registered_table_archive_table: %d\nError populating history's I table.\n");
}

}  // namespace moves
}  // namespace
}  // namespace vyr::db2

extern "C" int DB_registered_table_archive_table(DB_INSTANCE* inst, const DB_REGINFO* business, int64_t archive_time,
                                                 const DB_LINEAGE_SUBQUERY* stretch) {
  if (!inst || !business || !stretch) return QO_INVALID_POINTER;
  for (int i = 0; i < 3; ++i)
    if (!stretch[i].text) return QO_INVALID_PARAM_VALUE;
  try {
    return vyr::db2::moves::archive_table(inst, *business, archive_time, stretch);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
