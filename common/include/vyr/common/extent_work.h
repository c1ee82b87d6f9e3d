// The counting steps of extent statistics that every back-end takes alike: the requests'
// cells in the first layer's system units, the rows of a layer query of one table read on
// a work stream of its own, and the counted cells handed back in plane coordinates. What
// a back-end selects and how it makes a stream are its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/extent_cells.h"
#include "vyr/layer_record.h"

namespace vyr::common {

// One table of the request as its layer query reads it.
struct ExtentTableRead {
  std::u16string written;  // as the query writes it, the alias of a lone table cut off
  QO_LAYER* layer = nullptr;
  std::u16string rowid;  // the registration's row-id column
  bool versioned = false;
  DB_STATE_SELECT_TABLE entry{};
  std::vector<const VYRWCHAR*> entry_columns;  // the versioned read's columns
};

// The value of a described number column (0 for NULL).
int64_t db_extent_int(const DB_COLUMN_DEF& d, const void* v, int16_t ind);
double db_extent_real(const DB_COLUMN_DEF& d, const void* v, int16_t ind);

inline bool db_extent_same_window(const DB_EXTENT_REQUEST& a, const DB_EXTENT_REQUEST& b) {
  return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy;
}

// The cells of every request: request k's extent in system units (`sys[k]`, the union
// of the layers' extents for a whole-extent request), its cells from `first[k]` on.
struct ExtentGrid {
  const KxCoordRef* ref = nullptr;  // the first table's layer's
  std::vector<std::array<int64_t, 4>> sys;
  std::vector<ExtentCell> bounds;
  std::vector<size_t> first;
  std::vector<int64_t> features, points;  // counted per cell

  // The counts added to every cell of request k.
  void add_to_cells_of(int32_t k, const DB_EXTENT_REQUEST& request, int64_t f, int64_t p) {
    const size_t from = first[size_t(k)], to = from + size_t(request.nx) * size_t(request.ny);
    for (size_t c = from; c < to; ++c) features[c] += f, points[c] += p;
  }
};
// -1001 (invalid value) when the first table's layer has no coordinate reference.
int db_extent_grid(const std::vector<const QO_LAYER*>& layers, int32_t count, const DB_EXTENT_REQUEST* extents,
                   ExtentGrid* grid);
template <class Table>
int db_extent_grid(const std::vector<Table>& tables, int32_t count, const DB_EXTENT_REQUEST* extents,
                   ExtentGrid* grid) {
  std::vector<const QO_LAYER*> layers;
  for (const ExtentTableRead& t : tables) layers.push_back(t.layer);
  return db_extent_grid(layers, count, extents, grid);
}
// The counted cells in plane coordinates.
int db_extent_grid_cells(const ExtentGrid& grid, std::vector<DB_EXTENT_CELL>* out);

using ExtentRowFn = std::function<void(const DB_COLUMN_DEF*, void* const*, const int16_t*)>;

// A layer query of one table on a stream of its own, freed with everything it holds
// after each run.
class ExtentWorkStream {
 public:
  // `open` makes the work stream with the caller's user and settings; `plain_select`
  // drops the query's order, prefix, postfix, joins and pagination.
  ExtentWorkStream(DB_STREAM* caller, std::function<int(DB_STREAM** out)> open, bool plain_select);
  ~ExtentWorkStream();
  ExtentWorkStream(const ExtentWorkStream&) = delete;
  ExtentWorkStream& operator=(const ExtentWorkStream&) = delete;

  // Runs `columns` over the table with the envelope (system units, or none) as its only
  // constraint; `row` sees the described columns and values of every fetched row. A
  // failure's error is the caller's to read.
  int run(const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select, const ExtentTableRead& table,
          const std::vector<std::u16string>& columns, const int64_t* envelope, const ExtentRowFn& row);

 private:
  void close();
  DB_STREAM* caller_;
  std::function<int(DB_STREAM**)> open_;
  bool plain_select_;
  DB_STREAM* work_ = nullptr;
  QO_LAYER* layer_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  void** values_ = nullptr;
};

}  // namespace vyr::common
