// The state-tree repair's queries on Informix, written in groups (a line end after each
// with VYRPRETTYSQL), and the removal of redundant delete rows through a temporary table
// of the connection: gathered first, removed by one DELETE, committed once.
#include "maintenance/ifx_repair_queries.h"

#include <cstdlib>
#include <string>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

using U = std::u16string;
using vyr::cli::db_sql_group;

// The states of the version's lineage.
U lineage(const U& lineages) {
  return u"(SELECT l.lineage_id FROM " + lineages + u" l WHERE l.lineage_name = ? AND l.lineage_id <= ?)";
}

// No delete in the lineage hides the row version of alias x.
U not_deleted(const U& x, const U& rid, const U& deletes, const U& lineages) {
  return u"WHERE NOT EXISTS (SELECT  VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + deletes + u" WHERE DELETED_AT IN " +
         lineage(lineages) + u" AND " + x + u"." + rid + u" = VYR_DELETES_ROW_ID AND " + x +
         u".VYR_STATE_ID = VYR_STATE_ID)";
}

// The base row's delete test: a delete of its state-0 version in the lineage.
U base_not_in(const U& rid, const U& deletes, const U& lineages) {
  return u"b." + rid + u" NOT IN (SELECT VYR_DELETES_ROW_ID FROM " + deletes + u" WHERE DELETED_AT IN " +
         lineage(lineages) + u" AND VYR_STATE_ID = 0)";
}

// The adds of the lineage that no delete of the lineage hides.
U visible_adds(const U& rid, const U& deletes, const U& lineages) {
  return not_deleted(u"a", rid, deletes, lineages) +
         u" AND a.VYR_STATE_ID = sl.lineage_id AND sl.lineage_name = ? AND sl.lineage_id <= ?";
}

int duplicates(SQL_STRING* s, const U& v, const U& rid, const U& business, const U& adds, const U& deletes,
               const U& lineages, bool not_in) {
  int rc = db_sql_group(s, {"SELECT ", v, ".", rid, ",COUNT(", v, ".", rid, ") "});
  if (rc == 0) rc = db_sql_group(s, {"FROM (SELECT b.", rid, " FROM ", business, " b WHERE "});
  if (rc == 0) {
    const U base = not_in ? base_not_in(rid, deletes, lineages)
                          : u"NOT EXISTS (SELECT  VYR_DELETES_ROW_ID FROM " + deletes + u" WHERE DELETED_AT IN " +
                                lineage(lineages) + u" AND b." + rid + u" = VYR_DELETES_ROW_ID AND VYR_STATE_ID = 0)";
    rc = db_sql_group(s, {base});
  }
  if (rc == 0)
    rc = db_sql_group(s, {" AND b.", rid, " IN (SELECT a.", rid, " FROM ", adds, " a, ", lineages, " sl ",
                          visible_adds(rid, deletes, lineages), ")"});
  if (rc == 0)
    rc = db_sql_group(s, {not_in ? "UNION ALL " : " UNION ALL ", "SELECT a.", rid, " FROM ", adds, " a, ", lineages,
                          " sl ", visible_adds(rid, deletes, lineages)});
  if (rc == 0) rc = db_sql_group(s, {") ", v, " GROUP BY ", v, ".", rid, " HAVING COUNT(", v, ".", rid, ") > 1"});
  return rc;
}

int log_rows(DB_INSTANCE* inst, SQL_STRING* s, const U& v, const U& rid, const U& business, const U& adds,
             const U& deletes, const U& lineages, const DB_LOGFILE_INFO& log) {
  // A shared data table is its owner's: the record names the owner the log file's ids went to.
  const U data = db_make_logfile_data_table_name(inst, &log, log.data_db[0] ? log.data_db : nullptr,
                                                 log.data_owner[0] ? log.data_owner : nullptr);
  // A log file that owns its whole data table needs no filter on its data id.
  const bool whole_table = (log.flags & DB_LOG_STANDALONE) != 0 && log.data_id < 1;
  const U ids = u"(SELECT DISTINCT vyr_row_id FROM " + data +
                (whole_table ? U() : u" WHERE " + data + u".logfile_data_id = " +
                                         vyr::core::widen(std::to_string(log.data_id))) +
                u") LF_ ";
  int rc = db_sql_group(s, {"SELECT ", v, ".", rid, ",", v, ".VYR_STATE_ID "});
  if (rc == 0) rc = db_sql_group(s, {"FROM (SELECT b.", rid, ",0 VYR_STATE_ID FROM ", business, " b, ", ids});
  if (rc == 0)
    rc = db_sql_group(s, {"WHERE ", base_not_in(rid, deletes, lineages), " AND LF_.vyr_row_id = b.", rid, " "});
  if (rc == 0)
    rc = db_sql_group(s, {"UNION ALL SELECT a.", rid, ",a.VYR_STATE_ID FROM ", adds, " a, ", lineages, " sl, ", ids,
                          visible_adds(rid, deletes, lineages), " AND LF_.vyr_row_id = a.", rid});
  if (rc == 0)
    rc = db_sql_group(s, {") ", v, " ORDER BY ", v, ".", rid, " ASC,", v, ".VYR_STATE_ID DESC"});
  return rc;
}

int redundant_deletes(SQL_STRING* s, const U& rid, const U& business, const U& adds, const U& deletes,
                      const U& lineages) {
  const U lin = lineage(lineages);
  auto deletes_of = [&](const char* alias) {
    return u"(SELECT DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + deletes + u" WHERE DELETED_AT IN " +
           lin + u") " + vyr::core::widen(alias) + u", ";
  };
  int rc = db_sql_group(s, {"SELECT d.DELETED_AT, d.VYR_DELETES_ROW_ID, d.VYR_STATE_ID "});
  if (rc == 0) rc = db_sql_group(s, {"FROM ", deletes_of("d")});
  if (rc == 0)
    rc = db_sql_group(s, {"(SELECT dsec.DELETED_AT,dsec.VYR_DELETES_ROW_ID,dsec.VYR_STATE_ID FROM ", deletes_of("dsec"),
                          "(SELECT ", rid, ",VYR_STATE_ID FROM ", adds, " WHERE VYR_STATE_ID IN ",
                          lin, ") asec ", "WHERE dsec.VYR_DELETES_ROW_ID = asec.", rid,
                          " AND dsec.DELETED_AT = asec.VYR_STATE_ID "});
  if (rc == 0)
    rc = db_sql_group(s, {"UNION ALL SELECT dsec2.DELETED_AT,dsec2.VYR_DELETES_ROW_ID,dsec2.VYR_STATE_ID FROM ",
                          deletes_of("dsec2"), business, " b WHERE dsec2.VYR_DELETES_ROW_ID = b.", rid,
                          " AND dsec2.DELETED_AT = 0) dels "});
  if (rc == 0)
    rc = db_sql_group(s, {"WHERE d.VYR_DELETES_ROW_ID = dels.VYR_DELETES_ROW_ID AND d.VYR_STATE_ID = "
                          "dels.VYR_STATE_ID AND d.DELETED_AT > dels.DELETED_AT"});
  return rc;
}

constexpr const char16_t* kDeletesColumns[] = {u"DELETED_AT", u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID"};

}  // namespace

int S_build_repair_query(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view business,
                         std::u16string_view adds, std::u16string_view deletes, int kind, const DB_LOGFILE_INFO* log,
                         std::u16string* sql) {
  if (!inst || !sql) return QO_INVALID_POINTER;
  sql->clear();
  if (kind < 1 || kind > 4) return 0;
  if (kind == 2 && !log) return QO_INVALID_POINTER;
  const U rid = vyr::core::wstr(registration.rowid_column);
  const U v = u"V__" + vyr::core::widen(std::to_string(registration.registration_id));
  const U lineages = u"vyr.state_lineages";
  const U b(business), a(adds), d(deletes);
  SQL_STRING s;
  vyr::cli::db_sql_text_start(&s);
  int rc = 0;
  switch (kind) {
    case 1:
    case 3: rc = duplicates(&s, v, rid, b, a, d, lineages, kind == 3); break;
    case 2: rc = log_rows(inst, &s, v, rid, b, a, d, lineages, *log); break;
    default: rc = redundant_deletes(&s, rid, b, a, d, lineages); break;
  }
  if (rc == 0 && s.text) *sql = s.text;
  db_sql_string_free(&s);
  return rc == 0 ? 0 : QO_OUT_OF_MEMORY;
}

int S_delete_redundant_deletes(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view business,
                               std::u16string_view adds, std::u16string_view deletes, const int64_t* state_ids,
                               const int64_t* lineage_names, int32_t count, int32_t* removed, bool commit) {
  if (!inst || !removed || (count > 0 && (!state_ids || !lineage_names))) return QO_INVALID_POINTER;
  *removed = 0;
  U query;
  if (int rc = S_build_repair_query(inst, registration, business, adds, deletes, 4, nullptr, &query)) return rc;
  const U temp = u"t" + vyr::core::widen(std::to_string(inst->vyr_id)) + u"_" +
                 vyr::core::widen(std::to_string(registration.registration_id));
  const U create = u"CREATE TEMP TABLE " + temp + u" (" + kDeletesColumns[0] + u" BIGINT, " + kDeletesColumns[1] + u" INTEGER, " +
                   kDeletesColumns[2] + u" BIGINT) ";
  if (int rc = db_execute_ddlsql(inst, create, kRecord, commit ? kCommitDdl : kKeepOpen)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_delete_redundant_deletes (): Error creating temporary table with SQL (%U).\n", create.c_str());
    return rc;
  }
  auto drop_temp = [&] {
    const DB_XERR kept = inst->common.xerr;
    (void)db_execute_ddlsql(inst, u"DROP TABLE " + temp, false, commit ? kCommitAfter : kKeepOpen);
    inst->common.xerr = kept;
  };

  int rc = 0;
  {
    const U insert = u"INSERT INTO " + temp + u" (" + kDeletesColumns[0] + u", " + kDeletesColumns[1] + u", " + kDeletesColumns[2] + u") " +
                     query;
    const int pairs = kRepairPairs[4];
    vyr::common::CursorParam params[2 * 4];
    for (vyr::common::CursorParam& p : params) p = {DB_CT_INT64, 8};
    vyr::odbc::CliCursor st;
    rc = st.prepareWithParams(inst, nullptr, insert, params);
    for (int32_t i = 0; rc == 0 && i < count; ++i) {
      for (int k = 0; rc == 0 && k < pairs; ++k) {
        rc = st.setInt64(2 * k + 1, 0, lineage_names[i]);
        if (rc == 0) rc = st.setInt64(2 * k + 2, 0, state_ids[i]);
      }
      if (rc == 0) rc = st.execute();
      if (rc == QO_NO_MORE_ROWS || rc == kNoRowTouched) rc = 0;
    }
    if (rc != 0) db_cli_set_instance_xerr(inst, st.lastError());
  }
  // Rows gathered from only some of the pairs are never removed.
  if (rc != 0) {
    drop_temp();
    return rc;
  }

  const U D(deletes);
  const U remove = u"DELETE FROM " + D + u" WHERE EXISTS (SELECT " + kDeletesColumns[0] + u", " + kDeletesColumns[1] + u", " +
                   kDeletesColumns[2] + u" FROM " + temp + u" t  WHERE " + D + u"." + kDeletesColumns[0] + u" = t." + kDeletesColumns[0] +
                   u" AND        " + D + u"." + kDeletesColumns[1] + u" = t." + kDeletesColumns[1] + u" AND        " + D + u"." +
                   kDeletesColumns[2] + u" = t." + kDeletesColumns[2] + u")";
  rc = db_execute_ddlsql(inst, remove, kRecord, kKeepOpen);
  if (rc != 0 && rc != kNoRowTouched) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_delete_redundant_deletes Error(%d)  whendeleting redundant data from deletes table (%U).\n", rc,
                     D.c_str());
  } else {
    *removed = rc == 0 ? int32_t(inst->rows_affected) : 0;
    rc = !commit || SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true)) ? 0 : QO_DB_IO_ERROR;
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "S_delete_redundant_deletes Error (%d) when commiting changes to deletes table (%U).\n", rc,
                       D.c_str());
  }
  drop_temp();
  return rc;
}

}  // namespace vyr::informix
