// Single columns of user tables. Names pass the identifier rule and are written
// quoted; values in the catalogue queries are bound. Dropping a column and its
// spatial registrations is one unit: a failure leaves column and registrations alone.
#include "tables/pg_table_columns.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tables/pg_column_types.h"
#include "statement/pg_cursor.h"
#include "catalog/pg_dbtune.h"
#include "connection/pg_error.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::pg {
namespace {

constexpr int32_t kXmlColumnStorage = 48;

std::u16string column_name(const DB_COLUMN_DEF& c) {
  // The name field may be filled to its last character with no terminator, so the scan is bounded
  // by the array length.
  size_t n = 0;
  while (n < DB_COLUMN_NAME_LEN && c.name[n]) ++n;
  return std::u16string(c.name, n);
}

// Without the system tables there is no vyr_layers to query, so callers test this before they use
// the registry.
bool has_schema(DB_INSTANCE* inst) { return inst->open.system_tables != 0; }

// Runs a bound query whose first column is a name; every value is passed to `row`.
// -4 ends the rows.
template <class F>
int names_query(DB_INSTANCE* inst, const char16_t* sql, const std::vector<std::string>& params, F row) {
  DBCursor cur;
  std::vector<PgParamDef> defs(params.size(), PgParamDef{PG_CT_STRING, 260});
  int rc = cur.prepareParams(inst, nullptr, sql, int(params.size()), defs.empty() ? nullptr : defs.data());
  for (size_t i = 0; rc == 0 && i < params.size(); ++i) rc = cur.setString(int(i + 1), 0, params[i].c_str());
  if (rc == 0) rc = cur.execute();
  // A successful execute already stands on the first row, so the body reads before it fetches. The
  // loop therefore ends normally with QO_NO_MORE_ROWS, not 0, and callers compare against that.
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR v[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, v, PG_OBJECT_NAME_LEN);
    // A null column reaches the callback as an empty string. A non-zero answer from the callback
    // stops the reading and is returned as it is, so a callback can also return QO_NO_MORE_ROWS to
    // end early as if the rows had run out.
    if (int r = row(ind ? std::u16string() : std::u16string(v))) return r;
  }
  return rc;
}

// The common layer cache answers once the services are installed and the cache is made.
bool layer_services(DB_INSTANCE* inst) { return inst->common.backend != nullptr && inst->common.layer_cache; }

}  // namespace

// Compares the type oid of the column with the spatial type oids kept on the instance. A column of
// another type is no error: the result is 0 with *kind left at DB_SPATIAL_KIND_NONE.
int db_table_spatial_column_kind(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t* kind) {
  if (!inst || !owner || !table || !column || !kind) return QO_INVALID_POINTER;
  *kind = DB_SPATIAL_KIND_NONE;
  // The type oids are loaded only while neither spatial type is known; one known oid is taken as a
  // sign that they were read before.
  if (!inst->oids.st_geometry && !inst->oids.geometry) {
    DB_PG_ERROR e = db_instance_get_type_oids(inst);
    if (e.code != 0) return e.code;
  }
  // The catalogue comparison below is exact, so the names are folded to lower case first, the form
  // in which PostgreSQL stores unquoted names.
  std::u16string o = db_lower(owner), t = db_lower(table), c = db_lower(column);
  if (!db_identifier_ok(o) || !db_identifier_ok(t) || !db_identifier_ok(c)) return QO_INVALID_NAME;
  // The column's type, from the catalogue rather than a prepared select of the column.
  int64_t oid = 0;
  int rc = db_sql_int64(inst,
                        "SELECT a.atttypid::bigint FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = "
                        "a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = " +
                            db_sql_literal(db_utf8(o)) + " AND c.relname = " + db_sql_literal(db_utf8(t)) +
                            " AND a.attname = " + db_sql_literal(db_utf8(c)) + " AND a.attnum > 0 AND NOT a.attisdropped",
                        &oid);
  // Both an empty result and an oid of 0 mean that no live column matched, whether the schema, the
  // table or the column is the missing part.
  if (rc == QO_NO_MORE_ROWS || (rc == 0 && oid == 0)) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  const PgTypeOids& k = inst->oids;
  const int64_t st[] = {k.st_geometry,   k.st_geomcollection,  k.st_point,   k.st_multipoint,
                        k.st_linestring, k.st_multilinestring, k.st_polygon, k.st_multipolygon};
  // A zero entry is a type without a known oid and must not match.
  for (int64_t s : st)
    if (s && s == oid) *kind = DB_SPATIAL_KIND_STGEOMETRY;
  if (k.geometry && k.geometry == oid) *kind = DB_SPATIAL_KIND_POSTGIS;
  return 0;
}

// Finds which column of a described table holds a layer's geometry and retypes it as a shape. The
// sources are tried in order: the layer record when the schema cache is on, then the layer cache
// for each blob column, and last one query on vyr_layers. Finding no layer column is a success
// that leaves the array as it was.
int db_table_mark_layer_blob_columns(DB_INSTANCE* inst, int16_t count, DB_COLUMN_DEF* columns,
                                     const VYRWCHAR* table) {
  if (!inst || !table || (count > 0 && !columns)) return QO_INVALID_POINTER;
  // A column already typed as a shape settles the question, and no lookup is made.
  for (int16_t i = 0; i < count; ++i)
    if (columns[i].type == DB_CT_SHAPE) return 0;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string database = t.database.empty() ? db_current_database(inst) : t.database;
  // Size and digits described the former type, so they are cleared together with the change of
  // type.
  auto make_shape = [](DB_COLUMN_DEF& c) {
    c.type = DB_CT_SHAPE;
    c.size = 0;
    c.decimal_digits = 0;
  };
  // With the schema cache on, the layer record is the final answer: the function returns from this
  // branch whether or not a column matched, and the match goes by name alone, whatever the
  // column's present type.
  if (layer_services(inst) && inst->open.schema_cache) {
    QO_LAYER* layer = nullptr;
    std::u16string user = db_current_user(inst);
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, nullptr, user.c_str(), &layer);
    if (rc != 0) return rc;
    for (int16_t i = 0; layer && i < count; ++i)
      if (wcasecmp(columns[i].name, layer->spatial_column) == 0) {
        make_shape(columns[i]);
        break;
      }
    return 0;
  }
  // Keeps the indexes of blob columns the cache did not recognise, so that one statement can ask
  // about all of them.
  std::vector<int16_t> blobs;
  for (int16_t i = 0; i < count; ++i) {
    if (columns[i].type != DB_CT_BLOB) continue;
    if (layer_services(inst) &&
        db_layer_cache_has_column(inst, database.c_str(), t.owner.c_str(), t.table.c_str(), columns[i].name)) {
      make_shape(columns[i]);
      return 0;
    }
    blobs.push_back(i);
  }
  if (blobs.empty() || !has_schema(inst)) return 0;
  std::u16string sql = from_utf8("SELECT spatial_column FROM " + db_systab_name(inst, "vyr_layers") +
                                 " WHERE database_name = lower($1) AND table_name = lower($2) AND owner = lower($3) "
                                 "AND lower(spatial_column) IN (");
  // The order has to follow the placeholders above: $1 database, $2 table, $3 owner. The blob
  // names are added after these three.
  std::vector<std::string> params = {db_utf8(database), db_utf8(t.table), db_utf8(t.owner)};
  for (size_t i = 0; i < blobs.size(); ++i) {
    // Placeholders go on from $4, so two blob columns give "lower($4), lower($5)" inside the IN
    // list. The text and the parameter are added in the same pass to keep number and value in
    // step.
    sql += from_utf8((i ? ", lower($" : "lower($") + std::to_string(i + 4) + ")");
    params.push_back(db_utf8(column_name(columns[blobs[i]])));
  }
  sql += u")";
  std::u16string first;
  int rc = names_query(inst, sql.c_str(), params, [&](const std::u16string& v) {
    first = v;
    return QO_NO_MORE_ROWS;  // the first row decides
  });
  // Both an early stop by the callback and a result without rows end in QO_NO_MORE_ROWS; `first`
  // tells them apart, as it stays empty when nothing was found.
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (first.empty()) return 0;
  for (int16_t i : blobs)
    if (wcasecmp(columns[i].name, first.c_str()) == 0) make_shape(columns[i]);
  return 0;
}

// Looks up the raster column registered for the table and retypes the array entry of that name.
// Unlike the layer marking, it does not look at the type the entry had before.
int db_table_mark_raster_columns(DB_INSTANCE* inst, int16_t count, DB_COLUMN_DEF* columns, const VYRWCHAR* table) {
  if (!inst || !table || (count > 0 && !columns)) return QO_INVALID_POINTER;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  QO_RASTERCOLUMN raster = {};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, nullptr, &raster)) return rc;
  for (int16_t i = 0; i < count; ++i)
    if (wcasecmp(columns[i].name, raster.column_name) == 0) {
      columns[i].type = DB_CT_RASTER;
      columns[i].size = 0;
      columns[i].decimal_digits = 0;
    }
  return 0;
}

// Drops the PostGIS geometry columns of a table, or just `column` when one is given, through
// DropGeometryColumn, which removes the table column as well as its registration. *counter is
// added to and never reset, so a caller can sum over several calls and must set it first.
int db_table_drop_postgis_columns(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                  int32_t* counter) {
  if (!inst || !table || !counter) return QO_INVALID_POINTER;
  if (!inst->oids.geometry) return 0;
  // The error record is read further down to judge a failed drop, so what earlier calls left in it
  // is cleared first.
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  // The schema name is looked up when the instance does not hold one yet; PostGIS may be installed
  // in a schema other than public, so its view and function are called with that name.
  if (!inst->postgis_schema[0])
    if (int rc = db_get_postgis_schema(inst)) return rc;
  std::u16string ps = db_lower(inst->postgis_schema);
  if (!db_identifier_ok(ps)) return QO_INVALID_NAME;
  std::string sql = "SELECT f_geometry_column FROM " + db_quote_ident(ps) +
                    ".geometry_columns WHERE f_table_schema = $1 AND f_table_name = $2";
  std::vector<std::string> params = {db_utf8(t.owner), db_utf8(t.table)};
  if (column && *column) {
    sql += " AND f_geometry_column = $3";
    params.push_back(db_utf8(db_lower(column)));
  }
  std::vector<std::u16string> found;
  // The names are gathered in full before the first drop, so geometry_columns is not being read
  // while the drops change what it shows.
  int rc = names_query(inst, from_utf8(sql).c_str(), params, [&](const std::u16string& v) {
    if (!v.empty()) found.push_back(v);
    return 0;
  });
  if (rc != QO_NO_MORE_ROWS) return rc;
  std::u16string database = t.database.empty() ? db_current_database(inst) : t.database;
  for (const std::u16string& c : found) {
    std::string drop = "SELECT " + db_quote_ident(ps) + ".DropGeometryColumn(" + db_sql_literal(db_utf8(database)) +
                       "," + db_sql_literal(db_utf8(t.owner)) + "," + db_sql_literal(db_utf8(t.table)) + "," +
                       db_sql_literal(db_utf8(c)) + ")";
    rc = db_sql_run(inst, drop, 1, 0);
    if (rc != 0) {
      // P0001 is the SQLSTATE of a PL/pgSQL RAISE EXCEPTION. That code or the "column not found"
      // text is taken to mean the column has gone already; the loop then goes on and still counts
      // it, while other errors end the function.
      std::u16string msg(inst->common.xerr.message);
      bool gone = db_find_nocase(msg, u"column not found") != std::u16string::npos ||
                  db_find_nocase(std::u16string(inst->common.xerr.text), u"P0001") != std::u16string::npos;
      if (!gone) return rc;
    }
    ++*counter;
  }
  return 0;
}

// Removes the registry rows of a table's ST_Geometry columns, or of one column. In contrast to the
// PostGIS function it leaves the table itself alone, so the caller has to drop the column.
// *counter grows by one for each name whose rows were deleted.
int db_table_delete_st_geometry_columns(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                        int32_t* counter) {
  if (!inst || !table || !counter) return QO_INVALID_POINTER;
  if (!inst->oids.st_geometry) return 0;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string database = t.database.empty() ? db_current_database(inst) : t.database;
  VYRWCHAR reg[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_st_geometry_columns_table_name(inst, reg)) return rc;
  std::string registry = db_utf8(reg);
  // This read goes by owner and table only, while the delete below also asks for the database
  // name.
  std::string sql = "SELECT column_name FROM " + registry + " WHERE owner_name = $1 AND table_name = $2";
  std::vector<std::string> params = {db_utf8(t.owner), db_utf8(t.table)};
  if (column && *column) {
    sql += " AND column_name = $3";
    params.push_back(db_utf8(db_lower(column)));
  }
  std::vector<std::u16string> found;
  int rc = names_query(inst, from_utf8(sql).c_str(), params, [&](const std::u16string& v) {
    if (!v.empty()) found.push_back(v);
    return 0;
  });
  if (rc != QO_NO_MORE_ROWS) return rc;
  for (const std::u16string& c : found) {
    rc = db_sql_run(inst,
                    "Delete From " + registry + " Where database_name = " + db_sql_literal(db_utf8(database)) +
                        " AND owner_name = " + db_sql_literal(db_utf8(t.owner)) +
                        " AND table_name = " + db_sql_literal(db_utf8(t.table)) +
                        " AND column_name = " + db_sql_literal(db_utf8(c)),
                    1, 0);
    // A name that was listed but has no row for this database deletes nothing; it is passed over
    // without being counted.
    if (rc == QO_NO_MORE_ROWS) continue;
    if (rc != 0) return rc;
    ++*counter;
  }
  return 0;
}

// Collects names and clauses in two parallel arrays, ordered by constraint name. On success the
// caller owns the arrays and their strings and gives them back through db_free_check_constraints.
// A table without check constraints yields 0 with a zero count and null arrays; a failure also
// leaves the outputs in that state.
int db_table_get_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, VYRWCHAR*** names,
                                   VYRWCHAR*** clauses) {
  if (!inst || !table || !count || !names || !clauses) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  *clauses = nullptr;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  // The owner part of the name decides (the current user when it has none).
  DBCursor cur;
  PgParamDef defs[3] = {{PG_CT_STRING, 160}, {PG_CT_STRING, 64}, {PG_CT_STRING, 160}};
  // PostgreSQL lists NOT NULL columns in these views as CHECK constraints too, so such entries can
  // be among the rows.
  int rc = cur.prepareParams(
      inst, nullptr,
      u"          SELECT c.CONSTRAINT_NAME, c.CHECK_CLAUSE          FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS c "
      u"INNER JOIN         INFORMATION_SCHEMA.TABLE_CONSTRAINTS t     ON (c.CONSTRAINT_NAME = t.CONSTRAINT_NAME) AND "
      u"      (c.CONSTRAINT_SCHEMA = t.CONSTRAINT_SCHEMA) AND       (c.CONSTRAINT_CATALOG = t.CONSTRAINT_CATALOG)   "
      u"  WHERE t.TABLE_CATALOG = $1 AND           t.TABLE_SCHEMA = $2 AND              t.TABLE_NAME = $3 and "
      u"t.CONSTRAINT_TYPE = 'CHECK' ORDER BY c.CONSTRAINT_NAME",
      3, defs);
  std::string db = db_utf8(t.database.empty() ? db_current_database(inst) : t.database), ow = db_utf8(t.owner),
              tb = db_utf8(t.table);
  if (rc == 0) rc = cur.setString(1, 0, db.c_str());
  if (rc == 0) rc = cur.setString(2, 0, ow.c_str());
  if (rc == 0) rc = cur.setString(3, 0, tb.c_str());
  if (rc == 0) rc = cur.execute();
  std::vector<VYRWCHAR*> n, c;
  // Frees the strings gathered so far and hands the code through, so that an error exit stays a
  // single return.
  auto fail = [&](int code) {
    for (VYRWCHAR* p : n) std::free(p);
    for (VYRWCHAR* p : c) std::free(p);
    return code;
  };
  // Copies one column of the current row to the heap. A null value gives a null pointer and still
  // returns 0, so only a failed allocation counts as an error.
  auto value = [&](int col, VYRWCHAR** out) {
    *out = nullptr;
    int ind = 0;
    int32_t len = 0;
    cur.getLength(col, &ind, &len);
    if (ind) return 0;
    // The length is asked for first because a check clause has no fixed upper size; the extra
    // element is for the terminator.
    std::vector<VYRWCHAR> buf(size_t(len > 0 ? len : 0) + 1);
    cur.getWString(col, &ind, buf.data(), buf.size());
    *out = db_wdup(buf.data());
    return *out ? 0 : QO_OUT_OF_MEMORY;
  };
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR *a = nullptr, *b = nullptr;
    // These two strings are not in the vectors yet, so `fail` would miss them. When the second
    // copy fails, the first is freed here.
    if (value(1, &a) || value(2, &b)) {
      std::free(a);
      std::free(b);
      return fail(QO_OUT_OF_MEMORY);
    }
    n.push_back(a);
    c.push_back(b);
  }
  if (rc != QO_NO_MORE_ROWS) return fail(rc);
  // Leaves before the allocations, since malloc of zero bytes may return null and would then look
  // like lack of memory.
  if (n.empty()) return 0;
  *names = static_cast<VYRWCHAR**>(std::malloc(n.size() * sizeof(VYRWCHAR*)));
  *clauses = static_cast<VYRWCHAR**>(std::malloc(c.size() * sizeof(VYRWCHAR*)));
  // One of the two allocations may have succeeded, so both are freed and both outputs set back to
  // null before the strings go.
  if (!*names || !*clauses) {
    std::free(*names);
    std::free(*clauses);
    *names = *clauses = nullptr;
    return fail(QO_OUT_OF_MEMORY);
  }
  // Only the pointers are copied. The strings now belong to the caller's arrays, so `fail` must
  // not be used after this point.
  std::memcpy(*names, n.data(), n.size() * sizeof(VYRWCHAR*));
  std::memcpy(*clauses, c.data(), c.size() * sizeof(VYRWCHAR*));
  *count = int32_t(n.size());
  return 0;
}

// Takes what db_table_get_check_constraints returned, with the same count. Either array may be
// null, as may single entries, because free accepts null.
void db_free_check_constraints(int32_t count, VYRWCHAR** names, VYRWCHAR** clauses) {
  for (int32_t i = 0; i < count; ++i) {
    if (names) std::free(names[i]);
    if (clauses) std::free(clauses[i]);
  }
  std::free(names);
  std::free(clauses);
}

// Adds a check constraint to a table, typically with a name and clause read from another one. An
// empty clause is a success that changes nothing.
int db_table_add_check_constraint(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* name,
                                  const VYRWCHAR* clause) {
  if (!inst || !table) return QO_INVALID_POINTER;
  if (!clause || !*clause) return 0;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::string sql = "ALTER TABLE " + t.quoted() + " ADD ";
  // A source name "Chk_Area" becomes "a_chk_area". Without a name the CONSTRAINT part is left out
  // and PostgreSQL picks one.
  if (name && *name) {
    // "a_" keeps copied constraints apart from the source table's own.
    std::u16string n = u"a_" + db_lower(name);
    // The name is tested with its prefix, since that is the form PostgreSQL has to accept.
    if (!db_identifier_ok(n)) return QO_INVALID_NAME;
    sql += "CONSTRAINT " + db_quote_ident(n) + " ";
  }
  // One expression over the table's own columns, parsed under the caller's rights.
  if (int rc = db_expression_check(inst, clause, t.quoted())) return rc;
  // A DDL statement takes no bound parameters, so the clause goes in as text. The expression check
  // must therefore stay ahead of this line.
  sql += "CHECK (" + db_utf8(clause) + ")";
  if (int rc = DB_trans_updt_start(inst)) return rc;
  return db_table_ddl(inst, sql, 1);
}

int db_table_add_raster_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string c = db_lower(column);
  if (!db_identifier_ok(c)) return QO_INVALID_NAME;
  // The ST_Raster type is not part of this system; without it there is nothing to add.
  if (!inst->oids.st_raster) return QO_TYPE_MISSING;
  if (int rc = DB_trans_updt_start(inst)) return rc;
  // The column is made nullable, so rows already in the table need no value for it.
  return db_table_ddl(inst, "ALTER TABLE " + t.quoted() + " ADD " + db_quote_ident(c) + " ST_RASTER NULL", 1);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Builds one ALTER TABLE statement from the column definition, with the native type chosen under
// the table's configuration keyword. Keyword, name and type are all settled before the transaction
// is started, so a refused definition returns without touching the table.
VYR_EXPORT int DB_table_add_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_DEF* column,
                                   const DB_REGINFO* reg) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  DB_DBTUNE_KEYWORD* kw = nullptr;
  // Without a registration, or with an empty keyword, `kw` stays null and the type is chosen with
  // no keyword settings.
  if (reg && reg->config_keyword[0]) {
    if (int rc = db_dbtune_get_keyword(inst, 0, reg->config_keyword, &kw)) return rc;
    // The default keyword itself may have no rows (an empty DBTUNE): the DBMS's defaults
    // then. Any other keyword must have rows of its own.
    if (!kw || !kw->own_rows) {
      // The lookup can succeed without rows of the keyword's own. For "DEFAULTS" the code then
      // goes on with a null `kw`; for another name it stops, so a misspelt keyword is reported and
      // not silently replaced by default settings.
      if (vyr::common::db_dbtune_keyword_name(reg->config_keyword) != u"DEFAULTS") return QO_DBTUNE_KEYWORD_NOTFOUND;
      kw = nullptr;
    }
  }
  // Only a keyword that was found can rule out the native XML type; with a null `kw` the test is
  // skipped.
  if (column->type == DB_CT_XML && kw) {
    const VYRWCHAR* xs = db_dbtune_param_get_string(kw, kXmlColumnStorage);
    if (xs && wcasecmp(xs, u"VYR_XML") == 0) {
      log_print(inst, 0,
                "Attempt to create native DB XML type failed because the dbtune keyword XML_COLUMN_STORAGE "
                "parameter is set to VYR_XML type.\n");
      return QO_INVALID_COLUMN_TYPE;
    }
  }
  std::u16string name = db_lower(column_name(*column));
  if (!db_identifier_ok(name)) return QO_INVALID_NAME;
  std::u16string type;
  if (int rc = S_get_native_type(inst, column, &type, kw)) return rc;
  std::string sql = "ALTER TABLE " + t.quoted() + " ADD COLUMN " + db_quote_ident(name) + " " + db_utf8(type);
  // Just the value 1 makes the column nullable; other values give NOT NULL. PostgreSQL refuses a
  // NOT NULL column without a default on a table that already has rows, and that error comes back
  // from the DDL call.
  sql += column->nullable == 1 ? " NULL" : column->type == DB_CT_UUID ? " NOT NULL " : " NOT NULL";
  int rc = DB_trans_updt_start(inst);
  if (rc == 0) rc = db_table_ddl(inst, sql, 1);
  // The log uses the table name as the caller gave it, not the resolved one.
  if (rc != 0) log_print(inst, 1, "DB_table_add_column(%s) Execute DDL Error (%d)\n", db_utf8(table).c_str(), rc);
  return rc;
}

// Drops a column together with its PostGIS and ST_Geometry registrations. It first finds out
// whether the column belongs to a layer, then opens a DDL unit, clears the registrations of a
// column that does not, drops the column and commits the unit.
VYR_EXPORT int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string c = db_lower(column);
  if (!db_identifier_ok(c)) return QO_INVALID_NAME;
  bool layer_column = false;
  // The layer lookup needs both the system tables and the installed services; without them the
  // column is treated as one that belongs to no layer.
  if (has_schema(inst) && layer_services(inst)) {
    QO_LAYER* layer = nullptr;
    std::u16string user = db_current_user(inst);
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, user.c_str(), &layer);
    // No layer on this column is an ordinary answer; other errors stop the drop before anything
    // has changed.
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    layer_column = rc == 0 && layer;
  }
  int rc = DB_trans_updt_start(inst);
  if (rc != 0) return rc;
  // Registrations and the column go together or not at all.
  PgDdlUnit unit(inst);
  // Each return between here and the commit at the end leaves the unit uncommitted, so new steps
  // that must succeed or fail with the drop belong between the two.
  if ((rc = unit.begin()) != 0) return rc;
  int32_t removed = 0;
  // For a layer's column the registrations are left as they are, and only the column is dropped
  // here.
  if (!layer_column) {
    if ((rc = db_table_drop_postgis_columns(inst, table, c.c_str(), &removed)) != 0) return rc;
    if ((rc = db_table_delete_st_geometry_columns(inst, table, c.c_str(), &removed)) != 0) return rc;
  }
  // CASCADE also removes what depends on the column, such as views that select it, where a plain
  // drop would be refused.
  rc = db_sql_run(inst, "ALTER TABLE " + t.quoted() + " DROP COLUMN " + db_quote_ident(c) + " CASCADE", 1, 0);
  // After DropGeometryColumn has taken the column, `removed` is 1 and the missing column counts as
  // success. With `removed` at 0 the same code remains an error, so a wrong column name is still
  // reported to the caller.
  if (rc == QO_COLUMN_NOEXIST && removed > 0) rc = 0;  // the registration's own drop took it
  if (rc != 0) {
    log_print(inst, 1, "DB_table_drop_column(%s) Execute DDL Error (%d)\n", db_utf8(table).c_str(), rc);
    return rc;
  }
  return unit.commit();
}

}  // extern "C"
