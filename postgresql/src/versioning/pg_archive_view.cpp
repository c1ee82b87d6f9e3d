// The edit view of a table archived in place. Made when archiving is turned on and again
// under the table's new name when the table is renamed: the trigger function names the
// table in its body, so it is made again with the view.
#include "versioning/pg_archive_view.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "tables/pg_table_privileges.h"
#include "versioning/pg_version_sql.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

// A grant on the table with at least one of these bits, with or without grant option, also brings
// rights on the sequence below.
constexpr int32_t kViewWriteGrants = 4 | 8 | 16;

int run_view_sql(DB_INSTANCE* inst, const U& sql) { return db_execute_direct_primary(inst, sql.c_str(), 1, 0); }

}  // namespace

// The order matters: the view must exist before grants are copied to it, and both view and
// function before the trigger that joins them. Each step runs only if `rc` is still 0.
int db_archive_edit_view_create(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* view_out) {
  if (!inst || !reg || !view_out) return QO_INVALID_POINTER;
  // Owner and table name are put unquoted into the statements below, so both must pass the
  // identifier check first.
  for (const VYRWCHAR* part : {reg->owner, reg->table_name})
    if (int rc = DB_check_identifier(inst, part)) return rc;
  int32_t level = 0;
  // INSTEAD OF triggers on views need PostgreSQL 9.1. A level that cannot be read, or reads as 0,
  // does not stop the call.
  if (db_get_server_version_level(inst, &level) == 0 && level > 0 && level < 90100) return QO_OPERATION_NOT_AVAILABLE;
  const U owner = reg->owner, table = reg->table_name, qualified = owner + u"." + table;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_edit_view_name(reg->table_name, name)) return rc;
  const U view_name = name;
  if (int rc = db_make_nvv_update_name(reg->registration_id, name)) return rc;
  const U function = owner + u"." + U(name);

  // Looks for an ordinary table with the view's name in the owner's schema. The names are folded
  // with lower(), as PostgreSQL stores unquoted names in lower case.
  int64_t tables = 0;
  if (int rc = db_sql_int64(inst,
                            "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace s ON "
                            "s.oid = c.relnamespace WHERE c.relkind = 'r' AND c.relname = lower(" +
                                db_sql_literal(vyr::core::narrow(view_name.c_str())) + ") AND s.nspname = lower(" +
                                db_sql_literal(vyr::core::narrow(owner.c_str())) + ")",
                            &tables))
    return rc;
  if (tables > 0) return QO_OBJECT_EXISTS;
  DB_COLUMN_DEF* columns = nullptr;
  int16_t count = 0;
  int rc = DB_table_describe_from_dbms(inst, qualified.c_str(), reg, &count, &columns);
  if (rc != 0) return rc;
  // The generators read the view's name from the registration, so it is set in a copy and the
  // caller's record stays unchanged.
  DB_REGINFO copy = *reg;
  std::memcpy(copy.imv_view_name, view_name.c_str(), (view_name.size() + 1) * sizeof(VYRWCHAR));
  VYRWCHAR* text = nullptr;
  rc = S_make_nv_archive_view_sql(inst, &copy, columns, count, &text);
  if (rc == 0) rc = db_execute_direct_primary(inst, text, 1, 0);
  // Freed and set to null, because the second generator may not run and the later free must not
  // see the old pointer.
  std::free(text), text = nullptr;
  const U view = owner + u"." + view_name;
  const VYRWCHAR* targets[1] = {view.c_str()};
  if (rc == 0) rc = db_table_copy_grants(inst, reg->owner, reg->table_name, 1, targets, 0, 0);
  if (rc == 0) rc = S_make_nv_archive_trigger_function_sql(inst, &copy, columns, count, &text);
  std::free(columns);
  if (rc == 0) {
    // The generator names the function plainly: it is made in the owner's schema.
    U body = text;
    const U plain = function.substr(owner.size() + 1);
    // Only the first occurrence of the name followed by "()" is replaced: for owner "gis" and
    // function "f", "f()" becomes "gis.f()". If it is not found, the body runs as generated.
    size_t at = body.find(plain + u"()");
    if (at != U::npos) body.replace(at, plain.size(), function);
    rc = run_view_sql(inst, body);
  }
  std::free(text);
  // The trigger carries the table's own name and is created on the view, not on the table.
  if (rc == 0)
    rc = run_view_sql(inst, u"CREATE TRIGGER " + table + u" INSTEAD OF INSERT OR UPDATE OR DELETE ON " + view +
                                u" FOR EACH ROW EXECUTE PROCEDURE " + function + u"()");
  if (rc != 0) return rc;
  // Editors of the table write through the view: the function runs with their rights, so
  // they need the version numbers' sequence too.
  DB_GRANTINFO* grants = nullptr;
  int32_t grant_count = 0;
  if ((rc = DB_table_get_grantinfo_list(inst, reg->owner, reg->table_name, &grants, &grant_count)) != 0) return rc;
  std::string sequence;
  {
    DBCursor cur;
    static const PgParamDef defs[1] = {{PG_CT_NSTRING, 200}};
    // The schema-qualified name is bound as a parameter. pg_get_serial_sequence gives the
    // sequence's name ready for use in SQL, or NULL if the column has none.
    rc = cur.prepareWithParams(inst, nullptr, u"SELECT pg_catalog.pg_get_serial_sequence($1, 'kwx_archive_oid')", 1, defs);
    if (rc == 0) rc = cur.setWString(1, 0, qualified.c_str());
    if (rc == 0) rc = cur.executeRowset(1);
    char seq[256] = {};
    int ind = 0;
    if (rc == 0) rc = cur.getString(1, &ind, seq, sizeof seq);
    sequence = seq;
    cur.close();
  }
  for (int32_t i = 0; rc == 0 && i < grant_count; ++i) {
    // Grantees who can only read the table need no new version numbers and are passed over.
    if (!((grants[i].with_grant_option | grants[i].without_grant_option) & kViewWriteGrants)) continue;
    const std::string grantee = db_grantee_sql(inst, grants[i].grantee);
    // An empty grantee or sequence name would make an invalid GRANT, so the entry is skipped
    // without an error.
    if (grantee.empty() || sequence.empty()) continue;
    rc = db_sql_run(inst, "GRANT USAGE, SELECT ON SEQUENCE " + sequence + " TO " + grantee, 1, 0);
  }
  std::free(grants);
  // The caller's buffer is written only after all steps succeeded; the added 1 copies the
  // terminating zero.
  if (rc == 0) std::memcpy(view_out, view_name.c_str(), (view_name.size() + 1) * sizeof(VYRWCHAR));
  return rc;
}

}  // namespace vyr::pg
