// A new UUID column of a registered DB2 table filled: every business row without a value
// a fresh braced UUID, the adds rows of an object still in the business table its UUID,
// the other adds objects one fresh UUID each; an archived table's history rows likewise,
// after the business and adds tables. A value already there is never replaced.
// The rows commit in batches of the connection's AUTOCOMMIT interval and at each pass's
// end; the first failure stops the sequence with the passes before it kept.
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_history_table_name.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/cli/tables/uuid_fill.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

struct UuidFillNames {
  Text table, adds, history, column, rowid;
};

int fill_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, int rc) {
  if (rc == QO_OUT_OF_MEMORY) return rc;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST ? rc : int(QO_DB_IO_ERROR);
}

// Fresh UUIDs for the rows `select` lists, into `target`'s rows that still have none.
int fill_new(DB_INSTANCE* inst, const UuidFillNames& n, const Text& target, const Text& select) {
  int32_t done = 0;
  vyr::cli::UuidFill fill;
  fill.select = select;
  fill.update =
      u"UPDATE " + target + u" SET " + n.column + u" = ? WHERE " + n.rowid + u" = ? AND " + n.column + u" IS NULL";
  fill.text_type = DB_CT_STRING;
  fill.after_row = [&] {
    if (inst->autocommit_interval <= 0 || ++done < inst->autocommit_interval) return 0;
    done = 0;
    return db_commit_ddlsql(inst) == 0 ? 0 : int(QO_DB_IO_ERROR);
  };
  fill.failure = [inst](vyr::odbc::CliCursor& st, int rc) { return fill_failure(inst, st, rc); };
  return vyr::cli::db_uuid_column_fill(db2_primary_calls(), inst, fill);
}

// The adds rows of objects still in the business table take the business row's UUID.
int copy_origin(DB_INSTANCE* inst, const UuidFillNames& n) {
  const int rc = db_execute_ddlsql(inst,
                                   u"UPDATE " + n.adds + u" a SET " + n.column + u" = (SELECT b." + n.column + u" FROM " +
                                       n.table + u" b WHERE b." + n.rowid + u" = a." + n.rowid + u") WHERE a." +
                                       n.column + u" IS NULL AND a." + n.rowid + u" IN (SELECT " + n.rowid +
                                       u" FROM " + n.table + u")",
                                   true, 3);
  return rc == kDb2NoRow ? 0 : rc;
}

// The rows of `n.table` and, for a versioned table, its adds table: the objects whose
// history rows take their UUID.
Text current_ids(const UuidFillNames& n) {
  Text ids = u"SELECT " + n.rowid + u" FROM " + n.table;
  if (!n.adds.empty()) ids += u" UNION ALL SELECT " + n.rowid + u" FROM " + n.adds;
  return ids;
}

// The history rows of objects still in the business or adds table take their UUID.
int copy_history_origin(DB_INSTANCE* inst, const UuidFillNames& n) {
  Text origins = u"SELECT " + n.rowid + u", " + n.column + u" FROM " + n.table;
  if (!n.adds.empty()) origins += u" UNION SELECT " + n.rowid + u", " + n.column + u" FROM " + n.adds;
  const int rc = db_execute_ddlsql(inst,
                                   u"UPDATE " + n.history + u" h SET " + n.column + u" = (SELECT b." + n.column +
                                       u" FROM (" + origins + u") b WHERE b." + n.rowid + u" = h." + n.rowid +
                                       u") WHERE h." + n.column + u" IS NULL AND h." + n.rowid + u" IN (" +
                                       current_ids(n) + u")",
                                   true, 3);
  return rc == kDb2NoRow ? 0 : rc;
}

int populate(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* column) {
  UuidFillNames n;
  n.column = db_statement_part(vyr::core::wstr(column));
  n.rowid = db_statement_part(vyr::core::wstr(reg.rowid_column));
  const Text owner = db_statement_part(vyr::core::wstr(reg.owner)),
             table = db_statement_part(vyr::core::wstr(reg.table_name));
  if (n.column.empty() || n.rowid.empty() || owner.empty() || table.empty()) return QO_INVALID_NAME;
  n.table = owner + u"." + table;
  // An archived table's history table, found before any row is changed; a table archived
  // in place keeps its history rows in itself, which the business pass fills.
  if (reg.object_flags & DB_REG_ARCHIVING) {
    Text history;
    const int rc = db_registration_get_history_table_name(inst, &reg, &history);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    if (rc == 0 && db_compare_names(history.c_str(), n.table.c_str()) != 0) n.history = history;
  }
  if (int rc = fill_new(inst, n, n.table,
                        u"SELECT " + n.rowid + u" FROM " + n.table + u" WHERE " + n.column + u" IS NULL"))
    return rc;
  if (reg.object_flags & DB_REG_MULTIVERSION) {
    n.adds = db_make_adds_table_name(inst, reg.registration_id, u"", owner);
    if (int rc = copy_origin(inst, n)) return rc;
    if (int rc = fill_new(inst, n, n.adds,
                          u"SELECT DISTINCT " + n.rowid + u" FROM " + n.adds + u" WHERE " + n.column +
                              u" IS NULL AND " + n.rowid + u" NOT IN (SELECT " + n.rowid + u" FROM " + n.table + u")"))
      return rc;
  }
  if (n.history.empty()) return 0;
  // The history rows: those of objects still current take their UUID, the others one new
  // UUID per object.
  if (int rc = copy_history_origin(inst, n)) return rc;
  return fill_new(inst, n, n.history,
                  u"SELECT DISTINCT " + n.rowid + u" FROM " + n.history + u" WHERE " + n.column + u" IS NULL AND " +
                      n.rowid + u" NOT IN (" + current_ids(n) + u")");
}

}  // namespace

}  // namespace vyr::db2

extern "C" int DB_table_populate_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                             const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  vyr::db2::db_instance_xerr_clear(inst);
  try {
    return vyr::db2::populate(inst, *registration, column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
