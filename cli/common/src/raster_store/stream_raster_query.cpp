/*
 * Finds which of a stream's columns is the raster column and builds the text of the query that
 * reads its tiles. The search stores the column and its position in the stream's raster part,
 * where a position of -1 means that none was found. The query text is put together from the
 * constraint and from fragments the caller supplies, with ? parameters that have to be bound in
 * the order the text names them.
 */
#include "vyr/cli/raster_store/stream_raster_query.h"

#include <string>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/column_def.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

constexpr int64_t kRasterRegistration = 0x40;

// The parts of a name in the stream's column list, from its column back.
std::vector<Text> name_parts(const VYRWCHAR* name) {
  // Starts with one empty part, so the result is never empty and p[n - 1] below holds even for an
  // empty name; owner.roads.image gives three parts.
  std::vector<Text> parts(1);
  for (const VYRWCHAR* c = name; *c; ++c) {
    if (*c == u'.') parts.emplace_back();
    else parts.back() += *c;
  }
  return parts;
}

bool same(const Text& a, const VYRWCHAR* b) { return MUB_wstrcasecmp(a.c_str(), b) == 0; }

// Whether a column-list entry names the raster column: "*", or its column part with the
// column's table (and owner) where it is qualified.
bool names_raster_column(const VYRWCHAR* entry, const QO_RASTERCOLUMN& c) {
  if (entry[0] == u'*' && entry[1] == 0) return true;
  const std::vector<Text> p = name_parts(entry);
  const size_t n = p.size();
  if (!same(p[n - 1], c.column_name)) return false;
  if (n >= 2 && !same(p[n - 2], c.table_name)) return false;
  if (n >= 3 && !same(p[n - 3], c.owner)) return false;
  return true;
}

}  // namespace

Text stream_raster_tile_query_sql(const QO_RASTERCONSTRAINT& c, std::u16string_view bands, std::u16string_view blocks,
                                  std::u16string_view directive, const TileQueryTexts& texts) {
  Text sql = u"SELECT ";
  if (!directive.empty()) sql += Text(directive) + u" ";
  sql += u"blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, block_width*block_height, block_data FROM " +
         Text(bands) + u" bnd, " + Text(blocks) + u" blk WHERE " + Text(texts.join) + u" AND raster_id = ? ";
  // A band_count of 0 adds no condition, so bands are not filtered; a count of 3 writes one ? and
  // then next_band twice.
  if (c.band_count == 1) {
    sql += u"AND sequence_nbr = ? ";
  } else if (c.band_count > 1) {
    sql += u"AND (sequence_nbr IN (?";
    for (int32_t i = 1; i < c.band_count; ++i) sql += texts.next_band;
    sql += u")) ";
  }
  sql += texts.level;
  if (c.has_window) sql += texts.window;
  // An order of -1 leaves the rows unsorted; every other value except 1 sorts band by band.
  if (c.order == 1) sql += u" ORDER BY row_nbr, col_nbr, sequence_nbr";
  else if (c.order != -1) sql += u" ORDER BY sequence_nbr, row_nbr, col_nbr";
  return sql;
}

int stream_raster_find_column(const StreamRasterHost& host, DB_STREAM* s, int32_t column_count,
                              const VYRWCHAR* const* columns, int32_t table_count, const VYRWCHAR* const* tables,
                              int32_t required, VYRWCHAR* raster_column_name) {
  StreamRaster* r = host.raster(s);
  if (!r) return QO_OUT_OF_MEMORY;
  r->column = QO_RASTERCOLUMN{};
  // Cleared before the search, so that a column from an earlier search cannot stay in place when
  // nothing matches.
  r->position = -1;
  r->bytes_since_commit = 0;
  r->commit_threshold = kTileCommitBytes;
  // The describe and the edits know the column by its name in the stream.
  raster_column_name[0] = 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  bool found = false;
  for (int32_t t = 0; t < table_count; ++t) {
    vyr::common::RegistrationSummary reg;
    // A table without a registration or without the raster flag is passed over; after this point a
    // failed lookup ends the search.
    if (db_layer_registration_by_name(inst, tables[t], &reg) != 0 || !(reg.flags & kRasterRegistration)) continue;
    QO_RASTERCOLUMN column{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, s, tables[t], nullptr, nullptr, &column)) return rc;
    for (int32_t k = 0; k < column_count; ++k) {
      if (!names_raster_column(columns[k], column)) continue;
      if (!(column.permissions & required)) return QO_NO_PERMISSIONS;
      // One raster column per stream: a second table's is refused.
      if (found) return QO_MULTIPLE_RASTER_COLUMNS;
      found = true;
      r->column = column;
      // The zero-based place in the caller's column list, with a * counted as one entry; the first
      // matching entry of a table wins.
      r->position = k;
      vyr::core::wcopy(raster_column_name, DB_COLUMN_NAME_LEN, vyr::core::wstr(column.column_name));
      break;
    }
  }
  return 0;
}

}  // namespace vyr::cli
