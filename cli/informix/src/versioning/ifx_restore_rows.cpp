// Chosen rows of a multiversioned table put back as a lineage stands before their newest
// change on Informix: for each row the newest state of the lineage that added it and the
// newest that deleted it are collected through an auxiliary view into a temporary table,
// and the adds and delete entries of each row's newest change go. Nothing is committed:
// the caller ends the unit of work. The view and the temporary table are dropped on every
// way out. The rasters and documents of the adds rows that go are logged first, and those
// no row refers to any more are deleted after them.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "versioning/ifx_removed_objects.h"
#include "versioning/ifx_restore_rows.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/log_files.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

U restore_num(int64_t v) { return vyr::core::widen(std::to_string(v)); }

void restore_print(DB_INSTANCE* inst, const char* what, int rc) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_registered_table_restore_rows_from_lineage_by_rowid(): %s, result = %d.\n", what, rc);
}

// What the restore made, undone on its way out: the row-id log file after a failure (with
// the primary connection's work rolled back first), the view and the temporary table
// always, the DBMS error of the failure kept.
struct RestoreRun {
  DB_INSTANCE* inst;
  DB_LOGFILE_INFO log{};
  bool log_made = false;
  U temporary, view;
  VYRWCHAR* lineage = nullptr;

  int fail(int rc) {
    const DB_XERR kept = inst->common.xerr;
    cli_profile().rollback_primary(inst);
    if (log_made) DB_log_delete(inst, log.name);
    log_made = false;
    inst->common.xerr = kept;
    return rc;
  }
  ~RestoreRun() {
    const DB_XERR kept = inst->common.xerr;
    if (!temporary.empty()) db_execute_ddlsql(inst, u"DROP TABLE " + temporary, false, kKeepOpen);
    if (!view.empty()) db_execute_ddlsql(inst, u"DROP VIEW " + view, false, kKeepOpen);
    std::free(lineage);
    inst->common.xerr = kept;
  }
};

// A statement of the restore in the primary connection's unit of work: 0 also when it
// touched no row; -37 and -25 as they are, any other failure -51.
int restore_step(DB_INSTANCE* inst, const U& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kKeepOpen);
  if (rc == 0 || rc == kNoRowTouched) return 0;
  return rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS ? rc : QO_DB_IO_ERROR;
}

}  // namespace

std::u16string db_restore_newest_changes(const DB_REGINFO& r, const std::u16string& temporary) {
  const U rowid = r.rowid_column;
  return u"SELECT " + rowid + u" || '-' || VYR_STATE_ID FROM " + temporary +
         u" TT WHERE VYR_STATE_ID IN (SELECT MAX(VYR_STATE_ID)  FROM " + temporary + u" T_ WHERE T_." + rowid +
         u" = TT." + rowid + u") ";
}

std::vector<std::u16string> db_restore_statements(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& temporary,
                                                  const std::u16string& ids, const std::u16string& lineage) {
  const U rowid = r.rowid_column, view = temporary + u"_v";
  const U adds = db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner);
  const U deletes = db_make_delta_table_name(inst, u'd', r.registration_id, r.database_name, r.owner);
  const U& q = ids;
  const U& m = lineage;
  const U p = db_restore_newest_changes(r, temporary);
  return {
      // State ids keep their 64 bits here.
      u"CREATE TEMP TABLE " + temporary + u" (" + rowid +
          ((r.object_flags & DB_REG_ROWID_INT64) ? u" BIGINT, " : u" INTEGER, ") + u"VYR_STATE_ID BIGINT) ",
      u"CREATE VIEW " + view + u" (" + rowid + u", VYR_STATE_ID) AS (SELECT a." + rowid +
          u", a.VYR_STATE_ID  FROM " + adds + u" a  WHERE a.VYR_STATE_ID IN  (SELECT MAX(VYR_STATE_ID)   FROM " +
          adds + u" AV_   WHERE a." + rowid + u" = AV_." + rowid + u" AND         AV_." + rowid + u" IN ( " + q +
          u" ) AND         AV_.VYR_STATE_ID IN ( " + m + u" ))  UNION ALL  SELECT d.VYR_DELETES_ROW_ID, " +
          u"d.DELETED_AT  FROM " + deletes + u" d  WHERE d.DELETED_AT IN  (SELECT MAX(DELETED_AT)   FROM " +
          deletes + u" DV_   WHERE d.VYR_DELETES_ROW_ID = DV_.VYR_DELETES_ROW_ID AND         " +
          u"DV_.VYR_DELETES_ROW_ID IN ( " + q + u" ) AND         DV_.DELETED_AT IN ( " + m + u" )) )",
      u"INSERT INTO " + temporary + u" SELECT V_." + rowid + u", V_.VYR_STATE_ID FROM " + view + u" V_",
      u"DELETE FROM " + adds + u" WHERE " + rowid + u" || '-' || VYR_STATE_ID IN ( " + p + u" )",
      u"DELETE FROM " + deletes + u" WHERE VYR_DELETES_ROW_ID || '-' || DELETED_AT IN ( " + p + u" )",
  };
}

}  // namespace vyr::informix

namespace ifx = vyr::informix;

extern "C" int DB_registered_table_restore_rows_from_lineage_by_rowid(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                                      int64_t state, int64_t lineage_name,
                                                                      const int64_t* row_ids, int64_t count) {
  if (!inst || !registration || (count > 0 && !row_ids) || count < 0 || count > INT32_MAX) return QO_INVALID_POINTER;
  const DB_REGINFO& r = *registration;
  try {
    using ifx::U;
    ifx::RestoreRun run{inst};
    // Their log files go after a failure's clean-up, its error kept.
    const vyr::cli::DeltaNames names = ifx::ifx_delta_names(inst, r);
    ifx::IfxRasterLog rasters(inst, r);
    vyr::cli::XmlLogs documents(ifx::ifx_delta_log_policy(), inst, r);
    // The chosen rows' ids.
    if (int rc = DB_log_make_name(inst, run.log.name)) return rc;
    vyr::core::wcopy(run.log.table_name, DB_LOG_TABLE_LEN,
                     (vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name)).c_str());
    run.log.registration_id = r.registration_id;
    run.log.reginfo = r;
    run.log.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
    int32_t fd = 0;
    int rc = DB_log_open(inst, &run.log, 1, &fd);
    if (rc == 0) {
      run.log_made = true;
      rc = DB_log_add_id_list(inst, fd, row_ids, int32_t(count));
      const int closed = DB_log_close(inst, fd);
      if (rc == 0) rc = closed;
    }
    if (rc != 0) {
      ifx::restore_print(inst, "Error creating rowid logfile", rc);
      if (run.log_made) DB_log_delete(inst, run.log.name);
      return rc;
    }
    const U data = ifx::db_make_logfile_data_table_name(inst, &run.log, nullptr, inst->current_user);
    const int32_t tag = inst->log_state ? inst->log_state->session : 0;
    const U temporary = u"t" + ifx::restore_num(tag) + u"_" + ifx::restore_num(r.registration_id);
    const U view = temporary + u"_v";
    U q = u"SELECT vyr_row_id FROM " + data + u" ";
    if (!((run.log.flags & DB_LOG_STANDALONE) && run.log.data_id <= 0))
      q += u"WHERE logfile_data_id = " + ifx::restore_num(run.log.data_id);
    run.temporary = temporary;
    // The statements need the lineage; the temporary table comes first all the same.
    std::vector<U> steps = ifx::db_restore_statements(inst, r, temporary, q, U());
    rc = ifx::restore_step(inst, steps[0]);
    if (rc != 0) {
      ifx::restore_print(inst, "Error creating temporary table", rc);
      return run.fail(rc);
    }
    DB_STATE_INFO s{};
    s.state_id = state;
    s.lineage_name = lineage_name;
    if ((rc = DB_state_lineage_string(inst, &s, nullptr, 0, &run.lineage, 0, 0, 6)) != 0) {
      ifx::restore_print(inst, "Error creating state lineage string", rc);
      return run.fail(rc);
    }
    steps = ifx::db_restore_statements(inst, r, temporary, q, U(run.lineage));
    // A view of an earlier run names that run's log file and lineage: never used, made
    // afresh.
    ifx::db_execute_ddlsql(inst, u"DROP VIEW " + view, false, ifx::kKeepOpen);
    run.view = view;
    if ((rc = ifx::restore_step(inst, steps[1])) != 0) return run.fail(rc);
    if ((rc = ifx::restore_step(inst, steps[2])) != 0) {
      ifx::restore_print(inst, "Error selecting rows from adds and deletes table", rc);
      return run.fail(rc);
    }
    // The rasters and documents of the adds rows that go: each row's newest change.
    const U going = vyr::core::wstr(r.rowid_column) + u" || '-' || VYR_STATE_ID IN (" +
                     ifx::db_restore_newest_changes(r, temporary) + u")";
    if ((rc = rasters.by_condition(names, going)) != 0) {
      ifx::restore_print(inst, "Error closing delete rasterlogfile", rc);
      return run.fail(rc);
    }
    rc = documents.open(names);
    if (rc == 0) rc = documents.add(going);
    if (rc == 0) rc = documents.close();
    if (rc != 0) {
      ifx::restore_print(inst, "Error creating xml deleted logfiles by sql", rc);
      return run.fail(rc);
    }
    rc = ifx::restore_step(inst, steps[3]);
    if (rc == 0) rc = ifx::restore_step(inst, steps[4]);
    if (rc != 0) {
      ifx::restore_print(inst, "Error removing rows from adds table", rc);
      return run.fail(rc);
    }
    if ((rc = rasters.remove_orphans(names)) != 0) {
      ifx::restore_print(inst, "Error removing orphan raster", rc);
      return run.fail(rc);
    }
    if ((rc = documents.delete_orphans()) != 0) {
      ifx::restore_print(inst, "Error removing orphan xml docs", rc);
      return run.fail(rc);
    }
    documents.finish();
    run.log_made = false;
    if (DB_log_delete(inst, run.log.name) != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_registered_table_restore_rows_from_lineage_by_rowid(): Error deleting logfile %U.\n",
                       run.log.name);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
