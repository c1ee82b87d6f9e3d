// Rows of the table registry written through the installed registry functions, and the
// rights on a registered table with its side tables and id functions.
#include <string>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_grants.h"
#include "tables/pg_mv_edit_grants.h"
#include "xml/pg_xml.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

const PgParamDef kI32 = {PG_CT_INTEGER, 4};
const PgParamDef kI64 = {PG_CT_INT64, 8};

std::u16string lower_registry_name(DB_INSTANCE* inst, const VYRWCHAR* s, size_t cap) {
  std::u16string b(s ? s : u"");
  b.resize(cap);
  db_wstr_to_lower(inst, b.data(), int(cap));
  return std::u16string(b.c_str());
}

bool current_database(DB_INSTANCE* inst, const VYRWCHAR* db) { return db_is_current_database(inst, nullptr, db) != 0; }

// The registry functions answer -1 when the caller may not change the row; that is a
// refusal, not a success.
int registry_result(DBCursor& cur, int rc) {
  if (rc != 0) return rc;
  int32_t v = 0;
  int ind = 0;
  cur.getInt(1, &ind, &v);
  return v == 0 ? 0 : (v == -1 ? QO_NO_PERMISSIONS : db_function_result(v));
}

// Runs a prepared registry call on the primary connection without savepoint; success
// commits, failure rolls back (a duplicate key is -218).
int finish(DB_INSTANCE* inst, DBCursor& cur, int rc) {
  rc = registry_result(cur, rc == 0 ? cur.execute() : rc);
  bool duplicate = rc == QO_DB_IO_ERROR && (db_xerr_has_sqlstate(inst, "23505") || db_xerr_has_sqlstate(inst, "40002"));
  cur.close();
  if (rc == 0) return db_trans_commit(inst);
  db_trans_rollback(inst);
  return duplicate ? QO_REGISTRATION_EXISTS : rc;
}

int prepare_call(DB_INSTANCE* inst, DBCursor& cur, const char* fn, int n, const PgParamDef* defs) {
  std::string args;
  for (int i = 1; i <= n; ++i) args += (i > 1 ? ", $" : "$") + std::to_string(i);
  std::u16string sql = from_utf8(" SELECT " + db_systab_name(inst, fn) + " (" + args + ") ");
  cur.disableSavepoint();
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), n, defs);
  if (rc != 0) log_print(inst, 0, "DB_sp_%s parse error.\n", fn + 4);
  return rc;
}

std::u16string registry_qualified(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  std::string o, t;
  o = vyr::core::narrow(lower_registry_name(inst, reg->owner, DB_REGINFO_NAME_LEN).c_str());
  t = vyr::core::narrow(lower_registry_name(inst, reg->table_name, DB_REGINFO_TABLE_LEN).c_str());
  return from_utf8(db_quote_identifier(o) + "." + db_quote_identifier(t));
}

std::string privilege_list(int32_t mask) {
  std::string s;
  for (auto [bit, word] : {std::pair{2, "SELECT"}, {4, "UPDATE"}, {8, "INSERT"}, {16, "DELETE"}})
    if (mask & bit) s += (s.empty() ? "" : ",") + std::string(word);
  return s;
}

// Adds and deletes tables, quoted and qualified.
void delta_tables(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* adds, std::u16string* deletes) {
  VYRWCHAR a[PG_OBJECT_NAME_LEN] = {}, d[PG_OBJECT_NAME_LEN] = {};
  std::u16string owner = lower_registry_name(inst, reg->owner, DB_REGINFO_NAME_LEN);
  db_make_adds_table_name(inst, reg->registration_id, owner.c_str(), a);
  db_make_deletes_table_name(inst, reg->registration_id, owner.c_str(), d);
  *adds = a;
  *deletes = d;
}

std::u16string id_function(DB_INSTANCE* inst, const DB_REGINFO* reg, bool get) {
  VYRWCHAR f[PG_OBJECT_NAME_LEN] = {};
  std::u16string owner = lower_registry_name(inst, reg->owner, DB_REGINFO_NAME_LEN);
  if (get)
    db_make_get_ids_procedure_name(owner.c_str(), reg->registration_id, f);
  else
    db_make_return_ids_procedure_name(owner.c_str(), reg->registration_id, f);
  // The signatures the generator's functions are made with.
  return u"FUNCTION " + std::u16string(f) + (get ? u" (integer,integer)" : u" (integer,integer,integer)");
}

// The privileges the grantee holds on a table, as a mask.
int held_privileges(DB_INSTANCE* inst, const std::u16string& table, const VYRWCHAR* grantee, int32_t* mask) {
  *mask = 0;
  DBCursor cur;
  const PgParamDef defs[2] = {{PG_CT_NSTRING, 400}, {PG_CT_NSTRING, 128}};
  // Markers are bound in text order, each once: the table first, then the grantee.
  int rc = cur.prepareWithParams(
      inst, nullptr,
      u"SELECT (CASE WHEN has_table_privilege(r.oid, x.t, 'SELECT') THEN 2 ELSE 0 END) + (CASE WHEN "
      u"has_table_privilege(r.oid, x.t, 'UPDATE') THEN 4 ELSE 0 END) + (CASE WHEN has_table_privilege(r.oid, x.t, "
      u"'INSERT') THEN 8 ELSE 0 END) + (CASE WHEN has_table_privilege(r.oid, x.t, 'DELETE') THEN 16 ELSE 0 END) "
      u"FROM (SELECT CAST($1 AS text)::regclass AS t) x, pg_catalog.pg_roles r WHERE r.rolname = lower($2)",
      2, defs);
  if (rc == 0) rc = cur.setWString(1, 0, table.c_str());
  if (rc == 0) rc = cur.setWString(2, 0, grantee);
  if (rc == 0) rc = cur.execute();
  if (rc == 0) {
    int ind = 0;
    cur.getInt(1, &ind, mask);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (reg->database_name[0] && !current_database(inst, reg->database_name)) return QO_INVALID_DATABASE;
  VYRWCHAR user[PG_USER_LEN] = {};
  if (db_check_owner_is_current_user(inst, reg->owner, user) != 0) return QO_NOT_OWNER;
  if (wlen(reg->table_name) > 128) return QO_INVALID_NAME;
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  if (rc != 0) return rc;
  if (now < 0 || now > INT32_MAX) return QO_INVALID_PARAM_VALUE;  // a 32-bit column
  const PgParamDef s32 = {PG_CT_NSTRING, 32}, s160 = {PG_CT_NSTRING, 160}, s64 = {PG_CT_NSTRING, 64};
  // The minimum id is 64-bit only under its flag, as in the update.
  const bool wide = reg->object_flags & DB_REG_ROWID_INT64;
  if (!wide && (reg->minimum_id > INT32_MAX || reg->minimum_id < INT32_MIN)) return QO_INVALID_PARAM_VALUE;
  const PgParamDef defs[12] = {kI32, s32, s160, s32, s32, s32, s64, kI32, kI32, s32, wide ? kI64 : kI32, s160};
  DBCursor cur;
  rc = prepare_call(inst, cur, "VYR_registry_def_insert", 12, defs);
  std::u16string db = lower_registry_name(inst, reg->database_name[0] ? reg->database_name : inst->database, DB_REGINFO_NAME_LEN);
  std::u16string owner = lower_registry_name(inst, user, DB_REGINFO_NAME_LEN);
  if (rc == 0) {
    cur.setInt(1, 0, reg->registration_id);
    cur.setWString(2, 0, db.c_str());
    cur.setWString(3, 0, lower_registry_name(inst, reg->table_name, DB_REGINFO_TABLE_LEN).c_str());
    cur.setWString(4, 0, owner.c_str());
    cur.setWString(5, 0, owner.c_str());
    cur.setWString(6, reg->rowid_column[0] == 0, lower_registry_name(inst, reg->rowid_column, DB_REGINFO_NAME_LEN).c_str());
    cur.setWString(7, reg->description[0] == 0, reg->description);
    cur.setInt(8, 0, reg->object_flags);
    cur.setInt(9, 0, int32_t(now));
    cur.setWString(10, reg->config_keyword[0] == 0, reg->config_keyword);
    if (wide)
      cur.setInt64(11, 0, reg->minimum_id);
    else
      cur.setInt(11, 0, int32_t(reg->minimum_id));
    cur.setWString(12, reg->imv_view_name[0] == 0, reg->imv_view_name);
  }
  return finish(inst, cur, rc);
}

int DB_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (reg->database_name[0] && !current_database(inst, reg->database_name)) return QO_INVALID_DATABASE;
  const PgParamDef s32 = {PG_CT_NSTRING, 32}, s160 = {PG_CT_NSTRING, 160}, s64 = {PG_CT_NSTRING, 64};
  const bool wide = reg->object_flags & DB_REG_ROWID_INT64;
  const PgParamDef defs[7] = {kI32, s32, s64, kI32, s32, wide ? kI64 : kI32, s160};
  if (!wide && (reg->minimum_id > INT32_MAX || reg->minimum_id < INT32_MIN)) return QO_INVALID_PARAM_VALUE;
  DBCursor cur;
  int rc = prepare_call(inst, cur, "VYR_registry_def_update", 7, defs);
  if (rc == 0) {
    cur.setInt(1, 0, reg->registration_id);
    cur.setWString(2, reg->rowid_column[0] == 0, lower_registry_name(inst, reg->rowid_column, DB_REGINFO_NAME_LEN).c_str());
    cur.setWString(3, reg->description[0] == 0, reg->description);
    cur.setInt(4, 0, reg->object_flags);
    cur.setWString(5, reg->config_keyword[0] == 0, reg->config_keyword);
    if (wide)
      cur.setInt64(6, 0, reg->minimum_id);
    else
      cur.setInt(6, 0, int32_t(reg->minimum_id));
    cur.setWString(7, reg->imv_view_name[0] == 0, reg->imv_view_name);
  }
  return finish(inst, cur, rc);
}

int DB_sp_registry_def_delete(DB_INSTANCE* inst, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  DB_REGINFO reg;
  if (db_registry_get_by_id(inst, registration_id, &reg) == 0 && !current_database(inst, reg.database_name))
    return QO_INVALID_DATABASE;
  DBCursor cur;
  int rc = prepare_call(inst, cur, "VYR_registry_def_delete", 1, &kI32);
  if (rc == 0) rc = cur.setInt(1, 0, registration_id);
  return finish(inst, cur, rc);
}

int DB_sp_registry_def_change_table_name(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* new_table) {
  if (!inst || !new_table) return QO_INVALID_POINTER;
  if (wlen(new_table) > 128) return QO_INVALID_NAME;
  DB_REGINFO reg;
  if (db_registry_get_by_id(inst, registration_id, &reg) == 0 && !current_database(inst, reg.database_name))
    return QO_INVALID_DATABASE;
  const PgParamDef defs[2] = {{PG_CT_NSTRING, 226}, kI32};
  DBCursor cur;
  int rc = prepare_call(inst, cur, "VYR_registry_def_change_table_name", 2, defs);
  if (rc == 0) rc = cur.setWString(1, 0, lower_registry_name(inst, new_table, DB_REGINFO_TABLE_LEN).c_str());
  if (rc == 0) rc = cur.setInt(2, 0, registration_id);
  return finish(inst, cur, rc);
}

int DB_registered_table_grant_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                     int32_t with_grant_option, const VYRWCHAR* grantee) {
  if (!inst || !reg || !grantee) return QO_INVALID_POINTER;
  int32_t mask = privileges & 0x1e;
  if (mask == 0) return QO_INVALID_PARAM_VALUE;
  if (mask & 0x1c) mask |= 2;  // writing needs reading
  std::string list = privilege_list(mask);
  int rc = db_grant_revoke(inst, nullptr, list.c_str(), registry_qualified(inst, reg).c_str(), grantee, 1, with_grant_option);
  if (rc != 0) return rc;
  // The documents of its XML columns are read and written with the table.
  if ((reg->object_flags & DB_REG_XML) &&
      (rc = db_xml_tables_grant_access(inst, *reg, mask, with_grant_option, grantee)) != 0)
    return rc;
  if (reg->object_flags & DB_REG_MULTIVERSION) {
    std::u16string adds, deletes;
    delta_tables(inst, reg, &adds, &deletes);
    std::string delta = privilege_list(mask & 0x1c ? 0x1e : mask);
    if ((rc = db_grant_revoke(inst, nullptr, delta.c_str(), adds.c_str(), grantee, 1, with_grant_option)) != 0) return rc;
    if ((rc = db_grant_revoke(inst, nullptr, delta.c_str(), deletes.c_str(), grantee, 1, with_grant_option)) != 0)
      return rc;
    // The version's view is how the grantee reads and edits the table.
    if ((rc = db_mv_view_access(inst, reg, list.c_str(), mask, grantee, 1, with_grant_option)) != 0) return rc;
  }
  if (mask & (4 | 8)) {
    rc = db_grant_revoke(inst, nullptr, "EXECUTE", id_function(inst, reg, true).c_str(), grantee, 1, with_grant_option);
    if (rc == QO_TABLE_NOEXIST) return 0;
    if (rc != 0) return rc;
    return db_grant_revoke(inst, nullptr, "EXECUTE", id_function(inst, reg, false).c_str(), grantee, 1,
                           with_grant_option);
  }
  return 0;
}

int DB_registered_table_revoke_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                      const VYRWCHAR* grantee) {
  if (!inst || !reg || !grantee) return QO_INVALID_POINTER;
  int32_t revoked = privileges & 0x1e;
  if (revoked == 0) return QO_INVALID_PARAM_VALUE;
  std::u16string table = registry_qualified(inst, reg);
  int32_t held = 0;
  int rc = held_privileges(inst, table, grantee, &held);
  if (rc != 0) return rc;
  std::string list = privilege_list(revoked);
  if ((rc = db_grant_revoke(inst, nullptr, list.c_str(), table.c_str(), grantee, 0, 0)) != 0) return rc;
  if ((reg->object_flags & DB_REG_XML) && (rc = db_xml_tables_revoke_access(inst, *reg, revoked, grantee, held)) != 0)
    return rc;
  int32_t left = held & ~revoked;
  if ((rc = db_mv_view_access(inst, reg, list.c_str(), revoked, grantee, 0, 0)) != 0) return rc;
  if ((reg->object_flags & DB_REG_MULTIVERSION) && !(left & 0x1c)) {
    std::u16string adds, deletes;
    delta_tables(inst, reg, &adds, &deletes);
    std::string delta = privilege_list(revoked | 0x1c);
    if ((rc = db_grant_revoke(inst, nullptr, delta.c_str(), adds.c_str(), grantee, 0, 0)) != 0) return rc;
    if ((rc = db_grant_revoke(inst, nullptr, delta.c_str(), deletes.c_str(), grantee, 0, 0)) != 0) return rc;
  }
  if (!(left & (4 | 8))) {
    rc = db_grant_revoke(inst, nullptr, "EXECUTE", id_function(inst, reg, true).c_str(), grantee, 0, 0);
    if (rc == QO_TABLE_NOEXIST) return 0;
    db_grant_revoke(inst, nullptr, "EXECUTE", id_function(inst, reg, false).c_str(), grantee, 0, 0);
  }
  return rc;
}

int DB_registered_table_get_max_rowid(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t* max_id) {
  if (!inst || !reg || !max_id) return QO_INVALID_POINTER;
  *max_id = 0;
  if (!reg->rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  std::string col;
  col = vyr::core::narrow(lower_registry_name(inst, reg->rowid_column, DB_REGINFO_NAME_LEN).c_str());
  col = db_quote_identifier(col);
  std::string base;
  base = vyr::core::narrow(registry_qualified(inst, reg).c_str());
  int64_t v = 0;
  int rc = db_sql_int64(inst, "SELECT MAX(" + col + ")::bigint FROM " + base, &v);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  *max_id = v;
  if (reg->object_flags & DB_REG_MULTIVERSION) {
    std::u16string adds, deletes;
    delta_tables(inst, reg, &adds, &deletes);
    std::string a;
    a = vyr::core::narrow(adds.c_str());
    // Ids from 0x7F600000 up are kept apart and do not count.
    rc = db_sql_int64(inst, "SELECT MAX(" + col + ")::bigint FROM " + a + " WHERE " + col + " < 2136997887", &v);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    if (v > *max_id) *max_id = v;
  }
  return 0;
}

}  // extern "C"
