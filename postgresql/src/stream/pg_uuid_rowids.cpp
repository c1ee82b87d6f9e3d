// Row ids of the rows a list of global ids (UUID texts) names: the ids go into a
// session temporary table that is joined to the registered table.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "logfile/pg_log.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

constexpr int32_t kUuidChars = 40;
constexpr int32_t kLogBatch = 100;
constexpr int32_t kUuidLogFlags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
const char16_t* const kCurrentRecordEnd = u"9999-12-31 23:59:59";

U first_chars(const VYRWCHAR* s) {
  U out;
  for (int32_t i = 0; s && s[i] && i < kUuidChars; ++i) out += s[i];
  return out;
}

// The names the statements use, checked: each goes into the SQL as an identifier.
struct UuidRowidNames {
  U temp, table, adds, rowid, uuid;
  bool versioned = false, archived = false;
};

int make_names(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* uuid_column, UuidRowidNames* n) {
  n->uuid = uuid_column;
  n->rowid = reg->rowid_column;
  for (const U* id : {&n->uuid, &n->rowid})
    if (!db_identifier_ok(*id)) return QO_INVALID_PARAM_VALUE;
  if (!db_identifier_ok(reg->owner) || !db_identifier_ok(reg->table_name)) return QO_INVALID_PARAM_VALUE;
  n->temp = u"t" + vyr::common::db_decimal(inst->vyr_id < 0 ? 0 : inst->vyr_id) + u"_" +
            vyr::common::db_decimal(reg->registration_id);
  n->table = U(reg->owner) + u"." + U(reg->table_name);
  n->versioned = (reg->object_flags & DB_REG_MULTIVERSION) != 0;
  n->archived = (reg->object_flags & DB_REG_ARCHIVING) && !n->versioned;
  if (n->versioned) {
    VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
    if (int rc = db_make_adds_table_name(inst, reg->registration_id, reg->owner, adds)) return rc;
    n->adds = adds;
  }
  return 0;
}

// Loads the ids into the temporary table, creating it on the session's first use.
int load_uuids(DB_INSTANCE* inst, DB_STREAM* stream, DBCursor& cur, const UuidRowidNames& n, const VYRWCHAR* const* uuids,
               int32_t count, bool* reached) {
  const PgParamDef def{PG_CT_NSTRING, kUuidChars};
  U insert = u"INSERT INTO " + n.temp + u" VALUES ($1)";
  int rc = cur.prepareWithParams(inst, stream, insert.c_str(), 1, &def);
  if (rc == QO_TABLE_NOEXIST) {
    U create = u"CREATE TEMPORARY TABLE " + n.temp + u" (" + n.uuid + u" VARCHAR(" +
               vyr::common::db_decimal(kUuidChars) + u")) ON COMMIT PRESERVE ROWS";
    if ((rc = db_execute_direct_primary(inst, create.c_str(), 0, 2)) != 0) return rc;
    cur.reset();
    rc = cur.prepareWithParams(inst, stream, insert.c_str(), 1, &def);
  }
  if (rc != 0) return rc;
  *reached = true;
  for (int32_t i = 0; i < count; ++i) {
    U id = first_chars(uuids[i]);
    if ((rc = cur.setWString(1, 0, id.c_str())) != 0) return rc;
    cur.rearm();
    if ((rc = cur.execute()) != 0) return rc;
  }
  return 0;
}

void truncate_temp(DB_INSTANCE* inst, const UuidRowidNames& n, const char* who) {
  U sql = u"TRUNCATE TABLE " + n.temp;
  int rc = db_execute_direct_primary(inst, sql.c_str(), 0, 2);
  if (rc != 0) {
    std::string t;
    t = vyr::core::narrow(n.temp.c_str());
    log_print(inst, 0, "%s: WARNING: Could not truncate temporary table %s, rc = %d.\n\n", who, t.c_str(), rc);
  }
}

int32_t first_position(const VYRWCHAR* const* uuids, int32_t count, const U& value) {
  for (int32_t i = 0; i < count; ++i)
    if (first_chars(uuids[i]) == value.substr(0, kUuidChars)) return i;
  return -1;
}

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_stream_query_rowid_by_uuid(DB_STREAM* stream, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                  const VYRWCHAR* const* uuids, int32_t count, uint32_t* missing,
                                  DB_LOGFILE_INFO* log) {
  if (!stream || !stream->common.instance || !reg || !uuid_column || !uuids || !missing || !log)
    return QO_INVALID_POINTER;
  if (count < 1) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  UuidRowidNames n;
  if (int rc = make_names(inst, reg, uuid_column, &n)) return rc;
  std::memset(log, 0, sizeof *log);
  if (int rc = DB_log_make_name(inst, log->name)) return rc;
  wcopy(log->table_name, DB_LOG_TABLE_LEN, n.table.c_str());
  log->registration_id = reg->registration_id;
  log->flags = kUuidLogFlags;
  log->reginfo = *reg;

  auto cur = std::make_unique<DBCursor>();
  bool reached = false;
  int rc = load_uuids(inst, stream, *cur, n, uuids, count, &reached);
  int32_t fd = 0;
  if (rc == 0) {
    cur->reset();
    rc = DB_log_open(inst, log, 1, &fd);
  }
  if (rc == 0) {
    U sql;
    if (n.versioned)
      sql = u"SELECT U_." + n.rowid + u", t." + n.uuid + u" FROM " + n.temp + u" t LEFT OUTER JOIN (SELECT b." +
            n.rowid + u", b." + n.uuid + u"  FROM " + n.table + u" b  UNION  SELECT a." + n.rowid + u", a." + n.uuid +
            u"  FROM " + n.adds + u" a) U_ ON t." + n.uuid + u" = U_." + n.uuid + u" ";
    else
      sql = u"SELECT b." + n.rowid + u", t." + n.uuid + u" FROM " + n.temp + u" t LEFT OUTER JOIN " + n.table +
            u" b ON t." + n.uuid + u" = b." + n.uuid;
    if (n.archived) sql += u" AND (b.KWX_TO_DATE = '" + U(kCurrentRecordEnd) + u"')";
    std::vector<int64_t> batch;
    rc = cur->prepare(inst, stream, sql.c_str());
    // The execution makes the first row current; each fetch the next.
    for (bool first = true; rc == 0; first = false) {
      if ((rc = first ? cur->execute() : cur->fetch()) != 0) break;
      int ind = 0, uind = 0;
      int64_t id = 0;
      VYRWCHAR text[kUuidChars + 2] = {};
      if ((rc = cur->getInt64(1, &ind, &id)) != 0) break;
      if ((rc = cur->getWString(2, &uind, text, kUuidChars + 1)) != 0) break;
      if (ind == 1) {
        int32_t at = first_position(uuids, count, text);
        if (at >= 0) missing[at / 32] |= 1u << (at % 32);
        id = -1;
      }
      batch.push_back(id);
      if (int32_t(batch.size()) == kLogBatch) {
        rc = DB_log_add_id_list(inst, fd, batch.data(), int32_t(batch.size()));
        batch.clear();
      }
    }
    // The end of the rows or a failed fetch: what is left still goes to the log file.
    if (!batch.empty()) {
      int add = DB_log_add_id_list(inst, fd, batch.data(), int32_t(batch.size()));
      rc = rc == QO_NO_MORE_ROWS || rc == 0 ? add : rc;
    } else if (rc == QO_NO_MORE_ROWS) {
      rc = 0;
    }
  }
  if (reached) {
    cur->reset();
    truncate_temp(inst, n, "DB_stream_query_rowid_by_uuid");
  }
  if (fd > 0) {
    int closed = DB_log_close(inst, fd);
    if (closed != 0) {
      std::string t;
      t = vyr::core::narrow(log->name);
      log_print(inst, 0, "DB_stream_query_rowid_by_uuid: ERROR: Could not close logfile %s, rc = %d. Deleting logfile.\n\n",
                t.c_str(), closed);
      DB_log_delete(inst, log->name);
      rc = closed;
    }
  }
  return rc;
}

int DB_stream_query_rowid_by_uuid_array(DB_STREAM* stream, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                        const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  if (!stream || !stream->common.instance || !reg || !uuid_column || !uuids || !row_ids) return QO_INVALID_POINTER;
  if (count < 1) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  UuidRowidNames n;
  if (int rc = make_names(inst, reg, uuid_column, &n)) return rc;
  for (int32_t i = 0; i < count; ++i) row_ids[i] = 0;
  auto cur = std::make_unique<DBCursor>();
  bool reached = false;
  int rc = load_uuids(inst, stream, *cur, n, uuids, count, &reached);
  if (rc == 0) {
    U sql;
    if (n.versioned)
      sql = u"SELECT V." + n.rowid + u", V." + n.uuid + u" FROM (SELECT DISTINCT b." + n.rowid + u", t." + n.uuid +
            u" FROM " + n.temp + u" t LEFT OUTER JOIN " + n.table + u" b ON t." + n.uuid + u" = b." + n.uuid +
            u" WHERE b." + n.rowid + u" IS NOT NULL UNION SELECT DISTINCT b." + n.rowid + u", t." + n.uuid + u" FROM " +
            n.temp + u" t LEFT OUTER JOIN " + n.adds + u" b ON t." + n.uuid + u" = b." + n.uuid + u" WHERE b." +
            n.rowid + u" IS NOT NULL) V ";
    else
      sql = u"SELECT b." + n.rowid + u", t." + n.uuid + u" FROM " + n.temp + u" t LEFT OUTER JOIN     " + n.table +
            u" b ON t." + n.uuid + u" = b." + n.uuid;
    if (n.archived) sql += u" AND (b.KWX_TO_DATE = '" + U(kCurrentRecordEnd) + u"')";
    cur->reset();
    rc = cur->prepare(inst, stream, sql.c_str());
    for (bool first = true; rc == 0; first = false) {
      if ((rc = first ? cur->executeRowset(100) : cur->fetch()) != 0) break;
      int ind = 0, uind = 0;
      int64_t id = 0;
      VYRWCHAR text[kUuidChars + 2] = {};
      if ((rc = cur->getInt64(1, &ind, &id)) != 0) break;
      if ((rc = cur->getWString(2, &uind, text, kUuidChars + 1)) != 0) break;
      int32_t at = first_position(uuids, count, text);
      if (at >= 0) row_ids[at] = ind == 1 ? 0 : id;
    }
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  if (reached) {
    cur->reset();
    truncate_temp(inst, n, "DB_stream_query_rowid_by_uuid_array");
  }
  return rc;
}

}  // extern "C"
