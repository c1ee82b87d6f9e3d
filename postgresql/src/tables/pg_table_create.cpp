// Creating user tables and their columns. Every name that reaches DDL passed the
// identifier rule and is written quoted; client default texts are checked to be one
// expression; storage texts from DBTUNE pass the storage-clause grammar.
#include "tables/pg_table_create.h"

#include <cstring>
#include <string>
#include <vector>

#include "tables/pg_column_types.h"
#include "catalog/pg_dbtune.h"
#include "catalog/pg_instance_query.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/shape/coordref.h"
#include "vyr/layer_record.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// DBTUNE parameter ids of the three table kinds.
struct KindParams {
  // Read as an integer; a value of 1 leads only to a log note and never changes the CREATE TABLE
  // text.
  int32_t oids;
  // Read as text and pasted after the closing parenthesis of the column list, once the
  // storage-clause check accepts it.
  int32_t storage;
};
// Any kind other than adds or deletes gets the last pair. The 0 in it is a real parameter id, not
// a mark for "none".
KindParams kind_params(int32_t kind) {
  if (kind == DB_TABLE_KIND_ADDS) return {13, 7};
  if (kind == DB_TABLE_KIND_DELETES) return {17, 14};
  return {6, 0};
}
constexpr int32_t kCreateXmlColumnStorage = 48;

bool create_ieq(const std::u16string& a, const char16_t* b) { return db_lower(a) == db_lower(b); }

// Tables never get OIDs on current PostgreSQL: a keyword that asks for them is noted
// once per connection.
void note_oids_ignored(DB_INSTANCE* inst) {
  if (inst->oids_noted) return;
  inst->oids_noted = 1;
  log_print(inst, 1, "DB_table_create: the DBTUNE parameter *_WITH_OIDS is ignored; tables are created without OIDS.\n");
}

// A negative part makes the whole version count as older: {3, 4, 0} passes, {2, -1, 0} does not.
// The answer decides both the unknown SRID and the number of AddGeometryColumn arguments.
bool create_postgis_2_or_later(const DB_INSTANCE* inst) {
  return inst->postgis_version[0] >= 2 && inst->postgis_version[1] >= 0 && inst->postgis_version[2] >= 0;
}

std::string literal(const std::u16string& s) { return db_sql_literal(db_utf8(s)); }

// The two kinds code measures differently. PostGIS wants the number of coordinates, so a shape
// with M alone gives 3, the same as Z alone. The other kind tells them apart: Z alone is 3, M
// alone is 5, both are 4, neither is 2.
int dimension_code(int32_t kind, int32_t flags) {
  bool z = flags & PG_SHAPE_HAS_Z, m = flags & PG_SHAPE_HAS_M;
  if (kind == DB_SPATIAL_KIND_POSTGIS) return z && m ? 4 : (z || m ? 3 : 2);
  if (z && m) return 4;
  if (z) return 3;
  return m ? 5 : 2;
}

// Looks for the SQLSTATE as a substring of the instance's last error, in either of its two texts.
// Call it right after the failed statement, before another one can replace that error.
bool error_state_is(DB_INSTANCE* inst, const char16_t* state) {
  return db_find_nocase(std::u16string(inst->common.xerr.text), state) != std::u16string::npos ||
         db_find_nocase(std::u16string(inst->common.xerr.message), state) != std::u16string::npos;
}

}  // namespace

// The first successful call fills the cache in inst->open and later calls answer from it. A failed
// lookup leaves the cache empty, so the next call asks again. Only the result is lowered; the
// cached copy keeps its spelling.
int db_table_current_schema(DB_INSTANCE* inst, std::u16string* out) {
  if (!inst->open.current_schema[0]) {
    VYRWCHAR name[PG_NAME_PART_LEN] = {};
    if (int rc = db_instance_get_current_schema(inst, name)) return rc;
    wcopy(inst->open.current_schema, PG_NAME_PART_LEN, name);
  }
  *out = db_lower(inst->open.current_schema);
  return 0;
}

// Only builds the text and runs nothing. The PostGIS form names the table by owner and leaves
// database and schema out; the other form uses database and schema and leaves owner and geometry
// type out.
std::string db_spatial_column_sql(DB_INSTANCE* inst, const std::u16string& database, const std::u16string& schema,
                                  const std::u16string& owner, const std::u16string& table,
                                  const std::u16string& column, const std::u16string& geometry_type, int32_t kind,
                                  int32_t flags, int32_t srid, bool with_dimension) {
  const int dim = dimension_code(kind, flags);
  if (kind == DB_SPATIAL_KIND_POSTGIS) {
    const bool v2 = create_postgis_2_or_later(inst);
    // The unknown SRID is -1 before PostGIS 2 and 0 from then on, so callers can pass -1 for
    // either release.
    if (v2 && srid == -1) srid = 0;
    std::string ps = db_utf8(std::u16string(inst->postgis_schema[0] ? inst->postgis_schema : u"public"));
    // The extra last argument is use_typmod, which older releases do not have. With false, PostGIS
    // keeps type, SRID and dimension as CHECK constraints on a plain geometry column. SRID 4326
    // with Z ends in "4326, upper('...'), 3, false)".
    return "SELECT " + db_quote_ident(from_utf8(ps)) + ".AddGeometryColumn (" + literal(owner) + ", " +
           literal(table) + ", " + literal(column) + ", " + std::to_string(srid) + ", upper(" +
           literal(geometry_type) + "), " + std::to_string(dim) + (v2 ? ", false)" : ")");
  }
  std::string sql = " SELECT vyr.ST_register_spatial_column (" + literal(database) + ", " + literal(schema) + ", " +
                    literal(table) + ", " + literal(column) + ", " + std::to_string(srid);
  // The registration function takes the dimension only where the registry has a coord_dimension
  // column; the caller finds that out beforehand.
  if (with_dimension) sql += ", " + std::to_string(dim);
  return sql + ")";
}

// The success of the statement is the answer and the count itself is ignored: without the column
// the query cannot be parsed and fails. Any other failure also reads as "no dimension".
int db_st_geometry_columns_has_dimension(DB_INSTANCE* inst) {
  int64_t n = 0;
  return db_select_int64_secondary(inst, u" Select count(coord_dimension) From vyr.st_geometry_columns", &n) == 0;
}

// All five rules have to be there. Four of them, or a query that fails, give 0.
int db_st_geometry_columns_rules_exist(DB_INSTANCE* inst) {
  int64_t n = 0;
  int rc = db_select_int64_secondary(
      inst,
      u"Select count(*) From pg_catalog.pg_rules Where schemaname = 'vyr' and       tablename = "
      u"'st_geometry_columns' and      rulename in "
      u"('geocol_update_noop','geocol_delete_noop','geocol_delete','geocol_update','geocol_insert')",
      &n);
  return rc == 0 && n == 5;
}

// Resolves the names, runs the registration statement for the kind, and for PostGIS then removes
// two of the constraints that came with the column. It opens no unit of its own, so a caller that
// wants the table and the column to stand or fall together has to open one around it.
int db_table_add_spatial_column(DB_INSTANCE* inst, const VYRWCHAR* owner_in, const VYRWCHAR* table_name,
                                const VYRWCHAR* column_in, const std::u16string& geometry_type, int32_t kind,
                                int32_t flags, int32_t srid) {
  if (!inst || !table_name || !column_in) return QO_INVALID_POINTER;
  // The schema has to be known before the statement is built, because db_spatial_column_sql falls
  // back to "public" when it is empty.
  if (kind == DB_SPATIAL_KIND_POSTGIS && !inst->postgis_schema[0])
    if (int rc = db_get_postgis_schema(inst)) return rc;
  std::u16string column = db_lower(column_in);
  if (!db_identifier_ok(column)) return QO_INVALID_NAME;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table_name, &t)) return rc;
  (void)owner_in;  // the owner part of the name decides
  std::u16string schema = t.owner;
  // The cached schema wins over the owner part of the name, but it is not asked for here when the
  // cache is empty. It reaches only the ST_Geometry statement.
  if (inst->open.current_schema[0]) schema = db_lower(inst->open.current_schema);
  std::u16string database = t.database.empty() ? db_current_database(inst) : t.database;
  // The order of the operands matters: the registry is probed only for ST_Geometry, so a PostGIS
  // column costs no extra query.
  bool with_dim = kind == DB_SPATIAL_KIND_STGEOMETRY && db_st_geometry_columns_has_dimension(inst);
  std::string sql =
      db_spatial_column_sql(inst, database, schema, t.owner, t.table, column, geometry_type, kind, flags, srid, with_dim);
  int rc = db_sql_run(inst, sql, 1, 0);
  if (rc != 0 && error_state_is(inst, u"42701")) rc = 0;  // the column is there already
  if (rc != 0) {
    log_print(inst, 0, "db_table_add_spatial_column() Error executing SQL (%d).\n", rc);
    // A missing table or registration function reaches the caller as a lack of permissions; other
    // errors pass through unchanged.
    return rc == QO_TABLE_NOEXIST || rc == QO_FUNCTION_MISSING ? QO_NO_PERMISSIONS : rc;
  }
  if (kind == DB_SPATIAL_KIND_POSTGIS) {
    // PostGIS 2 adds typmod columns without these; older releases add them.
    for (const char* c : {"enforce_dims_", "enforce_geotype_"}) {
      // For a column named shape this drops enforce_dims_shape and enforce_geotype_shape; the SRID
      // constraint is not in the list and stays. A failed drop is logged and does not fail the
      // call.
      std::string drop = "ALTER TABLE " + t.quoted() + " DROP CONSTRAINT IF EXISTS " +
                         db_quote_ident(from_utf8(c + db_utf8(column)));
      if (int r = db_sql_run(inst, drop, 0, 0))
        log_print(inst, 0, "db_table_add_spatial_column() Error executing SQL (%d).\n", r);
    }
  }
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// The whole statement is built and checked first, and the transaction is started only for a text
// that passed. The table can be created only by a user whose name equals the current schema, and
// only in that schema.
VYR_EXPORT int DB_table_create(DB_INSTANCE* inst, const VYRWCHAR* name, int32_t count, const DB_COLUMN_DEF* columns,
                               const VYRWCHAR* keyword, int32_t kind) {
  // A null column array is accepted with a count of 0, which gives "CREATE TABLE ... ()", a table
  // without columns that PostgreSQL allows.
  if (!inst || !name || (count > 0 && !columns) || count < 0) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  std::u16string schema;
  if (int rc = db_table_current_schema(inst, &schema)) return rc;
  if (db_current_user(inst) != schema) return QO_NOT_CURRENT_SCHEMA;
  PgTableRef t;
  int rc = db_table_ref(inst, name, &t);
  if (rc != 0) return rc;
  if (t.owner != schema) return QO_NOT_CURRENT_SCHEMA;  // the table goes to the current schema
  DB_DBTUNE_KEYWORD* kw = nullptr;
  // Without a keyword kw stays null, and both the XML check and the storage clause below are left
  // out.
  if (keyword && *keyword) {
    if ((rc = db_dbtune_get_keyword(inst, 0, keyword, &kw)) != 0) return rc;
    if (!kw || !kw->own_rows) return QO_DBTUNE_KEYWORD_NOTFOUND;
  }
  // The name is written without a schema, so the server places the table by its search path; the
  // owner check above is what ties the request to the current schema.
  std::u16string sql = u"CREATE TABLE " + from_utf8(db_quote_ident(t.table)) + u" (";
  for (int32_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF& c = columns[i];
    // An XML column cannot be native when the keyword asks for the engine's own XML storage, so
    // the call ends before any SQL is sent.
    if (c.type == DB_CT_XML && kw) {
      const VYRWCHAR* xs = db_dbtune_param_get_string(kw, kCreateXmlColumnStorage);
      if (xs && create_ieq(xs, u"VYR_XML")) {
        log_print(inst, 0,
                  "Attempt to create native DB XML type failed because the dbtune keyword XML_COLUMN_STORAGE "
                  "parameter is set to VYR_XML type.\n");
        return QO_INVALID_COLUMN_TYPE;
      }
    }
    std::u16string col = db_lower(std::u16string(c.name, wlen(c.name) < DB_COLUMN_NAME_LEN ? wlen(c.name) : DB_COLUMN_NAME_LEN));
    if (!db_identifier_ok(col)) return QO_INVALID_NAME;
    std::u16string type;
    if ((rc = S_get_native_type(inst, &c, &type, kw)) != 0) return rc;
    if (i) sql += u", ";
    // The type text follows the quoted name directly and has to bring its own leading blank. Only
    // a nullable value of exactly 1 gives NULL; any other value gives NOT NULL.
    sql += u" " + from_utf8(db_quote_ident(col)) + type + (c.nullable == 1 ? u" NULL" : u" NOT NULL");
  }
  sql += u") ";
  if (kw) {
    KindParams kp = kind_params(kind);
    if (db_dbtune_param_get_int(kw, kp.oids) == 1) note_oids_ignored(inst);
    const VYRWCHAR* storage = db_dbtune_param_get_string(kw, kp.storage);
    std::string st = db_utf8(storage ? storage : u"");
    // A storage text of nothing but blanks and tabs counts as no storage text and skips the check.
    if (st.find_first_not_of(" \t") != std::string::npos) {
      // The text goes into the DDL as it stands, so one that the grammar refuses ends the call
      // instead of being dropped.
      if (!db_storage_clause_is_safe(st)) return QO_INVALID_PARAM_VALUE;
      sql += u" " + from_utf8(st);
    }
  }
  if ((rc = DB_trans_updt_start(inst)) != 0) return rc;
  return db_table_ddl(inst, db_utf8(sql), 1);
}

// Builds a schema-qualified CREATE TABLE from the metadata, then creates the table and registers
// its spatial column inside one unit. PostGIS columns stay out of the column list, because
// AddGeometryColumn creates them.
VYR_EXPORT int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* user,
                                                  const DB_TABLE_METADATA* md, QO_LAYER* layer) {
  if (!inst || !md || !user || (md->column_count > 0 && !md->columns) || md->column_count < 0) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Parse the table name with the user as default owner.
  VYRWCHAR db[PG_DB_PART_LEN] = {}, own[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  int rc = db_parse_table_name(inst, md->table_name, user, db, own, tab);
  if (rc != 0) return rc;
  std::u16string database = db_lower(db);
  // A database in the table name wins over the one in the metadata. If both are empty the current
  // database is meant; a different one is refused.
  if (database.empty()) database = db_lower(md->database_name);
  if (!database.empty() && database != db_current_database(inst)) return QO_INVALID_DATABASE;
  // User, metadata owner and the owner in the name must agree. With user gis, "roads" resolves to
  // gis and passes, while "map.roads" ends in QO_NOT_CURRENT_SCHEMA.
  std::u16string owner = db_lower(md->owner[0] ? md->owner : user);
  if (db_lower(user) != owner) return QO_INVALID_USER;
  if (db_lower(own) != owner) return QO_NOT_CURRENT_SCHEMA;
  std::u16string table = db_lower(tab);
  if (!db_identifier_ok(owner) || !db_identifier_ok(table)) return QO_INVALID_NAME;
  std::string qualified = db_quote_ident(owner) + "." + db_quote_ident(table);

  std::string sql = "CREATE TABLE " + qualified + " ( ";
  bool written = false;
  const DB_COLUMN_METADATA* spatial = nullptr;
  std::u16string spatial_type;
  for (int32_t i = 0; i < md->column_count; ++i) {
    const DB_COLUMN_METADATA& c = md->columns[i];
    std::u16string name = db_lower(c.name);
    if (!db_identifier_ok(name)) return QO_INVALID_NAME;
    std::u16string type, geometry;
    if ((rc = db_metadata_column_type_text(inst, &c, "DB_dbms_table_create_with_metadata", &type, &geometry)) != 0)
      return rc;
    bool is_spatial = c.spatial_kind == DB_SPATIAL_KIND_STGEOMETRY || c.spatial_kind == DB_SPATIAL_KIND_POSTGIS;
    // The first spatial column is the one registered after the table exists, with the geometry
    // type text found for it here.
    if (is_spatial && !spatial) {
      spatial = &c;
      spatial_type = geometry;
    }
    if (c.spatial_kind == DB_SPATIAL_KIND_POSTGIS) continue;  // added by its registration
    // The comma depends on what was written, not on i: if column 0 is a PostGIS column it was
    // skipped, and column 1 must not start with a comma.
    if (written) sql += ", ";
    written = true;
    sql += db_quote_ident(name) + db_utf8(type);
    // A serial column already has its sequence as default, and PostgreSQL refuses a second default
    // for the same column.
    if (c.default_text && *c.default_text && !c.suppress_default && !c.serial) {
      if ((rc = db_expression_check(inst, c.default_text, "")) != 0) return rc;
      sql += " DEFAULT " + db_utf8(c.default_text);
    }
    if (!c.nullable) sql += " NOT NULL";
    if (c.unique) sql += " UNIQUE";
  }
  if (md->pk_column_count > 0 && md->pk_columns) {
    std::u16string pk = db_lower(md->pk_constraint);
    // Without a constraint name PostgreSQL chooses one itself.
    if (!pk.empty()) {
      if (!db_identifier_ok(pk)) return QO_INVALID_NAME;
      sql += ", CONSTRAINT " + db_quote_ident(pk) + " PRIMARY KEY (";
    } else {
      sql += ", PRIMARY KEY (";
    }
    for (int32_t i = 0; i < md->pk_column_count; ++i) {
      std::u16string k = db_lower(md->pk_columns[i]);
      if (!db_identifier_ok(k)) return QO_INVALID_NAME;
      sql += (i ? ", " : " ") + db_quote_ident(k);
    }
    sql += " ) ";
  }
  sql += " ) ";

  // The table and its spatial column are made as one unit: a failed registration
  // leaves no table behind.
  PgDdlUnit unit(inst);
  // The returns from here to commit() do not clean up themselves; they rely on the unit to undo
  // the table.
  if ((rc = unit.begin()) != 0) return rc;
  if ((rc = db_sql_run(inst, sql, 1, 0)) != 0) return rc;
  if (spatial) {
    int32_t srid = -1;
    if (spatial->spatial_kind == DB_SPATIAL_KIND_STGEOMETRY) {
      // The engine's own ST_Geometry type is not installed by this system.
      if (!inst->oids.st_geometry) return QO_TYPE_MISSING;
      // ST_Geometry cannot be registered without a coordinate reference to look up, whereas a
      // PostGIS column can go on with an unknown SRID.
      if (!layer || !layer->coordref) return QO_INVALID_POINTER;
      if ((rc = db_find_srid(inst, layer->coordref, PG_STORAGE_ST_GEOMETRY, &srid)) != 0) return rc;
    } else if (layer && layer->coordref) {
      // A failed lookup is not an error here. If it left 0, the SRID goes back to -1, and
      // db_spatial_column_sql turns that into the unknown value of the installed release.
      if (db_coordref_find_postgis_srid(inst, layer->coordref, DB_SPATIAL_KIND_POSTGIS, &srid) != 0 && srid == 0)
        srid = -1;
    }
    std::u16string owner_table = owner + u"." + table;
    rc = db_table_add_spatial_column(inst, owner.c_str(), owner_table.c_str(), spatial->name, spatial_type,
                                     spatial->spatial_kind, spatial->shape_flags, srid);
    if (rc != 0) return rc;
  }
  if ((rc = unit.commit()) != 0) return rc;
  if (spatial && layer) {
    // z and measure facts of the spatial column go to the layer's shape flags.
    int32_t zm = spatial->shape_flags & (PG_SHAPE_HAS_Z | PG_SHAPE_HAS_M);
    // Both bits are cleared before the new ones are set, so a layer marked with M whose column has
    // only Z ends with Z alone. The other flags stay, and the layer is touched only after the
    // commit.
    layer->eflags = (layer->eflags & ~(PG_SHAPE_HAS_Z | PG_SHAPE_HAS_M)) | zm;
  }
  return 0;
}

VYR_EXPORT int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* name,
                                                 const DB_COLUMN_METADATA* c) {
  if (!inst || !name || !c) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  int rc = db_table_ref(inst, name, &t);
  if (rc != 0) return rc;
  std::u16string col = db_lower(c->name);
  if (!db_identifier_ok(col)) return QO_INVALID_NAME;
  std::u16string type, geometry;
  if ((rc = db_metadata_column_type_text(inst, c, "DB_table_add_column_with_metadata", &type, &geometry)) != 0)
    return rc;
  if (type.empty()) return QO_INVALID_COLUMN_TYPE;  // a PostGIS column is added through its registration
  std::string sql = "ALTER TABLE " + t.quoted() + " ADD " + db_quote_ident(col) + db_utf8(type);
  // The same three conditions as at table creation: a default is written only if there is one, it
  // is not suppressed, and the column is not serial.
  if (c->default_text && *c->default_text && !c->suppress_default && !c->serial) {
    if ((rc = db_expression_check(inst, c->default_text, "")) != 0) return rc;
    sql += " DEFAULT " + db_utf8(c->default_text);
  }
  // Serial already implies NOT NULL, so it is not written again.
  if (!c->nullable && !c->serial) sql += " NOT NULL";
  if (c->unique) sql += " UNIQUE";
  if ((rc = DB_trans_updt_start(inst)) != 0) return rc;
  PgDdlUnit unit(inst);
  if ((rc = unit.begin()) != 0) return rc;
  if ((rc = db_sql_run(inst, sql, 1, 0)) != 0) return rc;
  // A nullable serial column needs a second statement to lift the NOT NULL that serial brings.
  // Both run in one unit, so a failure of the second does not leave the column half made.
  if (c->serial && c->nullable) {
    rc = db_sql_run(inst, "ALTER TABLE " + t.quoted() + " ALTER " + db_quote_ident(col) + " DROP NOT NULL ", 1, 0);
    if (rc != 0) return rc;
  }
  return unit.commit();
}

// The one change supported is from serial to not serial, done by dropping the default that draws
// from the sequence. The sequence and the NOT NULL stay. Of the new column only the serial flag is
// read, so a changed name or type has no effect.
VYR_EXPORT int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* name,
                                                   const DB_COLUMN_METADATA* old_column,
                                                   const DB_COLUMN_METADATA* new_column) {
  if (!inst || !name || !old_column || !new_column) return QO_INVALID_POINTER;
  if (!old_column->serial || new_column->serial) return QO_UNSUPPORTED;
  PgTableRef t;
  int rc = db_table_ref(inst, name, &t);
  if (rc != 0) return rc;
  std::u16string col = db_lower(old_column->name);
  if (!db_identifier_ok(col)) return QO_INVALID_NAME;
  rc = db_table_ddl(inst, "ALTER TABLE " + t.quoted() + " ALTER COLUMN " + db_quote_ident(col) + " DROP DEFAULT", 1);
  if (rc != 0) log_print(inst, 1, "DB_table_alter_column_with_metadata Execute error (%d).\n", rc);
  return rc;
}

// PostgreSQL keeps no DBMS XML indexes that need a clustered key first.
VYR_EXPORT int DB_add_objectid_pkcluster_xmlindex(DB_INSTANCE* inst, DB_REGINFO* registration, const VYRWCHAR*,
                                                  int32_t, const VYRWCHAR* const*, const VYRWCHAR*) {
  return inst && registration ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"
