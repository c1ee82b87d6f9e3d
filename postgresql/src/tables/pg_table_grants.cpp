// Dropping and renaming tables and columns, reading and granting table privileges, and
// copying CHECK constraints from one table to another.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_grants.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_columns.h"
#include "tables/pg_mv_edit_grants.h"
#include "tables/pg_table_privileges.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "catalog/pg_instance_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::pg {
namespace {

// Searches both text fields of the shared error record, because the state may sit in either one.
// The record describes the last statement, so the check must follow the failing call before
// another statement runs.
bool last_state_is(DB_INSTANCE* inst, const char16_t* state) {
  return db_find_nocase(std::u16string(inst->common.xerr.text), state) != std::u16string::npos ||
         db_find_nocase(std::u16string(inst->common.xerr.message), state) != std::u16string::npos;
}

// Makes a value into a SQL string literal. The text passes through db_escape_quotes before the
// outer quotes go on, which keeps a quote inside a name from ending the literal early.
std::string lit(const std::u16string& s) { return "'" + db_utf8(db_escape_quotes(s.c_str())) + "'"; }

// owner.name of a name builder, each part checked and quoted.
int quoted_two_part(const VYRWCHAR* name, std::string* out) {
  // The split is at the first dot: "gis.keys_7" gives "gis" and "keys_7", and any later dot stays
  // in the second part for the name check. On failure *out keeps its old value, so callers must
  // test the result before using it.
  std::u16string n(name);
  size_t dot = n.find(u'.');
  if (dot == std::u16string::npos) return QO_INVALID_NAME;
  std::u16string a = n.substr(0, dot), b = n.substr(dot + 1);
  if (!db_identifier_ok(a) || !db_identifier_ok(b)) return QO_INVALID_NAME;
  *out = db_quote_ident(a) + "." + db_quote_ident(b);
  return 0;
}

// Tries the name as a table first. State 42809 is PostgreSQL's wrong object type, which here means
// that the name belongs to a view, so the drop is repeated as DROP VIEW. That second form has no
// CASCADE, so the server refuses it while other objects depend on the view.
int drop_table_or_view(DB_INSTANCE* inst, const PgTableRef& t) {
  int rc = db_sql_run(inst, "drop table " + t.quoted() + " cascade", 0, 3);
  if (rc != 0 && last_state_is(inst, u"42809")) rc = db_sql_run(inst, "drop view " + t.quoted(), 0, 3);
  return rc;
}

}  // namespace

// Used by DB_table_drop when the instance has no system tables open. The geometry bookkeeping is
// cleared while the table still exists, and its results are not looked at: the caller gets the
// result of the drop itself.
int db_table_drop_plain(DB_INSTANCE* inst, const VYRWCHAR* table) {
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  int32_t n = 0;
  db_table_drop_postgis_columns(inst, table, u"", &n);
  db_table_delete_st_geometry_columns(inst, table, u"", &n);
  return drop_table_or_view(inst, t);
}

// Takes the result of the table drop that has already run and carries it through. A table without
// a readable registration has no helper objects to remove, so that result comes back unchanged.
int db_table_drop_registered_objects(DB_INSTANCE* inst, const VYRWCHAR* table, int drop_rc) {
  DB_REGINFO reg = {};
  if (db_registration_get_by_name(inst, table, &reg) != 0) return drop_rc;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  std::string q;
  int id_rc = 0, f1 = 0, f2 = 0;
  db_make_id_generator_table_name(reg.registration_id, reg.owner, name);
  if (quoted_two_part(name, &q) == 0) {
    std::string plain = db_utf8(name);
    // The probe asks for a column of the id table. Either "no such table" or "no such column"
    // skips the drop, while other outcomes go on to it.
    int probe = db_probe_table(inst, "id_type", plain, 0);
    if (probe != QO_TABLE_NOEXIST && probe != QO_COLUMN_NOEXIST)
      id_rc = db_sql_run(inst, "drop table if exists " + q + " cascade", 0, 3);
  }
  db_make_get_ids_procedure_name(reg.owner, reg.registration_id, name);
  // PostgreSQL identifies a function by name and argument types, so the list in parentheses must
  // match the function's declaration. A changed signature needs a change here too, or IF EXISTS
  // would quietly find nothing.
  if (quoted_two_part(name, &q) == 0) f1 = db_sql_run(inst, "DROP FUNCTION IF EXISTS " + q + "(INTEGER,INTEGER)", 0, 3);
  db_make_return_ids_procedure_name(reg.owner, reg.registration_id, name);
  if (quoted_two_part(name, &q) == 0)
    f2 = db_sql_run(inst, "DROP FUNCTION IF EXISTS " + q + "(INTEGER,INTEGER,INTEGER)", 0, 3);
  if (f1 == QO_FUNCTION_MISSING) f1 = 0;
  if (f2 == QO_FUNCTION_MISSING) f2 = 0;
  // The first failure in this order is reported, so an error from the table drop hides later ones
  // from the helper objects.
  for (int rc : {drop_rc, id_rc, f1, f2})
    if (rc != 0) return rc;
  return 0;
}

// Works in one of two modes: a non-empty new_table renames the table in the geometry catalogues,
// otherwise new_column renames a column. With both given, the table rename wins. It must run
// before the ALTER TABLE, because the columns are looked up under their old names. A table without
// geometry columns gives 0.
int db_geometry_columns_rename(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* new_table,
                               const VYRWCHAR* column, const VYRWCHAR* new_column) {
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string nt, ncol;
  if (new_table && new_table[0]) {
    PgTableRef to;
    if (int rc = db_table_ref(inst, new_table, &to)) return rc;
    nt = to.table;
  }
  if (new_column && new_column[0]) {
    ncol = db_lower(new_column);
    if (!db_identifier_ok(ncol)) return QO_INVALID_NAME;
  }
  VYRWCHAR catalogue[PG_OBJECT_NAME_LEN] = {};
  db_make_st_geometry_columns_table_name(inst, catalogue);
  std::string sql =
      "SELECT COLUMN_NAME,UDT_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE (DATA_TYPE = 'USER-DEFINED' AND "
      "       (UDT_NAME = 'st_geometry' OR UDT_NAME = 'geometry'))       AND TABLE_SCHEMA = " + lit(t.owner) +
      "       AND TABLE_NAME = " + lit(t.table);
  // Without a column the query returns all geometry columns of the table, which is what a table
  // rename needs, as each has its own catalogue row.
  if (column && column[0]) sql += " AND COLUMN_NAME = " + lit(db_lower(column));
  std::u16string w = from_utf8(sql);
  DBCursor cur;
  int rc = cur.prepareAndExecute(inst, nullptr, w.c_str(), 100);
  struct Row {
    std::u16string column, type;
  };
  std::vector<Row> rows;
  // A successful execute already stands on the first row, so the loop reads first and fetches
  // afterwards. Rows are collected and the cursor closed before the updates start.
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR c[PG_OBJECT_NAME_LEN] = {}, u[64] = {};
    int ind = 0;
    cur.getWString(1, &ind, c, PG_OBJECT_NAME_LEN);
    cur.getWString(2, &ind, u, 64);
    rows.push_back({c, u});
  }
  cur.close();
  // Running out of rows is the normal end of the loop; another code is a real error.
  if (rc != QO_NO_MORE_ROWS) return rc;
  // PostGIS keeps geometry_columns as a view over the catalogue: it follows renames itself.
  int64_t postgis_table = 0;
  // The schema name is kept on the instance, so the lookup is skipped once it has been found.
  if (!inst->postgis_schema[0]) db_get_postgis_schema(inst);
  std::string pg_schema = db_utf8(inst->postgis_schema);
  if (!pg_schema.empty()) {
    std::u16string probe = from_utf8(
        "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = " + lit(inst->postgis_schema) + " AND c.relname = 'geometry_columns' AND c.relkind = 'r'");
    db_select_int64(inst, probe.c_str(), &postgis_table);
  }
  for (const Row& r : rows) {
    std::string s;
    // The column's type decides the catalogue: st_geometry columns have their row in the
    // instance's own table, geometry columns in PostGIS's. Renaming parcels to lots with an
    // st_geometry column shape sets table_name to 'lots' in the row for parcels and shape.
    if (db_lower(r.type) != u"geometry") {
      s = "UPDATE " + db_utf8(catalogue) +
          (nt.empty() ? " SET column_name = " + lit(ncol) : " SET table_name = " + lit(nt)) +
          " WHERE owner_name = " + lit(t.owner) + " AND       table_name = " + lit(t.table) +
          " AND       column_name = " + lit(r.column);
    } else {
      if (!postgis_table) continue;
      s = "UPDATE \"" + pg_schema + "\".geometry_columns" +
          (nt.empty() ? " SET f_geometry_column = " + lit(ncol) : " SET f_table_name = " + lit(nt)) +
          " WHERE f_table_schema = " + lit(t.owner) + " AND       f_table_name = " + lit(t.table) +
          " AND       f_geometry_column = " + lit(r.column);
    }
    rc = db_sql_run(inst, s, 1, 0);
    // A column that was never entered in the catalogue matches no row, and that is accepted.
    // Another failure stops here, with the earlier columns already updated.
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  }
  return 0;
}

// Returns the raw result codes; DB_table_rename_column turns the general ones into a rename
// failure. Both names are lowercased before they are checked and quoted, so a mixed-case argument
// addresses the lowercase column.
int db_table_rename_column_sql(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                               const VYRWCHAR* new_column) {
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string from = db_lower(column), to = db_lower(new_column);
  if (!db_identifier_ok(from) || !db_identifier_ok(to)) return QO_INVALID_NAME;
  bool layer_column = false;
  if (inst->open.system_tables) {
    QO_LAYER* layer = nullptr;
    // "No such layer" is an ordinary answer and leaves layer_column false. Other errors stop the
    // rename before anything has changed.
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, nullptr, &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    layer_column = rc == 0;
  }
  // The catalogue goes first because its lookup needs the column's old name. A column that belongs
  // to a layer skips this step.
  if (!layer_column)
    if (int rc = db_geometry_columns_rename(inst, table, nullptr, from.c_str(), to.c_str())) return rc;
  return db_sql_run(inst,
                    "ALTER TABLE " + t.quoted() + " RENAME COLUMN " + db_quote_ident(from) + " TO " +
                        db_quote_ident(to),
                    0, 3);
}

// Merges one privilege into the entry of its grantee. Only the last entry is compared, so rows
// must arrive grouped by grantee. For example, (editors, SELECT, grantable), (editors, UPDATE, not
// grantable), (viewers, SELECT, not grantable) gives two entries, the first with 2 in
// with_grant_option and 4 in without_grant_option. *list must be null or a malloc block, since it
// is grown with realloc.
int db_grantinfo_add_privilege(const VYRWCHAR* grantee, const VYRWCHAR* privilege, int grantable,
                               DB_GRANTINFO** list, int32_t* count) {
  if (!grantee || !privilege || !list || !count) return QO_INVALID_POINTER;
  if (*count == 0 || std::u16string((*list)[*count - 1].grantee) != grantee) {
    // The result goes into a separate pointer because a failed realloc leaves the old block alive;
    // *list still points to it and the caller can free it.
    DB_GRANTINFO* grown =
        static_cast<DB_GRANTINFO*>(std::realloc(*list, size_t(*count + 1) * sizeof(DB_GRANTINFO)));
    if (!grown) return QO_OUT_OF_MEMORY;
    *list = grown;
    DB_GRANTINFO& g = grown[(*count)++];
    std::memset(&g, 0, sizeof g);
    wcopy(g.grantee, DB_GRANTEE_NAME_LEN, grantee);
  }
  std::u16string p(privilege);
  // An unknown privilege word yields 0 and sets no bit, though the grantee's entry has been made
  // by then.
  int32_t bit = p == u"SELECT" ? 2 : p == u"UPDATE" ? 4 : p == u"INSERT" ? 8 : p == u"DELETE" ? 16 : 0;
  DB_GRANTINFO& g = (*list)[*count - 1];
  (grantable ? g.with_grant_option : g.without_grant_option) |= bit;
  return 0;
}

int db_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  // 30 is 2 + 4 + 8 + 16, the four privilege bits. At least one must be set, which also guarantees
  // that the list built below is not empty when its tail is cut.
  if (!(mask & 30)) return QO_INVALID_PARAM_VALUE;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  // In PostgreSQL a table privilege is of no use without USAGE on the table's schema, so this is
  // tested before the grant.
  int rc = db_schema_check_usage(inst, t.owner.c_str(), grantee);
  if (rc == QO_NO_PERMISSIONS) {
    std::string g = db_utf8(grantee), s = db_utf8(t.owner);
    std::string msg = "Grantee " + g + " does not have USAGE permission on schema " + s + ".\n";
    DB_XERR& x = inst->common.xerr;
    // No statement failed here, so the error record is filled by hand: the general code outside,
    // the specific one in dbms_code. The text field is emptied so that it does not contradict the
    // new message.
    x.code = QO_DB_IO_ERROR;
    x.dbms_code = QO_NO_PERMISSIONS;
    wcopy(x.message, DB_XERR_MSG_LEN, from_utf8(msg).c_str());
    x.text[0] = 0;
    MUB_print_vyrerr(inst->common.log, 0, "db_table_grant_access: %s", msg.c_str());
    return QO_DB_IO_ERROR;
  }
  if (rc != 0) return rc;
  std::string list;
  if (mask & 4) list += "UPDATE, ";
  if (mask & 8) list += "INSERT, ";
  if (mask & 16) list += "DELETE, ";
  if (mask & 2) list += "SELECT, ";
  // Removes the last comma and blank: mask 6 builds "UPDATE, SELECT, " and leaves "UPDATE,
  // SELECT".
  list.resize(list.size() - 2);
  std::u16string object = t.owner + u"." + t.table;
  return db_grant_revoke(inst, nullptr, list.c_str(), object.c_str(), grantee, 1, with_grant_option);
}

int db_table_copy_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  int32_t n = 0;
  VYRWCHAR **names = nullptr, **clauses = nullptr;
  int rc = db_table_get_check_constraints(inst, source, &n, &names, &clauses);
  if (rc != 0) return rc;
  for (int32_t i = 0; i < n && rc == 0; ++i) {
    std::u16string name = names[i] ? names[i] : u"";
    // PostGIS puts constraints with these name parts on its own geometry columns, so they are not
    // carried over as ordinary checks. An unnamed constraint has an empty name here and is copied.
    if (name.find(u"enforce_dims_") != std::u16string::npos || name.find(u"enforce_srid_") != std::u16string::npos ||
        name.find(u"enforce_geotype_") != std::u16string::npos)
      continue;
    // The source's constraint name is not passed on. The first failure ends the loop, and the
    // arrays are freed on both outcomes.
    rc = db_table_add_check_constraint(inst, target, nullptr, clauses[i]);
  }
  db_free_check_constraints(n, names, clauses);
  return rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // C++ exceptions must not leave an extern "C" function, so whatever is thrown inside becomes a
  // return code. The other entry points here do the same.
  try {
    if (!inst->open.system_tables) return db_table_drop_plain(inst, name);
    PgTableRef t;
    if (int rc = db_table_ref(inst, name, &t)) return rc;
    int32_t n = 0;
    db_table_drop_postgis_columns(inst, name, u"", &n);
    int rc = drop_table_or_view(inst, t);
    return db_table_drop_registered_objects(inst, name, rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The steps depend on their order: the sequence and the geometry columns are found through the old
// name, then the table is renamed, then the sequence follows. Errors before the ALTER TABLE end
// the call; a failed sequence rename afterwards does not.
int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* new_name) {
  if (!inst || !name || !new_name) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    PgTableRef from, to;
    if (int rc = db_table_ref(inst, name, &from)) return rc;
    if (int rc = db_table_ref(inst, new_name, &to)) return rc;
    // A table keeps its schema when renamed.
    if (from.owner != to.owner) return QO_INVALID_PARAM_VALUE;
    DB_REGINFO reg = {};
    bool sequence = false;
    bool geometry = true;
    if (inst->open.system_tables) {
      // An unregistered table is renamed too; only the registration's bookkeeping is skipped.
      int rc = db_registration_get_by_name(inst, name, &reg);
      if (rc == 0)
        sequence = (reg.object_flags & DB_REG_ARCHIVING) && !(reg.object_flags & DB_REG_MULTIVERSION);
      QO_LAYER* layer = nullptr;
      rc = DB_layer_get_info_by_table_name(inst, nullptr, name, nullptr, nullptr, &layer);
      if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
      // Catalogue rows of geometry columns are changed here only when the table is not a layer.
      geometry = rc == QO_LAYER_NOEXIST;
    }
    // The version numbers' sequence is found under the table's old name, before the rename.
    std::u16string seq;
    if (sequence)
      if (int src = db_column_get_default_sequence(inst, reg.owner, from.table.c_str(), u"kwx_archive_oid", &seq))
        return src;
    if (geometry)
      if (int rc = db_geometry_columns_rename(inst, name, new_name, nullptr, nullptr)) return rc;
    // RENAME TO takes a bare name in PostgreSQL, so the new name is written without its schema.
    int rc = db_sql_run(inst, "ALTER TABLE " + from.quoted() + " RENAME TO " + db_quote_ident(to.table), 1, 3);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, 1, "DB_table_rename Execute error (%d).\n", rc);
      return rc;
    }
    if (sequence) {
      if (!seq.empty()) {
        VYRWCHAR made[PG_OBJECT_NAME_LEN] = {};
        db_make_sequence_name(reg.owner, to.table.c_str(), u"kwx_archive_oid", made);
        std::u16string m(made);
        // Without a dot, find gives npos, and npos + 1 wraps to 0, so the whole name is kept. With
        // one, "gis.lots_seq" becomes "lots_seq".
        std::u16string bare = m.substr(m.find(u'.') + 1);
        size_t dot = seq.find(u'.');
        std::u16string so = seq.substr(0, dot), sn = seq.substr(dot + 1);
        if (db_identifier_ok(so) && db_identifier_ok(sn) && db_identifier_ok(bare)) {
          int s = db_sql_run(inst,
                             "ALTER SEQUENCE " + db_quote_ident(so) + "." + db_quote_ident(sn) + " RENAME TO " +
                                 db_quote_ident(bare),
                             1, 3);
          // The table already has its new name at this point, so the failure is logged and the
          // call still reports the table's success.
          if (s != 0) MUB_print_vyrerr(inst->common.log, 1, "DB_table_rename Execute error (%d).\n", s);
        }
      }
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                           const VYRWCHAR* new_column) {
  if (!inst || !table || !column || !new_column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    int rc = db_table_rename_column_sql(inst, table, column, new_column);
    // Just these two general codes are replaced. Specific ones such as QO_INVALID_NAME reach the
    // caller as they are.
    return rc == QO_DB_IO_ERROR || rc == QO_OPERATION_NOT_AVAILABLE ? QO_COLUMN_RENAME_FAILED : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// On success the caller owns *list, a malloc block. An empty list has two possible causes, no
// grants or no table, and the probe at the end tells them apart.
int DB_table_get_grantinfo_list(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                DB_GRANTINFO** list, int32_t* count) {
  if (!inst || !owner || !table || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    VYRWCHAR o[PG_OBJECT_NAME_LEN] = {};
    wcopy(o, PG_OBJECT_NAME_LEN, owner);
    db_unquote_name(o);
    PgTableRef t;
    t.owner = db_lower(o);
    t.table = db_lower(table);
    if (t.table.size() > 160) t.table.resize(160);
    // The table's ACL entries, read by the server's own explode; the owner's are left out.
    DBCursor cur;
    int rc = db_table_catalog_query(
        inst, cur,
        u"SELECT coalesce(r.rolname, 'PUBLIC')::varchar, a.privilege_type::varchar, "
        u"CASE WHEN a.is_grantable THEN 'YES' ELSE 'NO' END "
        u"FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        u"CROSS JOIN LATERAL pg_catalog.aclexplode(c.relacl) a "
        u"LEFT JOIN pg_catalog.pg_roles r ON r.oid = a.grantee "
        u"WHERE c.relname = $1 AND n.nspname = $2 AND a.grantee <> c.relowner "
        u"AND a.privilege_type IN ('SELECT', 'UPDATE', 'INSERT', 'DELETE') ORDER BY 1, 2",
        t);
    bool any = false;
    // The query's ORDER BY puts the rows of a grantee next to each other, which
    // db_grantinfo_add_privilege relies on to merge them.
    for (; rc == 0; rc = cur.fetch()) {
      VYRWCHAR grantee[DB_GRANTEE_NAME_LEN] = {}, priv[16] = {}, yes[8] = {};
      int ind = 0;
      cur.getWString(1, &ind, grantee, DB_GRANTEE_NAME_LEN);
      cur.getWString(2, &ind, priv, 16);
      cur.getWString(3, &ind, yes, 8);
      std::u16string y = db_lower(yes);
      any = true;
      // A list cut short would look like a complete set of grants, so it is freed and the outputs
      // reset before the error is returned.
      if (int a = db_grantinfo_add_privilege(grantee, priv, y == u"yes" || y == u"true", list, count)) {
        cur.close();
        std::free(*list);
        *list = nullptr;
        *count = 0;
        return a;
      }
    }
    cur.close();
    if (rc != QO_NO_MORE_ROWS) {
      std::free(*list);
      *list = nullptr;
      *count = 0;
      return rc;
    }
    if (any) return 0;
    if (!db_identifier_ok(t.owner) || !db_identifier_ok(t.table)) return QO_TABLE_NOEXIST;
    return db_probe_table(inst, "*", db_utf8(t.owner) + "." + db_utf8(t.table), 0);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  try {
    // UPDATE and DELETE statements that read columns, as in a WHERE clause, need SELECT as well,
    // so an editing privilege brings it along: mask 4 becomes 6.
    if (mask & (4 | 8 | 16)) mask |= 2;
    if (int rc = db_table_grant_access(inst, table, mask, with_grant_option, grantee)) return rc;
    // Editing a multiversioned view runs its edit functions, which follow its grants.
    return db_mv_view_function_grants(inst, table, mask, grantee, 1);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// SELECT stays while the grantee keeps an editing privilege this revoke leaves.
int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  try {
    mask &= PG_PRIV_ALL;
    // A mask without known bits is a successful no-op, unlike a mask that is emptied by the rule
    // below.
    if (mask == 0) return 0;
    if (mask & 2) {
      int32_t held = 0;
      // If the grantee holds 10 (SELECT and INSERT) and mask is 2, then 10 & ~2 leaves 8, so
      // SELECT is taken out of the mask and nothing remains to revoke. With mask 10 no editing bit
      // is left over and SELECT goes too. If the held privileges can't be read, the mask stays as
      // asked.
      if (db_table_get_grantee_privileges(inst, grantee, table, &held, 1) == 0 && (held & ~mask & (4 | 8 | 16)))
        mask &= ~2;
    }
    if (mask == 0) return QO_NOTHING_TO_REVOKE;
    if (int rc = db_table_revoke(inst, table, mask, grantee)) return rc;
    return db_mv_view_function_grants(inst, table, mask, grantee, 0);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
