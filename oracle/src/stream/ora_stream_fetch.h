// Execution and row fetch of a stream's SQL text: the select list is defined on
// column-wise batch buffers of the stream's array size, the statement runs with the
// first batch, and each fetch converts one batch row into the caller's values.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "statement/ora_lob.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stgeom_objects.h"
#include "stream/ora_stream.h"

namespace vyr::ora {

struct OraLongColumn;

// A column's batch values: bytes of its own, or a slice of the attribute buffer the
// stream holds from the connection's pool.
class OraFetchValues {
 public:
  uint8_t* data() { return slice_ ? slice_ : own_.data(); }
  const uint8_t* data() const { return slice_ ? slice_ : own_.data(); }
  bool empty() const { return slice_ ? size_ == 0 : own_.empty(); }
  size_t size() const { return slice_ ? size_ : own_.size(); }
  void assign(size_t n, uint8_t v) {
    slice_ = nullptr;
    size_ = 0;
    own_.assign(n, v);
  }
  void point(uint8_t* at, size_t n) {
    own_.clear();
    own_.shrink_to_fit();
    slice_ = at;
    size_ = n;
    if (n) std::memset(at, 0, n);
  }
  bool pooled() const { return slice_ != nullptr; }

 private:
  std::vector<uint8_t> own_;
  uint8_t* slice_ = nullptr;
  size_t size_ = 0;
};

// The batch buffers and counters of one executed select list.
struct OraSqlFetch {
  struct Column {
    DB_COLUMN_DEF def{};
    int32_t define_type = 0;
    int32_t define_size = 0;
    OraFetchValues buffer;              // define_size a row
    // A points value fetched inline as LONG RAW, define_size bytes a row: its return
    // code tells a NULL (1405) or one longer than that (1406).
    bool inline_points = false;
    std::vector<int16_t> indicators;    // a row each
    std::vector<uint16_t> lengths;
    std::vector<uint16_t> codes;
    int32_t handed_out = 0;             // bytes of the current row's long value given
    int32_t value_length = 0;           // bytes of it the row holds
    // BLOB and CLOB columns: a locator a batch row, and the read of the current value
    // (1-based offset in bytes or characters, 0 none under way).
    OCILobLocator** locators = nullptr;
    uint64_t offset = 0, previous_offset = 0;
    int32_t read_again = 0;
    int32_t lob_done = 0;               // the last read was short: the value is out
    // LONG and LONG RAW columns are read whole, piece by piece, with their row; a LONG
    // RAW column of a layer query comes cut at 60,000 bytes and, when longer, whole by
    // its row's key (value_length -1 until then).
    bool piecewise = false;
    std::vector<uint8_t> whole;
    const OraLongColumn* long_record = nullptr;  // the stream's
    // An ST_Raster or GeoRaster column: its objects, of which a row hands out the raster
    // id, and the bands of each row of the batch (read after each fetch), which the row
    // hands out with it.
    std::unique_ptr<OraStRasterFetch> st_raster;
    int32_t raster_kind = 0;
    std::vector<std::vector<QO_RASTERBAND>> raster_bands;
    std::vector<std::pair<int32_t, std::u16string>> raster_tables;  // GeoRaster: id and data table a row
    OraGeorBandQueryPtr geor_bands;
    // A raster column in block tables: the band statement of its fetched raster ids.
    OraRasterBandStatementPtr block_bands;
    // An ST_Geometry column fetched whole: its objects and the batch's points reads.
    std::unique_ptr<OraStgeomObjectFetch> st_object;
  };
  // A statement that reads a cut row's ST points again by :row_id, one a table the read
  // takes rows from (the layer's; in a state's read the base and the adds table): made
  // on first use, rebound each row, freed with the fetch.
  struct PointsReadAgain {
    std::u16string sql;
    DB_VYA statement{};
    OCILobLocator** locator = nullptr;
    int16_t ind = 0;
    alignas(int64_t) uint8_t value[36] = {};  // the bound row id: a number or ROWID text
    PointsReadAgain() = default;
    PointsReadAgain(const PointsReadAgain&) = delete;
    PointsReadAgain& operator=(const PointsReadAgain&) = delete;
    ~PointsReadAgain() {
      if (locator) db_lob_locators_free(locator, 1);
      db_vya_free(&statement);
    }
  };
  std::vector<std::unique_ptr<PointsReadAgain>> points_again;
  OraSqlFetch() = default;
  OraSqlFetch(const OraSqlFetch&) = delete;
  OraSqlFetch& operator=(const OraSqlFetch&) = delete;
  ~OraSqlFetch() {
    for (Column& c : columns)
      if (c.locators) db_lob_locators_free(c.locators, array_size);
  }
  // Before an execution: the next fetch runs the statement and reads from its first row.
  void restart() {
    batch_rows = 0;
    batch_row = -1;
    batch_status = 0;
    rows_total = 0;
    statement_run = 0;
  }
  std::vector<Column> columns;
  int32_t array_size = 1;
  int32_t batch_rows = 0;       // rows of the current batch
  int32_t batch_row = -1;       // the current row in it
  int32_t batch_status = 0;     // 1403: no rows after this batch
  int64_t rows_total = 0;
  int32_t statement_run = 0;    // the next batch is a fetch, not the execution
  int32_t reported = 0;         // the client's columns; the engine's items follow
  int32_t rowid_column = -1;
  int32_t auto_log_column = -1;
  int64_t last_id = -1;         // the current row's id for the log file and locks
  int32_t last_segment = 0;     // bytes of the long-value segment handed out last
  int32_t failed = 0;           // the code of a failure that gave the batch's buffer back
};

// The integer value of a column of a batch row (a feature or row id), -1 when it is null.
int64_t db_fetch_column_id(const OraSqlFetch& fetch, int32_t column, int32_t row);
// The feature id of batch row `row` of the stream's fetch: in a search by a list of
// feature ids the id the row carries for the list, else the row's value of the row-id
// column; -1 when the row has none or the fetch no such column.
int64_t db_stream_fetched_feature_id(const DB_STREAM* stream, int32_t row);
// The feature id (or row id) of the batch row the fetch took last; -1 without one.
int64_t db_array_row_id(const DB_STREAM* stream);

// The described select list becomes the fetch's columns (types adjusted as they are
// defined); a describe calls it.
int32_t db_stream_fetch_columns(DB_STREAM* stream, const DB_COLUMN_DEF* defs, int32_t count, int32_t rowid_column);
// An item the engine appended to the select list behind the described ones: its column
// with the client type, define type and size given (adjusted as described ones are).
// Returns its position, or -12.
int32_t db_stream_fetch_append_column(DB_STREAM* stream, const DB_COLUMN_DEF& def, int32_t define_type,
                                      int32_t define_size);
// A statement without select list runs once; one with defines its batch buffers. 0,
// -12, -55 for a select item the fetch cannot convert, -51 for a failed define or
// execution (the DBMS error in the stream, the statement released).
int32_t db_execute_sql(DB_STREAM* stream);
// The values a layer query's text names beside the client's parameters (log file's data
// id, keyset, archive date and differences, lock user, a state's lineage), bound.
int32_t db_stream_bind_query_ids(DB_STREAM* stream, DB_VYA* vya);
// Row `row` of the current fetch's raster value into `value`: its band records (the band
// array grown as needed), and for ST_Raster data-model types 3 and 4 its serialized
// raster or pixel block, into the value's own or a new one (the caller frees them). 0,
// -12 without memory.
int32_t db_raster_copy_bands_to_value(DB_STREAM* stream, int32_t row, QO_RASTERATTR* value);

// Before a layer query's execution: the shape a filtered query needs, then its road (the
// grid search, the SDO_GEOMETRY window search, the id list, the feature-id scan, the
// feature table alone), which takes the execution (*taken); otherwise the query's own
// statement runs, an earlier road left. -1008 for a filter no road can test; the roads'
// codes.
int32_t S_prepare_layer_execute(DB_STREAM* stream, int32_t log_descriptor, bool* taken);
// The bands the stream's current fetch read for raster `raster_id` (those of its first
// row of that raster); null when no row of the fetch holds it.
const std::vector<QO_RASTERBAND>* db_stream_fetched_raster_bands(const DB_STREAM* stream, int32_t raster_id);
// The raster data table the GeoRaster value of raster `raster_id` names in the stream's
// current fetch; false when no row of the fetch holds it.
bool db_stream_fetched_raster_table(const DB_STREAM* stream, int32_t raster_id, std::u16string* table);
// The next row of the batch into the caller's values and indicators; -4 after the last.
int32_t db_fetch_attr_row(DB_STREAM* stream, void** values, int16_t* indicators);

}  // namespace vyr::ora
