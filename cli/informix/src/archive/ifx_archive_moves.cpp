// A multiversioned table's history brought up to date with the edits of a stretch of a
// lineage: the documents and rasters of the rows it changed that the history lacks, the
// open versions of every row the stretch inserted, updated or deleted closed at the
// moment (local time, as the history keeps it), then the rows as the stretch's end
// state has them opened as new versions. Everything runs on the primary connection
// inside the caller's unit of work, which a failure rolls back whole.
#include <new>
#include <string>
#include <vector>

#include <sql.h>

#include "archive/ifx_history_copies.h"
#include "archive/ifx_history_rows.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_rows.h"
#include "vyr/cli/archive/history_steps.h"
#include "vyr/common/archive_step_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {
namespace {
// Named apart from the archive files compiled beside it.
namespace moves {

using Text = std::u16string;

// The history's open end as Informix compares it with its DATETIME.
const vyr::common::ArchiveStepSqlPolicy kStep{u"?", u"'9999-12-31 23:59:59'"};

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
  const Text from = vyr::core::wstr(archive.from_date), to = vyr::core::wstr(archive.to_date);
  if (!db_plain_name(from) || !db_plain_name(to) || !db_plain_name(vyr::core::wstr(history.owner)) ||
      !db_plain_name(vyr::core::wstr(history.table_name)))
    return QO_INVALID_PARAM_VALUE;

  // The history's columns but its row id and its two dates.
  vyr::cli::HistoryColumnRecords defs(inst->common.hooks);
  if (int rc = defs.read(db_history_qualified_name(history))) return rc;
  std::vector<const VYRWCHAR*> columns;
  for (const DB_COLUMN_REGINFO& d : defs) {
    const Text c = vyr::core::wstr(d.column_name);
    if ((d.object_flags & DB_COLREG_ROWID) || vyr::core::wequal_nocase(c, from) || vyr::core::wequal_nocase(c, to))
      continue;
    columns.push_back(d.column_name);
  }
  if (columns.empty()) return QO_NOTHING_TO_DESCRIBE;

  // The documents and rasters of the rows the stretch changed that the history lacks.
  const Text changed = vyr::common::archive_changed_rows_sql(A, D, rowid, SL1, SL2);
  if (history.object_flags & DB_REG_XML)
    if (int rc = vyr::cli::db_archive_table_xmls(inst, ifx_history_copy_names(), business, history, changed, stretch))
      return rc;
  if (history.object_flags & DB_REG_RASTER)
    if (int rc = vyr::cli::db_archive_table_raster(inst, ifx_history_copy_names(), business, history, changed, stretch))
      return rc;

  SQL_TIMESTAMP_STRUCT at{};
  if (int rc = vyr::cli::db_history_timestamp(moment, &at)) return rc;
  vyr::common::CursorError failure;
  if (int rc = vyr::cli::db_history_close_versions(
          inst,
          vyr::common::archive_close_versions_sql(kStep, db_history_qualified_name(history), to, A, D, rowid, SL1, SL2,
                                                  SL3),
          at, stretch, &failure)) {
    db_cli_set_instance_xerr(inst, failure);
    return rc;
  }
  // The adds rows of the stretch that no state of it deleted again: the inserted and
  // updated rows as its end state has them.
  std::vector<int64_t> values;
  vyr::cli::db_stretch_values(stretch[0], &values);
  vyr::cli::db_stretch_values(stretch[1], &values);
  return S_history_table_insert(inst, int32_t(columns.size()), columns.data(), from, to, changed, business, history,
                                moment, values);
}

}  // namespace moves
}  // namespace
}  // namespace vyr::informix

extern "C" int DB_registered_table_archive_table(DB_INSTANCE* inst, const DB_REGINFO* business, int64_t archive_time,
                                                 const DB_LINEAGE_SUBQUERY* stretch) {
  return vyr::cli::db_archive_table_export(inst, business, archive_time, stretch, vyr::informix::moves::archive_table);
}
