// The colour map a GeoRaster value keeps in its metadata document, read cell by cell and
// handed out in the core library's stored form of a colour map.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_cursor.h"
#include "vyr/core/raster.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Bounds both the rows read and the table built from them, so an index of 511 fits and one of 512
// does not.
constexpr int32_t kMaxCells = 512;

}  // namespace

// Returns 0 with *data null when the value has no colour map, so a caller must test the pointer as
// well as the code. On success the buffer comes from malloc and belongs to the caller.
int db_geor_get_serialized_colormap(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id,
                                    unsigned char** data, int32_t* length) {
  if (!inst || !data || !length) return QO_INVALID_POINTER;
  *data = nullptr;
  *length = 0;
  // The three names become part of the statement's text, where a bind variable cannot stand, so
  // each has to pass the check before the SQL is built. The raster id is bound instead.
  if (int rc = db_ddl_name_check(column.owner)) return rc;
  if (int rc = db_ddl_name_check(column.table_name)) return rc;
  if (int rc = db_ddl_name_check(column.column_name)) return rc;
  const std::u16string n = db_geor_namespace_argument(), col = column.column_name;
  std::u16string sql = u"SELECT ";
  const char16_t* const parts[] = {u"value", u"red", u"green", u"blue", u"alpha"};
  // The order of the parts fixes the column numbers: column i + 1 lands in v[i], with the cell's
  // index in v[0], the colours in v[1] to v[3] and alpha in v[4].
  for (int i = 0; i < 5; ++i)
    sql += std::u16string(i ? u" " : u"") + u"TO_NUMBER(EXTRACTVALUE(value(u),'cell/@" + parts[i] + u"'," + n +
           (i < 4 ? u"))," : u")) ");
  sql += u"FROM  " + std::u16string(column.owner) + u"." + column.table_name + u" t, TABLE(XMLSEQUENCE(EXTRACT(t." +
         col + u".metadata,'/georasterMetadata/layerInfo/subLayer/colorMap/colors/cell'," + n + u"))) u WHERE t." +
         col + u".rasterid = :raster_id";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.setInt(1, 0, raster_id);
  if (rc == 0) rc = c.execute();
  struct Cell {
    int64_t v[5];
    bool alpha;
  };
  std::vector<Cell> cells;
  // The first pass reads the row that execute left current; fetch runs only in the loop's step. A
  // QO_NO_MORE_ROWS from either one ends the loop and counts as a normal end below.
  for (int32_t row = 0; rc == 0 && row < kMaxCells; ++row, rc = c.fetch()) {
    Cell cell{};
    for (int i = 0; i < 5; ++i) {
      int ind = 0;
      if ((rc = c.getInt64(i + 1, &ind, &cell.v[i])) != 0) return rc;
      if (ind == vyr::common::kCursorNull) cell.v[i] = 0;
      if (i == 4) cell.alpha = ind != vyr::common::kCursorNull;
    }
    try {
      cells.push_back(cell);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  // No cell: the value has no colour map, the same empty answer as a band without one.
  if (cells.empty()) return 0;
  // Cells may come in any order and with gaps, so the table is sized by the highest index and not
  // by the number of cells: indexes 0, 3 and 7 give 8 entries.
  int64_t top = -1;
  bool wide = false;
  for (const Cell& cell : cells) {
    if (cell.v[0] < 0) return QO_INVALID_PARAM_VALUE;
    top = cell.v[0] > top ? cell.v[0] : top;
    for (int i = 1; i <= 3; ++i) wide = wide || cell.v[i] > 255;
  }
  if (top + 1 > kMaxCells) return QO_COLORMAP_TOO_LARGE;
  std::vector<unsigned char> bytes;
  try {
    // Indexes that no cell names keep all four channels at zero, and of two cells with the same
    // index the later one wins.
    std::vector<RasterColormap::Entry> entries(size_t(top + 1), RasterColormap::Entry{0, 0, 0, 0});
    for (const Cell& cell : cells)
      entries[size_t(cell.v[0])] = {uint16_t(cell.v[1]), uint16_t(cell.v[2]), uint16_t(cell.v[3]), uint16_t(cell.v[4])};
    RasterColormap m;
    // The first cell alone decides between kind 2, with alpha, and kind 1; one colour above 255 in
    // any cell makes the whole map wide.
    if (int r = m.setEntries(cells.front().alpha ? 2 : 1, wide ? 1 : 0, std::move(entries))) return r;
    bytes = m.serialize();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return db_band_object_hand_out(bytes, data, length);
}

int db_band_object_hand_out(const std::vector<unsigned char>& bytes, unsigned char** data, int32_t* length) {
  auto* out = static_cast<unsigned char*>(std::malloc(bytes.size()));
  if (!out) return QO_OUT_OF_MEMORY;
  std::memcpy(out, bytes.data(), bytes.size());
  *data = out;
  *length = int32_t(bytes.size());
  return 0;
}

}  // namespace vyr::ora
