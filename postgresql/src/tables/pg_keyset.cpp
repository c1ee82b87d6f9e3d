// Keyset tables: lists of values a query joins against, one table per connection.
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {

struct PgKeysetRecord {
  std::u16string name;  // schema.table; empty while there is no table
  std::list<int32_t> ids;
  int32_t next_id = 0;
  int in_use = 0;
  int by_function = 0;
};

struct PgCatalogState {
  PgKeysetRecord keyset;
  DBCursor* metadata_scan = nullptr;  // the open metadata scan
  ~PgCatalogState() { delete metadata_scan; }
};

DBCursor*& db_catalog_metadata_scan(DB_INSTANCE* inst) { return db_catalog_state(inst)->metadata_scan; }

PgCatalogState* db_catalog_state(DB_INSTANCE* inst) {
  if (!inst->catalog_state) inst->catalog_state = new PgCatalogState();
  return inst->catalog_state;
}

void db_catalog_state_free(DB_INSTANCE* inst) {
  if (!inst || !inst->catalog_state) return;
  delete inst->catalog_state;
  inst->catalog_state = nullptr;
}

namespace {

std::u16string keyset_table_name(DB_INSTANCE* inst) {
  VYRWCHAR n[PG_OBJECT_NAME_LEN] = {};
  db_make_keyset_table_name(inst, nullptr, n);
  return n;
}

void log_keyset_failure(DB_INSTANCE* inst, const char* what, const std::u16string& name, int rc) {
  std::string n = db_utf8(name);
  MUB_print_vyrerr(inst->common.log, 0, "Unable to %s keyset table %s, error = %d.\n ", what, n.c_str(), rc);
  DB_XERR x;
  DB_instance_get_xerr(&x, inst);
  MUB_print_vyrerr(inst->common.log, 0, "DBMS error code: %d\n%s\n%s\n ", x.dbms_code, db_utf8(x.message).c_str(),
                   db_utf8(x.text).c_str());
}

void copy_name_out(VYRWCHAR* out, const std::u16string& name) { wcopy(out, PG_OBJECT_NAME_LEN, name.c_str()); }

}  // namespace

int db_keysettable_create_by_function(DB_INSTANCE* inst, VYRWCHAR* name) {
  PgKeysetRecord& k = db_catalog_state(inst)->keyset;
  std::u16string table = keyset_table_name(inst);
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  db_make_vyr_object_name(inst, "VYR_keyset_create", fn);
  std::u16string sql = u"SELECT " + std::u16string(fn) + u" ($1, $2)";
  static const PgParamDef defs[2] = {{PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32}};
  std::u16string user = db_current_user(inst);
  DBCursor cur;
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc != 0) return rc;
  rc = cur.setWString(1, 0, table.c_str());
  if (rc == 0) rc = cur.setWString(2, 0, user.c_str());
  if (rc == 0) rc = cur.execute();
  int32_t answer = 0;
  int ind = 0;
  if (rc == 0) cur.getInt(1, &ind, &answer);
  cur.close();
  // The installed function answers -25 for a table that is not the caller's.
  if (rc != 0 || answer != 0) {
    log_keyset_failure(inst, "create", table, rc ? rc : answer);
    return QO_KEYSET_CREATE_FAILED;
  }
  k.ids.clear();
  k.in_use = 1;
  k.by_function = 1;
  k.name = from_utf8(std::string(db_admin_schema(inst))) + u"." + table;
  copy_name_out(name, k.name);
  return 0;
}

int db_keysettable_describe(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  *count = 0;
  *columns = nullptr;
  VYRWCHAR db[PG_OBJECT_NAME_LEN] = {}, owner[PG_OBJECT_NAME_LEN] = {}, name[PG_OBJECT_NAME_LEN] = {};
  if (int rc = DB_table_parse_name(inst, table, db, owner, name)) return rc;
  std::u16string t = db_lower(name);
  if (t.rfind(u"keyset_", 0) != 0) return 0;
  static const struct {
    const char16_t* name;
    int32_t type, size, nullable;
  } cols[5] = {{u"KEYSET_ID", DB_CT_INTEGER, 10, 0},
               {u"LONG_VAL", DB_CT_INTEGER, 10, 1},
               {u"STR_VAL", DB_CT_STRING, 256, 1},
               {u"DBL_VAL", DB_CT_DOUBLE, 8, 1},
               {u"DATE_VAL", DB_CT_DATE, 36, 1}};
  DB_COLUMN_DEF* d = static_cast<DB_COLUMN_DEF*>(std::calloc(5, sizeof(DB_COLUMN_DEF)));
  if (!d) return QO_OUT_OF_MEMORY;
  for (int i = 0; i < 5; ++i) {
    wcopy(d[i].name, DB_COLUMN_NAME_LEN, cols[i].name);
    d[i].type = cols[i].type;
    d[i].size = cols[i].size;
    d[i].nullable = cols[i].nullable;
    d[i].rowid_kind = 3;
  }
  *columns = d;
  *count = 5;
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_keysettable_create(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!name) return QO_FAILURE;
  try {
    PgKeysetRecord& k = db_catalog_state(inst)->keyset;
    if (!k.name.empty()) {
      copy_name_out(name, k.name);
      return 0;
    }
    std::u16string table = keyset_table_name(inst);
    std::u16string sql = u"CREATE TEMPORARY TABLE " + table +
                         u" (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER,STR_VAL VARCHAR(256), DBL_VAL DOUBLE "
                         u"PRECISION, DATE_VAL TIMESTAMP) ON COMMIT PRESERVE ROWS";
    DBCursor cur;
    int rc = cur.prepare(inst, nullptr, sql.c_str());
    if (rc != 0) return rc;
    rc = cur.execute();
    cur.close();
    if (rc != 0) {
      log_keyset_failure(inst, "create", table, rc);
      return db_keysettable_create_by_function(inst, name);
    }
    // The session's own temporary schema, not a lookup by table name.
    DBCursor schema;
    rc = schema.executeImmediate(inst, nullptr, u"SELECT nspname FROM pg_catalog.pg_namespace WHERE oid = "
                                                u"pg_catalog.pg_my_temp_schema()");
    VYRWCHAR nsp[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    if (rc == 0) schema.getWString(1, &ind, nsp, PG_OWNER_PART_LEN);
    schema.close();
    if (rc != 0) return rc;
    k.ids.clear();
    k.in_use = 1;
    k.by_function = 0;
    k.name = std::u16string(nsp) + u"." + table;
    copy_name_out(name, k.name);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_keysettable_get_keyset_id(DB_INSTANCE* inst, int32_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  *id = 0;
  if (!inst->catalog_state || inst->catalog_state->keyset.name.empty()) return QO_NOT_SET_UP;
  try {
    PgKeysetRecord& k = inst->catalog_state->keyset;
    *id = k.next_id++;
    k.ids.push_back(*id);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_keysettable_delete_keyset(DB_INSTANCE* inst, int32_t id) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->catalog_state || inst->catalog_state->keyset.name.empty()) return QO_NOT_SET_UP;
  try {
    PgKeysetRecord& k = inst->catalog_state->keyset;
    if (k.ids.empty()) return 0;
    DBCursor cur;
    int rc = 0;
    if (k.by_function) {
      VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
      db_make_vyr_object_name(inst, "VYR_keyset_delete", fn);
      std::u16string sql = u"SELECT " + std::u16string(fn) + u" ($1, $2)";
      static const PgParamDef defs[2] = {{PG_CT_NSTRING, 160}, {PG_CT_INTEGER, 4}};
      rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
      std::u16string table = k.name.substr(k.name.find(u'.') + 1);
      if (rc == 0) rc = cur.setWString(1, 0, table.c_str());
      if (rc == 0) rc = cur.setInt(2, 0, id);
    } else {
      static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
      std::u16string sql = u"DELETE FROM " + k.name + u" WHERE KEYSET_ID = $1";
      rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
      if (rc == 0) rc = cur.setInt(1, 0, id);
    }
    if (rc == 0) rc = cur.execute();
    cur.close();
    if (rc != 0) return rc;
    k.ids.remove(id);
    return DB_trans_def_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_keysettable_remove(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!name) return QO_FAILURE;
  try {
    // Only the connection's own keyset table is dropped, never a name the caller made up.
    PgKeysetRecord* k = inst->catalog_state ? &inst->catalog_state->keyset : nullptr;
    std::u16string given = db_lower(name);
    if (!k || k->name.empty() ||
        (given != db_lower(k->name) && given != db_lower(k->name.substr(k->name.find(u'.') + 1)))) {
      log_keyset_failure(inst, "drop", name, QO_INVALID_PARAM_VALUE);
      return QO_KEYSET_DROP_FAILED;
    }
    DBCursor cur;
    int rc = 0;
    std::u16string table = k->name.substr(k->name.find(u'.') + 1);
    if (k->by_function) {
      VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
      db_make_vyr_object_name(inst, "VYR_keyset_remove", fn);
      std::u16string sql = u"SELECT " + std::u16string(fn) + u" ($1)";
      static const PgParamDef defs[1] = {{PG_CT_NSTRING, 160}};
      rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
      if (rc == 0) rc = cur.setWString(1, 0, table.c_str());
    } else {
      std::u16string sql = u"DROP TABLE " + k->name;
      rc = cur.prepare(inst, nullptr, sql.c_str());
    }
    if (rc != 0) return rc;
    rc = cur.execute();
    int32_t answer = 0;
    int ind = 0;
    if (rc == 0 && k->by_function) cur.getInt(1, &ind, &answer);
    cur.close();
    if (rc != 0 || answer != 0) {
      log_keyset_failure(inst, "drop", k->name, rc ? rc : answer);
      return QO_KEYSET_DROP_FAILED;
    }
    k->ids.clear();
    k->in_use = 0;
    k->by_function = 0;
    k->name.clear();
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
