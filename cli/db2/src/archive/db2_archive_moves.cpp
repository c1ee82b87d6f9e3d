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
#include "vyr/cli/archive/history_steps.h"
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

int close_versions(DB_INSTANCE* inst, const Text& sql, int64_t moment, const DB_LINEAGE_SUBQUERY* stretch) {
  SQL_TIMESTAMP_STRUCT at{};
  if (int rc = vyr::cli::db_history_timestamp(moment, &at)) return rc;
  vyr::common::CursorError failure;
  const int rc = vyr::cli::db_history_close_versions(inst, sql, at, stretch, &failure);
  if (rc != 0) db_instance_set_cursor_xerr(inst, failure);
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
  vyr::cli::HistoryColumnRecords defs(inst->common.hooks);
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
  vyr::cli::db_stretch_values(stretch[0], &changed_values);
  vyr::cli::db_stretch_values(stretch[1], &changed_values);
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
  return vyr::cli::db_archive_table_export(inst, business, archive_time, stretch, vyr::db2::moves::archive_table);
}
