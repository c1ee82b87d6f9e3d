// Rasters, bands and auxiliary objects of a raster column's tables, and the tile ranges
// of a band's pyramid levels: deleted, or set aside and brought back by negating their
// band id.
#include "vyr/cli/raster_store/raster_bands.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// The catalogue's dates: seconds of the clock.
int32_t raster_now() { return int32_t(std::time(nullptr)); }

constexpr int32_t kIntPair[2] = {DB_CT_INTEGER, 4};

// Parameter pairs of `n` integers.
std::vector<int32_t> int_pairs(int n) {
  std::vector<int32_t> p;
  for (int i = 0; i < n; ++i) p.insert(p.end(), kIntPair, kIntPair + 2);
  return p;
}

// A write that touches no row is no failure.
int written(int rc) { return rc == QO_NO_MORE_ROWS ? 0 : rc; }

const RasterBandTexts& texts_of(const RasterBandPolicy& p) {
  static const RasterBandTexts defaults;
  return p.texts ? *p.texts : defaults;
}

// A text with the table in place of each "%s".
std::u16string on_table(const char16_t* text, const std::u16string& table) {
  std::u16string sql = text;
  for (size_t at = sql.find(u"%s"); at != std::u16string::npos; at = sql.find(u"%s", at + table.size()))
    sql.replace(at, 2, table);
  return sql;
}

// A row write of its own: committed outside a user transaction where the build says so.
int row_write_end(const RasterBandPolicy& p, DB_INSTANCE* inst, int rc) {
  if (rc == 0 && p.row_writes_commit && !p.in_user_transaction(inst)) rc = p.calls->commit(inst);
  return rc;
}

class RasterBandOperation {
 public:
  RasterBandOperation(const RasterBandPolicy& policy, DB_INSTANCE* inst, const QO_RASTERBAND* band)
      : p(policy), inst_(inst), band_(band), commit_mode_(p.in_user_transaction(inst) ? 2 : 1) {}
  virtual ~RasterBandOperation() = default;

  int column(int32_t rastercolumn_id) {
    if (column_.rastercolumn_id == rastercolumn_id && rastercolumn_id > 0) return 0;
    return db_raster_column_by_id(inst_, rastercolumn_id, &column_);
  }

  int insertDef() {
    const QO_RASTERBAND& b = *band_;
    const int32_t now = raster_now();
    // A new band goes with the raster and the row it is made for: committed with them, or
    // rolled back with them when the row fails.
    return writeDef(p.row_writes_commit, texts_of(p).band_insert,
                    {I(b.rasterband_id), I(b.sequence_nbr), I(b.raster_id), I(b.band_flags), D(b.eminx), D(b.eminy),
                     D(b.emaxx), D(b.emaxy), I(now), I(now), T(b.name), I(b.band_width), I(b.band_height),
                     I(b.band_types), I(b.block_width), I(b.block_height), D(b.block_origin_x), D(b.block_origin_y)});
  }

  // cdate stays as it was written.
  int updateDef() {
    const QO_RASTERBAND& b = *band_;
    return writeDef(true, texts_of(p).band_update,
                    {I(b.sequence_nbr), I(b.raster_id), I(b.band_flags), D(b.eminx), D(b.eminy), D(b.emaxx),
                     D(b.emaxy), I(raster_now()), T(b.name), I(b.band_width), I(b.band_height), I(b.band_types),
                     I(b.block_width), I(b.block_height), D(b.block_origin_x), D(b.block_origin_y),
                     I(b.rasterband_id)});
  }

  int getInfo(int32_t rastercolumn_id, int32_t rasterband_id, QO_RASTERBAND* out) {
    std::memset(out, 0, sizeof *out);
    if (int rc = column(rastercolumn_id)) return rc;
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst_, nullptr,
                                 u"SELECT " + std::u16string(p.band_columns) + u" FROM " +
                                     p.table(column_, RasterSideTable::band) + u" WHERE rasterband_id = ?",
                                 1, kIntPair, true, vyr::odbc::kCursorAutocommit);
    if (rc == 0) rc = c.setInt(1, 0, rasterband_id);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) return 0;  // no such band: the record stays zeroed
    if (rc == 0) rc = rasterband_read_row(c, out);
    if (rc == 0) out->rastercolumn_id = rastercolumn_id;
    return rc;
  }

  // The tiles of levels first..last inside the window (halved for each next level),
  // deleted or negated by `statement`; live tiles (band id) or set-aside ones (negated).
  int tileRange(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool live,
                const std::u16string& statement) {
    if (first_level > last_level) return 0;
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (int rc = vyr::common::db_tile_window_bounds(window, &c0, &r0, &c1, &r1)) return rc;
    const std::vector<int32_t> pairs = int_pairs(6);
    vyr::odbc::CliCursor c;
    int rc = c.openAndPrepareWithParams(inst_, nullptr, statement, 6, pairs.data(), vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = c.setInt(1, 0, live ? band_->rasterband_id : -band_->rasterband_id);
    if (rc) return rc;
    return vyr::common::db_tile_levels_walk(
        first_level, last_level, c0, r0, c1, r1, p.in_user_transaction(inst_),
        [&](const vyr::common::TileLevelRows& t) {
          int r = c.setInt(2, 0, t.level);
          if (r == 0) r = c.setInt(3, 0, t.first_row);
          if (r == 0) r = c.setInt(4, 0, t.last_row);
          if (r == 0) r = c.setInt(5, 0, t.first_col);
          if (r == 0) r = c.setInt(6, 0, t.last_col);
          if (r == 0) r = written(c.execute());
          return r;
        },
        [&] { return p.calls->commit_or_restart(inst_); });
  }

  // The block table's tiles of the levels deleted, or their band id negated (set aside,
  // or brought back when the set-aside ones are named).
  int deleteTiles(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool live) {
    return blockRange(first_level, last_level, window, live, true);
  }
  int negateTiles(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool saving) {
    return blockRange(first_level, last_level, window, saving, false);
  }
  int blockRange(int32_t first_level, int32_t last_level, const QO_TILE_WINDOW& window, bool live, bool remove) {
    if (int rc = column(band_->rastercolumn_id)) return rc;
    const std::u16string blk = p.table(column_, RasterSideTable::block);
    return tileRange(first_level, last_level, window, live,
                     on_table(remove ? texts_of(p).block_delete : texts_of(p).block_negate, blk));
  }

  // Set-aside level-0 tiles come back; a live tile at the same place gives way to them.
  int restoreTiles(const QO_TILE_WINDOW& window) {
    if (int rc = column(band_->rastercolumn_id)) return rc;
    const std::u16string blk = p.table(column_, RasterSideTable::block);
    int rc = tileRange(0, 0, window, true, on_table(texts_of(p).block_delete_shadowed, blk));
    return rc ? rc : negateTiles(0, 0, window, false);
  }

  // The band's tiles at every level, its auxiliary objects and its row; nothing committed.
  int deleteDef(const QO_RASTERCOLUMN& col) {
    column_ = col;
    const QO_RASTERBAND& b = *band_;
    const bool single_pixel = b.band_width == 1 && b.band_height == 1 && b.eminx <= b.emaxx && b.eminy <= b.emaxy;
    if (!single_pixel) {
      RasterBand grid(b);
      int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
      if (int rc = grid.getBlockExtent(&c0, &r0, &c1, &r1)) return rc;
      if (int rc = deleteTiles(0, 0, QO_TILE_WINDOW{c0, r0, c1, r1}, true)) return rc;
      const int32_t first = (b.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE) ? 2 : 1;
      const int32_t last = grid.getMaxLevel();
      if (first <= last) {
        if (int rc = grid.getBlockExtentByLevel(first, &c0, &r0, &c1, &r1)) return rc;
        if (int rc = deleteTiles(first, last, QO_TILE_WINDOW{c0, r0, c1, r1}, true)) return rc;
      }
    }
    const RasterSideTable tables[] = {RasterSideTable::aux, RasterSideTable::band};
    for (RasterSideTable t : tables) {
      // ST_Raster storage keeps its bands in the value: it has no band table.
      if (t == RasterSideTable::band && p.in_value(column_)) break;
      vyr::odbc::CliCursor c;
      int rc = c.prepareParamsKind(inst_, nullptr,
                                   u"DELETE FROM " + p.table(column_, t) + u" WHERE rasterband_id = ?", 1,
                                   kIntPair, false, vyr::odbc::kCursorPrimary);
      if (rc == 0) rc = c.setInt(1, 0, b.rasterband_id);
      if (rc == 0) rc = written(c.execute());
      if (rc) return rc;
    }
    return 0;
  }

 private:
  // One bound value of a band statement: an integer, a double or the band's name.
  struct BandParam {
    int32_t type;
    int32_t i;
    double d;
    const VYRWCHAR* text;
  };
  static BandParam I(int32_t v) { return {DB_CT_INTEGER, v, 0, nullptr}; }
  static BandParam D(double v) { return {DB_CT_DOUBLE, 0, v, nullptr}; }
  static BandParam T(const VYRWCHAR* name) { return {DB_CT_NSTRING, 0, 0, name}; }

  // The band table's statement (its name in place of %s) with the values in order; with
  // `commits` the write commits unless the caller's transaction is open.
  int writeDef(bool commits, const char16_t* text, const std::vector<BandParam>& params) {
    vyr_xerr_clear(&common_state(inst_)->xerr);
    if (int rc = column(band_->rastercolumn_id)) return rc;
    const std::u16string sql = on_table(text, p.table(column_, RasterSideTable::band));
    std::vector<int32_t> pairs;
    for (const BandParam& p : params)
      pairs.insert(pairs.end(), {p.type, p.type == DB_CT_DOUBLE ? 8 : p.type == DB_CT_NSTRING ? QO_RASTERBAND_NAME_LEN : 4});
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst_, nullptr, sql, int16_t(params.size()), pairs.data(), false, vyr::odbc::kCursorPrimary);
    for (size_t k = 0; rc == 0 && k < params.size(); ++k) {
      const BandParam& p = params[k];
      const int16_t at = int16_t(k + 1);
      if (p.type == DB_CT_INTEGER) rc = c.setInt(at, 0, p.i);
      else if (p.type == DB_CT_DOUBLE) rc = c.setDouble(at, 0, p.d);
      else rc = c.setWString(at, p.text[0] ? 0 : 1, p.text[0] ? p.text : nullptr);  // empty: NULL
    }
    if (rc == 0) rc = written(c.execute());
    return commits ? commit(rc) : rc;
  }

  int commit(int rc) {
    if (rc == 0 && commit_mode_ == 1) rc = DB_trans_def_commit(inst_);
    return rc;
  }

  const RasterBandPolicy& p;
  DB_INSTANCE* inst_;
  const QO_RASTERBAND* band_;
  int32_t commit_mode_;  // 1 commit after a write; 2 the caller's transaction is open
  QO_RASTERCOLUMN column_{};
};

int max_of(const RasterBandPolicy& p, DB_INSTANCE* inst, const std::u16string& sql, int32_t* out) {
  *out = 0;
  int rc = p.calls->fetch_int(inst, sql, out);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int guarded(const RasterBandPolicy& p, DB_INSTANCE* inst, const char* message, int (*body)(void*), void* ctx) {
  int rc = 0;
  try {
    rc = body(ctx);
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  } catch (int code) {
    rc = code;
  }
  return rc == QO_NO_MORE_ROWS ? rc : p.export_failure(inst, message, rc);
}

template <class F>
int run_export(const RasterBandPolicy& p, DB_INSTANCE* inst, const char* message, F&& f) {
  using Body = std::remove_reference_t<F>;
  return guarded(p, inst, message, [](void* p) { return (*static_cast<Body*>(p))(); }, &f);
}

}  // namespace

int db_raster_column_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, QO_RASTERCOLUMN* out) {
  *out = QO_RASTERCOLUMN{};
  int rc = DB_rastercolumn_get_info_by_id(inst, nullptr, rastercolumn_id, out);
  out->coordref = nullptr;
  return rc;
}

int db_rasterband_read_list(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            QO_RASTERBAND** bands, int32_t* count) {
  *bands = nullptr;
  *count = 0;
  vyr::odbc::CliCursor c;
  std::u16string sql = u"SELECT " + std::u16string(p.band_columns) + u" FROM " + p.table(column, RasterSideTable::band);
  int rc = raster_id > 0 ? c.prepareParamsKind(inst, nullptr, sql + u" WHERE raster_id = ? ORDER BY rasterband_id", 1,
                                               kIntPair, true, vyr::odbc::kCursorAutocommit)
                         : c.prepare(inst, nullptr, sql + texts_of(p).band_list_all, vyr::odbc::kCursorAutocommit);
  if (rc == 0 && raster_id > 0) rc = c.setInt(1, 0, raster_id);
  if (rc == 0) rc = c.executeRowset(10);
  QO_RASTERBAND* list = nullptr;
  int32_t capacity = 0, n = 0;
  for (; rc == 0; rc = c.fetch()) {
    if (n == capacity) {
      const int32_t grown = capacity ? capacity * 2 : 10;
      auto* p = static_cast<QO_RASTERBAND*>(std::realloc(list, size_t(grown) * sizeof(QO_RASTERBAND)));
      if (!p) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      list = p;
      capacity = grown;
    }
    if ((rc = rasterband_read_row(c, &list[n])) != 0) break;
    list[n++].rastercolumn_id = column.rastercolumn_id;
  }
  if (rc != QO_NO_MORE_ROWS) {
    std::free(list);
    return rc;
  }
  if (n == 0) {
    std::free(list);
    list = nullptr;
  }
  *bands = list;
  *count = n;
  return 0;
}

int db_rasterband_delete(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const QO_RASTERBAND& band) {
  return RasterBandOperation(p, inst, &band).deleteDef(column);
}

int db_raster_delete(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id, int32_t commit) {
  // An id of 0 or below would read every band of the column.
  if (raster_id <= 0) return QO_INVALID_PARAM_VALUE;
  QO_RASTERBAND* bands = nullptr;
  int32_t count = 0;
  int rc = db_rasterband_read_list(p, inst, column, raster_id, &bands, &count);
  for (int32_t i = 0; rc == 0 && i < count; ++i) rc = db_rasterband_delete(p, inst, column, bands[i]);
  std::free(bands);
  if (rc) return rc;
  vyr::odbc::CliCursor c;
  rc = c.prepareParamsKind(inst, nullptr,
                           u"DELETE FROM " + p.table(column, RasterSideTable::raster) + u" WHERE raster_id = ?", 1,
                           kIntPair, false, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, raster_id);
  if (rc == 0) rc = written(c.execute());
  if (rc == 0 && commit) rc = DB_trans_def_commit(inst);
  return rc;
}

int db_raster_def_insert(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTER* raster) {
  if (!inst || !raster) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_raster_def_insert() Exec error %d\n", [&] {
    vyr_xerr_clear(&common_state(inst)->xerr);
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, raster->rastercolumn_id, &column)) return rc;
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, QO_RASTER_DESCRIPTION_LEN};
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, nullptr,
                                 on_table(texts_of(p).raster_insert, p.table(column, RasterSideTable::raster)), 2,
                                 pairs, false, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = c.setInt(1, 0, raster->raster_id);
    if (rc == 0)
      rc = c.setWString(2, raster->description[0] ? 0 : 1, raster->description[0] ? raster->description : nullptr);
    return rc ? rc : row_write_end(p, inst, written(c.execute()));
  });
}

int db_raster_def_delete(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t commit) {
  if (!inst) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_raster_def_delete() error %d\n", [&] {
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, rastercolumn_id, &column)) return rc;
    return db_raster_delete(p, inst, column, raster_id, commit);
  });
}

int db_raster_get_info_by_id(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, QO_RASTER* raster) {
  if (!inst || !raster) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_raster_get_info_by_id() Exec error %d\n", [&] {
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, rastercolumn_id, &column)) return rc;
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, nullptr,
                                 u"SELECT raster_id, description FROM " + p.table(column, RasterSideTable::raster) +
                                     u" WHERE raster_id = ?",
                                 1, kIntPair, true, vyr::odbc::kCursorAutocommit);
    if (rc == 0) rc = c.setInt(1, 0, raster_id);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) {
      if (p.clear_missing_raster) {
        *raster = QO_RASTER{};
        raster->rastercolumn_id = rastercolumn_id;
      }
      return int(QO_RASTER_ROW_NOEXIST);
    }
    int null = 0;
    if (rc == 0) rc = c.getInt(1, &null, &raster->raster_id);
    if (rc == 0) rc = c.getWString(2, &null, raster->description, QO_RASTER_DESCRIPTION_LEN);
    if (rc == 0 && null) raster->description[0] = 0;
    if (rc == 0) raster->rastercolumn_id = rastercolumn_id;
    return rc;
  });
}

int db_raster_get_max_id(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  if (!inst || !max_id) return QO_INVALID_POINTER;
  *max_id = 0;
  return run_export(p, inst, "DB_raster_get_max_id() Exec error %d\n", [&] {
    vyr_xerr_clear(&common_state(inst)->xerr);
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, rastercolumn_id, &column)) return rc;
    // ST_Raster storage keeps the raster id in the business table's value.
    if (p.in_value(column)) {
      const std::u16string col = p.quote_identifier(vyr::core::wstr(column.column_name));
      return max_of(p, inst, u"SELECT MAX(" + col + u".raster_id) FROM " + p.business_table(column), max_id);
    }
    return max_of(p, inst, u"SELECT MAX(raster_id) FROM " + p.table(column, RasterSideTable::raster), max_id);
  });
}

int db_rasterband_def_insert(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst || !band) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_def_insert() error %d\n",
                    [&] { return RasterBandOperation(p, inst, band).insertDef(); });
}

int db_rasterband_def_update(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst || !band) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_def_update() error %d\n",
                    [&] { return RasterBandOperation(p, inst, band).updateDef(); });
}

int db_rasterband_def_delete(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  if (!inst || !band) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_def_delete() error %d\n", [&] {
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, band->rastercolumn_id, &column)) return rc;
    return row_write_end(p, inst, db_rasterband_delete(p, inst, column, *band));
  });
}

int db_rasterband_get_max_id(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  if (!inst || !max_id) return QO_INVALID_POINTER;
  *max_id = 0;
  // The raster column's lookup failure is returned as its code, never raised.
  return run_export(p, inst, "DB_rasterband_get_max_id() error %d\n", [&] {
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, rastercolumn_id, &column)) return rc;
    if (p.in_value(column)) return 0;  // no band table
    return max_of(p, inst, u"SELECT MAX(rasterband_id) FROM " + p.table(column, RasterSideTable::band), max_id);
  });
}

int db_rasterband_get_info_by_id(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                 QO_RASTERBAND* band) {
  if (!inst || !band) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_get_info_by_id() error %d\n", [&] {
    return RasterBandOperation(p, inst, nullptr).getInfo(rastercolumn_id, rasterband_id, band);
  });
}

int db_rasterband_get_info_list(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, QO_RASTERBAND** bands,
                                int32_t* count) {
  if (!inst || !bands || !count) return QO_INVALID_POINTER;
  *bands = nullptr;
  *count = 0;
  return run_export(p, inst, "DB_rasterband_get_info_list() error %d \n", [&] {
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, rastercolumn_id, &column)) return rc;
    return db_rasterband_read_list(p, inst, column, raster_id, bands, count);
  });
}

int db_rasterband_save_pyramid(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                               int32_t first_level, int32_t last_level) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_save_pyramid() error %d\n", [&] {
    return RasterBandOperation(p, inst, band).negateTiles(first_level, last_level, *window, true);
  });
}

int db_rasterband_restore_pyramid(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                  int32_t first_level, int32_t last_level) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_restore_pyramid() error %d\n", [&] {
    return RasterBandOperation(p, inst, band).negateTiles(first_level, last_level, *window, false);
  });
}

int db_rasterband_delete_pyramid(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                 int32_t first_level, int32_t last_level, int32_t current) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_delete_pyramid() error %d\n", [&] {
    return RasterBandOperation(p, inst, band).deleteTiles(first_level, last_level, *window, current != 0);
  });
}

int db_rasterband_restore_tiles(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_restore_tiles() error %d\n",
                    [&] { return RasterBandOperation(p, inst, band).restoreTiles(*window); });
}

int db_rasterband_delete_tiles(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  if (!inst || !band || !window) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rasterband_delete_tiles() error %d\n",
                    [&] { return RasterBandOperation(p, inst, band).deleteTiles(0, 0, *window, true); });
}

int db_rasterband_get_serialized_object(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                        int32_t type, unsigned char** data, int32_t* length) {
  if (!inst || !data || !length) return QO_INVALID_POINTER;
  *data = nullptr;
  *length = 0;
  return run_export(p, inst, "DB_rasterband_get_serialized_object() error %d\n", [&] {
    vyr_xerr_clear(&common_state(inst)->xerr);
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, rastercolumn_id, &column)) return rc;
    vyr::odbc::CliCursor c;
    const std::vector<int32_t> pairs = int_pairs(2);
    int rc = c.prepareParamsKind(inst, nullptr,
                                 u"SELECT object FROM " + p.table(column, RasterSideTable::aux) +
                                     u" WHERE rasterband_id = ? AND type = ?",
                                 2, pairs.data(), true, vyr::odbc::kCursorAutocommit);
    if (rc == 0) rc = c.setInt(1, 0, rasterband_id);
    if (rc == 0) rc = c.setInt(2, 0, type);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc) return rc;
    // The object in whatever pieces it comes, its length what was read.
    std::vector<uint8_t> bytes;
    bool null = false;
    if ((rc = p.read_long_value(&c, 1, &bytes, &null)) != 0) return rc;
    if (null || bytes.empty()) return 0;
    auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
    if (!copy) return int(QO_OUT_OF_MEMORY);
    std::memcpy(copy, bytes.data(), bytes.size());
    *data = copy;
    *length = int32_t(bytes.size());
    return 0;
  });
}

int db_rasterband_set_serialized_object(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                        int32_t type, const unsigned char* data, int32_t length, int32_t commit) {
  if (!inst) return QO_INVALID_POINTER;
  if (length < 0 || (length > 0 && !data)) return QO_INVALID_PARAM_VALUE;
  return run_export(p, inst, "DB_rasterband_set_serialized_object() error %d\n", [&] {
    vyr_xerr_clear(&common_state(inst)->xerr);
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(inst, rastercolumn_id, &column)) return rc;
    const std::u16string aux = p.table(column, RasterSideTable::aux);
    const std::vector<int32_t> ints = int_pairs(2);
    vyr::odbc::CliCursor probe;
    int rc = probe.prepareParamsKind(inst, nullptr,
                                     u"SELECT rasterband_id FROM " + aux + u" WHERE rasterband_id = ? AND type = ?", 2,
                                     ints.data(), true, vyr::odbc::kCursorAutocommit);
    if (rc == 0) rc = probe.setInt(1, 0, rasterband_id);
    if (rc == 0) rc = probe.setInt(2, 0, type);
    if (rc == 0) rc = probe.execute();
    const bool present = rc == 0;
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc) return rc;
    probe.reset();
    static unsigned char empty[1] = {0};
    void* bytes = length ? const_cast<unsigned char*>(data) : empty;
    vyr::odbc::CliCursor c;
    if (present) {
      const int32_t pairs[] = {DB_CT_BLOB, 2147483647, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
      rc = c.prepareParamsKind(inst, nullptr, u"UPDATE " + aux + u" SET object = ? WHERE rasterband_id = ? AND type = ?",
                               3, pairs, false, vyr::odbc::kCursorPrimary);
      if (rc == 0) rc = c.setBlob(1, 0, length, bytes);
      if (rc == 0) rc = c.setInt(2, 0, rasterband_id);
      if (rc == 0) rc = c.setInt(3, 0, type);
    } else {
      const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_BLOB, 2147483647};
      rc = c.prepareParamsKind(inst, nullptr, on_table(texts_of(p).aux_insert, aux), 3, pairs, false,
                               vyr::odbc::kCursorPrimary);
      if (rc == 0) rc = c.setInt(1, 0, rasterband_id);
      if (rc == 0) rc = c.setInt(2, 0, type);
      if (rc == 0) rc = c.setBlob(3, 0, length, bytes);
    }
    if (rc == 0) rc = written(c.execute());
    if (rc != 0) return common_state(inst)->xerr.dbms_code == p.duplicate_key_code ? int(QO_RASTER_AUX_EXISTS) : rc;
    return commit ? p.calls->commit_or_restart(inst) : 0;
  });
}

int db_rastercolumn_delete_orphans(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return run_export(p, inst, "DB_rastercolumn_delete_orphan_rasters error %d\n", [&] {
    // ST_Raster values keep their raster in the row: nothing is left behind.
    if (p.in_value(*column)) return 0;
    // The ids first: the deletes run on the primary connection the result set would hold.
    std::vector<int32_t> ids;
    vyr::odbc::CliCursor c;
    int rc = c.prepareAndExecute(inst, nullptr,
                                 u"SELECT raster_id FROM " + p.table(*column, RasterSideTable::raster) +
                                     u" WHERE raster_flags is NOT NULL",
                                 vyr::odbc::kCursorPrimaryDefault);
    rc = vyr::common::db_fetch_ids_checked(c, rc, &ids, true);
    c.reset();
    if (rc != QO_NO_MORE_ROWS) return rc;
    for (int32_t id : ids)
      if (int r = db_raster_delete(p, inst, *column, id, 1)) return r;
    return 0;
  });
}


}  // namespace vyr::cli
