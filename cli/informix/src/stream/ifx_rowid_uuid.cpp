// Row ids of a registered table's rows by UUID on Informix (the run in
// vyr/cli/stream/rowid_by_uuid.h): the UUIDs go into a temporary table t<session>_<registration>
// of one CHAR(38) column, outer-joined to the table, to a multiversioned table's base and
// adds tables, or to an archived table's current rows. A statement failure is -51 with the
// DBMS's error kept on the instance; a temporary table that cannot be dropped is only
// written to the log, as it goes with the session anyway.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "logfile/ifx_log.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/cli/stream/rowid_by_uuid.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

Text number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// The names of one call; false when a name the texts paste is no plain name.
struct UuidNames {
  Text temp, table, adds, rowid, uuid;
};

bool uuid_names(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* uuid_column, UuidNames* n) {
  n->rowid = vyr::core::wstr(reg.rowid_column);
  n->uuid = vyr::core::wstr(uuid_column);
  const Text database = vyr::core::wstr(reg.database_name), owner = vyr::core::wstr(reg.owner),
             table = vyr::core::wstr(reg.table_name);
  if (n->rowid.empty() || n->uuid.empty() || table.empty() || !db_plain_name(n->rowid) || !db_plain_name(n->uuid) ||
      !db_plain_name(table) || !db_plain_name(owner) || !db_plain_name(database))
    return false;
  n->temp = u"t" + number(db_log_session_tag(inst)) + u"_" + number(reg.registration_id);
  VYRWCHAR made[3 * DB_REGINFO_TABLE_LEN + 4] = {};
  DB_table_make_name(reg.database_name, reg.owner, reg.table_name, made);
  n->table = made;
  if (reg.object_flags & DB_REG_MULTIVERSION)
    n->adds = db_make_delta_table_name(inst, u'a', reg.registration_id, reg.database_name, reg.owner);
  return true;
}

Text join_sql(const DB_REGINFO& reg, const UuidNames& n) {
  const Text& k = n.rowid;
  const Text& u = n.uuid;
  if (reg.object_flags & DB_REG_MULTIVERSION)
    return u"SELECT DISTINCT b." + k + u", t." + u + u" FROM " + n.temp + u" t LEFT OUTER JOIN " + n.table +
           u" b ON t." + u + u" = b." + u + u" WHERE b." + k + u" IS NOT NULL UNION SELECT DISTINCT a." + k +
           u", t." + u + u" FROM " + n.temp + u" t LEFT OUTER JOIN " + n.adds + u" a ON t." + u + u" = a." + u +
           u" WHERE a." + k + u" IS NOT NULL ";
  const Text head = u"SELECT b." + k + u", t." + u + u" FROM " + n.temp + u" t LEFT OUTER JOIN " + n.table + u" b ON ";
  // An archived table: the current version of each row only.
  if (reg.object_flags & DB_REG_ARCHIVING)
    return head + u"( t." + u + u" = b." + u + u" AND b.KWX_TO_DATE = " + kArchiveCurrentTo + u" )";
  return head + u"t." + u + u" = b." + u;
}

// The temporary table of one call; `made` tells the creation's own code from a
// statement failure after it.
vyr::cli::UuidTempTable temp_table(DB_INSTANCE* inst, const UuidNames& n, const char* caller, int* made) {
  return vyr::cli::UuidTempTable{
      [inst, n, made] {
        *made = db_execute_ddlsql(inst, u"CREATE TEMP TABLE " + n.temp + u" (" + n.uuid + u" CHAR(38))", true,
                                  kKeepOpen);
        return *made;
      },
      u"INSERT INTO " + n.temp + u" VALUES (?)",
      [inst, n, caller] {
        const int dropped = db_execute_ddlsql(inst, u"DROP TABLE " + n.temp, false, kKeepOpen);
        if (dropped != 0)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "%s: WARNING: Could not drop temporary table %U, rc = %d.\n\n", caller, n.temp.c_str(),
                           dropped);
        return 0;
      }};
}

// The array's run: the creation's code and -12 as they are; a failure of the load or the
// join is the DBMS's (-51).
int uuid_result(int rc, int made) {
  if (rc == 0 || rc == QO_OUT_OF_MEMORY || (made != 0 && rc == made)) return rc;
  return QO_DB_IO_ERROR;
}

// A UUID the caller lists twice is answered at its first position only.
void answer_once(const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  std::vector<Text> seen;
  for (int32_t j = 0; j < count; ++j) {
    if (!uuids[j]) continue;
    Text key = vyr::cli::db_uuid_key(uuids[j]);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      row_ids[j] = 0;
      continue;
    }
    seen.push_back(std::move(key));
  }
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_stream_query_rowid_by_uuid_array(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                        const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  using namespace vyr::informix;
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
    int made = 0;
    const int rc = vyr::cli::db_uuid_row_ids(
        inst, s, temp_table(inst, n, "DB_stream_query_rowid_by_uuid_array", &made), join, uuids, count, row_ids);
    answer_once(uuids, count, row_ids);
    return uuid_result(rc, made);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_query_rowid_by_uuid(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                  const VYRWCHAR* const* uuids, int32_t count, uint32_t* not_found,
                                  DB_LOGFILE_INFO* log_info) {
  using namespace vyr::informix;
  if (!s || !s->common.instance || !reg || !uuid_column || !log_info) return QO_INVALID_POINTER;
  if (count < 0 || (count > 0 && (!uuids || !not_found))) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&s->common.xerr);
    DB_INSTANCE* inst = s->common.instance;
    UuidNames n;
    if (!uuid_names(inst, *reg, uuid_column, &n)) return QO_INVALID_NAME;
    // The log file's table in the database:owner.table form, the current database standing in.
    Text database = vyr::core::wstr(reg->database_name);
    if (database.empty()) database = vyr::core::wstr(inst->current_database);
    const Text log_table =
        database + u":" + vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    vyr::cli::UuidJoin join;
    join.sql = join_sql(*reg, n);
    // The log file's own codes (not enabled, refused, full) are what the caller acts on:
    // they are returned as they come.
    int made = 0;
    return vyr::cli::db_uuid_row_ids_to_log(inst, s, *reg, log_table,
                                            temp_table(inst, n, "DB_stream_query_rowid_by_uuid", &made), join, uuids,
                                            count, not_found, log_info);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
