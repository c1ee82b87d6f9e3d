/*
 * Builds the client's column list for an Oracle table in two ways. The first describes a SELECT on
 * the table, then lets the registration's flags decide which columns are retyped as shape, raster
 * or XML; the second takes the server's registered columns and goes back to the first when there
 * are none. The internal functions fill vectors and return a code. The extern "C" entry points
 * copy such a vector into a C array for the caller and turn a failed allocation into an error
 * code.
 */
#include "tables/ora_table_describe.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_xml_column_types.h"
#include "statement/ora_cursor.h"
#include "stream/ora_describe.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/tables.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

// A raster column whose values the client reads as rasters keeps both storage flags.
constexpr int32_t kRasterClientRead = 0x10000 | 0x20000;
// Longest spatial column name read from the LAYERS row, terminator not counted: the buffer holds
// 32 + 1 = 33 units.
constexpr int kColumnNameUnits = 32;

// A part as SQL takes it, always in quotes: a name the rule folded is upper case already.
std::u16string describe_quoted_part(const std::u16string& part) {
  // A part that already starts with a quote passes unchanged, so it is not quoted twice. The empty
  // test comes first because front() on an empty string is undefined.
  return !part.empty() && part.front() == u'"' ? part : db_quote_identifier(part);
}

// Name, nullability and row-id kind stay as described; only the type, size and digits change.
void mark_shape_column(DB_COLUMN_DEF& c) {
  c.type = DB_CT_SHAPE;
  c.size = 0;
  c.decimal_digits = 0;
}

// The layer's spatial column, when the layer cache knows the table.
bool mark_from_cache(DB_INSTANCE* inst, std::vector<DB_COLUMN_DEF>* columns, const VYRWCHAR* table,
                     const OraTableName& name) {
  // The result says whether the search is over, not whether a column was marked. False sends
  // S_mark_layer_column on to its query: there is no cache, or the cached layer matched none of
  // the columns.
  if (!inst->common.layer_cache) return false;
  QO_LAYER* layer = nullptr;
  if (DB_layer_get_info_by_table_name(inst, nullptr, table, nullptr, db_connected_user(inst).c_str(), &layer) != 0 ||
      !layer)
    return true;  // not a layer the cache knows: nothing to mark
  for (DB_COLUMN_DEF& c : *columns)
    if (db_compare_names(inst, c.name, layer->spatial_column) == 0) {
      mark_shape_column(c);
      return true;
    }
  // No column bears the layer's spatial column name, so the integer columns are tried one by one
  // against the cache, under the unquoted owner and table. The first one it knows becomes the
  // shape.
  const std::u16string owner = db_strip_identifier_quotes(name.owner), bare = db_strip_identifier_quotes(name.table);
  for (DB_COLUMN_DEF& c : *columns)
    if ((c.type == DB_CT_INTEGER || c.type == DB_CT_INT64) &&
        db_layer_cache_has_column(inst, nullptr, owner.c_str(), bare.c_str(), &c)) {
      mark_shape_column(c);
      return true;
    }
  return false;
}

// The table's raster column among the described ones: a raster, read by its own reader.
int32_t S_mark_raster_column(DB_INSTANCE* inst, std::vector<DB_COLUMN_DEF>* columns, const VYRWCHAR* table) {
  QO_RASTERCOLUMN raster{};
  // A failed lookup goes back as it came, before any column has changed.
  if (int32_t rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, db_connected_user(inst).c_str(), &raster))
    return rc;
  for (DB_COLUMN_DEF& c : *columns)
    if (vyr::core::wequal_nocase(vyr::core::wstr(c.name), vyr::core::wstr(raster.column_name))) {
      c.type = DB_CT_RASTER;
      c.size = c.decimal_digits = 0;
    }
  return 0;
}

}  // namespace

int32_t S_mark_layer_column(DB_INSTANCE* inst, std::vector<DB_COLUMN_DEF>* columns, const VYRWCHAR* table) {
  OraTableName name;
  if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
  // A column already typed as a shape settles the matter: neither the cache nor the database is
  // asked.
  for (const DB_COLUMN_DEF& c : *columns)
    if (c.type == DB_CT_SHAPE) return 0;
  if (mark_from_cache(inst, columns, table, name)) return 0;
  OraCursor cursor;
  // The LAYERS table's name is joined into the text because SQL cannot bind an identifier; the
  // table and owner looked for are bound, in the order they appear.
  int rc = cursor.prepare(inst, nullptr,
                          u"SELECT spatial_column FROM " + db_make_layer_table_name(inst) +
                              u" WHERE table_name = :table_name AND owner = :owner");
  // Bound values compare as plain text, where a quote would count as a character of the name.
  const std::u16string bare = db_strip_identifier_quotes(name.table), owner = db_strip_identifier_quotes(name.owner);
  if (rc == 0) rc = cursor.setWString(1, 0, bare.c_str());
  if (rc == 0) rc = cursor.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = cursor.execute();
  // Tested ahead of the general failure below: a table without a LAYERS row is an ordinary answer
  // that leaves the columns as they are, not an I/O error.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return QO_DB_IO_ERROR;
  VYRWCHAR column[kColumnNameUnits + 1] = {};
  int ind = 0;
  if (cursor.getWString(1, &ind, column, kColumnNameUnits + 1) != 0 || ind) return 0;
  for (DB_COLUMN_DEF& c : *columns)
    if (vyr::core::wequal_nocase(vyr::core::wstr(c.name), vyr::core::wstr(column))) {
      mark_shape_column(c);
      break;
    }
  return 0;
}

namespace {

// The one description both forms share: with `xml`, document columns marked too.
int32_t describe_table(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration, bool xml,
                       std::vector<DB_COLUMN_DEF>* out, std::vector<int32_t>* ora_types,
                       std::vector<DB_VYA_COLUMN>* dbms) {
  // Emptied first, so an early return cannot leave a previous table's columns in the caller's
  // vectors.
  out->clear();
  if (ora_types) ora_types->clear();
  if (dbms) dbms->clear();
  OraTableName name;
  if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
  OraDescribed described;
  const std::u16string sql = u"SELECT * FROM " + describe_quoted_part(name.owner) + u"." + describe_quoted_part(name.table);
  if (int32_t rc = db_describe_sql(inst, sql.c_str(), &described, dbms)) return rc;
  *out = std::move(described.columns);
  // Taken before any marking, so a column that later becomes a shape or raster still shows here
  // the type Oracle delivers. Entries follow the order of the described columns.
  if (ora_types)
    for (const OraFetchType& f : described.fetch) ora_types->push_back(f.oracle_type);
  const int32_t flags = registration ? registration->object_flags : 0;
  const bool rowid = registration && (flags & DB_REG_ROWID_COLUMN);
  for (DB_COLUMN_DEF& c : *out) {
    // 3 stands for every column that is not the registered row id.
    c.rowid_kind = 3;
    if (!rowid || !vyr::core::wequal_nocase(vyr::core::wstr(c.name), vyr::core::wstr(registration->rowid_column)))
      continue;
    // The 64-bit kinds need both the registration's flag and a column described as INT64. With the
    // managed flag, an INT64 column gives 4 and a plain integer 1; without it, 5 and 2.
    const bool wide = (flags & DB_REG_ROWID_INT64) && c.type == DB_CT_INT64;
    c.rowid_kind = (flags & DB_REG_ROWID_MANAGED) ? (wide ? 4 : 1) : (wide ? 5 : 2);
  }
  if (!registration) return 0;
  int32_t rc = 0;
  // Each marker runs only if the one before succeeded, so the first failure is the code returned.
  if (flags & DB_REG_LAYER) rc = S_mark_layer_column(inst, out, table);
  if (rc == 0 && (flags & DB_REG_RASTER)) rc = S_mark_raster_column(inst, out, table);
  // A column kept in document tables is its document ids' integer in the DBMS: the XML
  // catalogue tells which ones describe as XML.
  if (rc == 0 && xml && (flags & DB_REG_XML)) rc = db_xml_mark_xml_columns(inst, table, int32_t(out->size()), out->data());
  // Callers get either fully marked columns or none.
  if (rc != 0) {
    out->clear();
    if (dbms) dbms->clear();
  }
  return rc;
}

}  // namespace

int32_t db_table_describe_columns(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                  std::vector<DB_COLUMN_DEF>* out, std::vector<int32_t>* ora_types) {
  return describe_table(inst, table, registration, true, out, ora_types, nullptr);
}

int32_t db_table_describe_columns_ex(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                     std::vector<DB_COLUMN_DEF>* out, std::vector<DB_VYA_COLUMN>* dbms) {
  return describe_table(inst, table, registration, false, out, nullptr, dbms);
}

int32_t db_xml_column_position(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* position) {
  if (!inst || !table || !column || !position) return QO_INVALID_POINTER;
  std::vector<DB_COLUMN_DEF> columns;
  // Without a registration the describe stops before the XML catalogue is asked, so only a column
  // that Oracle's own description types as XML can match.
  if (int32_t rc = db_table_describe_columns(inst, table, nullptr, &columns)) return rc;
  int32_t i = 0;
  for (; i < int32_t(columns.size()); ++i)
    if (columns[size_t(i)].type == DB_CT_XML &&
        vyr::core::wequal_nocase(vyr::core::wstr(columns[size_t(i)].name), vyr::core::wstr(column)))
      break;
  *position = i;
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

// The array comes from calloc and passes to the caller. At least one element is allocated, so a
// table with no columns still yields a non-null pointer with count 0, and null means out of
// memory.
int hand_out(const std::vector<DB_COLUMN_DEF>& columns, int16_t* count, DB_COLUMN_DEF** out) {
  *out = static_cast<DB_COLUMN_DEF*>(std::calloc(std::max<size_t>(columns.size(), 1), sizeof(DB_COLUMN_DEF)));
  if (!*out) return QO_OUT_OF_MEMORY;
  if (!columns.empty()) std::memcpy(*out, columns.data(), columns.size() * sizeof(DB_COLUMN_DEF));
  *count = int16_t(columns.size());
  return 0;
}

}  // namespace

extern "C" {

int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  *count = 0;
  *columns = nullptr;
  // A bad_alloc from the vectors or strings is caught here so that it does not pass through the C
  // interface.
  try {
    std::vector<DB_COLUMN_DEF> described;
    if (int32_t rc = db_table_describe_columns(inst, table, registration, &described)) return rc;
    return hand_out(described, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration, int16_t* count,
                      DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  *count = 0;
  *columns = nullptr;
  try {
    // The server's registered columns, when it has them for the table.
    std::vector<vyr::common::DescColumn> entries;
    const int32_t hooked = db_desc_column_lookup(inst, table, &entries);
    // A failed lookup counts the same as an empty one: the database is described instead.
    if (hooked != 0 || entries.empty())
      return DB_table_describe_from_dbms(inst, table, registration, count, columns);
    std::vector<DB_COLUMN_DEF> defs(entries.size());
    QO_RASTERCOLUMN raster{};
    // Holds 1 until the first raster column needs the record, then the lookup's code, so several
    // raster columns cost one lookup.
    int32_t raster_read = 1;  // not read yet
    for (size_t k = 0; k < entries.size(); ++k) {
      const vyr::common::DescColumn& e = entries[k];
      DB_COLUMN_DEF& d = defs[k];
      vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, e.name.c_str());
      d.size = e.size;
      d.decimal_digits = e.decimal_digits;
      d.nullable = e.nullable;
      d.type = e.type;
      d.rowid_kind = 3;
      if (registration) {
        if (e.flags & DB_COLREG_ROWID) {
          // Width follows the registration's flag alone here; the entry's type is not consulted.
          const bool wide = registration->object_flags & DB_REG_ROWID_INT64;
          d.rowid_kind = (e.flags & DB_COLREG_ROWID_MANAGED) ? (wide ? 4 : 1) : (wide ? 5 : 2);
        }
        // With a registration the registered types stand, so shape, XML and raster columns keep
        // them.
        continue;
      }
      // Without a registration shapes and XML documents are their integer ids; a raster
      // stays a raster only where the client reads it as one.
      if (d.type == DB_CT_SHAPE || d.type == DB_CT_XML) d.type = DB_CT_INTEGER;
      if (d.type == DB_CT_RASTER) {
        if (raster_read == 1)
          raster_read =
              DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, db_connected_user(inst).c_str(), &raster);
        if (raster_read != 0) return raster_read;
        // Both bits are required: a mask with only 0x10000 differs from 0x30000, and the column
        // becomes an integer.
        if ((raster.rastercolumn_mask & kRasterClientRead) != kRasterClientRead) d.type = DB_CT_INTEGER;
      }
    }
    return hand_out(defs, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
