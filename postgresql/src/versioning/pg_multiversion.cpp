// Making a registered table multiversioned: the deletes table and the adds table (the
// base table's columns as the catalogue has them, plus the state), their keys, copies of
// the base table's indexes and checks, and grants. All of it is one transaction on the
// bookkeeping session, so a failure leaves neither table behind.
#include <cctype>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "versioning/pg_delta_sql.h"
#include "connection/pg_instance.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "versioning/pg_side_values.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

std::string narrow_mv_name(const VYRWCHAR* w) {
  std::string s;
  if (w) s = vyr::core::narrow(w);
  return s;
}

std::string fold_mv_name(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Rows of a catalogue query on the bookkeeping session, every column as text.
int rows(DB_INSTANCE* inst, const char16_t* sql, const std::vector<std::string>& args, int columns,
         std::vector<std::vector<std::string>>* out) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::vector<PgParamDef> defs(args.size(), PgParamDef{PG_CT_STRING, 256});
  int rc = cur.prepareWithParams(inst, nullptr, sql, int(args.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < args.size(); ++i) rc = cur.setString(int(i) + 1, 0, args[i].c_str());
  out->clear();
  for (rc = rc == 0 ? cur.executeRowset(100) : rc; rc == 0; rc = cur.fetch()) {
    std::vector<std::string> row;
    for (int c = 1; c <= columns; ++c) {
      std::vector<char> buf(8192, 0);
      int ind = 0;
      cur.getString(c, &ind, buf.data(), buf.size());
      row.push_back(ind ? std::string() : std::string(buf.data()));
    }
    out->push_back(row);
  }
  cur.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int exec(DB_INSTANCE* inst, const std::string& sql) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), 0, nullptr);
  if (rc == 0) rc = cur.executeDiscard();
  cur.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

struct Build {
  DB_INSTANCE* inst;
  const DB_REGINFO* r;
  DeltaNames n;
  std::string table;  // unquoted base table
  std::string admin;  // the admin user
  bool allow_unique_indexes = false;
};

int create_deletes_table(Build& b) {
  const std::string pk = db_quote_identifier(b.n.deletes_bare + "_pk");
  const std::string idx = db_quote_identifier(b.n.deletes_bare + "_idx2");
  int rc = exec(b.inst, "CREATE TABLE " + b.n.deletes +
                            " (vyr_state_id BIGINT NOT NULL, vyr_deletes_row_id INTEGER NOT NULL, deleted_at BIGINT "
                            "NOT NULL)");
  if (rc == 0)
    rc = exec(b.inst, "ALTER TABLE " + b.n.deletes + " ADD CONSTRAINT " + pk +
                          " PRIMARY KEY (vyr_state_id, vyr_deletes_row_id, deleted_at)");
  if (rc == 0) rc = exec(b.inst, "CREATE INDEX " + idx + " ON " + b.n.deletes + " (deleted_at)");
  return rc;
}

// The base table's single-column index on the row-id column, "" when none.
int db_registered_table_find_rowid_index(Build& b, std::string* name) {
  std::vector<std::vector<std::string>> found;
  int rc = rows(b.inst,
                u"SELECT ci.relname::text FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ci ON ci.oid = "
                u"i.indexrelid JOIN pg_catalog.pg_class c ON c.oid = i.indrelid JOIN pg_catalog.pg_namespace s ON "
                u"s.oid = c.relnamespace JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = "
                u"i.indkey[0] WHERE s.nspname = $1 AND c.relname = $2 AND i.indnatts = 1 AND a.attname = $3 "
                u"ORDER BY i.indisunique DESC, ci.relname",
                {b.n.schema, b.table, fold_mv_name(narrow_mv_name(b.r->rowid_column))}, 1, &found);
  *name = found.empty() ? "r" + std::to_string(b.r->registration_id) + "_vyr_rowid_uk" : found[0][0];
  return rc;
}

// The column part of a CREATE TABLE for a copy of the base table, from the catalogue:
// each column with its type, nullability (the row-id column never null) and default,
// each followed by ", ". -37 when the table has no columns.
int db_table_get_column_ddl(Build& b, std::string* ddl) {
  return vyr::pg::db_table_column_ddl(b.inst, b.n.schema, b.table, fold_mv_name(narrow_mv_name(b.r->rowid_column)),
                                      ddl);
}

int db_registered_table_create_adds_table(Build& b) {
  std::string columns;
  int rc = db_table_get_column_ddl(b, &columns);
  if (rc != 0) return rc;
  std::string sql = "CREATE TABLE " + b.n.adds + " (" + columns;
  sql += "vyr_state_id BIGINT NOT NULL, CONSTRAINT " + db_quote_identifier(b.n.adds_bare + "_rowid_ix1") +
         " PRIMARY KEY (" + b.n.rowid + ", vyr_state_id))";
  if ((rc = exec(b.inst, sql)) != 0) return rc;
  rc = exec(b.inst, "CREATE INDEX " + db_quote_identifier(b.n.adds_bare + "_state_ix2") + " ON " + b.n.adds +
                        " (vyr_state_id)");
  if (rc != 0) return rc;

  // Copies of the user's indexes: never unique, since one row id has many versions here.
  std::string skip_rowid;
  if ((rc = db_registered_table_find_rowid_index(b, &skip_rowid)) != 0) return rc;
  std::vector<std::vector<std::string>> indexes;
  rc = rows(b.inst,
            u"SELECT ci.relname::text, pg_catalog.pg_get_indexdef(i.indexrelid), CASE WHEN i.indisunique THEN '1' "
            u"ELSE '0' END FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ci ON ci.oid = i.indexrelid JOIN "
            u"pg_catalog.pg_class c ON c.oid = i.indrelid JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace "
            u"WHERE s.nspname = $1 AND c.relname = $2 ORDER BY ci.relname",
            {b.n.schema, b.table}, 3, &indexes);
  if (rc != 0) return rc;
  const std::string uuid = "uuid_" + std::to_string(b.r->registration_id);
  for (const auto& ix : indexes) {
    const std::string& name = ix[0];
    if (name == skip_rowid || name == uuid || name.rfind("vyr_xmlid_ix", 0) == 0 || name.rfind("vyr_rix_", 0) == 0)
      continue;
    if (ix[2] == "1" && !b.allow_unique_indexes) return QO_UNIQUE_INDEX_NOT_COPIED;
    size_t using_at = ix[1].find(" USING ");
    if (using_at == std::string::npos) continue;
    const std::string copy = name.substr(0, 28) + "_a";
    std::vector<std::vector<std::string>> taken;
    if ((rc = rows(b.inst, u"SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace s ON s.oid = "
                           u"c.relnamespace WHERE s.nspname = $1 AND c.relname = $2",
                   {b.n.schema, copy}, 1, &taken)) != 0)
      return rc;
    if (!taken.empty()) {
      log_print(b.inst, 1, "Index %s exists; not copied onto the adds table.\n", copy.c_str());
      continue;
    }
    if ((rc = exec(b.inst, "CREATE INDEX " + db_quote_identifier(copy) + " ON " + b.n.adds + ix[1].substr(using_at))) !=
        0)
      return rc;
  }

  // Check constraints, the spatial type's own ones excepted.
  std::vector<std::vector<std::string>> checks;
  rc = rows(b.inst,
            u"SELECT k.conname::text, pg_catalog.pg_get_constraintdef(k.oid) FROM pg_catalog.pg_constraint k JOIN "
            u"pg_catalog.pg_class c ON c.oid = k.conrelid JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace "
            u"WHERE s.nspname = $1 AND c.relname = $2 AND k.contype = 'c' AND k.conname NOT LIKE 'enforce\\_dims\\_%' "
            u"AND k.conname NOT LIKE 'enforce\\_srid\\_%' AND k.conname NOT LIKE 'enforce\\_geotype\\_%' "
            u"ORDER BY k.conname",
            {b.n.schema, b.table}, 2, &checks);
  for (size_t i = 0; rc == 0 && i < checks.size(); ++i)
    rc = exec(b.inst, "ALTER TABLE " + b.n.adds + " ADD CONSTRAINT " + db_quote_identifier(checks[i][0]) + " " +
                          checks[i][1]);
  return rc;
}

// The base table's grants onto both delta tables. A grantee that may change the table
// gets every change right on the delta tables, where versioned edits write; the base
// table's own grants stay as they are.
int copy_grants(Build& b) {
  std::vector<std::vector<std::string>> grants;
  int rc = rows(b.inst,
                u"SELECT CASE WHEN g.grantee = 0 THEN '' ELSE pg_catalog.pg_get_userbyid(g.grantee)::text END, "
                u"g.privilege_type, CASE WHEN g.is_grantable THEN '1' ELSE '0' END FROM pg_catalog.pg_class c JOIN "
                u"pg_catalog.pg_namespace s ON s.oid = c.relnamespace, pg_catalog.aclexplode(c.relacl) g WHERE "
                u"s.nspname = $1 AND c.relname = $2 AND g.grantee <> c.relowner ORDER BY 1, 2",
                {b.n.schema, b.table}, 3, &grants);
  if (rc != 0) return rc;
  static const char* copied[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};
  std::vector<std::string> writers;
  for (const auto& g : grants) {
    bool known = false;
    for (const char* p : copied) known = known || g[1] == p;
    if (!known) continue;
    const std::string grantee = g[0].empty() ? "PUBLIC" : db_quote_identifier(g[0]);
    rc = exec(b.inst, "GRANT " + g[1] + " ON " + b.n.adds + ", " + b.n.deletes + " TO " + grantee +
                          (g[2] == "1" ? " WITH GRANT OPTION" : ""));
    if (rc != 0) return rc;
    if (g[1] != "SELECT") writers.push_back(grantee);
  }
  for (const std::string& w : writers)
    if ((rc = exec(b.inst, "GRANT SELECT, INSERT, UPDATE, DELETE ON " + b.n.adds + ", " + b.n.deletes + " TO " + w)) !=
        0)
      return rc;
  if (b.admin == b.n.schema) return 0;
  return exec(b.inst, "GRANT SELECT, INSERT, UPDATE, DELETE ON " + b.n.adds + ", " + b.n.deletes + ", " + b.n.base +
                          " TO " + db_quote_identifier(b.admin));
}

// A grantee reads delta rows only of states it may read (not another user's private
// ones) and writes them only in states it may edit (its own, or a public version's);
// the table's owner is not bound by them. The states not to be read come once per
// query (a hashed subplan), not once per row. Of the deletes rows, a grantee without
// every right on the table (who may neither save nor remove states) changes only what
// its versioned edits change: it adds rows and takes away kept-copy marks, and nothing
// else, since a deletes row taken away shows its row again in every version there.
int state_row_policies(Build& b) {
  const std::string check = db_admin_schema(b.inst) + std::string(".VYR_state_user_can_edit");
  const std::string hidden = db_admin_schema(b.inst) + std::string(".VYR_states_user_cannot_read()");
  std::string full;
  for (const char* p : {"SELECT", "INSERT", "UPDATE", "DELETE"})
    full += std::string(full.empty() ? "" : " AND ") + "pg_catalog.has_table_privilege(" +
            db_sql_literal(b.n.base) + ", '" + p + "')";
  const std::string marks = "vyr_state_id = " + std::to_string(kPinnedRowMark);
  const struct {
    const std::string& table;
    const char* state;
    bool deletes;
  } tables[] = {{b.n.adds, "vyr_state_id", false}, {b.n.deletes, "deleted_at", true}};
  for (const auto& t : tables) {
    const std::string edits = check + "(" + t.state + ")";
    const std::string changes = t.deletes ? edits + " AND " + full : edits;
    const std::string removes = t.deletes ? edits + " AND (" + marks + " OR " + full + ")" : edits;
    for (const std::string& sql :
         {"ALTER TABLE " + t.table + " ENABLE ROW LEVEL SECURITY",
          "CREATE POLICY vyr_read ON " + t.table + " FOR SELECT USING (" + t.state + " NOT IN (SELECT " + hidden +
              "))",
          "CREATE POLICY vyr_insert ON " + t.table + " FOR INSERT WITH CHECK (" + edits + ")",
          "CREATE POLICY vyr_update ON " + t.table + " FOR UPDATE USING (" + changes + ") WITH CHECK (" + changes +
              ")",
          "CREATE POLICY vyr_delete ON " + t.table + " FOR DELETE USING (" + removes + ")"})
      if (int rc = exec(b.inst, sql)) return rc;
  }
  return 0;
}

// Writes of the base table by anyone but the engine's own writers of it stop once a
// state has changed the table (the guard function says who they are).
int base_table_guard(Build& b) {
  return exec(b.inst, "CREATE TRIGGER vyr_base_guard BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + b.n.base +
                          " FOR EACH STATEMENT EXECUTE FUNCTION " + db_admin_schema(b.inst) +
                          ".VYR_base_table_guard('" + std::to_string(b.r->registration_id) + "')");
}

}  // namespace

extern "C" {

int DB_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* r, int32_t on, int32_t options) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    Build b{inst, r, {}, fold_mv_name(narrow_mv_name(r->table_name)), db_admin_schema(inst),
            (options & DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES) != 0};
    if (int rc = db_delta_names(r, &b.n)) return rc;
    if (!on) {
      int rc = exec(inst, "DROP TRIGGER IF EXISTS vyr_base_guard ON " + b.n.base);
      if (rc == 0) rc = exec(inst, "DROP TABLE IF EXISTS " + b.n.adds);
      if (rc == 0) rc = exec(inst, "DROP TABLE IF EXISTS " + b.n.deletes);
      if (rc != 0) {
        db_trans_rollback_secondary(inst);
        return rc;
      }
      if ((rc = db_trans_commit_secondary(inst)) != 0) return rc;
      // The documents only the dropped versions named go with them: no row names them now.
      // A failed delete is returned with nothing committed; the tables stay dropped.
      if (!(r->object_flags & DB_REG_XML)) return 0;
      if ((rc = db_side_documents_delete_unnamed(inst, *r, b.n)) != 0) return rc;
      return DB_trans_def_commit(inst);
    }
    VYRWCHAR current[256] = {};
    DB_database_get_current(inst, current);
    if (r->database_name[0] && fold_mv_name(narrow_mv_name(r->database_name)) != fold_mv_name(narrow_mv_name(current))) return QO_INVALID_DATABASE;
    std::vector<std::vector<std::string>> me;
    int rc = rows(inst, u"SELECT lower(session_user::text)", {}, 1, &me);
    if (rc == 0 && (me.empty() || me[0][0] != b.n.schema)) rc = QO_NOT_OWNER;
    if (rc == 0) rc = create_deletes_table(b);
    if (rc == 0) rc = db_registered_table_create_adds_table(b);
    if (rc == 0) rc = copy_grants(b);
    if (rc == 0) rc = state_row_policies(b);
    if (rc == 0) rc = base_table_guard(b);
    if (rc != 0) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
    return db_trans_commit_secondary(inst);
  } catch (...) {
    db_trans_rollback_secondary(inst);
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

namespace vyr::pg {

int db_table_column_ddl(DB_INSTANCE* inst, const std::string& schema, const std::string& table,
                        const std::string& rowid, std::string* ddl) {
  std::vector<std::vector<std::string>> cols;
  int rc = rows(inst,
                u"SELECT a.attname::text, pg_catalog.format_type(a.atttypid, a.atttypmod), "
                u"CASE WHEN a.attnotnull THEN '1' ELSE '0' END, pg_catalog.pg_get_expr(d.adbin, d.adrelid) "
                u"FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                u"JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace LEFT JOIN pg_catalog.pg_attrdef d ON "
                u"d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE s.nspname = $1 AND c.relname = $2 AND "
                u"a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                {schema, table}, 4, &cols);
  if (rc != 0) return rc;
  if (cols.empty()) return QO_TABLE_NOEXIST;
  ddl->clear();
  for (const auto& c : cols) {
    *ddl += db_quote_identifier(c[0]) + " " + c[1];
    *ddl += (c[2] == "1" || c[0] == rowid) ? " NOT NULL" : " NULL";
    if (!c[3].empty()) *ddl += " DEFAULT " + c[3];
    *ddl += ", ";
  }
  return 0;
}

}  // namespace vyr::pg
