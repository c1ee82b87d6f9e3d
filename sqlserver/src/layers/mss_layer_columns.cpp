// The spatial column of a layer's business table: the check that a table may become a
// layer (storage kind from the keyword, views, an existing geometry or geography column
// against the layer, an empty table's integer column turned native), and the column,
// attribute-data column, trigger and indexes added to it. Names go into the statements as
// bracketed identifiers; values the catalogue is asked about are bound.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_srid.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_objects.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_ddl.h"
#include "stream/mss_feature_rows.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Prepares the spatial column of a table that becomes a layer, in two calls that share the
// QO_LAYER they are given. DB_layer_verify_table checks names, owner, storage and existing shapes,
// and writes what it finds back into the layer: the bare table name, storage and view flags,
// coordinate defaults and envelope. DB_layer_alter_user_table then reads those flags to add the
// column, the attribute-data column, the trigger and the indexes, so verification has to come
// first. Columns added by ALTER TABLE go to the business table and, for a multiversioned
// registration, to its adds table too. Errors return at once, and nothing here takes back
// statements that already ran.
constexpr int32_t kHasGeomColMask = DB_HAS_GEOM_COL_MASK | kLayerMaskCadData;
constexpr int32_t kZValues = 0x10000, kMValues = 0x80000;
constexpr const char16_t* kGeomAttrColumn = u"KWX_GEOMATTR_DATA";

bool wide_ids(const DB_INSTANCE* inst) {
  // All three conditions must hold before ids count as 64 bits wide; release 103001 itself is
  // still too old, and an instance without a server configuration gets 32-bit ids.
  return inst->admin_release > 103001 && inst->server_config && inst->server_config->int64types == 1;
}
bool inline_cad(const DB_INSTANCE* inst) { return inst->admin_release > 103005 && inst->inline_cad; }
bool multiversioned(const DB_REGINFO* r) { return r && (r->object_flags & DB_REG_MULTIVERSION); }
Text col(const QO_LAYER& l) { return db_bracket_identifier(vyr::core::wstr(l.spatial_column)); }
// Anything not flagged as geometry comes out as geography, so callers must know beforehand that
// the storage is native.
Text native_type(const QO_LAYER& l) { return (l.eflags & QO_STORAGE_GEOMETRY_TYPE) ? u"geometry" : u"geography"; }

bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  // Equal only if both texts end together: "POINT" against "Points" leaves an 's' over and is
  // false.
  return *a == *b;
}

int run(DB_INSTANCE* inst, const Text& sql, bool print = true) { return db_execute_immediate(inst, sql, print, 1); }

// Rows of a count query over the business table (and the adds table of a versioned one).
int count_rows(DB_INSTANCE* inst, const Text& table, int64_t* count) {
  return db_fetch_int64(inst, u"SELECT COUNT(*) FROM " + table, count);
}

int S_add_geom_attr_data_col(DB_INSTANCE* inst, const Text& table, const Text& adds, bool versioned) {
  for (const Text* t : {&table, &adds}) {
    // The adds name is an empty text for an unversioned table, so the loop must stop before using
    // it.
    if (t == &adds && !versioned) break;
    if (int rc = run(inst, u"ALTER TABLE " + *t + u" ADD " + Text(kGeomAttrColumn) + u" VARBINARY(max) NULL", false)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_add_geom_attr_data_col::Error adding column(%d)", rc);
      return rc;
    }
  }
  return 0;
}

}  // namespace

int db_layer_add_geom_attr_column(DB_INSTANCE* inst, const QO_LAYER* l, const DB_REGINFO* reg) {
  // The registration is required because its id forms the name of the adds table.
  if (!inst || !l || !reg) return QO_INVALID_POINTER;
  const bool versioned = multiversioned(reg);
  return S_add_geom_attr_data_col(inst, db_layer_business_sql(*l),
                                  versioned ? db_layer_adds_sql(*l, reg->registration_id) : Text(), versioned);
}

int S_add_spatial_type_column(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& adds, QO_LAYER* l,
                              bool versioned, bool update_mask) {
  for (const Text* t : {&table, &adds}) {
    if (t == &adds && !versioned) break;
    // The column allows NULL because rows already in the table have no shape to put in it.
    if (int rc = run(inst, u"ALTER TABLE " + *t + u" ADD " + col(*l) + u" " + native_type(*l) + u" NULL")) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_add_spatial_type_column::Error adding adds column (%d)\n",
                       rc);
      return rc;
    }
  }
  if (inline_cad(inst) && (l->eflags & kLayerCad) && db_layer_is_native(*l)) {
    if (int rc = S_add_geom_attr_data_col(inst, table, adds, versioned)) return rc;
    // The mask bit records that the attribute column now exists. With update_mask false it is set
    // just in memory, and storing it is left to the caller.
    l->layer_mask |= kHasGeomColMask;
    if (update_mask) return db_layer_update_mask(inst, l->layer_id, l->layer_mask);
  }
  return 0;
}

namespace {

// An empty table's integer column replaced by a geometry or geography column.
int S_alter_spatial_type_column(DB_INSTANCE* inst, QO_LAYER* l, const DB_REGINFO* reg, int32_t column_count) {
  const Text table = db_layer_business_sql(*l);
  const bool versioned = multiversioned(reg);
  const Text adds = versioned ? db_layer_adds_sql(*l, reg->registration_id) : Text();
  int64_t rows = 0;
  if (int rc = count_rows(inst, table, &rows)) return rc;
  // The column is about to be dropped, so a single row in the table is enough to refuse.
  if (rows > 0) return QO_UNSUPPORTED_STORAGE;
  if (versioned) {
    if (int rc = count_rows(inst, adds, &rows)) return rc;
    if (rows > 0) return QO_UNSUPPORTED_STORAGE;
  }
  // SQL Server does not drop the only column of a table, so a one-column table is dropped whole
  // and created again with the native column.
  if (column_count == 1) {
    if (int rc = run(inst, u"DROP TABLE " + table)) return rc;
    Text create = u"CREATE TABLE " + table + u" (" + col(*l) + u" " + native_type(*l) + u" NULL";
    if (inline_cad(inst)) create += u"," + db_bracket_identifier(kGeomAttrColumn) + u" VARBINARY(max) NULL";
    if (int rc = run(inst, create + u")")) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_alter_spatial_type_column::Error alter column(%d)", rc);
      return rc;
    }
    if (inline_cad(inst)) {
      l->layer_mask |= kHasGeomColMask;
      return db_layer_update_mask(inst, l->layer_id, l->layer_mask);
    }
    return 0;
  }
  // An integer column cannot be converted to a spatial type in place, so it is dropped and added
  // again. The tables are empty and lose no values, but the column moves to the end of the column
  // order.
  if (int rc = run(inst, u"ALTER TABLE " + table + u" DROP COLUMN " + col(*l))) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_alter_spatial_type_column::Error drop column(%d)", rc);
    return rc;
  }
  if (versioned)
    if (int rc = run(inst, u"ALTER TABLE " + adds + u" DROP COLUMN " + col(*l))) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_alter_spatial_type_column::Error drop adds column (%d)\n",
                       rc);
      return rc;
    }
  return S_add_spatial_type_column(inst, table, adds, l, versioned, true);
}

// The one SRID the column's shapes carry (-1 when none has one; with the fallback, the
// layer's registered authority SRID then).
int db_layer_get_column_srid(DB_INSTANCE* inst, const QO_LAYER& l, bool fallback, int32_t* srid) {
  *srid = -1;
  vyr::odbc::CliCursor st;
  int rc = db_cursor_prepare(st, inst, u"select distinct(" + col(l) + u".STSrid) from " + db_layer_business_sql(l));
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS && fallback) return db_get_auth_srid(inst, &l, srid);
  // A table without rows and a column that does not exist yet both succeed with -1, which callers
  // read as no SRID to check against.
  if (rc == QO_NO_MORE_ROWS || rc == QO_COLUMN_NOEXIST) return 0;
  // Any other failure of this query is reported as a coordinate mismatch, not under its own code.
  if (rc != 0) return QO_COORDREF_MISMATCH;
  for (; rc == 0; rc = st.fetch()) {
    int64_t v = 0;
    bool null = false;
    db_cursor_int64(st, 1, &null, &v);
    if (null) continue;
    // NULL shapes add one NULL row, skipped above, so a second value here is a real second SRID:
    // NULL and 4326 give 4326, while 4326 and 3857 give QO_MULTIPLE_SRIDS.
    if (*srid != -1) return QO_MULTIPLE_SRIDS;
    *srid = int32_t(v);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The default geographic text goes into the caller's own buffer: the caller owns the
// description and gives at least 1,024 bytes (a server request's is on its stack).
int make_geography_default(KxCoordRef* ref) {
  if (!ref->description) return QO_INVALID_POINTER;
  return db_coordref_set_geography_default(ref);
}

bool type_allowed(const std::string& type, int32_t flags) {
  struct Rule {
    const char* name;
    int32_t bits;
  };
  static const Rule rules[] = {{"Point", 0x2}, {"Polygon", 0x10}, {"LineString", 0x4 | 0x8},
                               {"MultiPoint", 0x2 | 0x40000}, {"MultiPolygon", 0x10 | 0x40000},
                               {"MultiLineString", 0x4 | 0x8 | 0x40000}};
  // These two pass for any layer, whatever its flags.
  if (equal_nocase(type.c_str(), "NULL") || equal_nocase(type.c_str(), "GeometryCollection")) return true;
  for (const Rule& r : rules)
    if (equal_nocase(type.c_str(), r.name)) return (flags & r.bits) != 0;
  // A type outside the table, such as CircularString, is refused. For the listed ones a single
  // shared bit is enough, so either 0x4 or 0x8 admits a LineString.
  return false;
}

int db_layer_verify_spatial_type_column(DB_INSTANCE* inst, QO_LAYER* l) {
  const bool geography = (l->eflags & QO_STORAGE_GEOGRAPHY_TYPE) != 0;
  {
    // The block ends the cursor's life before the next query opens its own.
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam three[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
    int rc = db_cursor_prepare(
        st, inst,
        u"SELECT TYPE_NAME(c.user_type_id) FROM sys.objects AS o INNER JOIN    sys.columns AS c ON "
        u"o.object_id = c.object_id WHERE o.name = ?    AND o.schema_id = schema_id(?) and c.name = ?",
        three);
    if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::wstr(l->table_name));
    if (rc == 0) rc = db_cursor_set_text(st, 2, vyr::core::wstr(l->owner));
    if (rc == 0) rc = db_cursor_set_text(st, 3, vyr::core::wstr(l->spatial_column));
    if (rc == 0) rc = st.execute();
    if (rc == 0) {
      Text type;
      bool null = false;
      db_cursor_text(st, 1, &null, &type);
      // An existing column must have exactly the native type the layer's flags ask for. When the
      // query finds no row the column is not there yet, and the checks go on.
      if (db_compare_names(inst, type.c_str(), geography ? u"geography" : u"geometry") != 0) return QO_UNSUPPORTED_STORAGE;
    } else if (rc != QO_NO_MORE_ROWS) {
      return rc;
    }
  }
  int32_t data_srid = -1;
  if (int rc = db_layer_get_column_srid(inst, *l, false, &data_srid)) return rc;
  if (geography) {
    int32_t srid = 0;
    if (int rc = db_coordref_native_srid(inst, l->coordref, &srid)) {
      // A geography layer without a usable SRID is forgiven only if no stored shape has one and
      // the reference still holds its untouched defaults; it then gets the geographic default. In
      // the other cases the lookup's error stands.
      if (data_srid != -1) return rc;
      if (!db_coordref_is_unknown_default(l->coordref, l->eflags, true)) return rc;
      return make_geography_default(l->coordref);
    }
  } else if (db_coordref_is_unknown_default(l->coordref, l->eflags, true)) {
    if (int rc = make_geography_default(l->coordref)) return rc;
  }
  // No shape carries an SRID, so there is nothing whose type, Z, M or extent could be checked.
  if (data_srid == -1) return 0;
  if (geography && data_srid != l->coordref->srid) return QO_COORDREF_MISMATCH;
  const Text table = db_layer_business_sql(*l);
  {
    vyr::odbc::CliCursor st;
    int rc = db_cursor_prepare(st, inst, u"select distinct(" + col(*l) + u".STGeometryType()) from " + table);
    if (rc == 0) rc = st.execute();
    int types = 0;
    for (; rc == 0; rc = st.fetch()) {
      Text type;
      bool null = false;
      db_cursor_text(st, 1, &null, &type);
      if (null) continue;
      if (++types > 7) return QO_INVALID_SHAPE_TYPE;
      if (!type_allowed(vyr::core::narrow(type), l->eflags)) return QO_INVALID_SHAPE_TYPE;
    }
    // A failed query and a result without any type both end as QO_INVALID_SHAPE_TYPE. At least one
    // shape is known to exist here, since an SRID was found.
    if (rc != QO_NO_MORE_ROWS || types == 0) return QO_INVALID_SHAPE_TYPE;
  }
  for (const auto& [bit, letter] : {std::pair{kZValues, u"Z"}, std::pair{kMValues, u"M"}}) {
    // A layer that declares the ordinate accepts shapes with or without it. Otherwise the first
    // point of each shape is tested, and one shape carrying the value is enough to refuse the
    // table.
    if (l->eflags & bit) continue;
    int64_t n = 0;
    if (int rc = db_fetch_int64(inst, u"select count_big(*) from " + table + u" where " + col(*l) + u".STPointN(1)." +
                                          letter + u" IS NOT NULL",
                                &n))
      return rc;
    if (n != 0) return QO_INVALID_SHAPE_TYPE;
  }
  double env[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, DB_ENVELOPE_EMPTY_MAX};
  double zmin = 0, zmax = 0;
  const Text name = db_make_layer_user_table_name(*l);
  // The array points into `name`, which therefore has to live until the envelope call returns.
  const VYRWCHAR* tables[] = {name.c_str()};
  DB_QUERYINFO q{};
  q.table_count = 1;
  q.tables = tables;
  if (int rc = DB_layer_calculate_envelope(inst, l, &q, nullptr, 0, env, &zmin, &zmax)) return rc;
  // If the data reaches past the layer's envelope on any side, the envelope is replaced, not
  // widened: a layer with x from 0 to 100 and data from 10 to 120 ends up with 10 to 120.
  if (l->minx > env[0] || l->miny > env[1] || env[2] > l->maxx || env[3] > l->maxy)
    l->minx = env[0], l->miny = env[1], l->maxx = env[2], l->maxy = env[3];
  return 0;
}

int verify_table(DB_INSTANCE* inst, QO_LAYER* l, DB_REGINFO* reg) {
  TableNameParts parts;
  // The current user is the default owner for a name without one.
  if (int rc = db_parse_table_name(vyr::core::wstr(l->table_name), db_current_user_name(inst), &parts)) return rc;
  const Text database = db_bare_part(db_fold_part(inst, parts.database));
  const Text owner = db_bare_part(db_fold_part(inst, parts.owner)), table = db_bare_part(db_fold_part(inst, parts.table));
  // Every part must be an identifier: each goes into DDL later.
  for (const Text* part : {&database, &owner, &table})
    if (!part->empty() && DB_check_identifier(inst, part->c_str()) != 0) return QO_INVALID_NAME;
  // The owner part must be the current user or the instance's schema; a table of anybody else is
  // refused.
  if (db_compare_names(inst, owner.c_str(), inst->current_user) != 0 &&
      db_compare_names(inst, owner.c_str(), inst->schema_name.c_str()) != 0)
    return QO_NOT_OWNER;
  if (table.size() > 128) return QO_INVALID_NAME;
  // From here on the layer holds the folded, bare table name, and the later statements are built
  // from it. An owner or database the layer already has is kept.
  vyr::core::wcopy(l->table_name, QO_LAYER_TABLE_LEN, table);
  if (!l->owner[0]) vyr::core::wcopy(l->owner, QO_LAYER_NAME_LEN, owner);
  if (!l->database_name[0]) DB_database_get_current(inst, l->database_name);
  // A database written in the table name may only repeat the layer's own.
  if (!database.empty() && db_compare_names(inst, database.c_str(), l->database_name) != 0) return QO_INVALID_DATABASE;
  constexpr int32_t kStorage = QO_STORAGE_GEOMETRY_TYPE | 0x2000000 | 0x1000000 | QO_STORAGE_GEOGRAPHY_TYPE;
  // Storage already chosen in the flags wins; the keyword is consulted just when none of the four
  // bits is set.
  if (!(l->eflags & kStorage)) {
    // A layer without keyword reads DEFAULTS.
    DB_DBTUNE_KEYWORD* k = nullptr;
    const VYRWCHAR* keyword = l->layer_config[0] ? l->layer_config : u"DEFAULTS";
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg ? reg->object_flags : 0, keyword, &k)) return rc;
    // A keyword that is found but has no rows of its own is refused like a missing one.
    if (!k || !k->own_rows) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_layer_verify_table() Invalid Layer Configuration keyword '%s'.\n",
                       vyr::core::narrow(vyr::core::wstr(keyword)).c_str());
      return QO_DBTUNE_KEYWORD_NOTFOUND;
    }
    const std::string storage = vyr::core::narrow(vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kGEOMETRY_STORAGE)));
    // Where the instance does not allow binary storage, this keyword value quietly becomes the
    // geometry type.
    if (equal_nocase(storage.c_str(), "VYRBINARY"))
      l->eflags |= inst->common.hooks.binary_storage_allowed ? 0x1000000 : QO_STORAGE_GEOMETRY_TYPE;
    else if (equal_nocase(storage.c_str(), "OGCWKB"))
      l->eflags |= 0x2000000;
    else if (equal_nocase(storage.c_str(), "GEOMETRY"))
      l->eflags |= QO_STORAGE_GEOMETRY_TYPE;
    else if (equal_nocase(storage.c_str(), "GEOGRAPHY"))
      l->eflags |= QO_STORAGE_GEOGRAPHY_TYPE;
    else
      return QO_UNSUPPORTED_STORAGE;
  }
  if (db_layer_is_native(*l)) {
    if (int rc = db_layer_verify_spatial_type_column(inst, l)) return rc;
    // The caller may not have said that the table is a view, so the catalogue is asked. The flag
    // matters below, where a missing column is an error for a view but not for a table.
    if (!(l->eflags & kLayerIsView)) {
      vyr::odbc::CliCursor st;
      const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
      int rc = db_cursor_prepare(
          st, inst, u"SELECT COUNT(*) FROM sys.all_views where name = ? and schema_id = schema_id (?)", two);
      if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::wstr(l->table_name));
      if (rc == 0) rc = db_cursor_set_text(st, 2, vyr::core::wstr(l->owner));
      if (rc == 0) rc = st.execute();
      if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
      int64_t views = 0;
      bool null = false;
      if (rc == 0) db_cursor_int64(st, 1, &null, &views);
      if (views > 0) l->eflags |= kLayerIsView;
    }
  }
  const Text column = vyr::core::wstr(l->spatial_column);
  // The column may not be named like its table, start with '#' or contain '-'.
  if (db_compare_names(inst, column.c_str(), l->table_name) == 0 || (!column.empty() && column[0] == u'#') ||
      column.find(u'-') != Text::npos)
    return QO_INVALID_SPATIAL_COLUMN_NAME;
  // The column goes into DDL later.
  if (DB_check_identifier(inst, l->spatial_column) != 0) return QO_INVALID_NAME;
  const bool view = (l->eflags & kLayerIsView) != 0;
  const Text business = db_layer_business_sql(*l);
  vyr::odbc::CliCursor cursor;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  // The statement is only prepared, never executed: the column descriptions are all that is
  // needed.
  int rc = cursor.prepare(inst, nullptr, u"SELECT * FROM " + business, kCursorPrimary);
  if (rc == 0) rc = cursor.getColumnDefs(&count, &defs, nullptr, nullptr);
  if (rc == QO_NOTHING_TO_DESCRIBE) rc = QO_TABLE_NOEXIST;
  // A table may lack the column, since alter_user_table adds it later; a view cannot be given one.
  if (rc == QO_COLUMN_NOEXIST) return view ? QO_COLUMN_NOEXIST : 0;
  if (rc != 0) return rc;
  // Frees the column descriptions on each return below, so `found` must not be used beyond this
  // function.
  struct Freed {
    DB_COLUMN_DEF* d;
    ~Freed() { std::free(d); }
  } freed{defs};
  const DB_COLUMN_DEF* found = nullptr;
  for (int16_t i = 0; i < count; ++i)
    if (db_compare_names(inst, defs[i].name, l->spatial_column) == 0) found = &defs[i];
  if (!found) return view ? QO_COLUMN_NOEXIST : 0;
  const bool wide = wide_ids(inst);
  // The kind matters just with 64-bit ids; other instances go on with any column type.
  const bool integer = found->type == DB_CT_INTEGER || found->type == DB_CT_SHAPE || found->type == DB_CT_INT64;
  if (wide && !integer) return QO_INVALID_COLUMN_KIND;
  // For non-native storage alter_user_table accepts an existing column only while all its values
  // are NULL, which a NOT NULL column in a filled table could never meet.
  if (!found->nullable) return QO_COLUMN_NOT_NULLABLE;
  if (!view && db_layer_is_native(*l) &&
      (found->type == DB_CT_INTEGER || (wide && found->type == DB_CT_INT64)))
    return S_alter_spatial_type_column(inst, l, reg, count);
  return 0;
}

int alter_user_table(DB_INSTANCE* inst, QO_LAYER* l, DB_REGINFO* reg) {
  const Text table = db_layer_business_sql(*l);
  const bool versioned = multiversioned(reg);
  const Text adds = versioned ? db_layer_adds_sql(*l, reg->registration_id) : Text();
  const Text c = col(*l);
  bool present = true;
  {
    vyr::odbc::CliCursor st;
    int rc =
        db_cursor_prepare(st, inst,
                          versioned ? u"SELECT COUNT(*)  FROM " + adds + u" WHERE " + c +
                                          u" IS NOT NULL                        UNION                        SELECT "
                                          u"COUNT(*) FROM " +
                                          table + u" WHERE " + c + u" IS NOT NULL"
                                    : u"SELECT COUNT(*) FROM " + table + u" WHERE " + c + u" IS NOT NULL");
    if (rc == 0) rc = st.execute();
    // One query answers two questions: this code means that the column must be added, and
    // otherwise the counts tell whether it already holds values. Native columns may hold values,
    // as verification has looked at their shapes.
    if (rc == QO_COLUMN_NOEXIST) {
      present = false;
    } else if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      return rc;
    } else if (rc == 0 && !db_layer_is_native(*l)) {
      int64_t first = 0;
      bool null = false;
      db_cursor_int64(st, 1, &null, &first);
      // UNION merges equal counts, so the number of rows matters as well. Counts 0 and 0 give one
      // row of 0 and pass; 3 and 3 give one row of 3; 0 and 5 give two rows, which proves that one
      // count is not zero.
      const bool second = st.fetch() == 0;
      if (first > 0 || second) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_user_table() Invalid Spatial column (%U.%U).\n",
                         l->table_name, l->spatial_column);
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Column must be NULL before spatially enabling it.\n");
        return QO_INVALID_SPATIAL_COLUMN;
      }
    }
  }
  if (present) {
    // An existing native column gets its spatial index here only for a registration flagged as
    // history; a newly added column gets one in the next branch regardless.
    if (db_layer_is_native(*l) && reg && (reg->object_flags & DB_REG_HISTORY))
      if (int rc = db_layer_create_native_spatial_index(inst, l, reg, false)) return rc;
  } else if (db_layer_is_native(*l)) {
    if (int rc = S_add_spatial_type_column(inst, table, adds, l, versioned, true)) return rc;
    if (int rc = db_layer_create_native_spatial_index(inst, l, reg, false)) return rc;
  } else {
    const Text type = wide_ids(inst) ? u"BIGINT" : u"INTEGER";
    for (const Text* t : {&table, &adds}) {
      if (t == &adds && !versioned) break;
      const int rc = run(inst, u"ALTER TABLE " + *t + u" ADD " + c + u" " + type);
      // A failure with this DBMS code is passed over, and the loop goes on to the adds table.
      if (rc != 0 && inst->common.xerr.dbms_code != 3380) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_spatial_table() Error executing SQL (%d).\n", rc);
        // The query above has already read the table, so a table that ALTER cannot find is
        // reported as missing permission; SQL Server gives the same error for both.
        return rc == QO_TABLE_NOEXIST ? QO_NO_PERMISSIONS : rc;
      }
    }
  }
  if (inline_cad(inst) && db_layer_is_native(*l) && (l->eflags & kLayerCad) && !(l->layer_mask & 0x2000000)) {
    if (int rc = S_add_geom_attr_data_col(inst, table, adds, versioned)) return rc;
    l->layer_mask |= kHasGeomColMask;
    if (int rc = db_layer_update_mask(inst, l->layer_id, l->layer_mask)) return rc;
  }
  // Only an unversioned binary layer gets the user trigger.
  if (!versioned && db_layer_is_binary(*l)) {
    if (int rc = DB_layer_create_user_trigger(inst, l)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_user_table() Error creating trigger (%d).\n", rc);
      return rc;
    }
    // A layer in load-only mode keeps the trigger but has it switched off.
    if (l->eflags & kLayerLoadOnly)
      if (int rc = db_layer_disable_user_triggers(inst, l->layer_id)) return rc;
  }
  // Load-only mode puts the indexes off, except on Azure, where they are made at once. A first
  // grid size of -1 means no indexes in either case.
  if ((inst->azure || !(l->eflags & kLayerLoadOnly)) && l->gsize1 != -1) {
    int rc = DB_layer_enable_attr_indices(inst, l);
    if (rc == 0 && versioned) rc = DB_layer_enable_adds_indices(inst, l, reg->registration_id);
    // An object or index that is already there counts as success, so the step can be repeated on
    // the same table.
    if (rc != 0 && rc != QO_OBJECT_EXISTS && rc != QO_INDEX_EXISTS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_user_table() Error creating index (%d).\n", rc);
      return rc;
    }
  }
  return 0;
}

}  // namespace

bool db_coordref_is_unknown_default(const KxCoordRef* r, int32_t eflags, bool unknown_text) {
  if (!r) return false;
  // The expected tolerance is 2 for an ordinate the layer has and 0 for one it lacks, so the same
  // reference can be the default for one layer and not for another.
  const double ztol = (eflags & kZValues) ? 2 : 0, mtol = (eflags & kMValues) ? 2 : 0;
  // NaN counts as 0: it matches where 0 is wanted and fails where 2 is.
  auto tol = [](double v, double want) { return (std::isnan(v) ? 0.0 : v) == want; };
  if (r->srid != 0 || r->falsex != 0 || r->falsey != 0 || r->xyunits != 1 || r->falsez != 0 || r->zunits != 1 ||
      r->falsem != 0 || r->munits != 1 || !tol(r->xy_cluster_tol, 2) || !tol(r->z_cluster_tol, ztol) ||
      !tol(r->m_cluster_tol, mtol))
    return false;
  // With unknown_text false the numbers alone decide; otherwise the description must also read
  // UNKNOWN in any case, and a null one fails.
  return !unknown_text || (r->description && equal_nocase(r->description, "UNKNOWN"));
}

int db_coordref_set_geography_default(KxCoordRef* r) {
  RqObject* gcs = rq_factory_geogcs(4326);
  if (!gcs) return QO_COORDREF_MISMATCH;
  // Writes up to 1024 bytes into the caller's description, which must be that large and not null.
  const int32_t n = rq_geogcs_to_string(gcs, r->description, 1024);
  // The coordinate system is set only when its text could be written; the object made above is
  // deleted either way, before the error return.
  if (n >= 0) KxCoordRefSetCoordSys(r, gcs);
  rq_geogcs_del(gcs);
  if (n < 0) return QO_OUT_OF_MEMORY;
  r->precision = 64;
  r->falsex = r->falsey = -400;
  // Coordinates are steps of 1/xyunits counted from falsex, so x = 10 lies (10 + 400) * 1e9 =
  // 4.1e11 steps from the origin, well inside the 64-bit precision set above.
  r->xyunits = 1e9;
  r->falsez = r->falsem = -100000;
  r->zunits = r->munits = 10000;
  r->xy_cluster_tol = 8.983153e-9;
  r->z_cluster_tol = r->m_cluster_tol = 0.001;
  return 0;
}

int db_coordref_get_extent(DB_INSTANCE*, const KxCoordRef* r, double e[4]) {
  if (r && r->description && r->description[0]) {
    RqObject* cs = rq_coordsys_from_string(r->description);
    if (cs && rq_geogcs_p(cs)) {
      // 400 and 90 degrees on either side.
      e[0] = -400, e[1] = -90, e[2] = 400, e[3] = 90;
    } else if (cs) {
      RqPcsInfo info{};
      // If no extent can be worked out for a projected system, `e` keeps the values the caller put
      // in.
      if (rq_pcsinfo_generate(cs, &info) == 0) e[0] = info.minx, e[1] = info.miny, e[2] = info.maxx, e[3] = info.maxy;
    }
    if (cs) rq_coordsys_del(cs);
  }
  // A box still inverted here, with a minimum above its maximum, is the sign that the coordinate
  // system gave no extent. A caller who wants this fallback must therefore pass an inverted box.
  if (r && (e[0] > e[2] || e[1] > e[3])) {
    // The reach of the integer grid in map units: at 32-bit precision with xyunits 1000 and falsex
    // 0 it is 2147483645 / 1000, so x runs from 0 to 2147483.645.
    const double span = ((r->precision == 64 ? 9223372036854775808.0 : 2147483647.0) - 2) / r->xyunits;
    e[0] = r->falsex, e[1] = r->falsey, e[2] = r->falsex + span, e[3] = r->falsey + span;
  }
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  // Running out of memory becomes an error code here, so that exception does not cross the C
  // interface.
  try {
    return verify_table(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_alter_user_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return alter_user_table(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Foreign spatial tables are not registered on SQL Server.
int DB_layer_discover_spatial_tables(DB_INSTANCE*, QO_LAYER*, KxCoordRef**, char**, int32_t* count) {
  // The count is set to zero so that a caller looping over the results finds none; the other
  // outputs are left untouched.
  if (count) *count = 0;
  return 0;
}
// Reports success without touching the layer or the registration.
int DB_layer_register_spatial_table(DB_INSTANCE*, QO_LAYER*, DB_REGINFO*) { return 0; }

}  // extern "C"
