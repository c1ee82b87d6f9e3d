// Typed helpers of the query-stream requests: definition, execution, buffers, long values,
// single rows, spatial filters and stream settings. Each answers the request's return code
// (QO_NET_FAILURE when the channel failed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/chan/query_codecs.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/client/client.h>
#include <vyr/request_codes.h>

namespace vyr::client {

// A coordinate reference as received, with its own text buffer.
struct ReceivedRef {
  KxCoordRef ref{};
  std::vector<char> text = std::vector<char>(CH_COORDREF_TEXT_MAX);
};

// What follows a definition: column definitions and, per shape column in column order,
// its flags and references.
struct ShapeColumnInfo {
  int32_t column = 0;
  int32_t eflags = 0, layer_mask = 0, extra = 0;
  ReceivedRef primary, secondary;
  bool has_secondary = false;
};
struct ColumnInfo {
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<ShapeColumnInfo> shapes;
  std::vector<int32_t> raster_ids;  // layer form only
};

// 49. Parameter descriptions travel for clients above release 89300.
int32_t stream_prepare_sql(Client& c, int32_t stream, const std::u16string& sql,
                           const std::vector<DB_INPUT_DESC>& params, ColumnInfo* out);
// 53 and 214 (layer form), 56 (log-file form, `logfile` given). Clients of release 88999
// and below send the columns and a construct for 53 and 56.
int32_t stream_query(Client& c, SVR_REQUEST_CODE code, int32_t stream, const DB_QUERYINFO& query, ColumnInfo* out,
                     const std::u16string* logfile = nullptr);
// 50 (54 with `code`); the parameter values of `params` when it has any.
int32_t stream_execute(Client& c, int32_t stream, const MUB_ROW* params = nullptr,
                       SVR_REQUEST_CODE code = SVR_REQ_STREAM_EXECUTE);

// One received buffer and, when it came out of band, its row.
struct FetchedBuffer {
  int32_t out_of_band = 0;
  int32_t last = 0;
  int32_t error = 0;
};
// 52 into `buf`; an out-of-band row is read into `row` (its column block).
int32_t stream_fetch_buffer(Client& c, int32_t stream, SB_BUFFER* buf, MUB_ROW* row, FetchedBuffer* out);
// 51: the pieces' bytes and the total the server announced. Nothing arrives for a column
// that is not a pending long value: then `expect_reply` false reads nothing.
int32_t stream_get_blob(Client& c, int32_t stream, int16_t column, std::vector<uint8_t>* bytes,
                        std::vector<int32_t>* piece_sizes = nullptr);
// 57: the row lands in `row` (made for the columns the reply describes: `row_setup`
// builds it from `info`).
int32_t stream_fetch_row_by_id(Client& c, int32_t stream, const std::u16string& table, int64_t id,
                               const std::vector<std::u16string>& columns, ColumnInfo* info,
                               MUB_ROW* row, bool row_follows = true);
// A row block for the described columns (values as MUB_allocate_row_pointers makes them).
struct RowBlock {
  std::vector<DB_COLUMN_DEF> defs;
  void** values = nullptr;
  std::vector<int16_t> indicators;
  MUB_ROW row{};
  explicit RowBlock(const std::vector<DB_COLUMN_DEF>& columns);
  ~RowBlock();
  RowBlock(const RowBlock&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;
};

// 55. The filters must give the search an envelope: at least one filter whose relation
// must hold (truth 1) and needs a common point with its shape (methods 0 to 7). Filters
// that give none (only negated filters, or relation matrices, method 8 and above) answer
// -127 unless `search_order` is 3, which reads every row and tests each against them.
// Search order 1 (the spatial index's order) answers -127 on a layer stored as PostGIS
// geometry.
int32_t stream_set_spatial_constraints(Client& c, int32_t stream, int16_t search_order, int32_t results_wanted,
                                       int16_t count, const QO_FILTER* filters);
// 300: the predicate text of a spatial filter on a geometry column of the given storage
// kind (the matrix goes with relation 8 only).
int32_t spatial_filter_sql_get(Client& c, const std::u16string& column, int32_t kind, int32_t relation,
                               const std::u16string& matrix, std::u16string* out);
// 301, 302, 58, 164.
int32_t stream_set_srid_filter(Client& c, int32_t stream, int32_t srid);
int32_t stream_get_coordref(Client& c, int32_t stream, int16_t column, ReceivedRef* out);
int32_t stream_set_auto_log(Client& c, int32_t stream, int32_t descriptor, int32_t only);
int32_t stream_set_rowlocking(Client& c, int32_t stream, int32_t flags);

// 190: minimum x, minimum y, maximum x, maximum y, minimum z, maximum z.
int32_t stream_calculate_envelope(Client& c, int32_t stream, const DB_QUERYINFO& query, double out[6]);
// 191.
int32_t stream_calculate_layer_stats(Client& c, int32_t stream, const DB_QUERYINFO& query, DB_LAYER_STATS* out);
// 189: the floats the mask selects in mask order, the count, and a distinct list of
// integers (value, occurrences); `distinct_count` -1 when the list was not asked.
struct ColumnStats {
  std::vector<double> floats;
  int64_t count = -1;
  int32_t distinct_count = -1;
  int32_t distinct_kind = 0;
  std::vector<std::pair<int32_t, int32_t>> distinct;
};
int32_t stream_calculate_table_stats(Client& c, int32_t stream, const std::u16string& column, int32_t mask,
                                     const DB_QUERYINFO& query, int32_t max_distinct, ColumnStats* out);

}  // namespace vyr::client
