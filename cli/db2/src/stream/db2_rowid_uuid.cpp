// Row ids of a registered table's rows by UUID on DB2 (the run in
// vyr/cli/stream/rowid_by_uuid.h): the UUIDs go into a declared temporary table
// SESSION.t<registration>, joined to the table, a multiversioned table's adds table too,
// or an archived table's current rows. A join that misses a UUID answers a NULL row id
// for it, so a missing UUID is reported whatever the registration.
#include <algorithm>
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "stream/db2_stream.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/cli/stream/rowid_by_uuid.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kArchived = 0x40000;

// The names of one call: the temporary table, the table, its adds table, the row-id and
// UUID columns as DB2 takes them; false for a name that is none.
struct UuidNames {
  Text temp, table, adds, rowid, uuid;
};

bool uuid_names(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* uuid_column, UuidNames* n) {
  n->temp = u"SESSION.t" + vyr::core::widen(std::to_string(reg.registration_id));
  const Text owner = db_statement_part(vyr::core::wstr(reg.owner)),
             table = db_statement_part(vyr::core::wstr(reg.table_name));
  n->rowid = db_statement_part(vyr::core::wstr(reg.rowid_column));
  n->uuid = db_statement_part(vyr::core::wstr(uuid_column));
  if (owner.empty() || table.empty() || n->rowid.empty() || n->uuid.empty()) return false;
  n->table = owner + u"." + table;
  if (reg.object_flags & DB_REG_MULTIVERSION) n->adds = db_make_adds_table_name(inst, reg.registration_id, u"", owner);
  return true;
}

Text join_sql(const DB_REGINFO& reg, const UuidNames& n) {
  if (reg.object_flags & DB_REG_MULTIVERSION)
    return u"SELECT U_." + n.rowid + u", t." + n.uuid + u" FROM " + n.temp + u" t LEFT OUTER JOIN (SELECT b." +
           n.rowid + u", b." + n.uuid + u" FROM " + n.table + u" b UNION SELECT a." + n.rowid + u", a." + n.uuid +
           u" FROM " + n.adds + u" a) U_ ON t." + n.uuid + u" = U_." + n.uuid;
  Text sql = u"SELECT b." + n.rowid + u", t." + n.uuid + u" FROM " + n.temp + u" t LEFT OUTER JOIN " + n.table + u" b ON ";
  // An archived table: only the current version of each row.
  if (reg.object_flags & kArchived)
    return sql + u"( t." + n.uuid + u" = b." + n.uuid + u" AND b.KWX_TO_DATE = TIMESTAMP '9999-12-31 23:59:59.000000' )";
  return sql + u"t." + n.uuid + u" = b." + n.uuid;
}

vyr::cli::UuidTempTable temp_table(DB_INSTANCE* inst, const UuidNames& n, const char* caller) {
  return vyr::cli::UuidTempTable{
      [inst, n] {
        return db_odbc_execute_ddlsql(inst,
                                      u"DECLARE GLOBAL TEMPORARY TABLE " + n.temp + u" (" + n.uuid +
                                          u" CHAR(38)) WITH REPLACE ON COMMIT PRESERVE ROWS",
                                      true, kDb2KeepOpen);
      },
      u"INSERT INTO " + n.temp + u" VALUES (?)",
      [inst, n, caller] {
        // A declared temporary table has no triggers, indexes or registration to take along.
        const int dropped = db_odbc_execute_ddlsql(inst, u"DROP TABLE " + n.temp, false, kDb2KeepOpen);
        if (dropped != 0)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: WARNING: Could not drop temporary table %U, rc = %d.\n\n",
                           caller, n.temp.c_str(), dropped);
        return dropped;
      }};
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_stream_query_rowid_by_uuid_array(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                        const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  using namespace vyr::db2;
  if (!s || !s->common.instance || !reg || !uuid_column) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  if (!uuids || !row_ids) return QO_INVALID_POINTER;
  try {
    std::fill(row_ids, row_ids + count, 0);
    vyr_xerr_clear(&s->common.xerr);
    DB_INSTANCE* inst = s->common.instance;
    UuidNames n;
    if (!uuid_names(inst, *reg, uuid_column, &n)) return QO_INVALID_NAME;
    vyr::cli::UuidJoin join;
    join.sql = join_sql(*reg, n);
    return vyr::cli::db_uuid_row_ids(inst, s, temp_table(inst, n, "DB_stream_query_rowid_by_uuid_array"), join, uuids,
                                     count, row_ids);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_query_rowid_by_uuid(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                  const VYRWCHAR* const* uuids, int32_t count, uint32_t* not_found,
                                  DB_LOGFILE_INFO* log_info) {
  using namespace vyr::db2;
  if (!s || !s->common.instance || !reg || !uuid_column || !log_info) return QO_INVALID_POINTER;
  if (count < 0 || (count > 0 && (!uuids || !not_found))) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&s->common.xerr);
    DB_INSTANCE* inst = s->common.instance;
    UuidNames n;
    if (!uuid_names(inst, *reg, uuid_column, &n)) return QO_INVALID_NAME;
    std::u16string log_table = vyr::core::wstr(reg->database_name);
    if (log_table.empty()) log_table = vyr::core::wstr(inst->database);
    log_table += u"." + vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    vyr::cli::UuidJoin join;
    join.sql = join_sql(*reg, n);
    return vyr::cli::db_uuid_row_ids_to_log(inst, s, *reg, log_table,
                                            temp_table(inst, n, "DB_stream_query_rowid_by_uuid"), join, uuids, count,
                                            not_found, log_info);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
