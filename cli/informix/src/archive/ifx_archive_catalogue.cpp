// The archives catalogue on Informix. A table archived in place stamps its versions in
// UTC, a history table in local time: the archive date read back keeps that base.
#include "archive/ifx_archive_catalogue.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_moments.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/archive_catalogue.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

const vyr::cli::ArchiveCataloguePolicy& catalogue_policy() {
  // The lambda runs once, on the first call, even if several threads arrive together; later calls
  // share the same constant object.
  static const vyr::cli::ArchiveCataloguePolicy p = [] {
    vyr::cli::ArchiveCataloguePolicy q{};
    q.archives_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"vyr_archives"); };
    // A name that cannot be composed comes back as an empty text, since this function has no
    // return code to report it with.
    q.table_name = [](const DB_REGINFO& reg) {
      VYRWCHAR name[DB_ARCHIVE_TABLE_LEN * 2] = {};
      return DB_table_make_name(reg.database_name, reg.owner, reg.table_name, name) == 0 ? vyr::core::wstr(name)
                                                                                          : Text();
    };
    q.archive_date_is_time = true;
    return q;
  }();
  return p;
}

// One catalogue procedure on the secondary connection, its markers bound by `bind`: its
// answer 0 commits there; any other answer (the routine's code as the extended error) or
// a failure rolls back before the statement lets the connection go, which commits it.
template <typename Bind>
int catalogue_call(DB_INSTANCE* inst, const char16_t* routine, const std::vector<int32_t>& pairs, Bind bind,
                   const char* failure) {
  // The pairs hold a type and a size for each marker, so half their length is the marker count:
  // the twelve values of the insert give "(?,?,?,?,?,?)", the two of the delete "(?)".
  Text sql = u"{call " + db_make_vyr_object_name(inst, routine, true) + u" (";
  for (size_t i = 0; i < pairs.size() / 2; ++i) sql += i ? u",?" : u"?";
  sql += u")}";
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(pairs.size() / 2), pairs.data(), true,
                               vyr::odbc::kCursorAutonomous);
  // Each step runs only while rc is 0, so the first failure skips the rest and reaches the error
  // branch with its code intact.
  if (rc == 0) rc = bind(c);
  if (rc == 0) rc = c.executeQuery();
  int null = 0;
  int32_t answer = 0;
  if (rc == 0) rc = c.getInt(1, &null, &answer);
  // A procedure that returns no row has given no answer, which counts as a failure and not as an
  // empty result.
  if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
  // A null answer is taken as 0. The close carries the commit, so a close that fails is reported
  // as an error even though the procedure agreed.
  if (rc == 0 && (null || answer == 0)) return c.closeStatement(true) == 0 ? 0 : int(QO_DB_IO_ERROR);
  // With rc still 0 the procedure ran but refused, and its nonzero answer is translated; otherwise
  // a step failed, and the cursor's error is copied to the instance while the cursor still holds
  // it.
  if (rc == 0) {
    rc = db_routine_result(inst, answer, routine);
  } else {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, rc);
    db_cli_set_instance_xerr(inst, c.lastError());
    rc = QO_DB_IO_ERROR;
  }
  // The extended error is set aside over the rollback and the close, so that nothing they record
  // replaces the cause the caller is to see.
  const DB_XERR kept = inst->common.xerr;
  (void)vyr::odbc::cli_end_transaction(inst->autonomous, false);
  (void)c.closeStatement(true);
  inst->common.xerr = kept;
  return rc;
}

}  // namespace

int S_sp_archive_def_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, const std::tm& date,
                            const DB_ARCHIVE_INFO& columns) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::common::CursorTime when;
  // The fields are copied unchanged and keep the conventions of std::tm: months count from 0 and
  // years from 1900, so March 2024 travels as 2 and 124.
  when.tm_sec = date.tm_sec, when.tm_min = date.tm_min, when.tm_hour = date.tm_hour;
  when.tm_mday = date.tm_mday, when.tm_mon = date.tm_mon, when.tm_year = date.tm_year;
  // The lambda binds pointers into these strings; as locals of this function they live until
  // catalogue_call has executed and closed the statement.
  const Text from = vyr::core::wstr(columns.from_date), to = vyr::core::wstr(columns.to_date);
  return catalogue_call(
      inst, u"vyr_archives_def_insert",
      {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32, DB_CT_DATE, 0, DB_CT_INT64, 8},
      [&](vyr::odbc::CliCursor& c) {
        // Marker numbers start at 1 and must follow the order of the type pairs above: marker 5 is
        // the DB_CT_DATE pair, marker 6 the DB_CT_INT64 one.
        int rc = c.setInt(1, 0, archiving_id);
        if (rc == 0) rc = c.setInt(2, 0, history_id);
        if (rc == 0) rc = c.setWString(3, 0, from.c_str());
        if (rc == 0) rc = c.setWString(4, 0, to.c_str());
        if (rc == 0) rc = c.setDate(5, 0, &when);
        if (rc == 0) rc = c.setInt64(6, 0, 0);
        return rc;
      },
      "S_sp_archive_def_insert: %d\nError registering archive table.\n");
}

int S_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id) {
  if (!inst) return QO_INVALID_POINTER;
  return catalogue_call(
      inst, u"vyr_archives_def_delete", {DB_CT_INTEGER, 4},
      [&](vyr::odbc::CliCursor& c) { return c.setInt(1, 0, archiving_id); },
      "S_sp_archive_def_delete: %d\nError deleting archive from the archives table.\n");
}

// Both moments are read from one row of a single statement, not from two queries with time passing
// between them. The outputs count only when 0 is returned: utc may already be written when reading
// local fails.
int S_get_archive_moments(DB_INSTANCE* inst, vyr::common::CursorTime* utc, vyr::common::CursorTime* local) {
  if (!inst || !utc || !local) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, nullptr, db_archive_moments_sql(inst), vyr::odbc::kCursorPrimaryDefault);
  int null = 0;
  if (rc == 0) rc = c.getDate(1, &null, utc);
  if (rc == 0) rc = c.getDate(2, &null, local);
  if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
  if (rc != 0) db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

}  // namespace vyr::informix

extern "C" {

int DB_archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) {
  try {
    return vyr::cli::db_archive_get_info(vyr::informix::catalogue_policy(), inst, archiving_id, history_id, out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The row is removed and committed on the secondary connection, so a later rollback of the
// caller's primary transaction does not bring it back. A std::bad_alloc becomes a return code
// here, before it can cross the C interface.
int DB_archive_delete_metadata(DB_INSTANCE* inst, int32_t archiving_id) {
  try {
    return vyr::informix::S_sp_archive_def_delete(inst, archiving_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
