// A new UUID column of a registered table filled on Informix: every business row a new
// UUID, and in a multiversioned table the adds rows of an object still in the business
// table its UUID, the others new ones. Each step commits at its end; the first failure
// stops the sequence with the rows of the steps before it kept.
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/uuid_fill.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

struct UuidTables {
  Text table, adds, column, rowid;
};

// A statement's failure as the table operations answer it; the DBMS's error is kept.
int failure(int rc) {
  if (rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST || rc == QO_DB_CONNECTION_LOST || rc == QO_OUT_OF_MEMORY ||
      rc == QO_NO_CONVERTER)
    return rc;
  return QO_DB_IO_ERROR;
}

// New UUIDs for the row ids `select` gives, written into `target`.
int db_uuid_column_fill(DB_INSTANCE* inst, const UuidTables& n, const Text& target, const Text& select) {
  vyr::cli::UuidFill fill;
  fill.select = select;
  fill.update = u"UPDATE " + target + u" SET " + n.column + u" = ? WHERE " + n.rowid + u" = ?";
  fill.text_type = DB_CT_NSTRING;
  fill.print = true;
  fill.failure = [](vyr::odbc::CliCursor&, int rc) { return failure(rc); };
  return vyr::cli::db_uuid_column_fill(ifx_primary_calls(), inst, fill);
}

// The adds rows of objects still in the business table take the business row's UUID: one
// statement over the rows, in place of a cursor walking them.
int db_uuid_column_copy(DB_INSTANCE* inst, const UuidTables& n) {
  const Text sql = u"UPDATE " + n.adds + u" SET " + n.column + u" = (SELECT b." + n.column + u" FROM " + n.table +
                   u" b WHERE b." + n.rowid + u" = " + n.adds + u"." + n.rowid + u") WHERE " + n.rowid +
                   u" IN (SELECT " + n.rowid + u" FROM " + n.table + u")";
  const int rc = db_execute_ddlsql(inst, sql, true, kCommitAfter);
  return rc == 0 || rc == kNoRowTouched ? 0 : failure(rc);
}

int populate(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* column) {
  UuidTables n;
  n.column = vyr::core::wstr(column);
  n.rowid = vyr::core::wstr(reg.rowid_column);
  if (!db_ddl_identifier_ok(n.column) || !db_ddl_identifier_ok(n.rowid)) return QO_INVALID_NAME;
  const bool versioned = reg.object_flags & DB_REG_MULTIVERSION;
  // An archiving table's history rows are not reached here yet: nothing is started then.
  if (versioned && (reg.object_flags & DB_REG_ARCHIVING)) return QO_FUNCTION_NOT_SUPPORTED;
  VYRWCHAR name[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
  DB_table_make_name(reg.database_name, reg.owner, reg.table_name, name);
  n.table = vyr::core::wstr(name);
  if (!db_ddl_table_name_ok(n.table)) return QO_INVALID_NAME;
  if (int rc = db_uuid_column_fill(inst, n, n.table, u"SELECT " + n.rowid + u" FROM " + n.table + u" ")) return rc;
  if (!versioned) return 0;
  n.adds = db_make_delta_table_name(inst, u'a', reg.registration_id, reg.database_name, reg.owner);
  if (int rc = db_uuid_column_copy(inst, n)) return rc;
  return db_uuid_column_fill(inst, n, n.adds,
              u"SELECT DISTINCT " + n.rowid + u" FROM " + n.adds + u" WHERE " + n.rowid + u" NOT IN (SELECT " +
                  n.rowid + u" FROM " + n.table + u") ");
}

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_table_populate_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                             const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  try {
    return vyr::informix::populate(inst, *registration, column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
