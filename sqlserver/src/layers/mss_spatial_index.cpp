/*
 * Creates, describes, rebuilds and drops the spatial index of a table column, measures the
 * column's extent, and gives the SQL type and coordinate reference of spatial columns. Index work
 * takes one of two paths: a layer in binary storage has a grid table maintained by the layer
 * functions, while geometry and geography columns get a native SQL Server index through generated
 * DDL. On both paths a layer's record is changed in the cache and written back as the last step,
 * after the index work has succeeded. The entry points check their pointers and turn exceptions
 * into error codes, and several of them repeat their work after a lost connection. That work
 * therefore has to be able to start again from the beginning.
 */
#include "layers/mss_spatial_index.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "layers/mss_grid_stream.h"
#include "layers/mss_layers.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "schema/mss_privileges.h"
#include "schema/mss_spatial_refs.h"
#include "schema/mss_table_ddl.h"
#include "schema/mss_table_describe.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// The two kinds are the same values that callers pass to DB_table_get_spatial_extent.
constexpr int32_t kIndexGeography = 1;
constexpr int32_t kIndexGeometry = 2;
// Two flag bits tested together: either one marks a layer whose index is a grid table.
constexpr int32_t kIndexBinaryStorage = 0x1000000 | 0x2000000;
constexpr int32_t kIndexNoSpatialIndex = 0x40000000;

}  // namespace

// Reads the native spatial indexes of a table from the system catalog, one record for each indexed
// column. The numbers used to read the columns below follow the order of this select list, so the
// two must be changed together.
int S_get_spatial_indexes(DB_INSTANCE* inst, const Text& table, std::vector<SPATIAL_INDEX_ROW>* rows) {
  rows->clear();
  const bool azure = inst->azure != 0;
  Text sql =
      u"SELECT SI.name, SC.name, SI.tessellation_scheme,\n"
      u"  ST.bounding_box_xmin,ST.bounding_box_ymin,ST.bounding_box_xmax,ST.bounding_box_ymax,\n"
      u"  ST.level_1_grid_desc,ST.level_2_grid_desc,ST.level_3_grid_desc,ST.level_4_grid_desc,\n"
      u"  ST.cells_per_object,SI.allow_page_locks,\n";
  // On Azure the data space is neither selected nor joined, so column 17 exists only on other
  // servers and is read under the same condition.
  sql += azure ? u"  SI.fill_factor, SI.is_padded, SI.allow_row_locks\n"
               : u"  SI.fill_factor, SI.is_padded, SI.allow_row_locks,DS.name\n";
  sql +=
      u"FROM sys.spatial_indexes SI INNER JOIN sys.spatial_index_tessellations ST\n"
      u"  ON SI.object_id = ST.object_id AND SI.index_id = ST.index_id\n"
      u"  INNER JOIN sys.index_columns IC ON SI.index_id = IC.index_id\n"
      u"  AND SI.object_id = IC.object_id\n"
      u"  INNER JOIN sys.columns SC ON IC.object_id = SC.object_id\n"
      u"  AND IC.column_id = SC.column_id\n";
  if (!azure) sql += u"  INNER JOIN sys.data_spaces DS \n  ON DS.data_space_id = SI.data_space_id\n";
  // The name is put into the text as a literal with its quotes escaped. OBJECT_ID gives NULL for
  // an unknown table, so such a table yields an empty list and no error.
  sql += u"WHERE SI.object_id = OBJECT_ID(N'" + db_escape_quotes(table) + u"')\n";
  // One line: the statement log keeps a statement a line.
  for (char16_t& c : sql)
    if (c == u'\n') c = u' ';
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorDefault);
  // A successful execute already stands on the first row; fetch moves on at the end of each round.
  for (; rc == 0; rc = cursor.fetch()) {
    SPATIAL_INDEX_ROW row;
    VYRWCHAR text[129];
    int null = 0;
    auto wide_column = [&](int16_t c, Text* out) {
      // The buffer is emptied before each read, and a NULL column becomes an empty string, so no
      // text from the previous column is carried over.
      text[0] = 0;
      int r = cursor.getWString(c, &null, text, 129);
      *out = null ? Text() : vyr::core::wstr(text);
      return r;
    };
    rc = wide_column(1, &row.index_name);
    if (rc == 0) rc = wide_column(2, &row.column_name);
    if (rc == 0) rc = wide_column(3, &row.scheme);
    // Columns 4 to 7 are the box in the order xmin, ymin, xmax, ymax, and columns 8 to 11 the four
    // grid levels.
    for (int16_t i = 0; rc == 0 && i < 4; ++i) rc = cursor.getDouble(int16_t(4 + i), &null, &row.box[i]);
    for (int16_t i = 0; rc == 0 && i < 4; ++i) rc = wide_column(int16_t(8 + i), &row.levels[i]);
    if (rc == 0) rc = cursor.getInt(12, &null, &row.cells_per_object);
    if (rc == 0) rc = cursor.getShort(13, &null, &row.allow_page_locks);
    if (rc == 0) rc = cursor.getShort(14, &null, &row.fill_factor);
    if (rc == 0) rc = cursor.getShort(15, &null, &row.is_padded);
    if (rc == 0) rc = cursor.getShort(16, &null, &row.allow_row_locks);
    if (rc == 0 && !azure) rc = wide_column(17, &row.data_space);
    if (rc != 0) return rc;
    rows->push_back(std::move(row));
  }
  // Running out of rows is the normal end, also when there was no row at all.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int S_describe_spatial_index(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column, SPATIAL_INDEX_INFO* info) {
  *info = SPATIAL_INDEX_INFO{};
  std::vector<SPATIAL_INDEX_ROW> rows;
  if (int rc = S_get_spatial_indexes(inst, table, &rows)) return rc;
  const SPATIAL_INDEX_ROW* found = nullptr;
  // SQL Server allows several spatial indexes on one column. With more than one there is no single
  // answer, so the call fails instead of picking one.
  for (const SPATIAL_INDEX_ROW& row : rows) {
    if (db_compare_names(inst, row.column_name.c_str(), column) != 0) continue;
    if (found) return QO_MULTIPLE_SPATIAL_INDEXES;
    found = &row;
  }
  if (!found) return QO_INDEX_NOEXIST;
  // Just the name and the box are filled in. The grid sizes keep the values of an empty record,
  // set at the start.
  vyr::core::wcopy(info->index_name, DB_SPATIAL_INDEX_NAME_LEN, found->index_name);
  info->minx = found->box[0], info->miny = found->box[1], info->maxx = found->box[2], info->maxy = found->box[3];
  return 0;
}

// Builds the CREATE SPATIAL INDEX text. The index, table and column names go in as given, so the
// caller must have put brackets around any name that needs them. Any kind other than geography is
// written as geometry.
Text S_spatial_index_sql(int32_t kind, int32_t level, bool azure, bool table_form, const Text& index,
                         const Text& table, const Text& column, const double box[4]) {
  // The automatic grid starts one level later on Azure: at level 6 an Azure server gets the
  // explicit MEDIUM grids and another server the automatic one.
  const bool automatic = azure ? level > 6 : level > 5;
  const Text head = u"CREATE SPATIAL INDEX " + index + u" ON " + table + u" (" + column + u") USING ";
  // A geography index covers the whole globe and takes no bounding box, so the box is not read
  // here.
  if (kind == kIndexGeography)
    return head + (automatic ? u"GEOGRAPHY_AUTO_GRID      WITH (CELLS_PER_OBJECT = 16)"
                             : u"GEOGRAPHY_GRID      WITH (GRIDS = (MEDIUM, MEDIUM, MEDIUM, MEDIUM), "
                               u"CELLS_PER_OBJECT = 16)");
  // The first parenthesis opened here stays open; the CELLS_PER_OBJECT part added below closes it.
  const Text bounds = u"(BOUNDING_BOX = (" + db_sql_fixed(box[0]) + u"," + db_sql_fixed(box[1]) + u"," + db_sql_fixed(box[2]) + u"," +
                      db_sql_fixed(box[3]) + u")";
  // The table form differs from the other by one space after the comma and has no effect on the
  // index.
  if (automatic)
    return head + u"GEOMETRY_AUTO_GRID WITH       " + bounds + (table_form ? u", " : u",") + u"CELLS_PER_OBJECT = 16)";
  return head + u"GEOMETRY_GRID WITH       " + bounds +
         u",      GRIDS = (MEDIUM, MEDIUM, MEDIUM, MEDIUM), CELLS_PER_OBJECT = 16)";
}

// Lets the server build a name from the column's first six characters in upper case and its
// catalog ids. Column Location, with column id 4 in object 1234, gives LOCATI_1234_4_SIDX. The ids
// keep names apart when two columns begin alike.
int S_make_spatial_index_name(DB_INSTANCE* inst, const Text& owner_table, const Text& column, Text* name) {
  vyr::odbc::CliCursor cursor;
  const int32_t pairs[] = {DB_CT_NSTRING, 226, DB_CT_NSTRING, 32};
  int rc = cursor.prepareParamsKind(
      inst, nullptr,
      u"SELECT UPPER(SUBSTRING(name,1,6)) + '_' + CAST (object_id AS varchar(10))  + '_' + CAST (column_id AS "
      u"varchar(10)) + '_SIDX'  FROM sys.columns WHERE object_id = OBJECT_id(?) and name = ?",
      2, pairs, true, kCursorDefault);
  if (rc == 0) rc = cursor.setWString(1, 0, owner_table.c_str());
  if (rc == 0) rc = cursor.setWString(2, 0, column.c_str());
  if (rc == 0) rc = cursor.execute();
  // No row means that the catalog knows no such column in this table.
  if (rc == QO_NO_MORE_ROWS) return QO_COLUMN_NOEXIST;
  if (rc != 0) return rc;
  VYRWCHAR text[129] = {};
  int null = 0;
  if ((rc = cursor.getWString(1, &null, text, 129)) != 0) return rc;
  *name = vyr::core::wstr(text);
  return 0;
}

// Measures the column by letting the server take the minimum and maximum over the envelopes of its
// shapes. Table and column are pasted into the text, so they must arrive as finished SQL names.
int S_table_get_spatial_extent(DB_INSTANCE* inst, const Text& table, const Text& column, int32_t kind, int32_t srid,
                               double envelope[4]) {
  // The envelope starts empty, with its minimum above its maximum, and this is set anew on each
  // call so that a repeated attempt does not see values from the one before.
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  Text value;
  if (kind == kIndexGeometry)
    value = column;
  else if (kind == kIndexGeography)
    value = u"geometry::STGeomFromWKB(" + column + u".STAsBinary()," + vyr::common::db_decimal(srid) + u")";
  else
    return QO_INVALID_PARAM_VALUE;
  // The envelope is a rectangle whose first point is the lower left corner and whose third is the
  // opposite one. For a shape from (2,3) to (8,9), point 1 gives the minimum 2 and 3, and point 3
  // the maximum 8 and 9.
  auto corner = [&](const char16_t* f, const char16_t* point, const char16_t* axis) {
    return Text(f) + u"(((" + value + u".STEnvelope()).STPointN(" + point + u"))." + axis + u")";
  };
  const Text sql = u"SELECT " + corner(u"min", u"1", u"STX") + u"," + corner(u"min", u"1", u"STY") + u"," +
                   corner(u"max", u"3", u"STX") + u"," + corner(u"max", u"3", u"STY") + u" FROM " + table;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, 0, nullptr, true, kCursorDefault);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  for (int16_t i = 0; i < 4; ++i) {
    int null = 0;
    double v = 0;
    if ((rc = cursor.getDouble(int16_t(i + 1), &null, &v)) != 0) return rc;
    // Aggregates over an empty table return one row of NULLs. Those leave the envelope inverted,
    // which is how the callers see that there was nothing to measure.
    if (!null) envelope[i] = v;
  }
  return 0;
}

// Gives the SQL type text for a column. For a shape column the storage word is GEOMETRY or
// GEOGRAPHY and any other spatial kind is refused; for other columns the word stays empty and
// type, size and digits decide.
int S_column_get_spatial_sql_type(DB_INSTANCE* inst, const DB_COLUMN_METADATA& column, Text* out) {
  out->clear();
  Text word;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  if (column.column_type == DB_CT_SHAPE) {
    if (column.spatial_kind == kIndexGeometry) {
      word = u"GEOMETRY";
    } else if (column.spatial_kind == kIndexGeography) {
      // Z and M values in geography came with server level 6.
      if ((column.shape_flags & (0x10000 | 0x80000)) && level < 6) return QO_ANNOTATION_REFUSED;
      word = u"GEOGRAPHY";
    } else {
      return QO_UNSUPPORTED_STORAGE;
    }
  }
  DB_COLUMN_DEF def{};
  def.type = column.column_type;
  def.size = column.size;
  def.decimal_digits = column.decimal_digits;
  NativeTypeOptions options;
  options.server_level = level;
  options.geometry_storage = word;
  options.metadata = true;
  return db_native_type_text(inst, def, options, out);
}

int S_table_get_coordref(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  // The description buffer is the caller's (1,024 bytes, as the server gives it).
  constexpr size_t kDescriptionBytes = 1024;
  // Built just to learn whether the projection library knows the SRID, and freed at once. The
  // reference itself is filled in by the call below.
  RqObject* known = rq_factory_coordsys(srid);
  int rc = 0;
  if (known) {
    rq_coordsys_del(known);
    if (int32_t kx = MUB_coordref_get_default_offsets_units(srid, 0x90080, ref)) return MUB_map_shape_error_to_vyr(kx);
    // A description that cannot be written is left empty and does not fail the call. A caller that
    // wants none may leave the pointer null.
    if (ref->description && rq_coordsys_to_string(ref->coordsys, ref->description, kDescriptionBytes) < 0)
      ref->description[0] = 0;
  } else {
    // An SRID unknown to the library is looked for among the stored references by its authority
    // number. If it is not there either, the caller gets the default reference with an empty
    // description.
    rc = db_srid_get_coordref_by_auth(inst, srid, ref);
    if (rc == QO_COORDSYS_UNKNOWN) {
      if (ref->description) ref->description[0] = 0;
      rc = db_coordref_set_default(ref);
    }
  }
  // The SRID asked for is set last, over whatever the steps above put there, so even the default
  // reference carries it.
  if (rc == 0) ref->srid = srid;
  return rc;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

using Text = std::u16string;

// A table the caller names for an index operation: split, in the current database, and
// owned by the connected user (or, without the engine's tables, the default schema).
struct IndexTable {
  TableNameParts parts;
  Text sql;        // [owner].[table]
  Text qualified;  // database.owner.table as the engine names tables
  Text owner, table;
};

// Resolves a table name for index work and refuses a table that the connected user does not own.
// On success it has filled in the bracketed name for SQL and the three-part name used to find
// registrations and layers.
int index_table(DB_INSTANCE* inst, const VYRWCHAR* name, IndexTable* t) {
  if (int rc = db_split_in_current_database(inst, name, &t->parts, &t->sql)) return rc;
  t->owner = db_bare_part(t->parts.owner);
  t->table = db_bare_part(t->parts.table);
  const Text user = db_current_user_name(inst);
  bool owner_ok = db_compare_names(inst, t->owner.c_str(), user.c_str()) == 0;
  if (!owner_ok && !inst->system_tables) {
    Text schema;
    // If the schema cannot be read, the owner stays unmatched and the call ends with QO_NOT_OWNER.
    if (db_get_schema_name(inst, &schema) == 0) owner_ok = db_compare_names(inst, t->owner.c_str(), schema.c_str()) == 0;
  }
  if (!owner_ok) return QO_NOT_OWNER;
  t->qualified = db_make_three_part_name(db_bare_part(t->parts.database), t->owner, t->table);
  return 0;
}

// The table's registration through the server; -220 (none) leaves *found false.
int table_registration(DB_INSTANCE* inst, const Text& table, DB_REGINFO* reg, bool* found) {
  *found = false;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return 0;
  const int rc = h.registration_by_name_hook(h.server_context, table.c_str(), reg);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  *found = true;
  return 0;
}

// The layer of the table's column; -20 (none) gives a null layer.
int column_layer(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column, QO_LAYER** layer) {
  *layer = nullptr;
  const int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), column, nullptr, layer);
  if (rc == QO_LAYER_NOEXIST) {
    *layer = nullptr;
    return 0;
  }
  return rc;
}

bool multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

// Names the adds table of a multiversioned table from its registration id, database and owner.
// Creating, rebuilding and dropping use this same name.
Text adds_index_table(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  return db_make_adds_table_name(inst, reg.registration_id, reg.database_name, reg.owner);
}

int S_create_native_spatial_index(DB_INSTANCE* inst, const Text& sql) {
  vyr::odbc::CliCursor cursor;
  return cursor.prepareAndExecuteDefault(inst, nullptr, sql);
}

// table_form: the text of an index made from an extent alone.
int S_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                           SPATIAL_INDEX_INFO info, bool table_form = false) {
  IndexTable t;
  if (int rc = index_table(inst, table, &t)) return rc;
  // The name is checked before it is put into any SQL text.
  if (DB_check_identifier(inst, column) != 0) return QO_INVALID_NAME;
  const Text col = vyr::core::wstr(column), col_sql = db_bracket_identifier(col);
  QO_LAYER* layer = nullptr;
  DB_REGINFO reg{};
  bool registered = false;
  // Without the engine's tables there are no layers or registrations to look for, and the table is
  // treated as a plain one.
  if (inst->system_tables) {
    if (int rc = column_layer(inst, t.qualified, column, &layer)) return rc;
    if (layer)
      if (int rc = table_registration(inst, t.qualified, &reg, &registered)) return rc;
  }
  if (layer && (layer->eflags & kIndexBinaryStorage)) {
    // A grid index: the layer functions build it, on a stream of the connection.
    double sizes[3] = {info.gsize1, info.gsize2, info.gsize3};
    int rc = 0;
    {
      // The private stream lives in this inner block and is gone before the index statements below
      // are run.
      MssPrivateStream grid(inst);
      DB_STREAM* stream = nullptr;
      // Written as a negation so that zero, a negative size and NaN all lead to a calculation. The
      // three sizes are then calculated together, replacing the second and third the caller gave.
      if (!(sizes[0] > 0)) {
        rc = grid.get(&stream);
        if (rc == 0) rc = DB_layer_calculate_grid_sizes(stream, layer, &sizes[0], &sizes[1], &sizes[2]);
        if (rc == QO_NO_SPATIAL_COLUMN) sizes[0] = sizes[1] = sizes[2] = 0, rc = 0;  // too few shapes
      }
      if (rc != 0) return rc;
      // The generator is handed just the layer, so the sizes have to be in its record first.
      layer->gsize1 = sizes[0], layer->gsize2 = sizes[1], layer->gsize3 = sizes[2];
      // The stream is asked for again because the branch above is skipped when the caller gave a
      // size. With a size of 0 there are no grid rows to generate.
      if (sizes[0] > 0 && (rc = grid.get(&stream)) == 0) rc = DB_layer_generate_spix(stream, layer);
      if (rc != 0) return rc;
    }
    if (sizes[0] > 0 && (rc = DB_layer_enable_spix_indices(inst, layer->layer_id)) != 0) return rc;
    if ((rc = DB_layer_enable_attr_indices(inst, layer)) != 0) return rc;
    if (registered && multiversioned(reg) && (rc = DB_layer_enable_adds_indices(inst, layer, reg.registration_id)) != 0) return rc;
    // The flag tells whether the layer has a spatial index. With too few shapes for a grid it is
    // set, although the call succeeds.
    if (sizes[0] > 0) layer->eflags &= ~kIndexNoSpatialIndex;
    else layer->eflags |= kIndexNoSpatialIndex;
    return DB_sp_layers_def_update(inst, layer);
  }
  int32_t kind = 0;
  if (int rc = db_column_get_spatial_kind(inst, t.owner, t.table, col, &kind)) return rc;
  double box[4] = {info.minx, info.miny, info.maxx, info.maxy};
  // A geometry index needs a box with width and height. One that is inverted or flat, such as
  // 0,0,0,0, is replaced by the extent of the column; geography skips this because its index has
  // no box.
  if (kind == kIndexGeometry && !(box[1] < box[3] && box[0] < box[2])) {
    if (int rc = S_table_get_spatial_extent(inst, t.sql, col_sql, kind, 0, box)) return rc;
    // A box still inverted after measuring means that the column holds no shape.
    if (box[0] > box[2] || box[1] > box[3]) {
      // No shape to measure: a layer's envelope bounds the index, and without a layer
      // there is no coordinate reference to take a default from.
      if (!layer || layer->minx > layer->maxx || layer->miny > layer->maxy) return QO_NO_SPATIAL_COLUMN;
      box[0] = layer->minx, box[1] = layer->miny, box[2] = layer->maxx, box[3] = layer->maxy;
    }
  }
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const bool azure = inst->azure != 0;
  if (!layer) {
    // An empty name asks for one built from the catalog. With no layer there is no record to keep,
    // so the result of the statement is the result of the call.
    Text name = vyr::core::wstr(info.index_name);
    if (name.empty())
      if (int rc = S_make_spatial_index_name(inst, t.owner + u"." + t.table, col, &name)) return rc;
    return S_create_native_spatial_index(inst,
                         S_spatial_index_sql(kind, level, azure, table_form, db_bracket_identifier(name), t.sql, col_sql, box));
  }
  // A layer's index has a fixed name, S12_idx for layer 12, and the name in the caller's record is
  // not used.
  const Text index = u"S" + vyr::common::db_decimal(layer->layer_id) + u"_idx";
  if (int rc = S_create_native_spatial_index(inst, S_spatial_index_sql(kind, level, azure, false, index, t.sql, col_sql, box)))
    return rc;
  // The adds table of a multiversioned layer holds shapes too and gets its own index with the same
  // bounds. Its name, such as SA12_idx, is built again in the rebuild and the drop and must stay
  // the same in all three.
  if (registered && multiversioned(reg)) {
    const Text adds_index = u"SA" + vyr::common::db_decimal(layer->layer_id) + u"_idx";
    if (int rc = S_create_native_spatial_index(
            inst, S_spatial_index_sql(kind, level, azure, false, adds_index, adds_index_table(inst, reg), col_sql, box)))
      return rc;
  }
  layer->gsize1 = -6, layer->gsize2 = 0, layer->gsize3 = 0;
  if (int rc = DB_layer_enable_attr_indices(inst, layer)) return rc;
  if (registered && multiversioned(reg))
    if (int rc = DB_layer_enable_adds_indices(inst, layer, reg.registration_id)) return rc;
  layer->eflags &= ~kIndexNoSpatialIndex;
  return DB_sp_layers_def_update(inst, layer);
}

// The same from an inverted box: the column's extent bounds it; an existing index is made.
int S_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  // The inverted box makes the creation measure a geometry column itself, and the blank rest of
  // the record leaves the name to be generated.
  SPATIAL_INDEX_INFO none{};
  none.minx = none.miny = DB_ENVELOPE_EMPTY_MIN;
  none.maxx = none.maxy = DB_ENVELOPE_EMPTY_MAX;
  const int rc = S_table_create_spatial_index_with_info(inst, table, column, none, true);
  return rc == QO_INDEX_EXISTS ? 0 : rc;
}

int rebuild(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  IndexTable t;
  if (int rc = index_table(inst, table, &t)) return rc;
  DB_REGINFO reg{};
  bool registered = false;
  if (int rc = table_registration(inst, t.qualified, &reg, &registered)) return rc;
  QO_LAYER* layer = nullptr;
  if (registered)
    if (int rc = column_layer(inst, t.qualified, column, &layer)) return rc;
  // The layer is in the grid form, for which success is reported without any statement.
  if (layer && (layer->eflags & kIndexBinaryStorage)) return 0;  // the grid index needs no rebuild
  std::vector<SPATIAL_INDEX_ROW> rows;
  if (int rc = S_get_spatial_indexes(inst, t.qualified, &rows)) return rc;
  // Rebuilds each index on the named column and passes over those on other columns. A column
  // without an index gives no error.
  for (const SPATIAL_INDEX_ROW& row : rows) {
    if (db_compare_names(inst, row.column_name.c_str(), column) != 0) continue;
    if (int rc = db_execute_immediate(inst, u"ALTER INDEX " + db_bracket_identifier(row.index_name) + u" ON " + t.sql +
                                                u" REBUILD",
                                      false, 0))
      return rc;
  }
  if (layer && registered && multiversioned(reg))
    if (int rc = db_execute_immediate(inst, u"ALTER INDEX SA" + vyr::common::db_decimal(layer->layer_id) + u"_idx ON " +
                                                adds_index_table(inst, reg) + u" REBUILD",
                                      false, 0))
      return rc;
  // Reached after all the rebuilds have succeeded.
  return db_trans_commit_or_restart(inst);
}

// Removes the index and then records in the layer that it has none. Without the engine's tables,
// or for a table without a layer on this column, the work ends once the native indexes are
// dropped.
int drop(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  TableNameParts parts;
  Text sql;
  if (int rc = db_split_in_current_database(inst, table, &parts, &sql)) return rc;
  const Text qualified =
      db_make_three_part_name(db_bare_part(parts.database), db_bare_part(parts.owner), db_bare_part(parts.table));
  DB_REGINFO reg{};
  bool registered = false;
  QO_LAYER* layer = nullptr;
  if (inst->system_tables) {
    if (int rc = table_registration(inst, qualified, &reg, &registered)) return rc;
    if (registered)
      if (int rc = column_layer(inst, qualified, column, &layer)) return rc;
  }
  const bool binary = layer && (layer->eflags & kIndexBinaryStorage);
  // A grid table does not appear among the spatial indexes of the system catalog, so this search
  // is for native storage.
  if (!binary) {
    std::vector<SPATIAL_INDEX_ROW> rows;
    if (int rc = S_get_spatial_indexes(inst, qualified, &rows)) return rc;
    for (const SPATIAL_INDEX_ROW& row : rows) {
      if (db_compare_names(inst, row.column_name.c_str(), column) != 0) continue;
      // A name the DBMS gave back: its brackets keep it one name.
      const Text quoted = u"\"" + row.index_name + u"\"";
      if (int rc = DB_table_drop_index(inst, table, quoted.c_str())) return rc;
    }
  }
  if (!layer) return 0;
  if (binary) {
    const Text grid = db_make_spix_table_name(inst, nullptr, layer->layer_id);
    // Checked before the TRUNCATE, so that the grid table is emptied only while the layer's own
    // database is the current one.
    if (int rc = db_layer_check_database(inst, layer->layer_id)) return rc;
    DB_instance_clear_xerr(inst);
    // The grid table is emptied, not dropped, and a later creation can fill it again.
    if (int rc = db_execute_immediate(inst, u"TRUNCATE TABLE " + grid, true, 1)) return rc;
  } else if (registered && multiversioned(reg)) {
    const Text adds = adds_index_table(inst, reg);
    const Text index = u"SA" + vyr::common::db_decimal(layer->layer_id) + u"_idx";
    if (int rc = DB_table_drop_index(inst, adds.c_str(), index.c_str())) return rc;
  }
  if (int rc = DB_layer_disable_attr_indices(inst, layer->layer_id)) return rc;
  if (registered && multiversioned(reg))
    if (int rc = DB_layer_disable_adds_indices(inst, layer->layer_id, reg.registration_id)) return rc;
  // The same flag that creation clears. It is set after the index steps have succeeded, so a
  // failure on the way leaves the layer's record as it was.
  layer->eflags |= kIndexNoSpatialIndex;
  layer->gsize1 = -1, layer->gsize2 = 0, layer->gsize3 = 0;
  return DB_sp_layers_def_update(inst, layer);
}

// Three calls at most while the connection is lost and found again.
template <typename Work>
int reconnecting(DB_INSTANCE* inst, Work work) {
  int rc = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    rc = work();
    // Success and every error other than a lost connection end the loop at once.
    if (rc != QO_DB_CONNECTION_LOST) return rc;
    // If the reconnect fails, the caller gets the lost connection as its error and not the code of
    // the reconnect.
    if (db_reconnect(inst) != 0) return rc;
  }
  return rc;
}

}  // namespace

extern "C" {

int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    SPATIAL_INDEX_INFO* info) {
  if (!inst || !table || !column || !info) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    return reconnecting(inst, [&] { return S_describe_spatial_index(inst, vyr::core::wstr(table), column, info); });
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                            const SPATIAL_INDEX_INFO* info) {
  if (!inst || !table || !column || !info) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    // The record is copied anew for each attempt, so a second one begins with the caller's values.
    return reconnecting(inst, [&] { return S_table_create_spatial_index_with_info(inst, table, column, *info); });
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Without an extent of the caller's the index is bounded by the column's shapes.
int DB_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    return reconnecting(inst, [&] { return S_table_create_spatial_index(inst, table, column); });
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Table and column are not read: the reference is the SRID's.
int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*, int32_t srid,
                          KxCoordRef* ref) {
  if (!inst || !ref) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    return reconnecting(inst, [&] { return S_table_get_coordref(inst, srid, ref); });
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// kind: 1 geography, 2 geometry; srid: the geography's SQL Server SRID. zm stays empty.
int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t kind, int32_t srid, double* envelope, double* zm) {
  if (!inst || !table || !column || !envelope) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  // Set before the names are checked, so a call that fails early still leaves an empty envelope
  // behind.
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  if (zm) zm[0] = zm[1] = DB_ENVELOPE_EMPTY_MIN, zm[2] = zm[3] = DB_ENVELOPE_EMPTY_MAX;
  try {
    // A null or empty user stands for the connected one.
    const Text owner = user && user[0] ? vyr::core::wstr(user) : db_current_user_name(inst);
    TableNameParts parts;
    Text sql_table;
    if (int rc = db_table_sql_name(inst, table, owner, &parts, &sql_table)) return rc;
    if (DB_check_identifier(inst, column) != 0) return QO_INVALID_NAME;
    const Text col = db_bracket_identifier(vyr::core::wstr(column));
    // The names are resolved and checked once, above; just the measuring is repeated after a lost
    // connection.
    return reconnecting(inst, [&] { return S_table_get_spatial_extent(inst, sql_table, col, kind, srid, envelope); });
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    // Called directly, without the retry after a lost connection; the drop below is called in the
    // same way.
    return rebuild(inst, table, column);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    return drop(inst, table, column);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
