// DDL of the system tables. Every creator runs its statements on the primary
// connection with commit, grants SELECT to PUBLIC and undoes only what it made itself.
#include <cstdlib>
#include "instance/pg_systables.h"

#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_instance_query.h"
#include "logfile/pg_log.h"
#include "registry/pg_registration.h"
#include "shared_state/pg_shared_tables.h"
#include "catalog/pg_dbtune.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// System tables get their names from db_systab_name through this helper. The spatial references
// table is the exception and is named by db_srid_table_name, while the two views are named by the
// admin schema plus a fixed name.
std::string systable(DB_INSTANCE* inst, const char* table) { return db_systab_name(inst, table); }

// ") WITHOUT OIDS" or, with a table clause, the clause after the parenthesis.
// WITHOUT OIDS and a WITH (...) clause are alternatives in current PostgreSQL, so the
// marker is left out before a WITH clause (tables have no oids either way).
std::string table_end(const std::string& clause) {
  // The returned text starts with the parenthesis that closes the column list, so a CREATE TABLE
  // built with this helper must leave that list open.
  if (clause.empty()) return ") WITHOUT OIDS";
  // Only the first four characters are compared, and only in all upper or all lower case. "WITH
  // (fillfactor=75)" gives ") WITH (fillfactor=75) ", and a clause that itself starts with WITHOUT
  // also passes through alone. "TABLESPACE x" does not match and gives ") WITHOUT OIDS TABLESPACE
  // x ".
  if (clause.size() >= 4 && (clause.compare(0, 4, "WITH") == 0 || clause.compare(0, 4, "with") == 0))
    return ") " + clause + " ";
  return ") WITHOUT OIDS " + clause + " ";
}

// The spaces on both sides let the clause sit between a key's column list and whatever follows, be
// it a comma or the closing parenthesis. An empty clause adds nothing, and the statement stays
// valid.
std::string key_clause(const std::string& clause) { return clause.empty() ? std::string() : " " + clause + " "; }

// The storage text for one table and for the indexes behind its keys. Both strings are meant for
// use only when rc is 0, so each creator tests rc before it builds any SQL.
struct Clauses {
  std::string table, index;
  int rc = 0;
};

// Looks up the storage clauses for a pair of slots. A negative slot means that no clause is wanted
// and leaves that string empty, as the creators do that pass -1 for the index. A failed table
// lookup returns at once, so its code is not overwritten by the index lookup.
Clauses clauses(const SYSTEM_TAB_STORAGE* st, int table_slot, int index_slot) {
  Clauses c;
  if (table_slot >= 0 && (c.rc = db_storage_clause(st, table_slot, &c.table)) != 0) return c;
  if (index_slot >= 0) c.rc = db_storage_clause(st, index_slot, &c.index);
  return c;
}

int grant_select(DB_INSTANCE* inst, const std::string& object) {
  return db_grant_revoke(inst, "SELECT", object, "PUBLIC", 1);
}

// The common path for tables that need no first row and no further objects. The grant runs only
// after the CREATE succeeded, so when the table already exists the code from db_sql_run reaches
// the caller and the existing table's rights are left alone.
int create_and_grant(DB_INSTANCE* inst, const std::string& table, const std::string& sql, int mode) {
  int rc = db_sql_run(inst, sql, 1, mode);
  if (rc != 0) return rc;
  return grant_select(inst, table);
}

// Drops a table this call created, keeping the extended error of the failure.
void drop_created(DB_INSTANCE* inst, const std::string& table) {
  // The drop is a statement of its own and can overwrite the extended error. The copy is taken
  // before and put back after, so the caller still sees why its creation failed. The result of the
  // drop is ignored, because the caller returns the first failure.
  DB_XERR saved = inst->common.xerr;
  db_sql_run(inst, "drop table " + table + " cascade", 0, 3);
  inst->common.xerr = saved;
}

int probe_checked(DB_INSTANCE* inst, const char* col, const std::string& table, int clear) {
  return db_probe_table(inst, col, table, clear);
}

}  // namespace

// Rebuilds a (state, parent) list when the parents recorded in the states table no longer all
// exist. The stored lineages are read first, then each state is given its recorded parent or else
// the nearest earlier id of its lineage that still exists. The result is in ascending state order,
// as db_lineage_pairs needs. On failure the tree may hold the states handled so far, so it counts
// only when 0 is returned.
int db_lineage_tree_from_stored(DB_INSTANCE* inst, std::vector<std::pair<int64_t, int64_t>>* tree) {
  if (!inst || !tree) return QO_INVALID_POINTER;
  tree->clear();
  // Every stored lineage, in order: (name, id) rows grouped by name.
  std::vector<std::pair<int64_t, std::vector<int64_t>>> lineages;
  DBCursor cur;
  std::u16string sql = from_utf8("SELECT lineage_name,lineage_id FROM " + systable(inst, "vyr_state_lineages") +
                                 " ORDER BY lineage_name,lineage_id");
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  // A successful executeImmediate already stands on the first row, so the loop reads before it
  // fetches. QO_NO_MORE_ROWS is the normal end, also for an empty table, and any other code is a
  // failure.
  while (rc == 0) {
    int ind = 0;
    int64_t name = 0, id = 0;
    if ((rc = cur.getInt64(1, &ind, &name)) != 0 || (rc = cur.getInt64(2, &ind, &id)) != 0) return rc;
    // A new group starts when the name differs from the previous row's. This works only because
    // the query sorts by lineage_name; unsorted rows would split one lineage into several groups,
    // and the lookup below would see just the last of them.
    if (lineages.empty() || lineages.back().first != name) lineages.push_back({name, {}});
    lineages.back().second.push_back(id);
    rc = cur.fetch();
  }
  if (rc != QO_NO_MORE_ROWS) return rc;

  DBCursor states;
  sql = from_utf8("SELECT state_id,lineage_name,parent_state_id FROM " + systable(inst, "vyr_states") + " ORDER BY state_id");
  rc = states.executeImmediate(inst, nullptr, sql.c_str());
  // The states accepted so far. As rows arrive by ascending state_id, an id found here is smaller
  // than the current one and already stands in the tree, so a parent taken from this list comes
  // before its child.
  std::vector<int64_t> seen;
  auto is_seen = [&](int64_t id) {
    for (int64_t s : seen)
      if (s == id) return true;
    return false;
  };
  while (rc == 0) {
    int ind = 0;
    int64_t id = 0, name = 0, parent = 0;
    if ((rc = states.getInt64(1, &ind, &id)) != 0 || (rc = states.getInt64(2, &ind, &name)) != 0 ||
        (rc = states.getInt64(3, &ind, &parent)) != 0)
      return rc;
    // State 0 is its own parent and ends every chain. For other states -1 means that no parent has
    // been found yet, and the recorded parent is tried before the stored lineage is consulted.
    int64_t found = id == 0 ? 0 : -1;
    if (found < 0 && is_seen(parent)) found = parent;
    if (found < 0) {
      // Points into the lineages vector, which must therefore not grow in this loop. It stays null
      // when no stored lineage has the state's name; the state is then not listed and the call
      // ends with QO_STATE_NOEXIST.
      const std::vector<int64_t>* ids = nullptr;
      for (const auto& l : lineages)
        if (l.first == name) ids = &l.second;
      // The ids before the state, cut back to its recorded parent.
      size_t end = 0;
      bool listed = false;
      if (ids)
        for (size_t k = 0; k < ids->size(); ++k)
          if ((*ids)[k] == id) {
            end = k;
            listed = true;
          }
      // The id just before the state in the sorted list need not be its parent. With ids 0, 1, 3,
      // 4, 5, state 5 and recorded parent 3, end starts at 4 and is cut to 3, so 4 is no
      // candidate. If the recorded parent is not in the list, end becomes 0 and no candidate is
      // left.
      if (listed && end > 0 && (*ids)[end - 1] != parent) {
        size_t cut = 0;
        for (size_t k = end; k-- > 0;)
          if ((*ids)[k] == parent) {
            cut = k + 1;
            break;
          }
        end = cut;
      }
      // Walks back from the cut and takes the first id that still exists. In the example with ids
      // 0, 1, 3, 4, 5 and state 3 gone, index 2 holds 3 and is passed over, and index 1 holds 1,
      // so state 5 is hung under state 1.
      for (size_t k = end; listed && found < 0 && k-- > 0;)
        if (is_seen((*ids)[k])) found = (*ids)[k];
      if (found < 0) {
        log_print(inst, 0, "State Id %lld: no stored lineage leads to a state that still exists.\n", (long long)id);
        return QO_STATE_NOEXIST;
      }
    }
    tree->push_back({id, found});
    seen.push_back(id);
    rc = states.fetch();
  }
  // Running out of rows is the expected end and becomes 0. An empty states table therefore
  // succeeds with an empty tree.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Turns a (state, parent) list into (lineage, member) pairs, where each leaf's id names a lineage
// that holds the leaf and all its ancestors. For (0,0), (1,0), (2,1), (3,1) the result is (3,3),
// (3,1), (3,0), (2,2), (2,1), (2,0) and last (0,0). Parents must stand before their children in
// the input. If a parent is not found, the call returns -1 with the pairs empty and the child's id
// in orphan.
int db_lineage_pairs(const std::vector<std::pair<int64_t, int64_t>>& states,
                     std::vector<std::pair<int64_t, int64_t>>* pairs, int64_t* orphan) {
  pairs->clear();
  // One state of the tree. The parent is an index into entries, or -1 for none, so the walk to the
  // root needs no search. The children count serves to tell leaves from inner states.
  struct Entry {
    int64_t id;
    long parent;
    long children;
  };
  std::vector<Entry> entries;
  entries.reserve(states.size());
  for (const auto& [id, parent_id] : states) {
    long parent = -1;
    // The search covers only the entries already added, so a state cannot find itself. State 0,
    // recorded as its own parent, thus gets parent -1 when it comes first, and the ancestor walk
    // below ends there instead of looping.
    for (long k = long(entries.size()) - 1; k >= 0; --k)
      if (entries[k].id == parent_id) {
        parent = k;
        break;
      }
    // State 0 alone may lack a parent. Returning here, before the second pass, is what keeps the
    // pairs empty on failure; orphan may be null when the caller does not need the id.
    if (parent < 0 && id != 0) {
      if (orphan) *orphan = id;
      return -1;
    }
    if (parent >= 0) ++entries[parent].children;
    entries.push_back({id, parent, 0});
  }
  // Remembers whether the loop already wrote (0,0), which happens when state 0 has no children.
  // Adding the pair a second time would break the primary key on (lineage_name, lineage_id). With
  // no states at all the pairs stay empty, which the caller uses to recognise an empty states
  // table.
  bool root_is_leaf = false;
  for (long k = long(entries.size()) - 1; k >= 0; --k) {
    if (entries[k].children) continue;
    if (entries[k].id == 0) root_is_leaf = true;
    pairs->push_back({entries[k].id, entries[k].id});
    for (long a = entries[k].parent; a >= 0; a = entries[a].parent) pairs->push_back({entries[k].id, entries[a].id});
  }
  // Lineage 0 always holds state 0 (the versioning code starts from it).
  if (!root_is_leaf && !entries.empty()) pairs->push_back({0, 0});
  return 0;
}

// Counts the relations of one kind under a name and returns 0 when there is one, 1 when there is
// none, or the database error. The callers turn the 1 into their own "does not exist" code. The
// name is folded to lower case, as PostgreSQL does with unquoted identifiers, and must come
// without a schema, since it is compared with relname alone.
static int exists_in_catalog(DB_INSTANCE* inst, const char* name, char kind) {
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 128}, {PG_CT_STRING, 64}};
  // current_schemas(false) gives the schemas of the search path without the implicit ones such as
  // pg_catalog, so a system relation of the same name is not taken for the caller's.
  const VYRWCHAR* sql = u"select count(*) from pg_catalog.pg_class c join pg_catalog.pg_namespace n "
                        u"on n.oid = c.relnamespace where c.relname = lower($1) and c.relkind = $2 "
                        u"and n.nspname = ANY (pg_catalog.current_schemas(false))";
  int rc = cur.prepareParams(inst, nullptr, sql, 2, defs);
  if (rc != 0) return rc;
  // relkind is a single character, but it is bound as a string and so needs its own terminator.
  char k[2] = {kind, 0};
  cur.setString(1, 0, name);
  cur.setString(2, 0, k);
  if ((rc = cur.execute()) != 0) return rc;
  int ind = 0;
  int64_t n = 0;
  cur.getInt64(1, &ind, &n);
  return n > 0 ? 0 : 1;
}

// The name is bound, never pasted: a caller's name cannot change the statement.
int db_view_exists(DB_INSTANCE* inst, const char* name) {
  int rc = exists_in_catalog(inst, name, 'v');
  return rc == 1 ? QO_VIEW_NOEXIST : rc;
}

// Only ordinary tables have relkind 'r'. A view of the same name gives QO_TABLE_NOEXIST here, just
// as a table gives QO_VIEW_NOEXIST in db_view_exists.
int db_table_exists(DB_INSTANCE* inst, const char* name) {
  int rc = exists_in_catalog(inst, name, 'r');
  return rc == 1 ? QO_TABLE_NOEXIST : rc;
}

// Tells a missing table from a missing column with one query that returns both counts. to_regclass
// gives null for an unknown name instead of raising an error, so a missing table shows up as two
// zero counts. Dropped columns keep a row in pg_attribute, which is why attisdropped is tested.
int db_column_exists(DB_INSTANCE* inst, const char* column, const char* table) {
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 128}, {PG_CT_STRING, 128}};
  int rc = cur.prepareParams(inst, nullptr,
                             u"select count(*), (select count(*) from pg_catalog.pg_class c where "
                             u"c.oid = pg_catalog.to_regclass($1)) from pg_catalog.pg_attribute a "
                             u"where a.attrelid = pg_catalog.to_regclass($1) and a.attname = lower($2) "
                             u"and not a.attisdropped",
                             2, defs);
  if (rc != 0) return rc;
  cur.setString(1, 0, table);
  cur.setString(2, 0, column);
  if ((rc = cur.execute()) != 0) return rc;
  int ind = 0;
  int64_t cols = 0, tabs = 0;
  cur.getInt64(1, &ind, &cols);
  cur.getInt64(2, &ind, &tabs);
  // The table count is tested first: without a table the column count is 0 as well, and the answer
  // would wrongly blame the column.
  if (tabs == 0) return QO_TABLE_NOEXIST;
  return cols > 0 ? 0 : QO_COLUMN_NOEXIST;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Creates the version table and writes its single row from the release record. As the row is
// needed for the table to be of use, a failed INSERT drops the table again, and the next attempt
// starts from nothing.
int DB_instance_release_table_create(DB_INSTANCE* inst, const RELEASE_RECORD* rel, const SYSTEM_TAB_STORAGE* st) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_version");
  std::string sql = "CREATE TABLE " + table +
                    " (MAJOR integer not null, MINOR integer not null, BUGFIX integer not null, "
                    "DESCRIPTION varchar(96) not null, RELEASE integer not null, VYRSVR_REL_LOW integer not null, "
                    "CONSTRAINT version_pk PRIMARY KEY (MAJOR)" +
                    key_clause(c.index) + table_end(c.table);
  int rc = db_sql_run(inst, sql, 1, 1);
  // An existing table is reported under a code of its own, and the function returns before the
  // INSERT. The row already in that table is not touched, and the table is not dropped, since this
  // call did not make it.
  if (rc == QO_OBJECT_EXISTS) return QO_NAME_IN_USE;
  if (rc != 0) return rc;
  std::string desc;
  desc = vyr::core::narrow(rel->desc);
  // The numbers are printed from the record's fields, while the description goes through
  // db_sql_literal because it is free text and may contain a quote.
  sql = "INSERT INTO " + table + " (major, minor, bugfix, description, release,vyrsvr_rel_low) VALUES (" +
        std::to_string(rel->major) + ", " + std::to_string(rel->minor) + ", " + std::to_string(rel->bugfix) + ", " +
        db_sql_literal(desc) + ", " + std::to_string(rel->release) + ", " + std::to_string(rel->release_low) + ") ";
  if ((rc = db_sql_run(inst, sql, 1, 1)) != 0) {
    drop_created(inst, table);
    return rc;
  }
  return grant_select(inst, table);
}

int DB_instance_release_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "VYRSVR_REL_LOW", systable(inst, "vyr_version"), 0);
}

int DB_instance_release_table_drop(DB_INSTANCE*) { return 0; }

int DB_instance_csys_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "*", systable(inst, "vyr_coordinate_systems"), 1);
}

// The spatial references table has a foreign key to this table's id, so this one must be created
// first. If the grant fails the new table is dropped, and a later call meets no leftover.
int DB_instance_csys_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, -1);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_coordinate_systems");
  std::string sql = "create table " + table +
                    " (name varchar(128), type varchar(128), definition varchar(2048), organization varchar(128), "
                    "id integer, description varchar(256), constraint st_csyssys_pk primary key(id)" +
                    table_end(c.table);
  int rc = db_sql_run(inst, sql, 1, 3);
  if (rc != 0) return rc;
  // rc keeps the grant's code, so the caller gets the first failure whatever becomes of the drop.
  if ((rc = grant_select(inst, table)) != 0) drop_created(inst, table);
  return rc;
}

}  // extern "C"

namespace vyr::pg {

// The view over the spatial-references table with its rules. PUBLIC reads it; changes
// through its rules are the admin's (the owner's) alone, so no user rewrites another's
// spatial reference. On failure the view is dropped again.
int db_st_spatial_references_view_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  std::string table = db_srid_table_name();
  std::string sql;
  int rc = 0;
  std::string view = std::string(db_admin_schema(inst)) + ".ST_SPATIAL_REFERENCES";
  // There is no OR REPLACE, so an existing view makes this fail. That is why the numeric upgrade
  // drops the view before it calls this function. The view renames table columns, for example
  // falsex to x_offset and xyunits is kept, and the rules must map the names back.
  sql = "CREATE VIEW " + view +
        " AS SELECT sr_name, srid, falsex AS x_offset, falsey AS y_offset, xyunits, falsez AS z_offset, zunits AS "
        "z_scale, falsem AS m_offset, munits AS m_scale, min_x, max_x, min_y, max_y, min_z, max_z, min_m, max_m, "
        "cs_id, cs_name, cs_type, organization, org_coordsys_id, srtext AS definition, description FROM " +
        table;
  if ((rc = db_sql_run(inst, sql, 1, 3)) == 0) {
    grant_select(inst, view);
    // The rule names neither object_flags nor the three cluster tolerances, so a row added through
    // the view gets object_flags 1 from the column default and null tolerances. The srid is taken
    // from the new row and not from the table's sequence, so the inserting statement has to give
    // one.
    sql = "CREATE RULE spref_insert AS ON INSERT TO " + view + " DO INSTEAD INSERT INTO " + table +
          " (sr_name, srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, min_x, max_x, min_y, max_y, "
          "min_z, max_z, min_m, max_m, cs_id, cs_name, cs_type, organization, org_coordsys_id, srtext, "
          "description) VALUES (new.sr_name, new.srid, new.x_offset, new.y_offset, new.xyunits, new.z_offset, "
          "new.z_scale, new.m_offset, new.m_scale, new.min_x, new.max_x, new.min_y, new.max_y, new.min_z, "
          "new.max_z, new.min_m, new.max_m, new.cs_id, new.cs_name, new.cs_type, new.organization, "
          "new.org_coordsys_id, new.definition, new.description)";
    if ((rc = db_sql_run(inst, sql, 1, 3)) == 0) {
      sql = "CREATE RULE spref_update AS ON UPDATE TO " + view + " DO INSTEAD UPDATE " + table +
            " SET falsex = new.x_offset, falsey = new.y_offset, xyunits = new.xyunits, falsez = new.z_offset, "
            "zunits = new.z_scale, falsem = new.m_offset, munits = new.m_scale, srtext = new.definition, "
            "description = new.description, organization = new.organization, org_coordsys_id = "
            "new.org_coordsys_id WHERE srid = new.srid";
      rc = db_sql_run(inst, sql, 1, 3);
    }
    // Reached only if this call made the view, so a view that was there before is never dropped
    // here. Dropping a view takes its rules with it, and rc still holds the code of the rule that
    // failed.
    if (rc != 0) db_sql_run(inst, "drop view " + view, 0, 3);
  }
  return rc;
}

// Converts the floating-point columns of an older spatial-references table to NUMERIC
// when the named column is still DOUBLE PRECISION. The view over the table pins the
// column types, so it is dropped first and made again.
int db_spatial_ref_numeric_upgrade(DB_INSTANCE* inst, const VYRWCHAR* column, const std::string& table) {
  std::string col;
  col = vyr::core::narrow(column);
  std::string type;
  {
    DBCursor cur;
    std::u16string q = from_utf8(
        "select data_type from information_schema.columns where table_schema = 'public' and table_name = "
        "'vyr_spatial_references' and column_name = " + db_sql_literal(col));
    int rc = cur.executeImmediate(inst, nullptr, q.c_str());
    // No row means that the catalogue shows no such column, so there is nothing to convert and the
    // upgrade counts as done.
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return rc;
    char buf[64] = {};
    int ind = 0;
    cur.getString(1, &ind, buf, sizeof buf);
    type = buf;
  }
  // The one named column stands for the whole set. Once it is NUMERIC the function does nothing,
  // so it can run at each existence check without touching the view or the table.
  if (type != "double precision") return 0;
  const std::string view = std::string(db_admin_schema(inst)) + ".ST_SPATIAL_REFERENCES";
  // PostgreSQL refuses to change the type of a column that a view uses, so the view has to go
  // first. Without CASCADE the drop fails if other objects depend on the view; the function then
  // returns with the table unchanged.
  if (int rc = db_sql_run(inst, "DROP VIEW IF EXISTS " + view, 1, 3)) return rc;
  std::string sql = "Alter table " + table + " ";
  const char* cols[] = {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits", "xycluster_tol",
                        "zcluster_tol", "mcluster_tol", "min_x", "min_y", "min_z", "min_m", "max_x", "max_y",
                        "max_z", "max_m"};
  // All 18 columns are converted in one ALTER TABLE, so either all of them change or none does.
  // Separate statements could leave a mix of types, and a later run that finds the tested column
  // already NUMERIC would skip the rest.
  for (size_t i = 0; i < sizeof cols / sizeof cols[0]; ++i)
    sql += std::string(i ? ", " : "") + "alter column " + cols[i] + " set data type numeric";
  int rc = db_sql_run(inst, sql, 1, 3);
  // The view comes back also when the conversion failed: the table is then as it was.
  int view_rc = db_st_spatial_references_view_create(inst, nullptr);
  // The conversion's error comes before the view's. After a successful conversion the caller still
  // learns that the view could not be made again.
  return rc != 0 ? rc : view_rc;
}

// The versions table's state index, made when an older release left it out.
int db_upgrade_versions_indexes(DB_INSTANCE* inst) {
  // The index is looked up by name in the admin schema, in lower case because unquoted names are
  // stored that way. The name must match the one used in DB_instance_versions_table_create, or
  // each check would try to build a second index.
  std::string table = systable(inst, "vyr_versions");
  int64_t n = 0;
  int rc = db_sql_int64(inst,
                        "select count(*) from pg_catalog.pg_indexes where schemaname = " +
                            db_sql_literal(db_admin_schema(inst)) + " and lower(indexname) = 'ver_state_ix'",
                        &n);
  // Returns the query's error, or 0 when the index is already there.
  if (rc != 0 || n > 0) return rc;
  return db_sql_run(inst, "CREATE INDEX ver_state_ix ON " + table + " (state_id)", 1, 3);
}

}  // namespace vyr::pg

extern "C" {

// This check can also change the database. Once the probe has found the table, an older one with
// double precision columns is converted and its view rebuilt, so a nonzero result may come from
// that upgrade and not from a missing table.
int DB_instance_spatial_ref_table_exists(DB_INSTANCE* inst) {
  std::string table = db_srid_table_name();
  int rc = probe_checked(inst, "object_flags", table, 0);
  if (rc != 0) return rc;
  // Older tables kept the coordinate offsets as doubles.
  return db_spatial_ref_numeric_upgrade(inst, u"falsex", table);
}

// Creates the table, the grant and then the view over it. The coordinate systems table must
// already exist, because cs_id refers to it. The geometry columns, layers and raster columns
// tables refer to srid in turn and can only be made after this one. The checks demand that xyunits
// and zunits are at least 1.
int DB_instance_spatial_ref_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, -1);
  if (c.rc) return c.rc;
  std::string table = db_srid_table_name();
  std::string sql =
      "CREATE TABLE " + table +
      " (srid           SERIAL, sr_name        VARCHAR(128) NULL,description    VARCHAR(256) NULL,falsex         "
      "NUMERIC NOT NULL,falsey         NUMERIC NOT NULL,xyunits        NUMERIC NOT NULL,falsez         NUMERIC NOT "
      "NULL,zunits         NUMERIC NOT NULL,falsem         NUMERIC NOT NULL,munits         NUMERIC NOT "
      "NULL,xycluster_tol  NUMERIC NULL,zcluster_tol   NUMERIC NULL,mcluster_tol   NUMERIC NULL,object_flags   "
      "INTEGER NOT NULL default 1,srtext         VARCHAR(1024) NOT NULL,min_x          NUMERIC NULL,min_y          "
      "NUMERIC NULL,min_z          NUMERIC NULL,min_m          NUMERIC NULL,max_x          NUMERIC NULL,max_y          "
      "NUMERIC NULL,max_z          NUMERIC NULL,max_m          NUMERIC NULL,cs_id          INTEGER NULL,cs_name        "
      "VARCHAR(128) NULL,cs_type        VARCHAR(128) NULL,organization   VARCHAR(128) NULL,org_coordsys_id  INTEGER "
      "NULL, CONSTRAINT spatial_ref_pk PRIMARY KEY (srid), CONSTRAINT spatial_ref_fk1 FOREIGN KEY (cs_id) REFERENCES " +
      systable(inst, "vyr_coordinate_systems") +
      "(ID), CONSTRAINT spatial_ref_xyunits CHECK (xyunits >=1), CONSTRAINT spatial_ref_zunits  CHECK ( zunits >=1) " +
      table_end(c.table);
  int rc = db_sql_run(inst, sql, 1, 3);
  if (rc != 0) return rc;
  if ((rc = grant_select(inst, table)) != 0) return rc;
  rc = db_st_spatial_references_view_create(inst, st);
  // The table is useless to readers of the view if the view cannot be made, so it is dropped too.
  // The view function has by then removed whatever view it created.
  if (rc != 0) drop_created(inst, table);
  return rc;
}

int DB_instance_spatial_ref_table_upgrade(DB_INSTANCE*) { return 0; }

int DB_instance_geocol_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // A PostGIS kwexstore keeps no geometry-columns table of its own: nothing is missing,
  // so an upgrade does not announce a table it would not create.
  if (inst->postgis_only && inst->postgis_install) return 0;
  std::string table = systable(inst, "vyr_geometry_columns");
  int rc = probe_checked(inst, "*", table, 1);
  if (rc != 0) return rc;
  // The view must carry coord_dimension and its five rules.
  int64_t dim = 0, rules = 0;
  // Compared with lower-case text because the view is created with an unquoted name, which
  // PostgreSQL folds to st_geometry_columns. A view without coord_dimension gives a count of 0.
  rc = db_sql_int64(inst,
                    "select count(*) from information_schema.columns where table_schema = '" +
                        std::string(db_admin_schema(inst)) +
                        "' and table_name = 'st_geometry_columns' and column_name = 'coord_dimension'",
                    &dim);
  if (rc == 0)
    rc = db_sql_int64(inst,
                      "select count(*) from pg_catalog.pg_rules where schemaname = '" +
                          std::string(db_admin_schema(inst)) +
                          "' and tablename = 'st_geometry_columns' and rulename like 'geocol\\_%'",
                      &rules);
  if (rc != 0) return rc;
  // The backslash in the pattern makes the underscore literal, so only names starting with
  // "geocol_" count. DB_instance_geocol_view_create makes six such rules, and five or more are
  // accepted here. A table in order with an outdated view gives QO_VIEW_NOEXIST, which tells the
  // caller that only the view needs to be made again.
  return (dim == 1 && rules >= 5) ? 0 : QO_VIEW_NOEXIST;
}

// Makes the view, its grants and its rules. All of them use OR REPLACE, so the call can be
// repeated over an existing view of the same shape. CREATE OR REPLACE VIEW cannot remove, rename
// or reorder columns, so a view of another shape needs recreate set to 1.
int DB_instance_geocol_view_create(DB_INSTANCE* inst, int recreate) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->postgis_only && inst->postgis_install) return 0;
  std::string view = std::string(db_admin_schema(inst)) + ".ST_geometry_columns";
  std::string table = systable(inst, "vyr_geometry_columns");
  // The result is ignored because the view may not exist. CASCADE also removes objects that depend
  // on the view, and only the view's own grants and rules are made again below.
  if (recreate == 1) db_sql_run(inst, "drop view " + view + " cascade", 0, 3);
  int rc = db_sql_run(inst,
                      "CREATE OR REPLACE VIEW " + view +
                          " (database_name, owner_name, schema_name, table_name, column_name, geometry_type, "
                          "properties, srid, coord_dimension) AS SELECT f_table_catalog, f_table_owner, "
                          "f_table_schema, f_table_name, f_geometry_column, geometry_type, properties, srid, "
                          "coord_dimension FROM " +
                          table,
                      1, 3);
  if (rc != 0) return rc;
  // PUBLIC may write to the view but gets only SELECT on the table. PostgreSQL checks the table
  // access of a rule's action against the rule's owner, so users change rows through the rules
  // alone.
  db_grant_revoke(inst, "SELECT,INSERT,UPDATE,DELETE", view, "PUBLIC", 1);
  // Only the row's owner, the admin or a superuser changes a row; everybody else's
  // change does nothing.
  const std::string mine =
      "(session_user = old.owner_name OR session_user = '" + std::string(db_admin_schema(inst)) +
      "' OR EXISTS (select 1 from pg_catalog.pg_roles where rolsuper = true and rolname = session_user))";
  // An insert has no old row, so ownership is tested on the owner_name being inserted, while
  // updates and deletes test the stored owner. Both use session_user, which stays the login role
  // after SET ROLE or inside a SECURITY DEFINER function.
  const std::string mine_new =
      "(session_user = new.owner_name OR session_user = '" + std::string(db_admin_schema(inst)) +
      "' OR EXISTS (select 1 from pg_catalog.pg_roles where rolsuper = true and rolname = session_user))";
  // The conditional rules do the work, and the three _noop rules catch what the conditions leave
  // out. PostgreSQL needs an unconditional INSTEAD rule beside conditional ones on a view; without
  // it, a statement on the view could be rejected with an error instead of doing nothing. The
  // update and delete rules find the row by the table's four primary key columns.
  const std::string rules[] = {
      "CREATE OR REPLACE RULE geocol_insert AS ON INSERT TO " + view + " WHERE " + mine_new +
          " DO INSTEAD INSERT INTO " + table +
          " (f_table_catalog, f_table_owner, f_table_schema, f_table_name, f_geometry_column, geometry_type, "
          "properties, srid, coord_dimension) VALUES (new.database_name, new.owner_name, new.schema_name, "
          "new.table_name, new.column_name, new.geometry_type, new.properties, new.srid, new.coord_dimension)",
      "CREATE OR REPLACE RULE geocol_update AS ON UPDATE TO " + view + " WHERE " + mine + " DO INSTEAD UPDATE " +
          table +
          " SET f_table_catalog = new.database_name, f_table_owner = new.owner_name, f_table_schema = "
          "new.schema_name, f_table_name = new.table_name, f_geometry_column = new.column_name, geometry_type = "
          "new.geometry_type, properties = new.properties, coord_dimension = new.coord_dimension WHERE "
          "f_table_catalog = old.database_name AND f_table_schema = old.schema_name AND f_table_name = "
          "old.table_name AND f_geometry_column = old.column_name",
      "CREATE OR REPLACE RULE geocol_delete AS ON DELETE TO " + view + " WHERE " + mine + " DO INSTEAD DELETE FROM " +
          table +
          " WHERE f_table_catalog = old.database_name AND f_table_schema = old.schema_name AND f_table_name = "
          "old.table_name AND f_geometry_column = old.column_name",
      "CREATE OR REPLACE RULE geocol_update_noop AS ON UPDATE TO " + view + " DO INSTEAD NOTHING",
      "CREATE OR REPLACE RULE geocol_delete_noop AS ON DELETE TO " + view + " DO INSTEAD NOTHING",
      "CREATE OR REPLACE RULE geocol_insert_noop AS ON INSERT TO " + view + " DO INSTEAD NOTHING",
  };
  for (const std::string& r : rules)
    if ((rc = db_sql_run(inst, r, 1, 3)) != 0) return rc;
  return 0;
}

// The srid foreign key needs the spatial references table to exist first. The view is part of the
// result: if it or one of its rules fails, the new table is dropped with CASCADE, which takes a
// half-finished view along.
int DB_instance_geocol_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->postgis_only && inst->postgis_install) return 0;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_geometry_columns");
  std::string sql = "CREATE TABLE " + table +
                    " (f_table_catalog    VARCHAR(32) NOT NULL,f_table_owner      VARCHAR(32) NOT "
                    "NULL,f_table_schema     VARCHAR(32) NOT NULL,f_table_name       VARCHAR(160) NOT "
                    "NULL,f_geometry_column  VARCHAR(32) NOT NULL,storage_type       INTEGER NULL,geometry_type      "
                    "INTEGER NULL default 0,properties         INTEGER NULL,coord_dimension    INTEGER NULL,max_ppr  "
                    "          INTEGER NULL,srid               INTEGER NOT NULL,CONSTRAINT geocol_pk PRIMARY KEY "
                    "(f_table_catalog, f_table_schema,f_table_name, f_geometry_column)" +
                    key_clause(c.index) + ", CONSTRAINT geocol_fk FOREIGN KEY (srid) REFERENCES " +
                    db_srid_table_name() + " (srid)" + table_end(c.table);
  int rc = db_sql_run(inst, sql, 1, 3);
  if (rc != 0) return rc;
  grant_select(inst, table);
  if ((rc = DB_instance_geocol_view_create(inst, 0)) != 0) drop_created(inst, table);
  return rc;
}

int DB_instance_layers_table_exists(DB_INSTANCE* inst) {
  int rc = probe_checked(inst, "minz", systable(inst, "vyr_layers"), 1);
  // A missing layers table gets a code of its own so that callers can tell it from other missing
  // tables. Other results of the probe pass through unchanged.
  return rc == QO_TABLE_NOEXIST ? QO_LAYERS_TABLE_MISSING : rc;
}

// layer_id is not the primary key but has its own unique constraint, which the layer statistics
// table needs for its foreign key. The primary key is the database, table, schema and spatial
// column, so a spatial column can belong to one layer only. Both keys use the same index storage
// clause, and srid and secondary_srid require the spatial references table.
int DB_instance_layers_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_layers");
  std::string srid = db_srid_table_name();
  std::string sql =
      "CREATE TABLE " + table +
      " (layer_id SERIAL, description VARCHAR (65), database_name VARCHAR (32) NOT NULL, owner VARCHAR (32) NOT "
      "NULL, schema VARCHAR (32) NOT NULL, table_name VARCHAR (128) NOT NULL, spatial_column VARCHAR (128) NOT NULL, "
      "eflags INTEGER NOT NULL, layer_mask INTEGER NOT NULL, minx DOUBLE PRECISION NOT NULL, miny DOUBLE PRECISION "
      "NOT NULL, maxx DOUBLE PRECISION NOT NULL, maxy DOUBLE PRECISION NOT NULL, minz DOUBLE PRECISION, minm DOUBLE "
      "PRECISION, maxz DOUBLE PRECISION, maxm DOUBLE PRECISION, cdate INTEGER NOT NULL, layer_config VARCHAR (32), "
      "optimal_array_size INTEGER, stats_date INTEGER, minimum_id INTEGER, srid INTEGER NOT NULL, secondary_srid "
      "INTEGER NULL, base_layer_id INTEGER NOT NULL, gsize1 DOUBLE PRECISION NOT NULL, gsize2 DOUBLE PRECISION NOT "
      "NULL, gsize3 DOUBLE PRECISION NOT NULL, CONSTRAINT layer_uk unique(layer_id)" +
      key_clause(c.index) + ", CONSTRAINT layers_pk PRIMARY KEY (database_name, table_name, schema, spatial_column)" +
      key_clause(c.index) + ", CONSTRAINT layers_fk FOREIGN KEY (srid) REFERENCES " + srid +
      " (srid), CONSTRAINT layers_sfk FOREIGN KEY (secondary_srid) REFERENCES " + srid + " (srid)" +
      table_end(c.table);
  return create_and_grant(inst, table, sql, 1);
}

int DB_instance_metadata_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "object_database", systable(inst, "vyr_metadata"), 1);
}

int DB_instance_metadata_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_metadata");
  std::string sql = "CREATE TABLE " + table +
                    " (record_id SERIAL, object_database VARCHAR(32), object_name VARCHAR(160) NOT NULL, "
                    "object_owner VARCHAR(32) NOT NULL, object_type INTEGER NOT NULL, class_name VARCHAR(32), "
                    "property VARCHAR(32), prop_value VARCHAR(255), description VARCHAR(65), creation_date "
                    "TIMESTAMP NOT NULL, CONSTRAINT vyrmetadata_pk PRIMARY KEY (record_id)" +
                    key_clause(c.index) + table_end(c.table);
  return create_and_grant(inst, table, sql, 1);
}

int DB_instance_rascol_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "1", systable(inst, "vyr_raster_columns"), 0);
}

// rastercolumn_id is a plain integer without a sequence, so whoever inserts a row must supply it;
// the unique constraint rejects a repeated one. The primary key allows one entry for each raster
// column of a table. The spatial references table must exist for the srid key.
int DB_instance_rascol_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_raster_columns");
  std::string sql = "CREATE TABLE " + table +
                    " (rastercolumn_id integer NOT NULL, description VARCHAR(65), database_name VARCHAR(32) NOT "
                    "NULL, owner VARCHAR(32) NOT NULL, schema VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT "
                    "NULL, raster_column VARCHAR(128) NOT NULL, cdate INTEGER NOT NULL, config_keyword VARCHAR(32), "
                    "minimum_id INTEGER, base_rastercolumn_id INTEGER NOT NULL, rastercolumn_mask INTEGER NOT NULL, "
                    "srid INTEGER, CONSTRAINT rascol_uk UNIQUE (rastercolumn_id)" +
                    key_clause(c.index) +
                    ", CONSTRAINT rascol_pk PRIMARY KEY (database_name, schema, table_name, raster_column)" +
                    key_clause(c.index) + ", CONSTRAINT rascol_fk FOREIGN KEY (srid) REFERENCES " +
                    db_srid_table_name() + " (srid)" + table_end(c.table);
  return create_and_grant(inst, table, sql, 1);
}

// Checks the registry and also widens imv_view_name when an older table has it shorter than 128
// characters. The width is read from the column description of a prepared query, so no rows are
// fetched. Once widened, a second call changes nothing.
int DB_instance_registry_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_trans_commit_secondary(inst);
  std::string table = systable(inst, "vyr_table_registry");
  DBCursor cur;
  std::u16string sql = from_utf8("SELECT imv_view_name FROM " + table);
  int rc = probe_checked(inst, "imv_view_name", table, 0);
  if (rc == 0) rc = cur.prepare(inst, nullptr, sql.c_str());
  if (rc != 0) return rc;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if ((rc = cur.getColumnDefs(&n, &defs, nullptr, nullptr)) != 0) return rc;
  const bool too_narrow = n >= 1 && defs[0].size < 128;
  // getColumnDefs hands over an allocated array that the caller must free. The width test is saved
  // in too_narrow beforehand, because defs cannot be read afterwards.
  std::free(defs);
  if (too_narrow)
    return db_sql_run(inst, "ALTER TABLE " + table + " ALTER imv_view_name TYPE VARCHAR(128)", 1, 3);
  return 0;
}

// Several tables refer to this one, so it has to exist before them: the modified tables, XML
// columns and archives by registration_id, and the column registry by table_name, schema and
// database_name. registry_uk2 must keep exactly those three columns, since a foreign key needs a
// matching unique constraint.
int DB_instance_registry_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, -1);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_table_registry");
  std::string sql = "CREATE TABLE " + table +
                    " (registration_id SERIAL, database_name VARCHAR(32) NOT NULL, owner VARCHAR(32) NOT NULL, "
                    "schema VARCHAR(32), table_name VARCHAR(128) NOT NULL, rowid_column VARCHAR(32), description "
                    "VARCHAR(65), object_flags INTEGER NOT NULL, registration_date INTEGER NOT NULL, config_keyword "
                    "VARCHAR(32), minimum_id INTEGER, imv_view_name VARCHAR(128), CONSTRAINT registry_pk PRIMARY KEY "
                    "(registration_id), CONSTRAINT registry_uk2 UNIQUE (table_name,schema,database_name)" +
                    table_end(c.table);
  return create_and_grant(inst, table, sql, 3);
}

int DB_instance_states_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "lineage_name", systable(inst, "vyr_states"), 0);
}

// Creates the states table together with its root state. The modified tables refer to state_id,
// and the lineages are computed from this table, so both come later.
int DB_instance_states_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_STATES_TABLE, DB_SYSTAB_STATES_INDEX);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_states");
  std::string sql = "CREATE TABLE " + table +
                    " (state_id BIGSERIAL, owner VARCHAR(32) NOT NULL, creation_time TIMESTAMP NOT NULL, "
                    "closing_time TIMESTAMP, parent_state_id BIGINT NOT NULL, lineage_name BIGINT NOT NULL, "
                    "CONSTRAINT states_cuk UNIQUE (parent_state_id, lineage_name)" +
                    key_clause(c.index) + ", CONSTRAINT states_pk PRIMARY KEY (state_id)" + key_clause(c.index) +
                    table_end(c.table);
  int rc = db_sql_run(inst, sql, 1, 1);
  if (rc != 0) return rc;
  // State 0, the root of every lineage.
  sql = "INSERT INTO " + table +
        " (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name) VALUES (0, " +
        db_sql_literal(db_admin_schema(inst)) + ", LOCALTIMESTAMP(0), LOCALTIMESTAMP(0), 0, 0)";
  if ((rc = db_sql_run(inst, sql, 1, 1)) != 0) {
    drop_created(inst, table);
    return rc;
  }
  // Only the engine's functions (running as the admin) draw state ids: PUBLIC gets no
  // right on the sequence, so nobody can setval it.
  return grant_select(inst, table);
}

// Writes the trigger function that removes a deleted state from every lineage it belongs to.
// DB_instance_lineages_table_create calls this before it creates the trigger, which needs the
// function. SECURITY DEFINER lets the deletion run with the function owner's rights, as PUBLIC is
// granted only SELECT on the lineages table. OR REPLACE allows repeated calls.
int DB_instance_states_table_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_sql_run(inst,
                    "CREATE OR REPLACE FUNCTION " + systable(inst, "vyr_state_lineages_delete_func") +
                        "() RETURNS trigger AS ' \nBEGIN \n   DELETE FROM " + systable(inst, "vyr_state_lineages") +
                        " \n        WHERE lineage_id = OLD.state_id; \n   RETURN NEW; \n END; \n' LANGUAGE plpgsql "
                        "SECURITY DEFINER SET search_path = vyr, pg_catalog, pg_temp",
                    1, 3);
}

// Like the spatial references check, this one can change the database: for a table that exists it
// adds the state index if that is missing.
int DB_instance_versions_table_exists(DB_INSTANCE* inst) {
  std::string table = systable(inst, "vyr_versions");
  int rc = probe_checked(inst, "*", table, 0);
  if (rc != 0) return rc;
  // Tables of older releases lack the state index.
  return db_upgrade_versions_indexes(inst);
}

// Creates the table, its first version and the state index in that order. The default version
// points to state 0, the root that DB_instance_states_table_create inserts, and has no parent
// version.
int DB_instance_versions_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_VERSIONS_TABLE, DB_SYSTAB_VERSIONS_INDEX);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_versions");
  std::string sql = "CREATE TABLE " + table +
                    " (name VARCHAR(64) NOT NULL, owner VARCHAR(32) NOT NULL, version_id SERIAL, status INTEGER NOT "
                    "NULL, state_id BIGINT NOT NULL, description VARCHAR(65), parent_name VARCHAR(64), parent_owner "
                    "VARCHAR(32), parent_version_id INTEGER, creation_time TIMESTAMP NOT NULL, CONSTRAINT "
                    "versions_uk UNIQUE (name,owner)" +
                    key_clause(c.index) + ", CONSTRAINT versions_pk PRIMARY KEY (version_id)" + key_clause(c.index) +
                    table_end(c.table);
  int rc = db_sql_run(inst, sql, 1, 3);
  if (rc != 0) return rc;
  sql = "INSERT INTO " + table +
        " (name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
        "creation_time) VALUES ('DEFAULT', " +
        db_sql_literal(db_admin_schema(inst)) +
        ", 1, 1, 0, 'Instance default version.', NULL, NULL, NULL, LOCALTIMESTAMP(0))";
  // The index is built only after the row went in, and both share one failure path. A table
  // without the default version or without its index is dropped and not left behind.
  if ((rc = db_sql_run(inst, sql, 1, 1)) == 0)
    rc = db_sql_run(inst, "CREATE INDEX ver_state_ix ON " + table + " (state_id)", 1, 3);
  if (rc != 0) {
    drop_created(inst, table);
    return rc;
  }
  return grant_select(inst, table);
}

int DB_instance_modified_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "*", systable(inst, "vyr_mvtables_modified"), 0);
}

// Unlike most creators, this one carries on when the table already exists, so that a second run
// can add foreign keys that are still missing. The states and registry tables must be there for
// the keys to refer to.
int DB_instance_modified_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_MVTABLES_MODIFIED_TABLE, DB_SYSTAB_MVTABLES_MODIFIED_INDEX);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_mvtables_modified");
  std::string sql = "CREATE TABLE " + table +
                    " (state_id BIGINT NOT NULL, registration_id INTEGER NOT NULL, CONSTRAINT mvtables_modified_pk "
                    "PRIMARY KEY (state_id, registration_id)" +
                    key_clause(c.index) + table_end(c.table);
  int rc = db_sql_run(inst, sql, 1, 1);
  if (rc == 0) grant_select(inst, table);
  else if (rc != QO_OBJECT_EXISTS) return rc;
  // Describes one foreign key. The column has the same name in this table and in the referenced
  // one, so a single field serves both places in the statement.
  struct Fk {
    const char* name;
    const char* column;
    std::string ref;
  } fks[] = {{"mvtables_modified_fk1", "state_id", systable(inst, "vyr_states")},
             {"mvtables_modified_fk2", "registration_id", systable(inst, "vyr_table_registry")}};
  for (const Fk& fk : fks) {
    // An existing constraint (a second run) counts as done.
    rc = db_sql_run(inst,
                    "ALTER TABLE " + table + " ADD CONSTRAINT " + fk.name + " FOREIGN KEY (" + fk.column +
                        ") REFERENCES " + fk.ref + " (" + fk.column + ")",
                    1, 3);
    std::string text;
    text = vyr::core::narrow(inst->common.xerr.text);
    // The extended error text matters only when the statement failed for a reason other than an
    // existing constraint. An error whose text contains 23503 is passed over as well, so a return
    // of 0 does not prove that both constraints exist.
    if (rc == 0 || rc == QO_DBMS_OBJECT_EXISTS || text.find("23503") != std::string::npos) continue;
    log_print(inst, 0, "db_add_foreign_constraint() Error (%d): %s\n", rc, fk.name);
    // Ends the failed transaction before returning. The table stays, and a later call can take up
    // the remaining keys.
    db_trans_rollback(inst);
    return rc;
  }
  return 0;
}

int DB_instance_modified_table_upgrade(DB_INSTANCE*) { return 0; }

// Checks the table and makes sure that the pair (0,0) is in it. DB_instance_lineages_table_create
// relies on this to put the first row into a table made empty.
int DB_instance_lineages_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  std::string table = systable(inst, "vyr_state_lineages");
  int64_t count = 0;
  int rc = probe_checked(inst, "*", table, 0);
  // The query returns two columns, but only the first, the count, is read into the variable. It is
  // 1 or 0, since the pair is the primary key.
  if (rc == 0)
    rc = db_sql_int64(inst,
                        "SELECT count(*), max(lineage_name) FROM   " + table +
                            " WHERE  lineage_name = 0 AND lineage_id = 0",
                        &count);
  if (rc != 0) return rc;
  // The row is copied from the states table and not written as constants, so nothing is inserted
  // when state 0 itself does not exist.
  if (count == 0)
    return db_sql_run(inst,
                      "INSERT INTO " + table + " SELECT state_id, state_id FROM   " + systable(inst, "vyr_states") +
                          " WHERE  state_id = 0",
                      1, 1);
  return 0;
}

// Builds the lineages table either with only the root pair (create_empty) or filled from the
// states. The pairs are computed completely before anything is dropped or created, so a broken
// state tree ends the call with the database unchanged. Then follow the table, the grant, the
// rows, the index and the trigger. The unnamed parameter is not used.
int DB_instance_lineages_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st, int, int create_empty) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  Clauses c = clauses(st, DB_SYSTAB_STATE_LINEAGES_TABLE, DB_SYSTAB_STATE_LINEAGES_INDEX);
  if (c.rc) return c.rc;
  std::string states = systable(inst, "vyr_states");
  std::string table = systable(inst, "vyr_state_lineages");
  int64_t count = 0;
  int rc = db_sql_int64(inst, "SELECT count(*) FROM  " + states, &count);
  if (rc != 0) return rc;

  std::vector<std::pair<int64_t, int64_t>> pairs;
  if (!create_empty) {
    if (count > 0) {
      std::vector<std::pair<int64_t, int64_t>> tree;
      DBCursor cur;
      std::u16string sql = from_utf8("SELECT state_id,parent_state_id FROM " + states + "              ORDER BY state_id");
      rc = cur.executeImmediate(inst, nullptr, sql.c_str());
      while (rc == 0) {
        int ind = 0;
        int64_t id = 0, parent = 0;
        cur.getInt64(1, &ind, &id);
        cur.getInt64(2, &ind, &parent);
        tree.push_back({id, parent});
        rc = cur.fetch();
      }
      if (rc != QO_NO_MORE_ROWS) return rc;
      int64_t orphan = 0;
      // The recorded parents are tried first. Only if one of them is missing are the lineages read
      // that an earlier table still holds, and db_lineage_tree_from_stored replaces the whole tree
      // before the second attempt. This has to happen before the CREATE TABLE below.
      if (db_lineage_pairs(tree, &pairs, &orphan) != 0) {
        // Found again only for the log message, because db_lineage_pairs reports the child and not
        // the parent it missed.
        int64_t parent = 0;
        for (const auto& s : tree)
          if (s.first == orphan) parent = s.second;
        log_print(inst, 0,
                  "State Id %lld's parent state ID %lld not found, fallingback to old lineage information to create "
                  "STATE_LINEAGES.\n",
                  (long long)orphan, (long long)parent);
        // Nothing has changed yet: without stored lineages to follow, the rebuild stops here.
        if ((rc = db_lineage_tree_from_stored(inst, &tree)) != 0) return rc;
        if (db_lineage_pairs(tree, &pairs, &orphan) != 0) return QO_STATE_NOEXIST;
      }
    }
    // The CREATE TRIGGER at the end has no OR REPLACE and would fail on an existing trigger of
    // that name. With the trigger gone, a state deleted during the rebuild does not reach for the
    // lineages table either. The two tolerated codes mean that there was nothing to drop.
    rc = db_sql_run(inst, "DROP TRIGGER IF EXISTS vyr_lineages_delete ON " + states + " ", 1, 2);
    if (rc != 0 && rc != QO_TYPE_MISSING && rc != QO_TABLE_NOEXIST) return rc;
  }
  std::string sql = "CREATE TABLE " + table +
                    " (lineage_name  BIGINT NOT NULL,lineage_id    BIGINT NOT NULL, CONSTRAINT state_lineages_pk "
                    "PRIMARY KEY (lineage_name, lineage_id) " +
                    key_clause(c.index) + table_end(c.table);
  if ((rc = db_sql_run(inst, sql, 0, 3)) != 0) return rc;
  if (grant_select(inst, table) != 0) {
    drop_created(inst, table);
    return QO_DB_IO_ERROR;
  }
  if (create_empty) {
    if ((rc = DB_instance_lineages_table_exists(inst)) != 0) return rc;
  } else if (pairs.empty()) {
    log_print(inst, 0, "No states found in %s.VYR_STATES table.\n", db_admin_schema(inst));
    return 0;
  } else {
    DBCursor cur;
    PgParamDef defs[2] = {{PG_CT_INT64, 8}, {PG_CT_INT64, 8}};
    std::u16string ins = from_utf8("INSERT INTO " + table + " (lineage_name, lineage_id) VALUES ($1, $2)");
    rc = cur.prepareParams(inst, nullptr, ins.c_str(), 2, defs);
    // Counts from 1, so the test after the increment is first true after the 2500th row. With 6000
    // pairs there are commits after rows 2500 and 5000, and the one after the loop covers the last
    // 1000. This keeps a large rebuild from running as one huge transaction.
    long counter = 1;
    for (size_t k = 0; rc == 0 && k < pairs.size(); ++k) {
      cur.setInt64(1, 0, pairs[k].first);
      cur.setInt64(2, 0, pairs[k].second);
      rc = cur.execute();
      if (rc == 0 && ++counter > 2500) {
        rc = db_trans_commit(inst);
        counter = 1;
      }
    }
    if (rc == 0) rc = db_trans_commit(inst);
    // Earlier batches may already be committed, so a rollback would not remove them. Dropping the
    // table does, and no partly filled lineages remain for readers.
    if (rc != 0) {
      drop_created(inst, table);
      return QO_DB_IO_ERROR;
    }
  }
  // The primary key starts with lineage_name and is of little help in finding rows by lineage_id,
  // which is how the trigger function deletes them. The result is not checked, as the deletes work
  // without the index, only more slowly.
  db_sql_run(inst, "CREATE INDEX lineage_id_idx on " + table + " (lineage_id)", 0, 3);
  if ((rc = DB_instance_states_table_upgrade(inst)) != 0) return rc;
  return db_sql_run(inst,
                    "CREATE TRIGGER vyr_lineages_delete \n After Delete ON " + states +
                        " \n FOR EACH ROW EXECUTE PROCEDURE " + systable(inst, "vyr_state_lineages_delete_func") + "()",
                    1, 1);
}

int DB_instance_vyrlocators_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "*", systable(inst, "vyr_locators"), 0);
}

// The unique key is on name and owner together, so two owners can each have a locator of the same
// name, but one owner cannot have two.
int DB_instance_vyrlocators_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_locators");
  std::string sql = "CREATE TABLE " + table +
                    " (locator_id SERIAL, name VARCHAR(32) NOT NULL, owner VARCHAR(32) NOT NULL, category "
                    "VARCHAR(32) NOT NULL, type INTEGER NOT NULL, description VARCHAR(64) NOT NULL, CONSTRAINT "
                    "vyrlocators_pk PRIMARY KEY (locator_id)" +
                    key_clause(c.index) + ", CONSTRAINT vyrlocators_uk UNIQUE (name, owner)" + key_clause(c.index) +
                    table_end(c.table);
  return create_and_grant(inst, table, sql, 3);
}

// Checks the three XML tables by a column of each and reports the first failure. A tags table
// without tag_name is answered as if the table did not exist; the other two probes return their
// codes unchanged.
int DB_instance_xmltags_table_exists(DB_INSTANCE* inst) {
  int rc = probe_checked(inst, "tag_name", systable(inst, "vyr_xml_index_tags"), 0);
  if (rc == QO_COLUMN_NOEXIST) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  if ((rc = probe_checked(inst, "index_id", systable(inst, "vyr_xml_indexes"), 0)) != 0) return rc;
  return probe_checked(inst, "xflags", systable(inst, "vyr_xml_columns"), 0);
}

// Creates the three XML tables in the order of their foreign keys: the indexes first, then the
// tags and columns that refer to them. The table registry must exist already. An existing table is
// accepted at each step, so an interrupted run can be repeated, and nothing is dropped on failure.
int DB_instance_xml_tables_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses d = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER);
  if (d.rc) return d.rc;
  Clauses t = clauses(st, DB_SYSTAB_XML_INDEX_TAGS_TABLE, DB_SYSTAB_XML_INDEX_TAGS_INDEX);
  if (t.rc) return t.rc;
  std::string indexes = systable(inst, "vyr_xml_indexes"), tags = systable(inst, "vyr_xml_index_tags"),
              columns = systable(inst, "vyr_xml_columns");
  // "USING INDEX TABLESPACE x" of a key becomes "TABLESPACE x" for CREATE INDEX.
  auto index_storage = [](std::string clause) {
    size_t p = clause.find("USING INDEX ");
    if (p == std::string::npos) p = clause.find("using index ");
    // "USING INDEX " is 12 characters long with its last space. Only those are cut and the text
    // around them stays, so "WITH (fillfactor=75) USING INDEX TABLESPACE x" becomes "WITH
    // (fillfactor=75) TABLESPACE x". A clause without the words is used as it is.
    if (p != std::string::npos) clause.erase(p, 12);
    return clause.empty() ? std::string(" ") : " " + clause;
  };
  int rc = db_sql_run(inst,
                      "CREATE TABLE " + indexes +
                          " (index_id SERIAL, index_name VARCHAR (32) NOT NULL, owner VARCHAR (32) NOT NULL, "
                          "index_type INTEGER NOT NULL, description VARCHAR (64), CONSTRAINT xml_indexes_pk PRIMARY "
                          "KEY (index_id)" +
                          key_clause(d.index) + table_end(d.table),
                      1, 3);
  // The unique index is tried only if the table was made just now. For an existing table rc is
  // QO_OBJECT_EXISTS, which skips the index and passes the test below.
  if (rc == 0)
    rc = db_sql_run(inst, "CREATE UNIQUE INDEX xml_indexes_uk on " + indexes + " (owner, index_name)" +
                              index_storage(d.index), 1, 3);
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  grant_select(inst, indexes);

  std::string tag_end = t.table.empty() ? ")" : ") " + t.table + " ";
  rc = db_sql_run(inst,
                  "CREATE TABLE " + tags +
                      " (index_id INTEGER NOT NULL, tag_id SERIAL, tag_name VARCHAR (1024) NOT NULL, data_type "
                      "INTEGER NOT NULL, tag_alias INTEGER, description VARCHAR(64) NULL, is_excluded INTEGER NOT "
                      "NULL, CONSTRAINT xml_indextags_pk PRIMARY KEY (index_id, tag_id)" +
                      key_clause(t.index) + ", CONSTRAINT xml_indextags_fk1 FOREIGN KEY (index_id) REFERENCES " +
                      indexes + " (index_id) ON DELETE CASCADE" + tag_end,
                  1, 3);
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  // Both indexes are tried even when the tags table already existed, so an index missing from an
  // earlier run is added. An index that exists can be reported under several codes, and all three
  // are accepted.
  for (const char* ix : {"xml_indextags_ix1 on %s (tag_name)", "xml_indextags_ix2 on %s (tag_alias)"}) {
    std::string s = ix;
    s.replace(s.find("%s"), 2, tags);
    rc = db_sql_run(inst, "CREATE INDEX " + s + index_storage(t.index), 1, 3);
    if (rc != 0 && rc != QO_DBMS_OBJECT_EXISTS && rc != QO_INDEX_EXISTS && rc != QO_OBJECT_EXISTS) return rc;
  }
  grant_select(inst, tags);

  rc = db_sql_run(inst,
                  "CREATE TABLE " + columns +
                      " (column_id SERIAL, registration_id INTEGER NOT NULL, column_name VARCHAR (32) NOT NULL, "
                      "index_id INTEGER, minimum_id INTEGER, config_keyword VARCHAR (32), xflags INTEGER NOT NULL, "
                      "CONSTRAINT xml_columns_pk PRIMARY KEY (column_id)" +
                      key_clause(d.index) + ", CONSTRAINT xml_columns_fk1 FOREIGN KEY (registration_id) REFERENCES " +
                      systable(inst, "vyr_table_registry") +
                      " (registration_id), CONSTRAINT xml_columns_fk2 FOREIGN KEY (index_id) REFERENCES " + indexes +
                      " (index_id)" + table_end(d.table),
                  1, 3);
  if (rc == 0)
    rc = db_sql_run(inst, "CREATE UNIQUE  INDEX xml_columns_uk  on " + columns + " (registration_id, column_name)" +
                              index_storage(d.index), 1, 3);
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  grant_select(inst, columns);

  // The old text-search catalogue; current servers keep text search in pg_catalog,
  // readable by everyone, so without it there is nothing to grant.
  DBCursor cur;
  // The catalogue belongs to an add-on and not to these tables. A failed query therefore only logs
  // a warning and still returns 0, because the XML tables themselves are complete.
  rc = cur.executeImmediate(inst, nullptr, u"SELECT schemaname FROM pg_tables where tablename = 'pg_ts_cfg'");
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    log_print(inst, 0,
              "Warning: Error querying tsearch2 system table schema. You will \n need to grant select access to "
              "public  to pg_ts_cfg,pg_ts_cfgmap \n pg_ts_dict,pg_ts_parser for xml functionality\n");
    return 0;
  }
  char schema[130] = {};
  int ind = 0;
  cur.getString(1, &ind, schema, sizeof schema);
  for (const char* t2 : {"pg_ts_cfg", "pg_ts_cfgmap", "pg_ts_dict", "pg_ts_parser"}) {
    // The schema name comes from the database and is put in double quotes, so that a name with
    // capitals is not folded to lower case.
    std::string obj = std::string("\"") + schema + "\"." + t2;
    if ((rc = grant_select(inst, obj)) != 0) {
      log_print(inst, 0,
                "Warning: Error granting SELECT to PUBLIC on tsearch2 system table l \n schema. You wil need to "
                "grant select access to public  to pg_ts_cfg, \n pg_ts_cfgmap,pg_ts_dict,pg_ts_parser for xml "
                "functionality\n");
      return rc;
    }
  }
  return 0;
}

int DB_instance_column_registry_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "*", systable(inst, "vyr_column_registry"), 0);
}

// The foreign key follows the registry's unique key on table name, schema and database. ON DELETE
// CASCADE removes the column rows along with a registered table, and ON UPDATE CASCADE carries a
// changed table name into them.
int DB_instance_column_registry_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_column_registry");
  std::string sql = "CREATE TABLE " + table +
                    " (database_name VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, schema VARCHAR(32) NOT "
                    "NULL, column_name VARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, column_size INTEGER, "
                    "decimal_digits INTEGER, description VARCHAR(65), object_flags INTEGER NOT NULL, object_id "
                    "INTEGER, CONSTRAINT colregistry_pk PRIMARY KEY (database_name, table_name, schema, column_name)" +
                    key_clause(c.index) +
                    ", CONSTRAINT colregistry_fk FOREIGN KEY (table_name,schema,database_name) REFERENCES " +
                    systable(inst, "vyr_table_registry") +
                    " (table_name,schema,database_name) ON DELETE CASCADE ON UPDATE CASCADE " + table_end(c.table);
  int rc = db_sql_run(inst, sql, 1, 3);
  if (rc != 0) return rc;
  if ((rc = grant_select(inst, table)) != 0) {
    drop_created(inst, table);
    return rc;
  }
  // Every registered table's columns; a table that cannot be described leaves no
  // half-filled registry behind.
  if ((rc = db_column_registry_fill(inst)) != 0) drop_created(inst, table);
  return rc;
}

int DB_instance_archives_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "*", systable(inst, "vyr_archives"), 0);
}

// Both ids refer to the table registry, so the two tables of a pair must be registered before a
// row is added. Each archiving table and each history table can appear only once. An existing
// table is accepted and gets the grant again. The storage settings are not used here.
int DB_instance_archives_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE*) {
  if (!inst) return QO_INVALID_POINTER;
  std::string table = systable(inst, "vyr_archives"), reg = systable(inst, "vyr_table_registry");
  int rc = db_sql_run(inst,
                      "CREATE TABLE " + table +
                          " (archiving_regid SERIAL, history_regid INTEGER NOT NULL, from_date VARCHAR(32) NOT NULL, "
                          "to_date VARCHAR(32) NOT NULL, archive_date BIGINT NOT NULL, archive_flags BIGINT NOT NULL, "
                          "CONSTRAINT archives_pk PRIMARY KEY (archiving_regid), CONSTRAINT archives_uk UNIQUE "
                          "(history_regid), CONSTRAINT archives_fk1 FOREIGN KEY (archiving_regid) REFERENCES " +
                          reg + " (registration_id), CONSTRAINT archives_fk2 FOREIGN KEY (history_regid) REFERENCES " +
                          reg + " (registration_id))",
                      1, 3);
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  return grant_select(inst, table);
}

int DB_instance_layer_stats_table_exists(DB_INSTANCE* inst) {
  return probe_checked(inst, "version_id", systable(inst, "vyr_layer_stats"), 1);
}

// The layers and versions tables must exist first. Deleting a layer or a version also deletes its
// statistics through the cascades. version_id may be null, for statistics that name no version.
// The table clause is appended as it stands, without the WITHOUT OIDS marker that table_end would
// add.
int DB_instance_layer_stats_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_ROWID);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_layer_stats");
  // The layer_stats_id column stands where older servers used the hidden oid.
  std::string sql = "CREATE TABLE " + table +
                    " (layer_stats_id BIGSERIAL, layer_id INTEGER NOT NULL, version_id INTEGER, minx DOUBLE "
                    "PRECISION NOT NULL, miny DOUBLE PRECISION NOT NULL, maxx DOUBLE PRECISION NOT NULL, maxy DOUBLE "
                    "PRECISION NOT NULL, minz DOUBLE PRECISION, minm DOUBLE PRECISION, maxz DOUBLE PRECISION, maxm "
                    "DOUBLE PRECISION, total_features INTEGER NOT NULL, total_points INTEGER NOT NULL, last_analyzed "
                    "TIMESTAMP NOT NULL, CONSTRAINT layer_stats_fk1 FOREIGN KEY (layer_id) REFERENCES " +
                    systable(inst, "vyr_layers") +
                    " (layer_id) ON DELETE CASCADE, CONSTRAINT layer_stats_fk2 FOREIGN KEY (version_id) REFERENCES " +
                    systable(inst, "vyr_versions") +
                    " (version_id) ON DELETE CASCADE, CONSTRAINT layer_stats_uk UNIQUE (layer_id, version_id)" +
                    key_clause(c.index) + (c.table.empty() ? ")" : ") " + c.table + " ");
  return create_and_grant(inst, table, sql, 3);
}

// The probe covers the table that lists the pool, and db_logfile_pool_tables_check covers the
// pool's own tables. QO_TABLE_NOEXIST from that second check counts as success, so only a missing
// list table is reported as missing.
int DB_instance_logfile_pool_tables_exist(DB_INSTANCE* inst, int32_t pool_size) {
  int rc = probe_checked(inst, "*", systable(inst, "vyr_logfile_pool"), 0);
  if (rc != 0) return rc;
  rc = db_logfile_pool_tables_check(inst, pool_size);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

// Can be run again: an existing list table is accepted, its grant is repeated, and the pool's own
// tables are then checked for the given size. QO_TABLE_NOEXIST from that check becomes 0, as in
// the existence check above.
int DB_instance_logfile_pool_tables_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st, int32_t pool_size) {
  if (!inst) return QO_INVALID_POINTER;
  Clauses c = clauses(st, DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_ROWID);
  if (c.rc) return c.rc;
  std::string table = systable(inst, "vyr_logfile_pool");
  int rc = db_sql_run(inst,
                      "CREATE TABLE " + table +
                          " (table_id INTEGER NOT NULL, vyr_id INTEGER NULL, CONSTRAINT logfile_pool_pk PRIMARY KEY "
                          "(table_id)" +
                          key_clause(c.index) + (c.table.empty() ? ")" : ") " + c.table + " "),
                      1, 3);
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  if (int g = grant_select(inst, table)) return g;
  // The pool's own tables, one per pool entry.
  rc = db_logfile_pool_tables_check(inst, pool_size);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

int DB_instance_instances_table_exists(DB_INSTANCE*) { return 0; }

}  // extern "C"
