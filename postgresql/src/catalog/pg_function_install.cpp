/*
 * Looks up embedded SQL texts by name, fills in placeholders and creates PL/pgSQL functions in the
 * admin schema. An install drops the old signature, creates the function and, only if that
 * succeeded, grants EXECUTE to PUBLIC through the two grant helpers. The parameter list must be
 * the same in all three statements, because PostgreSQL identifies a function by name and argument
 * types.
 */
#include "catalog/pg_function_install.h"

#include <cstring>

#include "catalog/pg_systab_util.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

struct Resource {
  const char* name;
  const char* text;
};
const Resource kResources[] = {
#include "pg_sql_resources.inc"
};

}  // namespace

// The search resumes behind the inserted text, so a replacement that contains the placeholder is
// not expanded again: replacing "a" by "aa" in "ba" gives "baa" and stops.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

const char* db_sql_resource(const char* name) {
  for (const Resource& r : kResources)
    if (std::strcmp(r.name, name) == 0) return r.text;
  return nullptr;
}

int db_grant_function_privileges(DB_INSTANCE* inst, const char* privilege, const std::string& function,
                                 const char* params, const char* grantee, int grant) {
  std::string sql = grant ? std::string("GRANT ") + privilege + " ON FUNCTION " + function + "(" + params + ") TO " + grantee
                          : std::string("REVOKE ") + privilege + " ON FUNCTION " + function + "(" + params +
                                ") FROM " + grantee;
  return db_sql_run(inst, sql, 1, 1);
}

int db_grant_function_execute(DB_INSTANCE* inst, const std::string& function, const char* params) {
  return db_grant_function_privileges(inst, "EXECUTE", function, params, "PUBLIC", 1);
}

int db_install_function(DB_INSTANCE* inst, const char* name, const char* params, const char* returns,
                        const std::string& body, const char* attributes) {
  if (!inst || !name || !params || !returns || !attributes) return QO_INVALID_POINTER;
  std::string fn = db_systab_name(inst, name);
  // CREATE OR REPLACE cannot change a function's return type, hence the drop first; its result is
  // ignored.
  db_sql_run(inst, "DROP FUNCTION IF EXISTS " + fn + "(" + params + ")", 0, 2);
  // Dollar quoting keeps the body as written; the quote tag cannot occur inside it.
  if (body.find("$vyr$") != std::string::npos) return QO_INVALID_PARAM_VALUE;
  std::string admin = db_admin_schema(inst);
  // pg_temp is named last because PostgreSQL otherwise searches it first for tables, and a
  // temporary table could then shadow one the body uses.
  std::string sql = "CREATE OR REPLACE FUNCTION " + fn + "(" + params + ") RETURNS " + returns + " AS $vyr$" + body +
                    "$vyr$ LANGUAGE plpgsql " + attributes + " SET search_path = " + admin + ", pg_catalog, pg_temp";
  int rc = db_sql_run(inst, sql, 1, 1);
  if (rc != 0) return rc;
  return db_grant_function_execute(inst, fn, params);
}

}  // namespace vyr::pg
