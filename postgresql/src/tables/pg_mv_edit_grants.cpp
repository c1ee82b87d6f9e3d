/*
 * Keeps EXECUTE on the functions behind a view's edit rules in step with the UPDATE, INSERT and
 * DELETE privileges on that view. The functions are found through the catalogue's rule
 * dependencies and tagged with an event bit, and a mask of the same bits selects which of them a
 * grant or revoke touches. One entry point changes the privilege on the view first and the
 * functions after it. Another withdraws the functions from PUBLIC and gives them back to roles
 * that already hold edit privileges. Work stops at the first grant or revoke that fails.
 */
#include "tables/pg_mv_edit_grants.h"

#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_grants.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// A function used by the rules of two events appears once for each event, so either bit in the
// mask reaches it.
struct EditFunction {
  int32_t event;         // 4 UPDATE, 8 INSERT, 16 DELETE
  std::u16string name;   // FUNCTION "schema"."name"
};

// PostgreSQL stores a rule's event as a digit character. A result of 0 tells the caller to skip
// the row.
int32_t event_bit(char ev_type) {
  switch (ev_type) {
    case '2': return 4;
    case '3': return 8;
    case '4': return 16;
    default: return 0;
  }
}

// The owner-rights functions the view's rules call, by the rule's event. Read from the
// catalogue's dependencies, so a view that is no multiversioned view answers none.
int view_functions(DB_INSTANCE* inst, const PgTableRef& t, std::vector<EditFunction>* out) {
  // Only SECURITY DEFINER functions in the view's own schema qualify, so a built-in or shared
  // function that a rule also calls is left alone.
  DBCursor cur;
  int rc = db_table_catalog_query(
      inst, cur,
      u"SELECT r.ev_type::text, pn.nspname::text, p.proname::text FROM pg_catalog.pg_class c "
      u"JOIN pg_catalog.pg_namespace cn ON cn.oid = c.relnamespace "
      u"JOIN pg_catalog.pg_rewrite r ON r.ev_class = c.oid "
      u"JOIN pg_catalog.pg_depend d ON d.classid = 'pg_catalog.pg_rewrite'::pg_catalog.regclass AND d.objid = r.oid "
      u"AND d.refclassid = 'pg_catalog.pg_proc'::pg_catalog.regclass "
      u"JOIN pg_catalog.pg_proc p ON p.oid = d.refobjid "
      u"JOIN pg_catalog.pg_namespace pn ON pn.oid = p.pronamespace "
      u"WHERE c.relname = $1 AND cn.nspname = $2 AND c.relkind = 'v' AND p.prosecdef "
      u"AND p.pronamespace = c.relnamespace AND r.ev_type IN ('2', '3', '4') ORDER BY 1, 2, 3",
      t);
  for (; rc == 0; rc = cur.fetch()) {
    char ev[8] = {}, schema[256] = {}, name[256] = {};
    int ind = 0;
    cur.getString(1, &ind, ev, sizeof ev);
    cur.getString(2, &ind, schema, sizeof schema);
    cur.getString(3, &ind, name, sizeof name);
    int32_t bit = event_bit(ev[0]);
    if (!bit) continue;
    // Schema and name are quoted separately so that the dot stays a separator. There is no
    // argument list, which PostgreSQL accepts only while the function name is unique in its
    // schema.
    out->push_back({bit, from_utf8("FUNCTION " + db_quote_identifier(schema) + "." + db_quote_identifier(name))});
  }
  cur.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// A mask of 12 (4 | 8) reaches the UPDATE and INSERT functions and passes over the DELETE ones.
// Grants made before a failure are not undone here.
int apply(DB_INSTANCE* inst, const std::vector<EditFunction>& fns, int32_t mask, const VYRWCHAR* grantee, int grant) {
  for (const EditFunction& f : fns) {
    if (!(mask & f.event)) continue;
    if (int rc = db_grant_revoke(inst, nullptr, "EXECUTE", f.name.c_str(), grantee, grant, 0)) {
      log_print(inst, 0, "Unable to %s EXECUTE on an edit function of a multiversioned view.\n",
                grant ? "grant" : "revoke");
      return rc;
    }
  }
  return 0;
}

// Names are kept folded to lower case, as the registry writes them.
std::u16string lowered_grant_name(DB_INSTANCE* inst, const VYRWCHAR* s, size_t cap) {
  // The extra zeroed element terminates the text even when the source fills all cap characters.
  std::vector<VYRWCHAR> b(cap + 1, 0);
  for (size_t i = 0; i < cap && s[i]; ++i) b[i] = s[i];
  db_wstr_to_lower(inst, b.data(), int(cap));
  return std::u16string(b.data());
}

}  // namespace

int db_mv_view_function_grants(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee,
                               int grant) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  // A change that involves no edit privilege, such as SELECT alone, ends before the catalogue is
  // read.
  if (!(mask & (4 | 8 | 16))) return 0;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::vector<EditFunction> fns;
  if (int rc = view_functions(inst, t, &fns)) return rc;
  return apply(inst, fns, mask, grantee, grant);
}

int db_mv_view_access(DB_INSTANCE* inst, const DB_REGINFO* reg, const char* privileges, int32_t mask,
                      const VYRWCHAR* grantee, int grant, int32_t with_grant_option) {
  if (!inst || !reg || !privileges || !grantee) return QO_INVALID_POINTER;
  // Only a multiversioned registration with a recorded view name has anything to do here; others
  // succeed without a change.
  if (!(reg->object_flags & DB_REG_MULTIVERSION) || !reg->imv_view_name[0]) return 0;
  std::string owner, view;
  owner = vyr::core::narrow(lowered_grant_name(inst, reg->owner, DB_REGINFO_NAME_LEN).c_str());
  view = vyr::core::narrow(lowered_grant_name(inst, reg->imv_view_name, DB_REGINFO_TABLE_LEN).c_str());
  const std::u16string quoted = from_utf8(db_quote_identifier(owner) + "." + db_quote_identifier(view));
  // The grant option applies to the view alone: a revoke passes 0, and so do the function grants
  // in apply.
  int rc = db_grant_revoke(inst, nullptr, privileges, quoted.c_str(), grantee, grant, grant ? with_grant_option : 0);
  // A view dropped behind the registry's back leaves nothing to grant on.
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  // The name is passed unquoted here because db_table_ref takes it apart, whereas the grant above
  // needs quoted SQL text.
  return db_mv_view_function_grants(inst, from_utf8(owner + "." + view).c_str(), mask, grantee, grant);
}

// PostgreSQL lets PUBLIC execute a new function by default, so that right is revoked first. The
// grants must come after it, or a PUBLIC entry given back for an edit privilege would be lost
// again.
int db_mv_view_restrict_functions(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst || !view) return QO_INVALID_POINTER;
  PgTableRef t;
  if (int rc = db_table_ref(inst, view, &t)) return rc;
  std::vector<EditFunction> fns;
  if (int rc = view_functions(inst, t, &fns)) return rc;
  if (int rc = apply(inst, fns, 4 | 8 | 16, u"PUBLIC", 0)) return rc;
  // Roles that already hold an edit privilege on the view keep what it lets them do.
  DBCursor cur;
  // In an access list grantee 0 stands for PUBLIC. The view's owner is left out, and a view whose
  // list is NULL yields no rows.
  int rc = db_table_catalog_query(
      inst, cur,
      u"SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_catalog.pg_get_userbyid(a.grantee)::text END, "
      u"a.privilege_type::text FROM pg_catalog.pg_class c "
      u"JOIN pg_catalog.pg_namespace cn ON cn.oid = c.relnamespace "
      u"CROSS JOIN LATERAL pg_catalog.aclexplode(c.relacl) a "
      u"WHERE c.relname = $1 AND cn.nspname = $2 AND a.grantee <> c.relowner "
      u"AND a.privilege_type IN ('UPDATE', 'INSERT', 'DELETE') ORDER BY 1, 2",
      t);
  std::vector<std::pair<std::u16string, int32_t>> holders;
  for (; rc == 0; rc = cur.fetch()) {
    char role[256] = {}, priv[16] = {};
    int ind = 0;
    cur.getString(1, &ind, role, sizeof role);
    cur.getString(2, &ind, priv, sizeof priv);
    const std::string p = priv;
    // The query admits only three privileges, so whatever is neither UPDATE nor INSERT is DELETE.
    int32_t bit = p == "UPDATE" ? 4 : p == "INSERT" ? 8 : 16;
    // A role name goes to the grant quoted, whatever its case.
    std::u16string who = std::string(role) == "PUBLIC" ? u"PUBLIC" : from_utf8(db_quote_identifier(role));
    holders.emplace_back(who, bit);
  }
  cur.close();
  if (rc != QO_NO_MORE_ROWS) return rc;
  // A role holding INSERT and UPDATE has two entries, with bits 8 and 4, and gets the functions of
  // those events but not the DELETE ones. The grants wait until the cursor is closed.
  for (const auto& h : holders)
    if (int rc2 = apply(inst, fns, h.second, h.first.c_str(), 1)) return rc2;
  return 0;
}

}  // namespace vyr::pg
