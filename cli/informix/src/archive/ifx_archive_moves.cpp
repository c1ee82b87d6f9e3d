// A multiversioned table's history brought up to date with the edits of a stretch of a
// lineage: the open versions of every row the stretch inserted, updated or deleted closed
// at the moment (local time, as the history keeps it), then the rows as the stretch's end
// state has them opened as new versions. Everything runs on the primary connection
// inside the caller's unit of work, which a failure rolls back whole.
#include <new>
#include <string>
#include <vector>

#include <sql.h>

#include "archive/ifx_history_rows.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_rows.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/archive_step_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {
namespace {
// Named apart from the archive files compiled beside it.
namespace moves {

using Text = std::u16string;

// The history's open end as Informix compares it with its DATETIME.
const vyr::common::ArchiveStepSqlPolicy kStep{u"?", u"'9999-12-31 23:59:59'"};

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

int close_versions(DB_INSTANCE* inst, const Text& sql, const SQL_TIMESTAMP_STRUCT& at,
                   const DB_LINEAGE_SUBQUERY* stretch) {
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
  if (rc == QO_NO_MORE_ROWS || rc == kNoRowTouched) rc = 0;
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, c.lastError());
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_archive_table Execute error (%d).\n", rc);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: %U\n", sql.c_str());
  }
  c.close();
  return rc;
}

int archive_table(DB_INSTANCE* inst, const DB_REGINFO& business, int64_t moment, const DB_LINEAGE_SUBQUERY* stretch) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook || !h.registration_by_name_hook) return QO_OPERATION_NOT_AVAILABLE;
  const Text owner = vyr::core::wstr(business.owner), rowid = vyr::core::wstr(business.rowid_column);
  if (!db_plain_name(owner) || !db_plain_name(vyr::core::wstr(business.table_name)) || !db_plain_name(rowid))
    return QO_INVALID_PARAM_VALUE;
  const VYRWCHAR* database = business.database_name[0] ? business.database_name : nullptr;
  const Text A = db_make_registration_object_name(u"a", business.registration_id, database, business.owner);
  const Text D = db_make_registration_object_name(u"d", business.registration_id, database, business.owner);
  const Text SL1 = stretch[0].text, SL2 = stretch[1].text, SL3 = stretch[2].text;

  DB_ARCHIVE_INFO archive{};
  const Text table = db_history_qualified_name(business);
  if (int rc = h.archive_find_hook(h.server_context, table.c_str(), 0, &archive)) return rc;
  DB_REGINFO history{};
  if (int rc = h.registration_by_name_hook(h.server_context, archive.history_table_name, &history)) return rc;
  // The documents and rasters of XML and raster columns have tables of their own, which
  // this copy does not carry: refused rather than a history without them.
  if (history.object_flags & (DB_REG_XML | DB_REG_RASTER)) return QO_OPERATION_NOT_AVAILABLE;
  const Text from = vyr::core::wstr(archive.from_date), to = vyr::core::wstr(archive.to_date);
  if (!db_plain_name(from) || !db_plain_name(to) || !db_plain_name(vyr::core::wstr(history.owner)) ||
      !db_plain_name(vyr::core::wstr(history.table_name)))
    return QO_INVALID_PARAM_VALUE;

  // The history's columns but its row id and its two dates.
  HistoryColumns defs(inst);
  if (int rc = defs.read(db_history_qualified_name(history))) return rc;
  std::vector<const VYRWCHAR*> columns;
  for (const DB_COLUMN_REGINFO& d : defs) {
    const Text c = vyr::core::wstr(d.column_name);
    if ((d.object_flags & DB_COLREG_ROWID) || vyr::core::wequal_nocase(c, from) || vyr::core::wequal_nocase(c, to))
      continue;
    columns.push_back(d.column_name);
  }
  if (columns.empty()) return QO_NOTHING_TO_DESCRIBE;

  SQL_TIMESTAMP_STRUCT at{};
  if (int rc = vyr::cli::db_history_timestamp(moment, &at)) return rc;
  if (int rc = close_versions(inst,
                              vyr::common::archive_close_versions_sql(kStep, db_history_qualified_name(history), to,
                                                                      A, D, rowid, SL1, SL2, SL3),
                              at, stretch))
    return rc;
  // The adds rows of the stretch that no state of it deleted again: the inserted and
  // updated rows as its end state has them.
  std::vector<int64_t> values;
  add_values(stretch[0], &values);
  add_values(stretch[1], &values);
  return S_history_table_insert(inst, int32_t(columns.size()), columns.data(), from, to,
                                vyr::common::archive_changed_rows_sql(A, D, rowid, SL1, SL2), business, history,
                                moment, values);
}

}  // namespace moves
}  // namespace
}  // namespace vyr::informix

extern "C" int DB_registered_table_archive_table(DB_INSTANCE* inst, const DB_REGINFO* business, int64_t archive_time,
                                                 const DB_LINEAGE_SUBQUERY* stretch) {
  if (!inst || !business || !stretch) return QO_INVALID_POINTER;
  for (int i = 0; i < 3; ++i)
    if (!stretch[i].text) return QO_INVALID_PARAM_VALUE;
  try {
    return vyr::informix::moves::archive_table(inst, *business, archive_time, stretch);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
