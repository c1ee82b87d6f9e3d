// A layer's own table: the checks before a table becomes a layer, the spatial column
// added to it with the registration brought in line, the layer's indexes (spatial index
// on the table and on a versioned table's adds table, the unique row-id index), the
// load-only and normal I/O modes that drop and rebuild them, the geometry-attribute
// column, truncation, the highest row id, and grants.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_dbtune.h"
#include "catalog/pg_grants.h"
#include "layers/pg_envelope.h"
#include "layers/pg_layers.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_index.h"
#include "tables/pg_table_privileges.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_text_binds.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

using namespace vyr::pg;

namespace {

// Prepares a user's table to hold a layer, then keeps its spatial column, indexes and privileges
// in step. Verification fills in the layer record's storage flag and bare table name, which
// altering the table reads when it adds the column, row id and indexes. A versioned table also has
// an adds table, found through the registration id, on which column, index and clearing work is
// repeated. Load-only mode drops indexes that normal mode builds again, so there an existing index
// counts as success. The exported functions check pointers and turn exceptions into a return code.
constexpr int32_t kPrivSelect = 2, kPrivUpdate = 4, kPrivInsert = 8, kPrivDelete = 16;
constexpr int32_t kPrivWrite = kPrivUpdate | kPrivInsert | kPrivDelete;
// The number of row ids one UPDATE spans when shapes are cleared, not the number of rows it
// changes: ids with gaps give smaller batches.
constexpr int64_t kNullBatch = 10000;

bool tables_is_postgis(const QO_LAYER* l) { return l->eflags & QO_STORAGE_GEOMETRY_TYPE; }
bool tables_is_stgeom(const QO_LAYER* l) { return l->eflags & QO_STORAGE_STGEOM_TYPE; }

// PostGIS is tested first, so it wins for a layer with both flags. A layer with neither has no
// spatial index type, and *kind is left unset.
int storage_kind(const QO_LAYER* l, int32_t* kind) {
  if (tables_is_postgis(l)) *kind = PG_KIND_POSTGIS;
  else if (tables_is_stgeom(l)) *kind = PG_KIND_ST_GEOMETRY;
  else return QO_UNSUPPORTED_STORAGE;
  return 0;
}

// The layer of an id through the layer cache, which needs the catalogue services.
int read_layer(DB_INSTANCE* inst, int32_t layer_id, QO_LAYER** out) {
  *out = nullptr;
  if (!inst->common.backend) return QO_OPERATION_NOT_AVAILABLE;
  int rc = DB_layer_get_info(inst, nullptr, layer_id, out);
  // A lookup that succeeds without a layer is turned into an error, so callers may use *out after
  // a 0 without testing it.
  if (rc == 0 && !*out) rc = QO_LAYER_NOEXIST;
  return rc;
}

// A missing or empty database name means the current one. Names are compared in lower case, so
// "GIS" and "gis" are the same database.
bool other_database(DB_INSTANCE* inst, const VYRWCHAR* database) {
  if (!database || !*database) return false;
  return db_lower(database) != db_lower(db_current_database(inst));
}

// "owner.table" of the layer.
std::u16string layer_table(const QO_LAYER* l) {
  return std::u16string(l->owner) + u"." + std::u16string(l->table_name);
}

// An empty result means the name couldn't be made.
std::u16string adds_table(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* owner) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  if (db_make_adds_table_name(inst, registration_id, owner, name) != 0) return {};
  return name;
}

// owner is the adds table's owner; null or empty falls back to the layer's. The index is named
// after the layer id, so dropping it later needs no lookup of its name.
int enable_adds(DB_INSTANCE* inst, const QO_LAYER* l, int64_t registration_id, const VYRWCHAR* owner) {
  int32_t kind = 0;
  if (int rc = storage_kind(l, &kind)) return rc;
  std::u16string adds = adds_table(inst, registration_id, owner && *owner ? owner : l->owner);
  if (adds.empty()) return QO_INVALID_NAME;
  std::u16string index = db_layer_adds_spatial_index_name(l->layer_id);
  return db_spatial_index_create(inst, adds.c_str(), l->spatial_column, index.c_str(), kind);
}

// Hands back the drop's own code, a missing index included; the callers here don't act on it.
int drop_attr_index(DB_INSTANCE* inst, const QO_LAYER* l) {
  std::u16string index = db_layer_spatial_index_name(l->layer_id);
  return DB_table_drop_index(inst, layer_table(l).c_str(), index.c_str());
}

int drop_adds_index(DB_INSTANCE* inst, const QO_LAYER* l, int64_t registration_id) {
  std::u16string adds = adds_table(inst, registration_id, l->owner);
  std::u16string index = db_layer_adds_spatial_index_name(l->layer_id);
  int rc = DB_table_drop_index(inst, adds.c_str(), index.c_str());
  // A missing index is the state the caller wanted, so it counts as done; other failures are
  // passed on.
  return rc == QO_INDEX_NOEXIST ? 0 : rc;
}

// A unique index over the row-id column alone; its name into *name.
int find_rowid_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::u16string* name) {
  name->clear();
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  int rc = db_table_get_index_list(inst, table, &count, &list);
  if (rc != 0) return rc;
  // The first match ends the search. An index over the row id and a second column doesn't qualify,
  // because it doesn't make the row id unique by itself.
  for (int32_t i = 0; i < count && name->empty(); ++i)
    if (list[i].unique && list[i].column_count == 1 && wcasecmp(list[i].column_names[0], column) == 0)
      *name = list[i].index_name;
  // The name has been copied into a string by now, so the list can be freed.
  db_free_index_descriptions(count, list);
  return 0;
}

std::u16string registration_table(const DB_REGINFO* r) {
  return std::u16string(r->owner) + u"." + std::u16string(r->table_name);
}

// Makes sure the row-id column has a unique index. QO_INDEX_EXISTS means the index is there under
// its expected name, which callers take as success.
int rowid_index(DB_INSTANCE* inst, const DB_REGINFO* r) {
  const std::u16string table = registration_table(r);
  VYRWCHAR expected[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_rowid_index_name(r->registration_id, nullptr, expected)) return rc;
  std::u16string found;
  if (int rc = find_rowid_index(inst, table.c_str(), r->rowid_column, &found)) return rc;
  // A unique index under another name does the same job, so nothing is created and 0 is returned;
  // a second one would only cost time on each write.
  if (!found.empty()) return wcasecmp(found.c_str(), expected) == 0 ? QO_INDEX_EXISTS : 0;
  std::string storage;
  if (int rc = db_rowid_index_storage(inst, r, &storage)) return rc;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table.c_str(), &t)) return rc;
  // The lower-case name is checked before it is put into the SQL as text.
  const std::u16string col = db_lower(r->rowid_column);
  if (!db_identifier_ok(col)) return QO_INVALID_NAME;
  std::string sql = "CREATE UNIQUE INDEX " + db_quote_ident(db_lower(expected)) + " ON " + t.quoted() + " (" +
                    db_quote_ident(col) + ")";
  if (!storage.empty()) sql += " " + storage;
  int rc = db_table_ddl(inst, sql, 1);
  // The server may report the name as taken although the search above didn't find the index;
  // callers get one code for both cases.
  if (rc == QO_DBMS_OBJECT_EXISTS || rc == QO_OBJECT_EXISTS) rc = QO_INDEX_EXISTS;
  // A table without the row-id column has nothing to index, which isn't treated as a failure.
  if (rc == QO_COLUMN_NOEXIST) return 0;
  return rc;
}

// Sets the spatial column to NULL in batches of row ids, on the table and, for a
// versioned table, its adds table.
int null_spatial_column(DB_INSTANCE* inst, const QO_LAYER* l, const DB_REGINFO* r, const VYRWCHAR* where = nullptr) {
  std::string filter;
  if (int rc = db_client_filter(where, &filter)) return rc;
  // The batches are ranges of row ids, so a table without a row-id column can't be cleared this
  // way.
  if (!r || !r->rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  std::vector<std::u16string> tables = {layer_table(l)};
  // Shapes of a versioned table also sit in its adds table; clearing the base table alone would
  // leave those behind.
  if (r->object_flags & DB_REG_MULTIVERSION) tables.push_back(adds_table(inst, r->registration_id, l->owner));
  const std::u16string col = db_lower(l->spatial_column), rid = db_lower(r->rowid_column);
  if (!db_identifier_ok(col) || !db_identifier_ok(rid)) return QO_INVALID_NAME;
  for (const std::u16string& name : tables) {
    PgTableRef t;
    if (int rc = db_table_ref(inst, name.c_str(), &t)) return rc;
    int64_t top = 0;
    // COALESCE turns the NULL maximum of an empty table into 0, so the loop below runs once and
    // changes nothing.
    std::u16string max_sql = from_utf8("SELECT COALESCE(MAX(" + db_quote_ident(rid) + "), 0) FROM " + t.quoted());
    if (int rc = db_select_int64(inst, max_sql.c_str(), &top)) return rc;
    // Batches run up to the highest id: a gap of ids with no shapes does not end them.
    for (int64_t low = 0; low <= top; low += kNullBatch) {
      // Rows already NULL are left out, since PostgreSQL would write a new version of each row it
      // updates even when the value stays the same.
      std::string sql = "UPDATE " + t.quoted() + " SET " + db_quote_ident(col) + " = NULL WHERE " +
                        db_quote_ident(rid) + " >= " + std::to_string(low) + " AND " + db_quote_ident(rid) + " < " +
                        std::to_string(low + kNullBatch) + " AND " + db_quote_ident(col) + " IS NOT NULL" +
                        (filter.empty() ? "" : " AND " + filter);
      if (int rc = db_table_ddl(inst, sql, 1)) return rc;
    }
  }
  return 0;
}

// Checks a layer before its table is used, and changes the record on the way: an empty database
// name is filled in, a storage flag may be set, and table_name is cut to the bare table.
int verify_table(DB_INSTANCE* inst, QO_LAYER* l) {
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
  const std::u16string user = db_current_user(inst);
  if (int rc = db_parse_table_name(inst, l->table_name, user.c_str(), db, owner, table)) return rc;
  VYRWCHAR checked[PG_USER_LEN] = {};
  // Only the owner may make a table into a layer. A name without an owner is taken to be the
  // current user's.
  if (int rc = db_check_owner_is_current_user(inst, owner[0] ? owner : user.c_str(), checked)) return rc;
  if (wlen(table) > 128) return QO_INVALID_NAME;
  // The database can be given in the table name and in the record; either one naming another
  // database is refused.
  if (db[0] && other_database(inst, db)) return QO_INVALID_DATABASE;
  if (other_database(inst, l->database_name)) return QO_INVALID_DATABASE;
  if (!l->database_name[0]) DB_database_get_current(inst, l->database_name);
  // The configuration keyword decides the storage just when the layer has no storage flag yet; a
  // flag already set takes precedence.
  if (!tables_is_postgis(l) && !tables_is_stgeom(l) && l->layer_config[0]) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    int rc = db_dbtune_get_keyword(inst, 0, l->layer_config, &k);
    if (rc != 0 || !k) {
      std::string kw = db_utf8(l->layer_config);
      log_print(inst, 0, "DB_layer_verify_table() Invalid Layer Configuration keyword '%s'.\n", kw.c_str());
      return QO_DBTUNE_KEYWORD_NOTFOUND;
    }
    // A keyword without this parameter, or with some other value, leaves the flags as they are,
    // and the column check at the end then expects an integer column.
    const DbtuneParamDef* p = db_dbtune_param_by_name("GEOMETRY_STORAGE");
    const VYRWCHAR* storage = p ? db_dbtune_param_get_string(k, p->id) : nullptr;
    if (storage && wcasecmp(storage, u"ST_GEOMETRY") == 0) l->eflags |= QO_STORAGE_STGEOM_TYPE;
    else if (storage && wcasecmp(storage, u"PG_GEOMETRY") == 0) l->eflags |= QO_STORAGE_GEOMETRY_TYPE;
  }
  const std::u16string col = l->spatial_column;
  if (col.empty() || col[0] == u'#' || col.find(u'-') != std::u16string::npos) return QO_INVALID_SPATIAL_COLUMN_NAME;
  // layer_table() puts the owner in front of table_name, so a name still holding its owner would
  // be qualified twice.
  wcopy(l->table_name, QO_LAYER_TABLE_LEN, table);
  int16_t count = 0;
  DB_COLUMN_DEF* cols = nullptr;
  const std::u16string full = std::u16string(owner[0] ? owner : user.c_str()) + u"." + table;
  int rc = DB_table_describe_from_dbms(inst, full.c_str(), nullptr, &count, &cols);
  // A table that isn't there yet is fine, unless the layer was flagged as being made on an
  // existing table.
  if (rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOEXIST) {
    std::free(cols);
    return (l->eflags & PG_LAYER_EXISTING_TABLE) ? QO_COLUMN_NOEXIST : 0;
  }
  if (rc != 0) return rc;
  const DB_COLUMN_DEF* found = nullptr;
  for (int16_t i = 0; i < count && !found; ++i)
    if (wcasecmp(cols[i].name, l->spatial_column) == 0) found = &cols[i];
  // The table exists without the spatial column. That is accepted too, since alter_user_table can
  // add it, but not for a layer flagged as existing.
  if (!found) {
    std::free(cols);
    return (l->eflags & PG_LAYER_EXISTING_TABLE) ? QO_COLUMN_NOEXIST : 0;
  }
  // found points into cols, so the type and nullability are copied out before the array is freed.
  const int32_t type = found->type;
  const bool nullable = found->nullable != 0;
  std::free(cols);
  bool ok;
  // PostGIS storage also accepts an integer column, because alter_user_table drops such a column
  // and adds a spatial one in its place. With both flags set the column must already be a shape.
  if (tables_is_postgis(l) && tables_is_stgeom(l)) ok = type == DB_CT_SHAPE;
  else if (tables_is_postgis(l)) ok = type == DB_CT_SHAPE || type == DB_CT_INTEGER;
  else if (tables_is_stgeom(l)) ok = true;
  else ok = type == DB_CT_INTEGER;
  if (!ok) return QO_INVALID_COLUMN_KIND;
  // Clearing a layer sets its shapes to NULL, which a NOT NULL column would refuse.
  return nullable ? 0 : QO_COLUMN_NOT_NULLABLE;
}

// held is the set of privileges the grantee has now. It is needed because whether SELECT may go
// depends on what would remain.
int revoke(DB_INSTANCE* inst, const QO_LAYER* l, int32_t mask, const VYRWCHAR* grantee, int32_t held) {
  if (other_database(inst, l->database_name)) return QO_INVALID_DATABASE;
  // An empty mask is a request for nothing and succeeds; a mask that ends up empty below is
  // reported instead.
  if (mask == 0) return 0;
  int32_t r = mask & (kPrivSelect | kPrivWrite);
  // SELECT stays while the grantee keeps a write privilege that is not being revoked.
  if ((r & kPrivSelect) && (held & kPrivWrite & ~r)) r &= ~kPrivSelect;
  // With held 6 (select and update), a mask of 2 loses its only bit and ends here. A mask of 6
  // goes through whole, since no write privilege would remain. With held 14, a mask of 10 is cut
  // to 8, because update stays and still needs SELECT.
  if (r == 0) return QO_NOTHING_TO_REVOKE;
  return db_table_revoke(inst, layer_table(l).c_str(), r, grantee);
}


// Whether the table has the column, asked of the catalogue so that a missing one leaves
// no error in the server's log. A table the catalogue does not know counts as present:
// the count that follows reports it as it always did.
int column_present(DB_INSTANCE* inst, const PgTableRef& t, const std::u16string& col, bool* present) {
  *present = false;
  DBCursor cur;
  const PgParamDef defs[2] = {{PG_CT_STRING, 400}, {PG_CT_STRING, 160}};
  // attnum > 0 leaves out PostgreSQL's system columns, and attisdropped the entries that stay in
  // the catalogue after a column is dropped.
  int rc = cur.prepareParams(inst, nullptr,
                             u"SELECT CASE WHEN pg_catalog.to_regclass($1) IS NULL THEN -1 ELSE "
                             u"(SELECT count(*) FROM pg_catalog.pg_attribute WHERE attrelid = pg_catalog.to_regclass($1) "
                             u"AND attname = $2 AND attnum > 0 AND NOT attisdropped) END",
                             2, defs);
  // to_regclass parses its text as an identifier, so the table is passed quoted; attname is
  // compared as plain text, so the column is not. Both strings are locals because the bind below
  // takes pointers into them.
  const std::string table = t.quoted(), column = db_utf8(col);
  if (rc == 0) rc = vyr::common::db_cursor_execute_texts(cur, {table.c_str(), column.c_str()});
  int ind = 0;
  int64_t n = 0;
  if (rc == 0) rc = cur.getInt64(1, &ind, &n);
  *present = rc == 0 && n != 0;
  return rc;
}

// Shapes in the table (and its adds table): 0 or 1; -38 when the column is missing.
int shapes_exist(DB_INSTANCE* inst, const std::vector<PgTableRef>& tables, const std::u16string& col, bool* any) {
  *any = false;
  // The first table without the column ends the check, so for a versioned table a column missing
  // from either one counts as missing.
  for (const PgTableRef& t : tables) {
    bool present = false;
    if (int rc = column_present(inst, t, col, &present)) return rc;
    if (!present) return QO_COLUMN_NOEXIST;
    int64_t n = 0;
    std::u16string sql = from_utf8("SELECT COUNT(*) FROM " + t.quoted() + " WHERE " + db_quote_ident(col) +
                                   " IS NOT NULL");
    int rc = db_select_int64(inst, sql.c_str(), &n);
    if (rc != 0) {
      vyr_xerr_clear(&inst->common.xerr);
      return db_layer_xerr_has_state(inst, "42703") || rc == QO_COLUMN_NOEXIST ? QO_COLUMN_NOEXIST : rc;
    }
    *any = *any || n > 0;
  }
  return 0;
}

// Brings the registration in line: a row-id column (OBJECTID when none is named) on the
// table and its adds table, then the registry row.
int alter_registration(DB_INSTANCE* inst, const QO_LAYER* l, const std::u16string& adds, DB_REGINFO* caller) {
  if (!caller) return 0;
  DB_REGINFO current{};
  // An unregistered table isn't an error: current stays zeroed, and the values are taken from the
  // caller's record and the layer.
  int rc = db_registry_get_by_name(inst, layer_table(l).c_str(), &current);
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
  // A table already registered with a row-id column needs nothing more. The caller's record may
  // say the same, which the next test covers.
  if (rc == 0 && (current.object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED))) return 0;
  if (caller->object_flags & DB_REG_ROWID_COLUMN) return 0;
  // Gaps in the caller's record are filled from the registry and the layer; values it already has
  // are kept.
  if (caller->registration_id <= 0) caller->registration_id = current.registration_id;
  if (!caller->owner[0]) wcopy(caller->owner, DB_REGINFO_NAME_LEN, l->owner);
  if (!caller->table_name[0]) wcopy(caller->table_name, DB_REGINFO_TABLE_LEN, l->table_name);
  if (!caller->database_name[0]) wcopy(caller->database_name, DB_REGINFO_NAME_LEN, l->database_name);
  const bool defaulted = caller->rowid_column[0] == 0;
  if (defaulted) wcopy(caller->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  // The flags and the defaulted name are remembered because the record is changed before the
  // server has agreed, and a view needs both put back.
  const int32_t old_flags = caller->object_flags;
  caller->object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  int64_t max_rowid = 0;
  rc = DB_registered_table_add_rowid_column(inst, caller, &max_rowid);
  // SQLSTATE 42809 is "wrong object type", PostgreSQL's answer when the statement doesn't fit the
  // kind of relation.
  if (rc != 0 && db_layer_xerr_has_state(inst, "42809")) {
    // A view takes no row-id column: the registration says so instead.
    caller->object_flags = old_flags | DB_REG_VIEW;
    if (defaulted) caller->rowid_column[0] = 0;
    return 0;
  }
  if (rc != 0) return rc;
  if (!adds.empty()) {
    PgTableRef a;
    if ((rc = db_table_ref(inst, adds.c_str(), &a)) != 0) return rc;
    rc = db_table_ddl(inst, "ALTER TABLE " + a.quoted() + " ADD " + db_quote_ident(u"objectid") + " integer NOT NULL",
                      1);
    // SQLSTATE 42701 is "duplicate column": the adds table has it already, so a repeated run can
    // go on.
    if (rc != 0 && !db_layer_xerr_has_state(inst, "42701")) return rc;
  }
  // The registry row is written last, once the columns it describes exist.
  return DB_sp_registry_def_update(inst, caller);
}

// Steps run in a fixed order: find out whether the column and shapes exist, replace or add the
// column, set up the row id, build the indexes, then store the extent. r may be null for a table
// without a registration; r's fields and flags may be changed.
int alter_user_table(DB_INSTANCE* inst, QO_LAYER* l, DB_REGINFO* r) {
  const std::u16string table = layer_table(l);
  std::u16string adds;
  // adds stays empty unless r is set and versioned, so later code may use r wherever adds is not
  // empty.
  if (r && (r->object_flags & DB_REG_MULTIVERSION)) adds = adds_table(inst, r->registration_id, l->owner);
  // refs[0] is the layer's table and refs[1], when present, the adds table; the loop that adds the
  // column relies on this order.
  std::vector<PgTableRef> refs(1);
  if (int rc = db_table_ref(inst, table.c_str(), &refs[0])) return rc;
  if (!adds.empty()) {
    refs.emplace_back();
    if (int rc = db_table_ref(inst, adds.c_str(), &refs[1])) return rc;
  }
  const std::u16string col = db_lower(l->spatial_column);
  if (!db_identifier_ok(col)) return QO_INVALID_SPATIAL_COLUMN_NAME;
  bool any = false;
  int rc = shapes_exist(inst, refs, col, &any);
  // A missing column isn't a failure here but the reason to add one.
  if (rc != 0 && rc != QO_COLUMN_NOEXIST) return rc;
  bool add = rc == QO_COLUMN_NOEXIST;
  if (!add) {
    int16_t count = 0;
    DB_COLUMN_DEF* cols = nullptr;
    if ((rc = DB_table_describe_from_dbms(inst, table.c_str(), nullptr, &count, &cols)) != 0) return rc;
    // -1 marks a column that the table description doesn't list, which is handled like a missing
    // one.
    int32_t type = -1;
    for (int16_t i = 0; i < count; ++i)
      if (wcasecmp(cols[i].name, l->spatial_column) == 0) type = cols[i].type;
    std::free(cols);
    if (type == -1) {
      add = true;
    } else if (type == DB_CT_INTEGER) {
      // An integer column stands in for shapes the table never had: it gives way.
      if (r && (r->object_flags & DB_REG_VIEW)) return QO_EDITS_REFUSED;
      // The column is dropped from both tables, so that the add step below finds neither of them
      // with the old integer column.
      for (const PgTableRef& t : refs) {
        rc = db_table_ddl(inst, "ALTER TABLE " + t.quoted() + " DROP COLUMN " + db_quote_ident(col), 1);
        if (rc != 0) return db_layer_xerr_has_state(inst, "42809") ? QO_EDITS_REFUSED : rc;
      }
      add = true;
    } else if (type != DB_CT_SHAPE) {
      std::string t8 = db_utf8(table), c8 = db_utf8(col);
      log_print(inst, 0, "DB_alter_user_table() Invalid Spatial column (%s.%s).\n", t8.c_str(), c8.c_str());
      log_print(inst, 0, "Column exists, but has incorrect data type.\n");
      return QO_INVALID_COLUMN_KIND;
    }
  }
  // Reached for a column that was missing and for one just dropped. A view can't take a new
  // column, so it is refused before any DDL, and again by SQLSTATE 42809 if the registration
  // didn't say it was a view.
  if (add) {
    if (r && (r->object_flags & DB_REG_VIEW)) return QO_EDITS_REFUSED;
    for (size_t i = 0; i < refs.size(); ++i) {
      rc = db_layer_add_spatial_column(inst, l, i == 0 ? table.c_str() : adds.c_str());
      if (rc != 0) return db_layer_xerr_has_state(inst, "42809") ? QO_EDITS_REFUSED : rc;
    }
  }
  // The registration's row-id column is set up on the second session: the reads above
  // must not hold the table against it.
  if (!inst->user_trans && (rc = db_trans_commit(inst)) != 0) return rc;
  if ((rc = alter_registration(inst, l, adds, r)) != 0) return rc;
  // Index building is skipped when the layer is flagged for it or its first grid size is -1.
  if (!(l->eflags & PG_LAYER_NO_INDEX_BUILD) && l->gsize1 != -1) {
    rc = DB_layer_enable_attr_indices(inst, l);
    if (rc == 0 && !adds.empty()) rc = enable_adds(inst, l, r->registration_id, nullptr);
    if (rc != 0 && rc != QO_INDEX_EXISTS) {
      // A view can't be indexed. The layer is still usable, so the registration is marked as a
      // view and the work goes on.
      if (db_layer_xerr_has_state(inst, "42809")) {
        if (r) r->object_flags |= DB_REG_VIEW;
      } else {
        log_print(inst, 0, "DB_alter_user_table() Error creating index (%d).\n", rc);
        return rc;
      }
    }
  }
  // Without shapes there is no extent to take over, and for ST_GEOMETRY storage the layer's extent
  // is left as it is.
  if (!any || !tables_is_postgis(l)) return 0;
  // The extent of the shapes already there becomes the layer's.
  double env[4] = {0, 0, 0, 0}, z[2] = {0, 0};
  DBCursor cur;
  // The inner query reduces the table to one box, and the outer one reads six bounds from it, so
  // the table is read once.
  std::u16string sql = from_utf8("SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e), ST_ZMin(e), ST_ZMax(e) FROM "
                                 "(SELECT ST_3DExtent(" + db_quote_ident(col) + ") e FROM " + refs[0].quoted() +
                                 ") x");
  if ((rc = cur.executeImmediate(inst, nullptr, sql.c_str())) != 0) return rc;
  int ind = 0;
  for (int i = 0; i < 4; ++i) cur.getDouble(i + 1, &ind, &env[i]);
  cur.getDouble(5, &ind, &z[0]);
  cur.getDouble(6, &ind, &z[1]);
  // The record in memory is updated along with the stored row, so the caller's layer shows the new
  // extent. z is taken over just for layers that have it, and m is set to 0 because the box
  // carries none.
  l->minx = env[0], l->miny = env[1], l->maxx = env[2], l->maxy = env[3];
  if (l->eflags & PG_LAYER_HAS_Z) l->minz = z[0], l->maxz = z[1];
  if (l->eflags & PG_LAYER_HAS_M) l->minm = l->maxm = 0;
  // The order is minz, minm, maxz, maxm, unlike the z pair read above.
  const double ranges[4] = {l->minz, l->minm, l->maxz, l->maxm};
  // The cursor is finished with before the next statement runs on the same instance.
  cur.close();
  if ((rc = DB_sp_layers_def_update_extent(inst, l->layer_id, env, ranges)) != 0) return rc;
  // The extent row stays locked until its transaction ends: outside a user's own
  // transaction it ends here, as every other step of the alter did.
  return inst->user_trans ? 0 : db_trans_commit(inst);
}

}  // namespace

namespace vyr::pg {

// QO_INDEX_EXISTS comes through to the caller, who has to decide whether that counts as success;
// normal I/O mode does so.
int db_layer_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    return rowid_index(inst, registration);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// For callers that already know what the grantee holds; DB_layer_revoke_access looks it up first.
int db_layer_revoke_privileges(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, const VYRWCHAR* grantee,
                               int32_t held) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  try {
    return revoke(inst, layer, mask, grantee, held);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg

extern "C" {

// The layer record is both input and output, so it may be partly changed even when a check fails.
// The registration isn't used.
int DB_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO*) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return verify_table(inst, layer);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_alter_user_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return alter_user_table(inst, layer, registration);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_enable_attr_indices(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    int32_t kind = 0;
    if (int rc = storage_kind(layer, &kind)) return rc;
    std::u16string index = db_layer_spatial_index_name(layer->layer_id);
    // The index name comes from the layer id alone, the same one drop_attr_index uses, so the two
    // always mean the same index.
    return db_spatial_index_create(inst, layer_table(layer).c_str(), layer->spatial_column, index.c_str(), kind);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The adds table is looked for under the layer's owner; normal I/O mode passes the registration's
// owner instead.
int DB_layer_enable_adds_indices(DB_INSTANCE* inst, const QO_LAYER* layer, int64_t registration_id) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return enable_adds(inst, layer, registration_id, nullptr);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_disable_attr_indices(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* l = nullptr;
    if (int rc = read_layer(inst, layer_id, &l)) return rc;
    drop_attr_index(inst, l);  // an index already gone is what was asked for
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_disable_adds_indices(DB_INSTANCE* inst, int32_t layer_id, int64_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* l = nullptr;
    if (int rc = read_layer(inst, layer_id, &l)) return rc;
    // Unlike the call for the layer's own table, a failed drop is reported here, except for an
    // index that is already gone.
    return drop_adds_index(inst, l, registration_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The caller holds the layer: its indexes are dropped without reading it again.
int DB_layer_set_load_only_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    log_print(inst, 2, "In DB_layer_set_load_only_mode() ...\n");
    // The database is checked before any index is dropped, so a layer of another database loses
    // nothing.
    if (other_database(inst, layer->database_name)) return QO_INVALID_DATABASE;
    drop_attr_index(inst, layer);
    if (registration) {
      // Only the index with the generated name is dropped. A unique row-id index under another
      // name stays, and normal mode later finds it and creates none.
      if (registration->rowid_column[0]) {
        VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
        if (db_make_rowid_index_name(registration->registration_id, nullptr, name) == 0)
          DB_table_drop_index(inst, registration_table(registration).c_str(), name);
      }
      if (registration->object_flags & DB_REG_MULTIVERSION)
        drop_adds_index(inst, layer, registration->registration_id);
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_set_normal_io_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    log_print(inst, 2, "In DB_set_normal_io_mode ...\n");
    if (other_database(inst, layer->database_name)) return QO_INVALID_DATABASE;
    // The open transaction is ended before the indexes are built, unless it is the user's own,
    // which only the user may end.
    if (!inst->user_trans)
      if (int rc = db_trans_commit(inst)) return rc;
    int rc = DB_layer_verify_spatial_index_parameters(layer);
    // Grid sizes that fail the check are accepted when the first one is 0; other invalid sizes
    // stop the rebuild before any index is made.
    if (rc != 0 && !(rc == QO_INVALID_GRID_SIZES && layer->gsize1 == 0)) return rc;
    rc = DB_layer_enable_attr_indices(inst, layer);
    // An existing index is as good as a new one, so the call can be repeated after a partial run.
    if (rc != 0 && rc != QO_INDEX_EXISTS) return rc;
    if (registration && registration->rowid_column[0]) {
      rc = db_layer_create_rowid_index(inst, registration);
      if (rc != 0 && rc != QO_INDEX_EXISTS) return rc;
    }
    if (registration && (registration->object_flags & DB_REG_MULTIVERSION)) {
      // The adds table belongs with the registration, so its owner is used when it has one.
      rc = enable_adds(inst, layer, registration->registration_id, registration->owner);
      if (rc != 0 && rc != QO_INDEX_EXISTS) return rc;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_create_tables(DB_INSTANCE* inst, int32_t, const VYRWCHAR* table, int32_t eflags) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Other storage needs no extra column here, so the call succeeds without touching the table.
    if (!(eflags & QO_STORAGE_GEOMETRY_TYPE)) return 0;
    DB_REGINFO reg{};
    int rc = db_registry_get_by_name(inst, table, &reg);
    if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
    // The attribute column is added just for a registered table that the layer wasn't flagged to
    // find already there, and when the attributes were asked for.
    if ((eflags & PG_LAYER_EXISTING_TABLE) || rc == QO_TABLE_NOREGISTERED || !(eflags & PG_LAYER_GEOMATTR)) return 0;
    PgTableRef t;
    if ((rc = db_table_ref(inst, table, &t)) != 0) return rc;
    rc = db_table_ddl(inst, "ALTER TABLE " + t.quoted() + " ADD " + db_quote_ident(u"kwx_geomattr_data") + " bytea NULL",
                      1);
    // A column that is already there is what was wanted, so a second call succeeds. SQLSTATE 42701
    // is "duplicate column".
    if (rc != 0 && (rc == QO_COLUMN_EXISTS || db_layer_xerr_has_state(inst, "42701"))) return 0;
    if (rc != 0) log_print(inst, 0, "DB_layer_create_tables, Error (%d), unable to add %s column.\n", rc,
                           "KWX_GEOMATTR_DATA");
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The user's table and its shapes stay: what goes is the geometry-attribute column, where the
// layer has one, and the layer's cache entry.
int DB_layer_drop_tables(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* l = nullptr;
    if (int rc = read_layer(inst, layer_id, &l)) return rc;
    if (!tables_is_postgis(l) && !tables_is_stgeom(l)) return QO_UNSUPPORTED_STORAGE;
    if (tables_is_postgis(l) && (l->layer_mask & PG_LAYER_MASK_GEOMATTR)) {
      PgTableRef t;
      // Dropping the column is done as far as possible: a failure here doesn't keep the layer from
      // leaving the cache.
      if (db_table_ref(inst, layer_table(l).c_str(), &t) == 0)
        db_table_ddl(inst, "ALTER TABLE " + t.quoted() + " DROP COLUMN IF EXISTS " +
                               db_quote_ident(u"kwx_geomattr_data"), 1);
    }
    // The removal comes last because l was read through that cache and is needed by the steps
    // above.
    return db_layer_cache_remove(inst, layer_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Clears the shapes and keeps the rows with their other columns. A registration with a row-id
// column is required; without one QO_LOG_NO_ROWID_COLUMN is returned.
int DB_layer_truncate(DB_INSTANCE* inst, int32_t layer_id, DB_REGINFO* registration) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    QO_LAYER* l = nullptr;
    if (int rc = read_layer(inst, layer_id, &l)) return rc;
    if (!tables_is_postgis(l) && !tables_is_stgeom(l)) return QO_UNSUPPORTED_STORAGE;
    if (int rc = null_spatial_column(inst, l, registration)) return rc;
    // Inside a user's transaction the commit is left to the user, who can still roll the clearing
    // back.
    return inst->user_trans ? 0 : db_trans_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Clears just the shapes whose rows match the filter, or all of them when it is null. Unlike
// DB_layer_truncate it adds no commit of its own at the end.
int DB_layer_null_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                                 const VYRWCHAR* filter) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    if (!tables_is_postgis(layer) && !tables_is_stgeom(layer)) return QO_UNSUPPORTED_STORAGE;
    return null_spatial_column(inst, layer, registration, filter);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// An empty table gives 0, the same value *max_fid is set to before anything can fail, so the
// return code must be checked. The adds table isn't read.
int DB_layer_get_max_fid(DB_INSTANCE* inst, int32_t layer_id, int64_t* max_fid) {
  if (!inst || !max_fid) return QO_INVALID_POINTER;
  *max_fid = 0;
  try {
    QO_LAYER* l = nullptr;
    if (int rc = read_layer(inst, layer_id, &l)) return rc;
    DB_REGINFO reg{};
    if (int rc = db_registry_get_by_name(inst, layer_table(l).c_str(), &reg)) return rc;
    if (!reg.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
    PgTableRef t;
    if (int rc = db_table_ref(inst, layer_table(l).c_str(), &t)) return rc;
    const std::u16string rid = db_lower(reg.rowid_column);
    if (!db_identifier_ok(rid)) return QO_INVALID_NAME;
    std::u16string sql = from_utf8("SELECT COALESCE(MAX(" + db_quote_ident(rid) + "), 0) FROM " + t.quoted());
    return db_select_int64(inst, sql.c_str(), max_fid);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_grant_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, int32_t grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  try {
    if (other_database(inst, layer->database_name)) return QO_INVALID_DATABASE;
    // Writing a layer needs reading it.
    if (mask & kPrivWrite) mask |= kPrivSelect;
    std::string list;
    const std::pair<int32_t, const char*> bits[] = {
        {kPrivSelect, "SELECT"}, {kPrivUpdate, "UPDATE"}, {kPrivInsert, "INSERT"}, {kPrivDelete, "DELETE"}};
    // A mask of 4 has become 6 by now and gives "SELECT, UPDATE". Bits outside the four privileges
    // are passed over, so a mask of only such bits leaves the list empty and is refused below.
    for (const auto& b : bits)
      if (mask & b.first) list += (list.empty() ? "" : ", ") + std::string(b.second);
    if (list.empty()) return QO_INVALID_PARAM_VALUE;
    PgTableRef t;
    if (int rc = db_table_ref(inst, layer_table(layer).c_str(), &t)) return rc;
    const std::u16string object = t.owner + u"." + t.table;
    // Any non-zero grant_option is passed on as 1.
    return db_grant_revoke(inst, nullptr, list.c_str(), object.c_str(), grantee, 1, grant_option ? 1 : 0);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_revoke_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  try {
    int32_t held = 0;
    int rc = db_table_get_grantee_privileges(inst, grantee, layer_table(layer).c_str(), &held, 1);
    // A grantee without privileges isn't an error: held stays 0, and revoke() then has no
    // remaining write privilege to protect SELECT for.
    if (rc != 0 && rc != QO_NO_PERMISSIONS) return rc;
    return revoke(inst, layer, mask, grantee, held);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
