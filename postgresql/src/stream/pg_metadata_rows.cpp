// Metadata rows of tables and locators: written through the installed functions (which
// check that the caller owns the object), read and scanned from the table.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "stream/pg_metadata_row.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "versioning/pg_version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/metadata_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

const char* kSelectList =
    "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    "description, creation_date";

std::string metadata_table(DB_INSTANCE* inst) { return db_systab_name(inst, "vyr_metadata"); }

std::u16string function_call(DB_INSTANCE* inst, const char* fn, int params) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  db_make_vyr_object_name(inst, fn, name);
  std::u16string s = u"SELECT " + std::u16string(name) + u" (";
  for (int i = 1; i <= params; ++i) s += (i > 1 ? u", $" : u"$") + from_utf8(std::to_string(i));
  return s + u") ";
}

int set_text(DBCursor& cur, int pos, const VYRWCHAR* v) { return cur.setWString(pos, v && v[0] ? 0 : 1, v); }

void lower_in_place(VYRWCHAR* s, size_t cap) {
  std::u16string l = db_lower(s);
  wcopy(s, cap, l.c_str());
}

// Runs one statement of ten ids.
int delete_group(DB_INSTANCE* inst, const int32_t* ids, int n) {
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  db_make_vyr_object_name(inst, "VYR_metadata_def_delete", fn);
  std::string sql = "SELECT " + db_utf8(fn) + " ( ";
  for (int i = 0; i < 10; ++i) sql += (i ? ", " : "") + std::to_string(i < n ? ids[i] : -1);
  sql += " ) ";
  std::u16string w = from_utf8(sql);
  int rc = db_execute_direct(inst, w.c_str(), 0, 1);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, 0, "DB_sp_metadata_delete_def Execute error (%d).\n", rc);
  return rc;
}

}  // namespace

int db_metadata_scan(DB_INSTANCE* inst, int start, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                     const VYRWCHAR* object_name) {
  DBCursor*& scan = db_catalog_metadata_scan(inst);
  auto finish = [&](int rc) {
    delete scan;
    scan = nullptr;
    return rc;
  };
  int rc = 0;
  if (start) {
    finish(0);
    std::u16string cond;
    if (int c = db_client_condition(filter, &cond)) return c;
    std::string sql = std::string(kSelectList) + " FROM " + metadata_table(inst);
    std::vector<std::u16string> params;
    if (!cond.empty()) {
      sql += " WHERE (" + db_utf8(cond) + ") ORDER BY record_id";
    } else if (object_name && object_name[0]) {
      VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
      std::u16string user = db_current_user(inst);
      if (int p = db_parse_table_name(inst, object_name, user.c_str(), db, owner, table)) return p;
      std::u16string n(object_name);
      size_t first = n.find(u'.');
      bool with_db = first != std::u16string::npos && n.find(u'.', first + 1) != std::u16string::npos;
      sql += " WHERE object_name = $1 AND object_owner = $2";
      params = {table, owner};
      if (with_db) {
        sql += " AND object_database = $3";
        params.push_back(db);
      }
      sql += " ORDER BY record_id";
    } else {
      sql += " ORDER BY record_id";
    }
    scan = new DBCursor();
    std::u16string w = from_utf8(sql);
    std::vector<PgParamDef> defs(params.size() + 1, PgParamDef{PG_CT_NSTRING, 160});
    rc = scan->prepareWithParams(inst, nullptr, w.c_str(), int(params.size()), defs.data());
    for (size_t i = 0; rc == 0 && i < params.size(); ++i) rc = scan->setWString(int(i + 1), 0, params[i].c_str());
    if (rc == 0) rc = scan->execute();
  } else {
    if (!scan) return QO_NO_MORE_ROWS;
    rc = scan->fetch();
  }
  if (rc != 0) return finish(rc);
  db_metadata_read_row(*scan, record);
  return 0;
}

namespace {

int select_record(DB_INSTANCE* inst, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<DBCursor>();
  DBCursor& cur = *made;
  *out = std::move(made);
  std::u16string sql = from_utf8(std::string(kSelectList) + " FROM " + metadata_table(inst) +
                                 " WHERE record_id = " + std::to_string(record_id));
  return cur.executeImmediate(inst, nullptr, sql.c_str());
}

}  // namespace

const vyr::common::MetadataTable& db_metadata_table() {
  static const vyr::common::MetadataTable table{select_record, {false}, db_metadata_scan};
  return table;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_sp_metadata_def_insert(DB_INSTANCE* inst, DB_METADATA_RECORD** records, int32_t count) {
  if (!inst || (count > 0 && (!records || !records[0]))) return QO_INVALID_POINTER;
  try {
    static const PgParamDef defs[9] = {{PG_CT_INTEGER, 4},  {PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32},
                                       {PG_CT_NSTRING, 32}, {PG_CT_INTEGER, 4},   {PG_CT_NSTRING, 32},
                                       {PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 255}, {PG_CT_NSTRING, 64}};
    std::u16string sql = function_call(inst, "VYR_metadata_def_insert", 9);
    DBCursor cur;
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 9, defs);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, 0, "DB_sp_metadata_insert_def open error.\n");
      return rc;
    }
    DB_METADATA_RECORD* r = records ? records[0] : nullptr;
    for (int32_t i = 0; i < count; ++i) {
      DB_METADATA_RECORD& m = r[i];
      lower_in_place(m.object_database, DB_METADATA_PART_LEN);
      lower_in_place(m.object_owner, DB_METADATA_PART_LEN);
      rc = cur.setInt(1, 0, m.record_id);
      if (rc == 0) rc = cur.setWString(2, 0, m.object_name);
      if (rc == 0) rc = set_text(cur, 3, m.object_database);
      if (rc == 0) rc = cur.setWString(4, 0, m.object_owner);
      if (rc == 0) rc = cur.setInt(5, 0, m.object_type);
      if (rc == 0) rc = set_text(cur, 6, m.class_name);
      if (rc == 0) rc = set_text(cur, 7, m.property);
      if (rc == 0) rc = set_text(cur, 8, m.prop_value);
      if (rc == 0) rc = set_text(cur, 9, m.description);
      if (rc == 0) rc = cur.execute();
      if (rc != 0) {
        // One refused row (an id not drawn, another owner) leaves none of the call's rows.
        cur.close();
        db_trans_rollback(inst);
        return rc;
      }
      cur.rearm();
    }
    cur.close();
    return db_trans_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_metadata_def_update(DB_INSTANCE* inst, const DB_METADATA_RECORD* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  try {
    static const PgParamDef defs[5] = {{PG_CT_INTEGER, 4}, {PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 32},
                                       {PG_CT_NSTRING, 255}, {PG_CT_NSTRING, 64}};
    // The change time is the server's own clock in local time.
    VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
    db_make_vyr_object_name(inst, "VYR_metadata_def_update", fn);
    std::u16string sql = u"SELECT " + std::u16string(fn) + u" ($1, $2, $3, $4, $5, LOCALTIMESTAMP(0)) ";
    DBCursor cur;
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 5, defs);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, 0, "DB_sp_metadata_update_def open error.\n");
      return rc;
    }
    rc = cur.setInt(1, 0, record->record_id);
    if (rc == 0) rc = set_text(cur, 2, record->class_name);
    if (rc == 0) rc = set_text(cur, 3, record->property);
    if (rc == 0) rc = set_text(cur, 4, record->prop_value);
    if (rc == 0) rc = set_text(cur, 5, record->description);
    if (rc == 0) rc = cur.execute();
    cur.close();
    // Committed as the insert and the delete are: the change must outlive the session.
    if (rc != 0) return rc;
    return db_trans_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_metadata_def_delete(DB_INSTANCE* inst, int32_t count, const int32_t* record_ids) {
  if (!inst || count < 0 || (count > 0 && !record_ids)) return QO_INVALID_POINTER;
  try {
    int32_t done = 0;
    do {
      int n = count - done < 10 ? int(count - done) : 10;
      if (int rc = delete_group(inst, record_ids + done, n)) return rc;
      done += n;
    } while (done < count);
    return db_trans_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
