/*
 * Reads table, column and schema rights from the PostgreSQL catalogues and turns them into the
 * engine's bit mask, and builds GRANT and REVOKE statements the other way round. Table names first
 * pass through db_table_ref, whose owner part is used as the schema name in the queries; the two
 * functions that take owner or schema separately just fold the case. Queries share one cursor
 * pattern: a successful execute() already stands on the first row, so loops read before they
 * fetch, and QO_NO_MORE_ROWS is the normal end. No state is kept between calls.
 */
#include "tables/pg_table_privileges.h"

#include <libpq-fe.h>

#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_names.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_text_binds.h"
#include "vyr/backend/tables.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// has_table_privilege of a role for a table, both bound: SELECT, INSERT, DELETE, UPDATE.
int privilege_query(DB_INSTANCE* inst, const std::u16string& user, const PgTableRef& t, int32_t* mask) {
  *mask = 0;
  DBCursor cur;
  // The table is found through the catalogue, so a role without USAGE on the owner's
  // schema still learns what it was granted.
  PgParamDef defs[3] = {{PG_CT_STRING, 130}, {PG_CT_STRING, 64}, {PG_CT_STRING, 160}};
  // The EXISTS test on pg_roles matters: has_table_privilege raises an error for an unknown role
  // name, while this form just returns no row. It also means the pseudo-role public finds no row
  // here, so callers must handle PUBLIC separately.
  int rc = cur.prepareParams(inst, nullptr,
                             u"SELECT has_table_privilege ($1::text,c.oid,'SELECT')::int, has_table_privilege "
                             u"($1::text,c.oid,'INSERT')::int, has_table_privilege ($1::text,c.oid,'DELETE')::int, "
                             u"has_table_privilege ($1::text,c.oid,'UPDATE')::int FROM pg_catalog.pg_class c JOIN "
                             u"pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $2::text AND "
                             u"c.relname = $3::text AND EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = "
                             u"$1::text)",
                             3, defs);
  // The role is folded to lower case here; owner and table arrive already folded from
  // db_table_ref.
  std::string u = db_utf8(db_lower(user)), o = db_utf8(t.owner), n = db_utf8(t.table);
  if (rc == 0) rc = cur.setString(1, 0, u.c_str());
  if (rc == 0) rc = cur.setString(2, 0, o.c_str());
  if (rc == 0) rc = cur.setString(3, 0, n.c_str());
  if (rc == 0) rc = cur.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_NO_PERMISSIONS;  // no such role or table
  if (rc != 0) return rc;
  // The order follows the SELECT list (SELECT, INSERT, DELETE, UPDATE), not the numeric order of
  // the bits. A role with SELECT and UPDATE gives 1, 0, 0, 1 and so 2 | 4 = 6. Reordering the
  // query means reordering this array.
  const int bits[] = {2, 8, 16, 4};
  for (int i = 0; i < 4; ++i) {
    int ind = 0;
    int32_t v = 0;
    cur.getInt(i + 1, &ind, &v);
    // A null answer counts as not granted.
    if (!ind && v) *mask |= bits[i];
  }
  // An existing role without any of the four rights gets the same code as a missing role or table,
  // so callers cannot tell the cases apart.
  return *mask ? 0 : QO_NO_PERMISSIONS;
}

}  // namespace

// The keyword test ignores case and comes before the connection test, so PUBLIC works without a
// primary connection, which the quoting of other names needs. Case is kept for those: Bob becomes
// "Bob" with the quotes included. Callers must treat an empty result as failure and not put it
// into a statement.
std::string db_grantee_sql(DB_INSTANCE* inst, const VYRWCHAR* grantee) {
  std::u16string g = grantee ? std::u16string(grantee) : u"";
  if (db_lower(g) == u"public") return "PUBLIC";
  if (g.empty() || !inst->primary) return "";
  std::string s = db_utf8(g);
  char* q = PQescapeIdentifier(inst->primary, s.c_str(), s.size());
  if (!q) return "";
  std::string out = q;
  // libpq allocated the text, so it is released with PQfreemem once it has been copied.
  PQfreemem(q);
  return out;
}

// Compares the schema part of the name with the current user before asking the server. On a match
// the mask is 2 + 4 + 8 + 16 = 30 without a privilege query, so nothing in this function looks the
// table up in the catalogue.
int db_get_access_info_table(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string user = db_current_user(inst);
  if (t.owner == user) {
    *mask = PG_PRIV_ALL;
    return 0;
  }
  return privilege_query(inst, user, t, mask);
}

int db_get_access_info_user_table(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !user || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  // The current user is sent through the other function so that the shortcut for own tables
  // applies; privilege_query alone would report just what the server answers.
  if (db_lower(user) == db_current_user(inst)) return db_get_access_info_table(inst, nullptr, table, mask);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  return privilege_query(inst, user, t, mask);
}

// The lookups here keep no cache, so there is nothing to drop.
int db_get_access_info_clear(DB_INSTANCE*) { return 0; }

int db_table_get_grantee_privileges(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                    int32_t* mask, int32_t flag) {
  if (!inst || !grantee || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  // With flag 0 the grantee is checked for null but otherwise ignored, and having no rights is a
  // success with mask 0. The branches below return QO_NO_PERMISSIONS for that case.
  if (flag == 0) {
    int rc = db_get_access_info_table(inst, nullptr, table, mask);
    return rc == QO_NO_PERMISSIONS ? 0 : rc;
  }
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  // PUBLIC has no row in pg_roles, which privilege_query requires, so its grants are read from the
  // information schema instead.
  if (db_lower(grantee) != u"public") return privilege_query(inst, grantee, t, mask);
  DBCursor cur;
  PgParamDef defs[3] = {{PG_CT_STRING, 130}, {PG_CT_STRING, 64}, {PG_CT_STRING, 160}};
  int rc = cur.prepareParams(inst, nullptr,
                             u"SELECT privilege_type FROM information_schema.table_privileges WHERE grantee = "
                             u"'PUBLIC' AND table_catalog = $1 AND table_schema = $2 AND table_name = $3",
                             3, defs);
  // db_table_ref accepts a database part only if it names the current database, so both arms lead
  // to the same catalogue name.
  std::string db = db_utf8(t.database.empty() ? db_current_database(inst) : t.database), ow = db_utf8(t.owner),
              tb = db_utf8(t.table);
  if (rc == 0) rc = vyr::common::db_cursor_execute_texts(cur, {db.c_str(), ow.c_str(), tb.c_str()});
  // No rows at all also ends with QO_NO_MORE_ROWS and skips the body. Rights outside the four,
  // such as TRUNCATE, match no branch and leave the mask alone.
  for (; rc == 0; rc = cur.fetch()) {
    char p[32] = {};
    int ind = 0;
    cur.getString(1, &ind, p, sizeof p);
    std::string s = p;
    if (s == "SELECT") *mask |= 2;
    else if (s == "INSERT") *mask |= 8;
    else if (s == "DELETE") *mask |= 16;
    else if (s == "UPDATE") *mask |= 4;
  }
  // A fetch that fails midway leaves the bits collected so far in the mask, so the mask counts
  // only when the return value is 0.
  if (rc != QO_NO_MORE_ROWS) return rc;
  return *mask ? 0 : QO_NO_PERMISSIONS;
}

int db_user_get_global_privileges(DB_INSTANCE* inst, int32_t* mask) {
  if (!inst || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  vyr_xerr_clear(&inst->common.xerr);
  DBCursor cur;
  // aclexplode gives no rows for a null ACL, so a table on which nothing was ever granted adds
  // nothing, even for its owner. Grantee 0 stands for PUBLIC. Only entries granted by the owner
  // count, and the owner's own entries are included, unlike in db_table_copy_grants.
  int rc = cur.prepare(inst, nullptr,
                       u"SELECT DISTINCT a.privilege_type FROM pg_catalog.pg_class c CROSS JOIN LATERAL "
                       u"pg_catalog.aclexplode(c.relacl) a WHERE a.grantor = c.relowner AND (a.grantee = 0 OR "
                       u"pg_catalog.pg_has_role(current_user, a.grantee, 'USAGE')) AND a.privilege_type IN "
                       u"('SELECT','UPDATE','INSERT','DELETE')");
  if (rc == 0) rc = cur.execute();
  for (; rc == 0; rc = cur.fetch()) {
    char p[32] = {};
    int ind = 0;
    cur.getString(1, &ind, p, sizeof p);
    std::string s = p;
    if (s == "SELECT") *mask |= 2;
    else if (s == "UPDATE") *mask |= 4;
    else if (s == "INSERT") *mask |= 8;
    else if (s == "DELETE") *mask |= 16;
  }
  // Having no grants is a success with mask 0 here, not QO_NO_PERMISSIONS.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Turns the mask into a privilege list, so 6 becomes "SELECT, UPDATE". Bits outside the four are
// ignored, and a mask with none of them is refused because the statement would have no privilege
// to name.
int db_table_revoke(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::string list;
  const std::pair<int32_t, const char*> bits[] = {{2, "SELECT"}, {4, "UPDATE"}, {8, "INSERT"}, {16, "DELETE"}};
  for (const auto& b : bits)
    if (mask & b.first) list += (list.empty() ? "" : ", ") + std::string(b.second);
  if (list.empty()) return QO_INVALID_PARAM_VALUE;
  std::string g = db_grantee_sql(inst, grantee);
  if (g.empty()) return QO_INVALID_PARAM_VALUE;
  // The final 0 asks for a revoke; db_table_copy_grants passes 1 to grant.
  return db_grant_revoke(inst, list.c_str(), t.quoted(), g.c_str(), 0);
}

// Existence of a row is the whole answer: execute() returns 0 when the condition holds. An unknown
// schema gives no row and so reads as no permission. Null arguments give QO_INVALID_PARAM_VALUE
// here, not QO_INVALID_POINTER as in the neighbouring functions.
int db_schema_check_usage(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* grantee) {
  if (!inst || !schema || !grantee) return QO_INVALID_PARAM_VALUE;
  std::string s = db_utf8(db_lower(schema)), g = db_utf8(db_lower(grantee));
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 130}};
  // PUBLIC's usage is read from the schema's grants; a role's from the server.
  int rc = cur.prepareParams(inst, nullptr,
                             u"SELECT 1 FROM pg_catalog.pg_namespace n WHERE n.nspname = $1::text AND ( ( $2::text = "
                             u"'public' AND EXISTS (SELECT 1 FROM pg_catalog.aclexplode(n.nspacl) a WHERE a.grantee = 0 "
                             u"AND a.privilege_type = 'USAGE') ) OR ( $2::text <> 'public' AND EXISTS (SELECT 1 FROM "
                             u"pg_catalog.pg_roles r WHERE r.rolname = $2::text) AND has_schema_privilege ($2::text, "
                             u"n.oid, 'USAGE') ) )",
                             2, defs);
  if (rc == 0) rc = cur.setString(1, 0, s.c_str());
  if (rc == 0) rc = cur.setString(2, 0, g.c_str());
  if (rc == 0) rc = cur.execute();
  return rc == QO_NO_MORE_ROWS ? QO_NO_PERMISSIONS : rc;
}

// Reads the grants sorted by grantee, grant option and privilege, gathers neighbouring rows with
// the same first two values into one group, and issues a GRANT per group and target. Rows (bob, 0,
// SELECT), (bob, 0, UPDATE), (bob, 1, INSERT) make two groups, "SELECT,UPDATE" and "INSERT". The
// grouping depends on the ORDER BY; with unsorted rows a grantee would be split into many
// statements.
int db_table_copy_grants(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* source, int32_t target_count,
                         const VYRWCHAR* const* targets, int32_t add_insert_delete, int32_t routine_mask) {
  if (!inst || !schema || !source || target_count < 0 || (target_count > 0 && !targets)) return QO_INVALID_POINTER;
  std::u16string sc(schema);
  // Surrounding double quotes are removed from the schema only; source has to be passed without
  // them.
  if (sc.size() >= 2 && sc.front() == u'"' && sc.back() == u'"') sc = sc.substr(1, sc.size() - 2);
  std::string ow = db_utf8(db_lower(sc)), ob = db_utf8(db_lower(source));
  // Grants the owner gave, read from the object's ACL; the owner's own rights are not
  // copied.
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 160}};
  int rc = cur.prepareParams(
      inst, nullptr,
      u"SELECT COALESCE(r.rolname, 'PUBLIC') AS grantee, a.privilege_type, a.is_grantable::int FROM pg_catalog.pg_class "
      u"c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace CROSS JOIN LATERAL pg_catalog.aclexplode(c.relacl) "
      u"a LEFT JOIN pg_catalog.pg_roles r ON r.oid = a.grantee WHERE n.nspname = $1 AND c.relname = $2 AND a.grantor "
      u"= c.relowner AND a.grantee <> c.relowner AND a.privilege_type IN ('SELECT','DELETE','INSERT','UPDATE') AND "
      u"(a.grantee = 0 OR r.oid IS NOT NULL) ORDER BY 1, 3, 2",
      2, defs);
  if (rc == 0) rc = cur.setString(1, 0, ow.c_str());
  if (rc == 0) rc = cur.setString(2, 0, ob.c_str());
  if (rc == 0) rc = cur.execute();
  // A source without grants is a success, and the targets are left untouched.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  struct Group {
    std::u16string grantee;
    // -1 equals neither value of is_grantable, so the first row opens a new group.
    int32_t grantable = -1;
    std::string list;
    int32_t mask = 0;
  } g;
  // Grants of one group go to every target; grant options are never passed on.
  auto flush = [&]() -> int {
    // This is the state before the first row, when the loop flushes a group that was never filled.
    if (g.grantee.empty() || g.list.empty()) return 0;
    std::string who = db_grantee_sql(inst, g.grantee.c_str());
    if (who.empty()) return QO_INVALID_NAME;
    std::string list = g.list;
    if (routine_mask) {
      // Groups that share no bit with routine_mask are skipped. With routine_mask 16, a group of
      // SELECT and UPDATE (6) gets nothing, while one holding DELETE gets EXECUTE.
      if (!(g.mask & routine_mask)) return 0;
      list = "EXECUTE";
    } else if (add_insert_delete && list.find("UPDATE") != std::string::npos) {
      // The searches keep a privilege from being named twice: "SELECT,UPDATE" grows to
      // "SELECT,UPDATE, INSERT, DELETE". With routine_mask set this step is not reached.
      if (list.find("INSERT") == std::string::npos) list += ", INSERT";
      if (list.find("DELETE") == std::string::npos) list += ", DELETE";
    }
    for (int32_t i = 0; i < target_count; ++i) {
      // Null and empty slots in the target array are allowed and skipped.
      if (!targets[i] || !*targets[i]) continue;
      std::string object = db_utf8(targets[i]);
      if (routine_mask && db_find_nocase(targets[i], u"FUNCTION ") != 0) object = "FUNCTION " + object;
      // The first failing grant stops the copy; grants already issued are not taken back here.
      if (int r = db_grant_revoke(inst, list.c_str(), object, who.c_str(), 1)) return r;
    }
    return 0;
  };
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR grantee[PG_USER_LEN] = {};
    char priv[32] = {};
    int ind = 0;
    int32_t grantable = 0;
    cur.getWString(1, &ind, grantee, PG_USER_LEN);
    cur.getString(2, &ind, priv, sizeof priv);
    cur.getInt(3, &ind, &grantable);
    // A change of grantee or grant option closes the group, which must be flushed before g is
    // overwritten.
    if (g.grantee != grantee || g.grantable != grantable) {
      if (int r = flush()) return r;
      g = Group{grantee, grantable, "", 0};
    }
    std::string p = priv;
    g.list += (g.list.empty() ? "" : ",") + p;
    g.mask |= p == "SELECT" ? 2 : p == "INSERT" ? 8 : p == "UPDATE" ? 4 : p == "DELETE" ? 16 : 0;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // The loop flushes only on a change of key, so the last group is still pending here.
  return flush();
}

// Marks all entries read-only first and then clears the flag for the columns the server names, so
// a column the query does not return stays read-only. On an error return some flags may already be
// cleared.
int db_table_get_readonly_columns(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  DB_COLUMN_METADATA* entries, int32_t count) {
  if (!inst || !owner || !table || (count > 0 && !entries)) return QO_INVALID_POINTER;
  if (DB_check_special_privileges(inst, 0) == 0) {
    for (int32_t i = 0; i < count; ++i) entries[i].readonly = 0;
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) entries[i].readonly = 1;
  // The server answers for the current user, its roles and PUBLIC, table or column grants.
  std::string ow = db_utf8(db_lower(owner)), tb = db_utf8(db_lower(table));
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 160}};
  // A comma-separated list in has_column_privilege is true if either right is held, so INSERT
  // alone makes a column writable.
  int rc = cur.prepareParams(inst, nullptr,
                             u"SELECT a.attname FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = "
                             u"a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 "
                             u"AND c.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped AND "
                             u"has_column_privilege(c.oid, a.attnum, 'INSERT, UPDATE')",
                             2, defs);
  if (rc == 0) rc = cur.setString(1, 0, ow.c_str());
  if (rc == 0) rc = cur.setString(2, 0, tb.c_str());
  if (rc == 0) rc = cur.execute();
  // A missing table and a table with no changeable column both give no rows and cannot be told
  // apart; the entries stay read-only.
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR name[PG_USER_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, name, PG_USER_LEN);
    if (ind) continue;
    if (wlen(name) >= 32) return QO_NAME_TOO_LONG;
    for (int32_t i = 0; i < count; ++i)
      if (wcasecmp(entries[i].name, name) == 0) entries[i].readonly = 0;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

VYR_EXPORT int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                             int32_t* mask) {
  if (!inst || !user || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  // The mask is collected in a local, so the caller sees 0 on failure and never a partly filled
  // value. Having no rights is reported as success with mask 0.
  int32_t m = 0;
  int rc = db_get_access_info_user_table(inst, user, table, &m);
  if (rc == 0) *mask = m;
  return rc == QO_NO_PERMISSIONS ? 0 : rc;
}

}  // extern "C"
