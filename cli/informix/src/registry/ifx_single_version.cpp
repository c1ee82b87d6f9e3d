// A registered table's rows given over to one state, and a registered table emptied, on
// Informix. Making a table single-versioned writes the view of one state into the base
// table, committed outside a user transaction; truncating empties the delta tables and closes
// an archiving table's open history rows at the DBMS's time.
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/local_timestamps.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

using vyr::cli::db_sql_group;
using U = std::u16string;

// Runs one generated text on the primary connection, nothing committed; a change that
// touched no row is no failure.
int run_text(DB_INSTANCE* inst, SQL_STRING* s, int rc) {
  if (rc == 0) rc = db_execute_ddlsql(inst, s->text ? s->text : u"", true, kKeepOpen);
  db_sql_string_free(s);
  return rc == kNoRowTouched ? 0 : rc;
}

// " ( SELECT ... FROM VYR.State_Lineages WHERE Lineage_name = L AND Lineage_id <= S ) ".
constexpr const char* kRowsOfTheLineage = " VYR.State_Lineages WHERE Lineage_name = ";

}  // namespace

}  // namespace vyr::informix

namespace ifx = vyr::informix;

extern "C" {

namespace {

int single_version_rows(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id, int64_t lineage_name) {
  try {
    using ifx::U;
    using vyr::cli::db_sql_group;
    const DB_REGINFO& r = *registration;
    const U l = vyr::cli::SqlPiece(lineage_name).wide, s = vyr::cli::SqlPiece(state_id).wide;
    const U base = vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name), rowid = r.rowid_column;
    const U adds = ifx::db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner);
    const U deletes = ifx::db_make_delta_table_name(inst, u'd', r.registration_id, r.database_name, r.owner);
    // The base rows the lineage deleted go.
    SQL_STRING d;
    vyr::cli::db_sql_text_start(&d);
    int rc = db_sql_group(&d, {" DELETE FROM ", base});
    if (rc == 0) rc = db_sql_group(&d, {" WHERE ", rowid});
    if (rc == 0) rc = db_sql_group(&d, {" IN ( SELECT d.vyr_deletes_row_id "});
    if (rc == 0) rc = db_sql_group(&d, {" FROM ", deletes, " d "});
    if (rc == 0) rc = db_sql_group(&d, {" WHERE deleted_at IN "});
    if (rc == 0) rc = db_sql_group(&d, {" ( SELECT l.lineage_id FROM VYR.state_lineages l "});
    if (rc == 0) rc = db_sql_group(&d, {" WHERE l.lineage_name = "});
    if (rc == 0) rc = db_sql_group(&d, {l});
    if (rc == 0) rc = db_sql_group(&d, {" AND l.lineage_id <= "});
    if (rc == 0) rc = db_sql_group(&d, {s});
    if (rc == 0) rc = db_sql_group(&d, {" )) "});
    if ((rc = ifx::run_text(inst, &d, rc)) != 0) return rc;
    // The adds table's columns but the state.
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    // (described by its plain name: the describe takes no quoted owner)
    const U described = ifx::db_make_registration_object_name(u"a", r.registration_id, r.database_name, r.owner);
    if ((rc = DB_table_describe(inst, described.c_str(), nullptr, &count, &defs)) != 0) {
      std::free(defs);
      return rc;
    }
    U columns;
    for (int16_t i = 0; i < count; ++i) {
      const U name = defs[i].name;
      if (name == u"VYR_STATE_ID" || vyr::core::wequal_nocase(name, u"vyr_state_id")) continue;
      columns += name + u" , ";
    }
    std::free(defs);
    if (columns.size() >= 2) columns.resize(columns.size() - 2);
    // The lineage's versions that it did not delete again come in.
    SQL_STRING a;
    vyr::cli::db_sql_text_start(&a);
    rc = db_sql_group(&a, {" INSERT INTO ", base});
    if (rc == 0) rc = db_sql_group(&a, {" ( "});
    if (rc == 0) rc = db_sql_group(&a, {columns});
    if (rc == 0) rc = db_sql_group(&a, {" ) SELECT "});
    if (rc == 0) rc = db_sql_group(&a, {columns});
    if (rc == 0) rc = db_sql_group(&a, {" FROM ", adds, " a "});
    if (rc == 0) rc = db_sql_group(&a, {" WHERE VYR_State_ID IN ( SELECT Lineage_ID FROM "});
    if (rc == 0) rc = db_sql_group(&a, {ifx::kRowsOfTheLineage, l});
    if (rc == 0) rc = db_sql_group(&a, {" AND Lineage_id <= ", s, " ) AND NOT EXISTS (SELECT * "});
    if (rc == 0) rc = db_sql_group(&a, {" FROM ", deletes, " d WHERE "});
    if (rc == 0) rc = db_sql_group(&a, {" a.", rowid, " = d.vyr_deletes_row_id AND a.vyr_state_id = d.vyr_state_id"});
    if (rc == 0) rc = db_sql_group(&a, {" AND d.deleted_at IN ( SELECT Lineage_ID FROM "});
    if (rc == 0) rc = db_sql_group(&a, {ifx::kRowsOfTheLineage, l, " AND Lineage_ID <= ", s, " ) ) "});
    return ifx::run_text(inst, &a, rc);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

int DB_registered_table_make_single_version(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id,
                                            int64_t lineage_name) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  const int rc = single_version_rows(inst, registration, state_id, lineage_name);
  // The server's request commits nothing after it: outside a user transaction the two
  // statements are one unit of work ended here, a failure taking back the first; inside
  // one the user's commit or rollback decides.
  if (inst->user_trans_active) return rc;
  const bool ended = SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, rc == 0));
  return rc == 0 && !ended ? int(QO_DB_IO_ERROR) : rc;
}

// The adds and then the deletes table emptied; an archiving table's open history rows
// closed at the DBMS's time, not committed here.
int DB_registered_table_truncate(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    using ifx::U;
    const DB_REGINFO& r = *registration;
    if (!(r.object_flags & DB_REG_MULTIVERSION)) return 0;
    // By their plain names, which the table calls take.
    const U adds = ifx::db_make_registration_object_name(u"a", r.registration_id, r.database_name, r.owner);
    const U deletes = ifx::db_make_registration_object_name(u"d", r.registration_id, r.database_name, r.owner);
    const int adds_rc = DB_table_truncate(inst, adds.c_str());
    const DB_XERR adds_error = inst->common.xerr;
    int rc = DB_table_truncate(inst, deletes.c_str());
    if (adds_rc != 0) {
      inst->common.xerr = adds_error;
      rc = adds_rc;
    }
    if (rc != 0 || !(r.object_flags & DB_REG_ARCHIVING)) return rc;
    int64_t now = 0;
    if ((rc = DB_dbms_current_time(inst, &now)) != 0) return rc;
    const SQL_TIMESTAMP_STRUCT at = vyr::cli::db_seconds_timestamp(now);
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (!h.archive_find_hook) return QO_NOT_ARCHIVED;
    DB_ARCHIVE_INFO archive{};
    if ((rc = h.archive_find_hook(h.server_context, r.table_name, 0, &archive)) != 0) return rc;
    const U history = vyr::core::wstr(archive.history_table_name), to = vyr::core::wstr(archive.to_date);
    const int32_t pairs[] = {DB_CT_DATE, 16};
    vyr::odbc::CliCursor c;
    rc = c.prepareParamsKind(inst, nullptr,
                             u"UPDATE " + history + u" SET " + to + u" = ? WHERE " + to +
                                 u" = '9999-12-31 23:59:59'",
                             1, pairs, false, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = c.setDate(1, 0, &at);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS || rc == ifx::kNoRowTouched) rc = 0;
    if (rc != 0) ifx::db_cli_set_instance_xerr(inst, c.lastError());
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
