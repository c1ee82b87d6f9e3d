// The columns of a table: a keyset table's five, the server's column records when it
// keeps them (the DBMS's describe answering for a column they lack), else the DBMS's.
#include "vyr/cli/stream/column_defs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend/describe.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/common/column_def_arrays.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/raster_column_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// The longest declared DB_CT_STRING that an insert still binds as DB_CT_NSTRING; a size of 4001 is
// bound as DB_CT_NCLOB.
constexpr int32_t kLongStringLimit = 4000;

bool cd_same_name(const ColumnDefsPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  return P.compare_names(inst, a, b) == 0;
}

// Clearing the whole definition first leaves decimal_digits and the other unset fields at 0. Kind
// 3 is what the code here gives every column that is not found to be the row id.
void cd_set_def(DB_COLUMN_DEF* d, const char16_t* name, int32_t type, int32_t size, int32_t nullable) {
  std::memset(d, 0, sizeof *d);
  vyr::core::wcopy(d->name, DB_COLUMN_NAME_LEN, name);
  d->type = type;
  d->size = size;
  d->nullable = nullable;
  d->rowid_kind = 3;
}

using CdOutputs = vyr::common::ColumnDefArrays;

// Fills the definitions in the order the caller asked for, so a name given twice is answered
// twice. An unknown name stops the loop with some definitions already written, and the caller must
// release them.
int cd_keyset_defs(const ColumnDefsPolicy& P, DB_INSTANCE* inst, int16_t count, const VYRWCHAR* const* columns,
                   CdOutputs* out) {
  for (int16_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF* found = nullptr;
    for (const DB_COLUMN_DEF& d : db_keyset_columns())
      if (cd_same_name(P, inst, d.name, columns[i])) found = &d;
    if (!found) return QO_COLUMN_NOEXIST;
    out->defs[i] = *found;
  }
  return 0;
}

// The layer of a shape column: the stream's own when it is this table's column (a query
// or an insert set it), else the column's layer looked up; null when it has none. A
// stream set up for updates alone has no layer of its own yet.
QO_LAYER* cd_shape_column_layer(const ColumnDefsPolicy& P, DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                const VYRWCHAR* column) {
  QO_LAYER* own = stream ? common_state(stream)->layer : nullptr;
  Text part;
  // Comparing both the table and the column keeps a stream that is open on one table from lending
  // its layer to a like-named column of another.
  if (own && P.table_part(table, &part) == 0 && cd_same_name(P, inst, own->table_name, part.c_str()) &&
      cd_same_name(P, inst, own->spatial_column, column))
    return own;
  VYRWCHAR user[kStreamNameChars] = {};
  QO_LAYER* found = nullptr;
  // The layer lookup needs the user name, so it runs only after that call succeeds. Resetting
  // found on failure discards whatever a failed lookup may have left there.
  if (DB_instance_get_current_user(inst, user) != 0 ||
      DB_layer_get_info_by_table_name(inst, stream, table, column, user, &found) != 0)
    found = nullptr;
  vyr_xerr_clear(&common_state(inst)->xerr);  // a column of no layer keeps no layer
  // When the lookup finds nothing the stream's own layer is the fallback, even though it did not
  // match above. Null therefore comes back only when the stream has no layer either.
  return found ? found : own;
}

// The server's cached column records: 0 when every requested column is among them, 1
// when one is missing (the describer answers), or the lookup's code. A table not
// registered yet (a registration being created) has no records: every column is missing
// and the describer answers.
int cd_cached_defs(const ColumnDefsPolicy& P, DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                   const DB_REGINFO* reg, int16_t count, const VYRWCHAR* const* columns, CdOutputs* out) {
  // The shared record reader gets its name comparison and its layer lookup through these two
  // callbacks. They capture locals by reference, so they must not outlive this call.
  vyr::common::ColumnRecordsPolicy records;
  records.same_name = [&](const VYRWCHAR* a, const VYRWCHAR* b) { return cd_same_name(P, inst, a, b); };
  records.shape_layer = [&](const DB_COLUMN_REGINFO& r) {
    return cd_shape_column_layer(P, inst, stream, table, r.column_name);
  };
  const int rc = vyr::common::db_column_defs_from_records(common_state(inst)->hooks, table, reg, count, columns,
                                                          records, out);
  return rc == QO_TABLE_NOREGISTERED ? 1 : rc;
}

// The layer's spatial column among the table's integer columns: the one the layers table
// names for this table.
int cd_mark_spatial_column(const ColumnDefsPolicy& P, DB_INSTANCE* inst, int16_t count, DB_COLUMN_DEF* defs,
                           const VYRWCHAR* table) {
  // Works in two steps: gather the columns whose type could hold a shape's id, then ask the layers
  // table which of them it names. The column it names is retyped as a shape with its size and
  // digits cleared.
  Text database, owner, name;
  if (int rc = P.table_parts(inst, table, &database, &owner, &name)) return rc;
  std::vector<int16_t> candidates;
  for (int16_t i = 0; i < count; ++i) {
    const int32_t t = defs[i].type;
    // A 64-bit or double column counts as an integer only when it has no decimal digits, so a
    // double with 2 digits is never offered as a candidate.
    if (t == DB_CT_INTEGER || ((t == DB_CT_INT64 || t == DB_CT_DOUBLE) && defs[i].decimal_digits == 0))
      candidates.push_back(i);
  }
  // Without candidates the statement would end in an empty pair of parentheses, which is not valid
  // SQL.
  if (candidates.empty()) return 0;
  Text sql = u"SELECT spatial_column FROM " + P.layers_table(inst) +
             u" WHERE database_name = ? AND table_name = ? AND owner = ? AND ( ";
  // Column names travel as parameters and not as text. Two candidates give "spatial_column = ? OR
  // spatial_column = ?" inside the parentheses.
  for (size_t i = 0; i < candidates.size(); ++i) sql += Text(i ? u" OR " : u"") + u"spatial_column = ?";
  sql += u")";
  // Three fixed parameters come first, then one for each candidate. With two candidates there are
  // five, and the candidates take positions 4 and 5.
  std::vector<vyr::common::CursorParam> params(3 + candidates.size(), vyr::common::CursorParam{DB_CT_NSTRING, 160});
  vyr::odbc::CliCursor st;
  const PrimaryCalls& c = *P.calls;
  int rc = c.prepare(st, inst, sql, params, false);
  // Each step runs only while rc is 0, so the first failure skips the rest and is the code
  // returned below.
  if (rc == 0) rc = c.set_text(st, 1, database);
  if (rc == 0) rc = c.set_text(st, 2, name);
  if (rc == 0) rc = c.set_text(st, 3, owner);
  for (size_t i = 0; i < candidates.size() && rc == 0; ++i)
    rc = c.set_text(st, int(4 + i), vyr::core::wstr(defs[candidates[i]].name));
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  Text column;
  bool null = false;
  // No row (none of the candidates is the layer's column) leaves the columns as they are.
  if ((rc = c.text(st, 1, &null, &column)) != 0) return rc == QO_NO_MORE_ROWS ? 0 : rc;
  for (int16_t i = 0; i < count; ++i) {
    if (!cd_same_name(P, inst, column.c_str(), defs[i].name)) continue;
    defs[i].type = DB_CT_SHAPE;
    defs[i].size = 0;
    defs[i].decimal_digits = 0;
  }
  return 0;
}

// Unlike the spatial marker, a failed lookup here is returned as an error, so this is called only
// for a registration that carries the raster flag. Only a column still typed as integer can become
// the raster column.
int cd_mark_raster_column(const ColumnDefsPolicy& P, DB_INSTANCE* inst, int16_t count, DB_COLUMN_DEF* defs,
                          const VYRWCHAR* table) {
  QO_RASTERCOLUMN column{};
  const Text user = P.current_user(inst);
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, user.c_str(), &column)) return rc;
  for (int16_t i = 0; i < count; ++i) {
    if (defs[i].type != DB_CT_INTEGER || !cd_same_name(P, inst, defs[i].name, column.column_name)) continue;
    defs[i].type = DB_CT_RASTER;
    defs[i].size = 0;
    defs[i].decimal_digits = 0;
  }
  return 0;
}

// Sets the kind of every column and marks at most one as the row id. Without a registration, or
// without the engine's row-id flag on it, all columns keep kind 3.
void cd_mark_rowid(const ColumnDefsPolicy& P, DB_INSTANCE* inst, const DB_REGINFO* reg, int16_t count,
                   DB_COLUMN_DEF* defs) {
  bool marked = false;
  for (int16_t i = 0; i < count; ++i) {
    defs[i].rowid_kind = 3;
    if (marked || !reg || !(reg->object_flags & kRegRowidEngine)) continue;
    if (P.compare_names(inst, defs[i].name, reg->rowid_column) != 0) continue;
    defs[i].rowid_kind = db_rowid_kind(reg->object_flags, reg->object_flags & kRegRowidByEngine);
    marked = true;
  }
}

// The server's cached records of the table's columns; 1 when it has none for the table.
int cd_describe_from_hook(const ColumnDefsPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg,
                          int16_t* count, DB_COLUMN_DEF** columns) {
  // A result of 1 sends the caller on to the catalogue. It covers both a missing hook and a hook
  // that fails, so a failing hook is not reported as an error.
  const DB_INSTANCE_HOOKS& h = common_state(inst)->hooks;
  if (!h.column_defs_hook) return 1;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  if (h.column_defs_hook(h.server_context, table, &records, &n) != 0) return 1;
  int rc = 0;
  // With no records nothing is allocated, and the function succeeds with a count of 0 and a null
  // array.
  if (n > 0) {
    *columns = static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(n), sizeof(DB_COLUMN_DEF)));
    if (!*columns) rc = QO_OUT_OF_MEMORY;
  }
  const int32_t reg_flags = reg ? reg->object_flags : 0;
  // The loop also stops once rc is set, which covers the failed allocation above as well as a
  // raster lookup that fails partway.
  for (int16_t i = 0; rc == 0 && i < n; ++i) {
    const DB_COLUMN_REGINFO& r = records[i];
    DB_COLUMN_DEF& d = (*columns)[i];
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, r.column_name);
    d.type = r.vyr_type;
    d.size = r.column_size;
    d.decimal_digits = r.decimal_digits;
    d.nullable = (r.object_flags & kColNullable) ? 1 : 0;
    d.rowid_kind = 3;
    // The row-id kind combines the registration's flags with the column's own flag for who assigns
    // the id. It needs a registration, so without one the kind stays 3.
    if (reg && (r.object_flags & kColRowid))
      d.rowid_kind = db_rowid_kind(reg_flags, r.object_flags & kColRowidByEngine);
    // With a registration the recorded types stand as they are.
    if (reg) continue;
    // Without a registration the cached kinds are checked against what the table is now.
    if (d.type == DB_CT_SHAPE) {
      QO_LAYER* layer = nullptr;
      const Text user = P.current_user(inst);
      bool native = DB_layer_get_info_by_table_name(inst, nullptr, table, r.column_name, user.c_str(), &layer) == 0 &&
                    layer && P.native_layer(*layer);
      // The shape type survives only when a layer is found and the policy calls it native. In the
      // other cases, a failed lookup included, the column is described as an integer.
      if (!native) d.type = DB_CT_INTEGER;
    } else if (d.type == DB_CT_RASTER) {
      QO_RASTERCOLUMN raster{};
      const Text user = P.current_user(inst);
      rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, user.c_str(), &raster);
      // All bits of the storage mask must be set for the column to stay a raster; a partial match
      // makes it an integer.
      if (rc == 0 && (raster.rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) != QO_RASTERCOLUMN_STORAGE_MASK)
        d.type = DB_CT_INTEGER;
    } else if (d.type == DB_CT_XML && d.size == 0) {
      d.type = DB_CT_INTEGER;
    }
  }
  // The records are released before rc is examined, so the success and failure paths both give
  // them back. Nothing below reads them, because the names and numbers were copied out.
  if (h.column_defs_release) h.column_defs_release(n, records);
  if (rc != 0) {
    // On failure the caller gets a null array and an untouched count, so it has nothing to free.
    std::free(*columns);
    *columns = nullptr;
    return rc;
  }
  *count = n;
  return 0;
}

}  // namespace

// The list is built on the first call and shared from then on, so callers copy it instead of
// changing or freeing it. The key column is the only one that is not nullable.
const std::vector<DB_COLUMN_DEF>& db_keyset_columns() {
  static const std::vector<DB_COLUMN_DEF> defs = [] {
    std::vector<DB_COLUMN_DEF> d(5);
    cd_set_def(&d[0], u"KEYSET_ID", DB_CT_INTEGER, 10, 0);
    cd_set_def(&d[1], u"LONG_VAL", DB_CT_INTEGER, 10, 1);
    cd_set_def(&d[2], u"STR_VAL", DB_CT_NSTRING, 256, 1);
    cd_set_def(&d[3], u"DBL_VAL", DB_CT_DOUBLE, 8, 1);
    cd_set_def(&d[4], u"DATE_VAL", DB_CT_DATE, 16, 1);
    return d;
  }();
  return defs;
}

// Answers 1 when the reference names the stream's spatial column, either bare or qualified by a
// table. Null arguments and a stream without a spatial column answer 0.
int db_stream_is_spatial_column(const ColumnDefsPolicy& P, DB_STREAM* s, const VYRWCHAR* reference) {
  StreamRecord* stream = s ? P.record(s) : nullptr;
  if (!stream || !reference || !stream->spatial_column[0]) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  const std::u16string text = vyr::core::wstr(reference);
  // The last dot separates the column from its table: "own.roads.shape" splits into "own.roads"
  // and "shape".
  const size_t dot = text.rfind(u'.');
  const std::u16string column = dot == std::u16string::npos ? text : text.substr(dot + 1);
  if (!cd_same_name(P, inst, column.c_str(), stream->spatial_column)) return 0;
  // A bare column name has nothing more to check, so it matches on the column alone.
  if (dot == std::u16string::npos) return 1;
  Text database, owner, table;
  if (P.parse_table(text.substr(0, dot), vyr::core::wstr(stream->owner_name), &database, &owner, &table) != 0) return 0;
  // The databases are compared only when both sides name one; a reference without a database can
  // still match on owner and table.
  if (!database.empty() && stream->table_database[0] &&
      !cd_same_name(P, inst, database.c_str(), stream->table_database))
    return 0;
  return cd_same_name(P, inst, owner.c_str(), stream->table_owner) &&
                 cd_same_name(P, inst, table.c_str(), stream->table_name)
             ? 1
             : 0;
}

// Describes the columns by preparing a select of them, with no execute or fetch here. On success
// the caller takes over the definitions and, if it asked for them, the layer array. The pointers
// in that array are the stream's own layer and are not to be freed with it.
int db_table_describe_columns(const ColumnDefsPolicy& P, DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                              const DB_REGINFO* reg, int16_t count, const VYRWCHAR* const* columns,
                              DB_COLUMN_DEF** definitions, QO_LAYER*** layers, int16_t* described) {
  *definitions = nullptr;
  if (described) *described = 0;
  if (layers) *layers = nullptr;
  if (!P.database_usable(inst, table)) return QO_INVALID_DATABASE;
  std::u16string sql = u"SELECT ";
  // Names go into the text as given, in the caller's order: columns a and b of table t give
  // "SELECT a, b FROM t".
  for (int16_t i = 0; i < count; ++i) sql += (i ? u", " : u"") + vyr::core::wstr(columns[i]);
  sql += u" FROM " + vyr::core::wstr(table);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, stream, sql, vyr::odbc::kCursorPrimary);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (rc == 0) rc = cursor.getColumnDefs(&n, &defs, nullptr, nullptr);
  // A select with nothing to describe is reported as a table that does not exist.
  if (rc == QO_NOTHING_TO_DESCRIBE) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  QO_LAYER** lays = nullptr;
  // At least one element is requested, because calloc for zero elements may return null and that
  // would read as out of memory.
  if (layers && !(lays = static_cast<QO_LAYER**>(std::calloc(size_t(n > 0 ? n : 1), sizeof(QO_LAYER*))))) {
    std::free(defs);
    return QO_OUT_OF_MEMORY;
  }
  const int32_t flags = reg ? reg->object_flags : 0;
  QO_LAYER* layer = stream ? common_state(stream)->layer : nullptr;
  const bool native = layer && P.native_layer(*layer);
  for (int16_t i = 0; i < n; ++i) {
    DB_COLUMN_DEF& d = defs[i];
    d.rowid_kind = 3;
    if (reg && (flags & kRegRowidEngine) && cd_same_name(P, inst, d.name, reg->rowid_column))
      d.rowid_kind = db_rowid_kind(flags, flags & kRegRowidByEngine);
    // A shape column can show up as an integer id or as a shape, and as a blob only when the
    // stream's layer is native.
    const bool shape_like = d.type == DB_CT_INTEGER || d.type == DB_CT_SHAPE || (d.type == DB_CT_BLOB && native);
    // Shapes are marked only when the caller passed both a stream and a place for layers. Without
    // them the column keeps the type the cursor reported.
    if (stream && lays && (flags & kRegLayer) && shape_like && db_stream_is_spatial_column(P, stream, d.name)) {
      d.type = DB_CT_SHAPE;
      lays[i] = layer;
    }
  }
  *definitions = defs;
  if (layers) *layers = lays;
  if (described) *described = n;
  return 0;
}

// Prepares a one-column select and looks at the driver's SQL type for its first column. When the
// prepare or the describe fails, the answer stays 0 and the code is returned.
int db_column_is_bigint(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view table, int32_t* is_bigint) {
  *is_bigint = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, u"select " + std::u16string(column) + u" from " + std::u16string(table),
                          vyr::odbc::kCursorPrimary);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* types = nullptr;
  if (rc == 0) rc = cursor.getColumnDefs(&n, &defs, nullptr, &types);
  if (rc == 0 && n > 0) *is_bigint = types[0] == SQL_BIGINT ? 1 : 0;
  // Both pointers start out null, and free accepts null, so this cleanup serves the failed paths
  // too.
  std::free(defs);
  std::free(types);
  return rc;
}

// Produces one type and size pair for each insert parameter, flat in a single array: parameter i
// has its type at 2*i and its size at 2*i+1. The table's columns come first, then the id or
// archive parameters, with the geometry attributes at the position the stream names.
int db_stream_insert_param_types(const ColumnDefsPolicy& P, DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* reg,
                                 int32_t extra_id, int16_t count, const VYRWCHAR* const* columns, int16_t* out_count,
                                 int32_t** pairs) {
  *out_count = 0;
  *pairs = nullptr;
  StreamRecord* stream = P.record(s);
  const int32_t flags = reg ? reg->object_flags : 0;
  // The two archive parameters are added only when no extra id was asked for, the registered table
  // archives without being versioned, and the stream does not already carry archive columns.
  const bool archiving = !extra_id && reg && reg->registration_id != 0 && (flags & kRegArchiving) &&
                         !(flags & kRegVersioned) && !stream->archive_columns;
  // Requiring a position at or past count keeps the geometry attributes from overwriting the pair
  // of a table column.
  const bool geometry_attributes =
      stream->common.layer && stream->geometry_attributes && stream->geometry_attribute_position >= count;
  // Three columns on an archiving table give 3 + 2 = 5 parameters, and geometry attributes would
  // make it 6.
  int32_t total = count + (extra_id ? 1 : archiving ? 2 : 0) + (geometry_attributes ? 1 : 0);
  // The spare pair keeps the request above zero bytes even when there are no parameters, so a null
  // result means only that memory ran out.
  auto* out = static_cast<int32_t*>(std::calloc(size_t(total) * 2 + 2, sizeof(int32_t)));
  if (!out) return QO_OUT_OF_MEMORY;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_get_column_defs(stream->common.instance, s, table, reg, count, columns, &defs, nullptr);
  if (rc != 0) {
    std::free(out);
    return rc;
  }
  // The first raster lookup that fails is remembered but does not stop the loop. The pairs are
  // still handed over and its code is returned, so the caller has an array to free even when the
  // result is not 0.
  int raster_rc = 0;
  for (int16_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF& d = defs[i];
    int32_t type = d.type, size = 0;
    switch (d.type) {
      case DB_CT_SMALLINT:
        size = 2;
        break;
      case DB_CT_INTEGER:
      case DB_CT_FLOAT:
        size = 4;
        break;
      case DB_CT_DOUBLE:
      case DB_CT_INT64:
        size = 8;
        break;
      case DB_CT_STRING:
        // A size of 4000 or less keeps its length as wide text; a longer one becomes a large
        // object with size 0.
        if (d.size <= kLongStringLimit) {
          type = DB_CT_NSTRING;
          size = d.size;
        } else {
          type = DB_CT_NCLOB;
        }
        break;
      case DB_CT_BLOB:
        size = d.size;
        break;
      case DB_CT_DATE:
        size = 16;
        break;
      case DB_CT_SHAPE:
        type = DB_CT_BLOB;
        break;
      case DB_CT_RASTER: {
        // Rasters kept in the row travel as bytes; the others as their raster id.
        QO_RASTERCOLUMN info{};
        int r = DB_rastercolumn_get_info_by_name(stream->common.instance, s, table, d.name, nullptr, &info);
        if (r != 0 && raster_rc == 0) raster_rc = r;
        const bool in_row =
            r == 0 && (info.rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) == QO_RASTERCOLUMN_STORAGE_MASK;
        // The lookup can leave a coordinate reference in info, which is released here because only
        // the storage mask is needed.
        if (info.coordref) KxCoordRefFree(info.coordref);
        type = in_row ? DB_CT_BLOB : DB_CT_INTEGER;
        size = in_row ? 0 : 4;
        break;
      }
      case DB_CT_XML:
        type = (flags & kRegXmlBinary) ? DB_CT_BLOB : DB_CT_INTEGER;  // else the document id
        size = (flags & kRegXmlBinary) ? 0 : 4;
        break;
      case DB_CT_UUID:
        // The bound size is one more than the declared one, so 38 becomes 39.
        size = d.size + 1;
        break;
      case DB_CT_CLOB:
      case DB_CT_NCLOB:
        type = DB_CT_NCLOB;
        break;
      case DB_CT_NSTRING:
        size = d.size;
        break;
      // An unlisted type ends the call, with both arrays freed and the outputs still empty.
      default:
        std::free(defs);
        std::free(out);
        return QO_INVALID_PARAM_VALUE;
    }
    out[2 * i] = type;
    out[2 * i + 1] = size;
  }
  if (extra_id) {
    out[2 * count] = DB_CT_INT64;
    out[2 * count + 1] = 8;
  } else if (archiving) {
    // The archive row id is as wide as the registration says, 8 or 4 bytes, and the date pair
    // follows directly after it.
    const bool wide = flags & kRegRowid64;
    out[2 * count] = wide ? DB_CT_INT64 : DB_CT_INTEGER;
    out[2 * count + 1] = wide ? 8 : 4;
    out[2 * count + 2] = DB_CT_DATE;
    out[2 * count + 3] = 16;
  }
  // The position comes from the stream, so it is checked against total before it is used as an
  // index.
  if (geometry_attributes && stream->geometry_attribute_position < total) {
    out[2 * stream->geometry_attribute_position] = DB_CT_BLOB;
    out[2 * stream->geometry_attribute_position + 1] = 0;
  }
  std::free(defs);
  *out_count = static_cast<int16_t>(total);
  *pairs = out;
  return raster_rc;
}

// Makes the first listed table that has a layer the stream's table, so the order of the list
// decides for a join. When none has one the stream is left unchanged.
int db_stream_set_query_layer(const ColumnDefsPolicy& P, DB_STREAM* s, int32_t count, const VYRWCHAR* const* tables) {
  StreamRecord* stream = P.record(s);
  DB_INSTANCE* inst = stream->common.instance;
  VYRWCHAR user[kStreamNameChars] = {};
  if (int rc = DB_instance_get_current_user(inst, user)) return rc;
  QO_LAYER* first = nullptr;
  for (int32_t i = 0; i < count && !first; ++i) {
    QO_LAYER* layer = nullptr;
    if (DB_layer_get_info_by_table_name(inst, s, tables[i], nullptr, user, &layer) == 0 && layer) first = layer;
  }
  vyr_xerr_clear(&common_state(inst)->xerr);  // a table that is no layer is no error here
  if (!first) return QO_COLUMN_NOEXIST;
  // The layer and the names change together, because the spatial column test compares against the
  // names while the describer hands out the layer.
  stream->common.layer = first;
  vyr::core::wcopy(stream->table_database, kStreamNameChars, first->database_name);
  vyr::core::wcopy(stream->table_owner, kStreamNameChars, first->owner);
  vyr::core::wcopy(stream->table_name, kStreamTableChars, first->table_name);
  vyr::core::wcopy(stream->spatial_column, kStreamNameChars, first->spatial_column);
  vyr::core::wcopy(stream->feature_table_name, kStreamTableChars, P.feature_table(*first));
  return 0;
}

// Chooses one of three sources: the fixed keyset columns, the server's cached records, or a
// describe of a select. The outputs are nulled first, so a failing call leaves no stale pointers
// behind.
int db_table_get_column_defs(const ColumnDefsPolicy& P, DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                             const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                             DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  if (definitions) *definitions = nullptr;
  if (layers) *layers = nullptr;
  // A caller may pass only a stream, in which case its connection is used.
  if (!inst && stream) inst = common_state(stream)->instance;
  if (!inst || !table || !definitions || (count > 0 && !columns)) return QO_INVALID_POINTER;
  Text part;
  if (int rc = P.table_part(table, &part)) return rc;
  const DB_INSTANCE_HOOKS& hooks = common_state(inst)->hooks;
  CdOutputs out;
  if (P.is_keyset_table(inst, part)) {
    if (int rc = out.allocate(count, layers != nullptr)) return rc;
    if (int rc = cd_keyset_defs(P, inst, count, columns, &out)) {
      out.release();
      return rc;
    }
  } else if (hooks.column_defs_hook && hooks.server_context) {
    if (int rc = out.allocate(count, layers != nullptr)) return rc;
    int rc = cd_cached_defs(P, inst, stream, table, registration, count, columns, &out);
    if (rc != 0) {
      // The partly filled arrays go before the describer runs, since it allocates its own. A
      // negative code is an error and ends the call, while the positive 1 for a missing column
      // moves on to the describer.
      out.release();
      if (rc < 0) return rc;
      return db_table_describe_columns(P, inst, stream, table, registration, count, columns, definitions, layers);
    }
  } else {
    return db_table_describe_columns(P, inst, stream, table, registration, count, columns, definitions, layers);
  }
  *definitions = out.defs;
  if (layers) *layers = out.layers;
  return 0;
}

// Reads the catalogue's columns and then corrects their types from the registration's flags. The
// work is done in a local vector, so an early return has nothing to free and the caller's outputs
// stay null and 0.
int db_table_describe_marked(const ColumnDefsPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg,
                             int16_t* count, DB_COLUMN_DEF** columns) {
  *count = 0;
  *columns = nullptr;
  std::vector<DB_COLUMN_DEF> defs;
  int rc = P.describe_catalog(inst, table, &defs);
  if (rc != 0) return rc;
  const int16_t n = int16_t(defs.size());
  cd_mark_rowid(P, inst, reg, n, defs.data());
  const int32_t flags = reg ? reg->object_flags : 0;
  // The spatial column is marked before the raster one. A column already turned into a shape is no
  // longer an integer, so the raster step passes over it.
  if (flags & kRegLayer) rc = cd_mark_spatial_column(P, inst, n, defs.data(), table);
  if (rc == 0 && (flags & kRegRaster)) rc = cd_mark_raster_column(P, inst, n, defs.data(), table);
  // Product-stored XML columns hold document ids: the catalogue says integer.
  if (rc == 0 && reg && (flags & DB_REG_XML) && !(flags & DB_REG_NATIVE_XML) && P.mark_xml_columns)
    rc = P.mark_xml_columns(inst, *reg, n, defs.data());
  if (rc != 0) return rc;
  *columns = static_cast<DB_COLUMN_DEF*>(std::malloc(defs.size() * sizeof(DB_COLUMN_DEF)));
  if (!*columns) return QO_OUT_OF_MEMORY;
  std::memcpy(*columns, defs.data(), defs.size() * sizeof(DB_COLUMN_DEF));
  *count = n;
  return 0;
}

// Tries the keyset columns, then the hook's records, then the catalogue with its corrections. The
// array returned is heap memory that the caller owns.
int db_table_describe(const ColumnDefsPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* table,
                      const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** columns) {
  *count = 0;
  *columns = nullptr;
  // A connection's keyset table has its five fixed columns.
  Text part;
  if (P.table_part(table, &part) == 0 && P.is_keyset_table(inst, P.bare_part(part))) {
    const std::vector<DB_COLUMN_DEF>& keyset = db_keyset_columns();
    *columns = static_cast<DB_COLUMN_DEF*>(std::malloc(keyset.size() * sizeof(DB_COLUMN_DEF)));
    if (!*columns) return QO_OUT_OF_MEMORY;
    // The caller gets its own copy, because the shared list must stay unchanged and cannot be
    // freed.
    std::memcpy(*columns, keyset.data(), keyset.size() * sizeof(DB_COLUMN_DEF));
    *count = int16_t(keyset.size());
    return 0;
  }
  int rc = cd_describe_from_hook(P, inst, table, registration, count, columns);
  // Only 1 means that the hook had no answer. A 0 or an error code is final and is returned
  // without asking the catalogue.
  if (rc != 1) return rc;
  return db_table_describe_marked(P, inst, table, registration, count, columns);
}

}  // namespace vyr::cli
