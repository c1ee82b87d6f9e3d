// Layer queries of binary layers that hand out shapes: the features of the fetched rows
// copied into the caller's shape records, and the spatial filters. With a filter
// envelope the grid index is searched: the search statement (ora_search_sql.h) runs in
// place of the query's own, its index and feature columns ride behind the query's, and
// each candidate is tested in memory, envelope first, then shape (common's tests).
// Without the search, or where the search cannot carry the query (keysets, row locks,
// a state's joins, long columns), the query's own rows are tested the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/ora_query_info.h"
#include "stream/ora_search_sql.h"
#include "stream/ora_stream.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {

struct OraSearchState {
  // The query's parts as its set-up built them; `plain` when it has nothing beyond its
  // tables and the client's condition and order.
  std::u16string select_text, where_text, order_text;
  std::vector<std::u16string> tables;
  std::vector<OraQueryJoin> joins;  // they stand for `tables` in the search's FROM list
  bool plain = false;
  // A query of a binary layer's shapes that is plain but for its log file and its XML
  // searches: the search reads them too, from these parts (the WHERE text with their
  // conditions, the log file's derived table, each table's document tables).
  bool logs_or_xml = false;
  std::u16string extras_where, logfile_subquery;
  std::vector<OraSearchXmlTables> xml_tables;
  // The search under way: the grid search, or an SDO_GEOMETRY layer's window search.
  bool active = false;
  bool sdo_active = false;
  bool st_active = false;  // an ST_Geometry layer's envelope search
  std::u16string sql;
  int32_t fetch_kind = 4;    // 4 with the feature table, 11 for a points-only layer
  int32_t first_column = 0;  // select items ahead of the search's own
  std::vector<uint8_t> envelopes;  // eminx, eminy, emaxx, emaxy as Oracle numbers, a row each
  std::vector<int16_t> envelope_indicators;
  std::vector<std::vector<uint8_t>> values;  // the bound numbers
  std::vector<int32_t> filter_results;
  // The shape of a row whose query does not select it.
  COMPRESSED_FEATURE hidden{};
  // The statement behind the select list (FROM, WHERE and the rest) as the set-up built
  // it, and the select position of the shape that a re-query appended (-1 none).
  std::u16string from_text;
  int32_t requery_shape_column = -1;
  // In a state's read the re-query's ST items end with the row's ROWID and branch;
  // elsewhere it reads the value whole, its points inline behind it.
  bool requery_state_items = false;
  bool requery_whole_object = false;
  // The id-list road of a query the search cannot carry (joins, log files, keysets, its
  // own conditions) or whose rows do not hold the shape: the grid index is searched into
  // a list of ids that pass the filters, and the query's own statement, restricted to
  // the list, gives their rows. Its parts: the FROM and WHERE text without the order,
  // whether that text has a WHERE, and the order and postfix behind it.
  std::u16string fid_list_from, fid_list_tail;
  bool fid_list_where = false;
  bool fid_list_active = false;
  // No list can be searched (no grid index, no window, a state's read without the grid
  // join): the query's own rows come with their feature ids, each row's feature read by
  // lists of the batch's ids and tested.
  bool fid_scan_active = false;
  int32_t fid_list_kind = 3;        // 3 with the feature table, 10 for a points-only layer
  int32_t fid_list_id_column = -1;  // the select position of the rows' feature id
  bool fid_list_requeried = false;  // the query's rows of the current list are being read
  std::vector<int64_t> fid_list;    // bound to :fid0 ... by address; zeros past the ids
  struct FidListEntry {
    int64_t fid = 0;  // -1 once its shape failed the filters
    int64_t envelope[4] = {};
    int32_t row = 0;  // its search row in the batch
    std::vector<int32_t> results;
  };
  std::vector<FidListEntry> entries;
  size_t fid_list_read = 0;  // the entry a query row's id was last found at
  int32_t search_batch_rows = 0, search_row = 0;
  int64_t search_rows_total = 0;
  int32_t search_last = 0;  // 0, 1403 (the last batch came) or -4 (every list given)
  bool search_run = false;
  std::vector<uint8_t> anno_scratch;  // an annotation layer's text, which the road reads past
  ~OraSearchState();
};

// The set-up's parts of the layer query, kept for a later search.
int32_t db_search_keep_query_parts(DB_STREAM* stream, const std::u16string& select_text,
                                   const std::u16string& where_text, const std::u16string& order_text,
                                   const std::vector<std::u16string>& tables, bool plain);

// Whether the next execution searches the grid index.
bool db_stream_searches(DB_STREAM* stream);
// Builds, prepares, binds and defines the search and makes it the stream's query
// statement. 0, -12, -51, the prepare's codes, -196, -1008.
int32_t db_stream_spatial_search(DB_STREAM* stream);

// Whether the next execution of an SDO_GEOMETRY layer's query lets the DBMS select the
// rows whose shapes interact with the search window (sdo_filter), its rows then tested
// in memory as the query's own are.
bool db_stream_searches_sdo(DB_STREAM* stream);
// Builds the window from the stream's search envelope, prepares the window search in
// the stream's spatial statement, binds and executes it; the rows come as the query's.
// 0, -12, -51, the prepare's codes, the window's codes.
int32_t db_stream_sdo_search(DB_STREAM* stream);
// Whether the next execution of an ST_Geometry layer's query lets the DBMS select the
// rows whose envelopes meet the search window (ST_EnvIntersects), its rows then tested in
// memory as the query's own are.
bool db_stream_searches_stgeom(DB_STREAM* stream);
// Builds that search, prepares it in the stream's spatial statement, binds the window
// (:1 .. :4, in the layer's plane) and executes it; the rows come as the query's. 0, -12,
// -51, the prepare's codes, the window's codes.
int32_t db_stream_stgeom_search(DB_STREAM* stream);
// The window of an SDO_GEOMETRY search (:gtype1 .. :ordinates1, with `viewport` the
// geodetic form's srids too); in a state's read the second window (:gtype2 ..) and the
// state's lineage as well. -51 with the error in the stream.
int32_t S_bind_sqltype_search_values(DB_STREAM* stream, DB_VYA* vya, bool viewport);
// A state's lineage as the window-filtered read of the layer's table names it in each
// branch: :state_id1 .. 3 and :lineage_name1 .. 3, all the state's. 0 outside a state.
int32_t S_bind_state_lineage_values(DB_STREAM* stream, DB_VYA* vya);
// The window of an ST_Geometry search in :1 .. :4 (minimum x and y, maximum x and y, in
// the layer's plane); in a state's read the same four as :5 .. :8 and the state's
// lineage as well. 0, -51, the window's codes.
int32_t S_bind_stgeom_search_values(DB_STREAM* stream, DB_VYA* vya);

// A window search's failure as the stream answers it: ORA-13226 (no spatial index on the
// column) is -321; ORA-29902 on a geodetic layer whose tolerance is below 0.001 logs the
// tolerance hint and stays -51; the others as they come.
int32_t db_sdo_search_failure(DB_STREAM* stream, int32_t rc);

// Whether the next execution of an SDO_GEOMETRY layer's query must first be prepared
// again with the shape: its rows are to be tested against the stream's filters, or
// logged by a row id they do not carry, and the client's columns hold neither.
bool db_stream_needs_shape_requery(const DB_STREAM* stream, int32_t log_descriptor);
// That re-query: the client's columns, then the registration's row-id column when the
// rows lack it and the layer's shape, read into the stream's own shape record; the
// statement is prepared again with the client's parameters. -1 without the set-up's
// texts, -12, the prepare's codes.
int32_t S_requery_with_shape(DB_STREAM* stream);

// After a fetched row: its feature into the caller's shape record (or the stream's own
// when the query does not select the shape) and the filters' tests. 0 the row goes
// out, -1 it fails the filters, else a code.
int32_t S_fetch_next_filtered_row(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* results);

// The next row of the search under way whose feature passes the filters, its shape in
// the caller's shape record; -4 after the last.
int32_t db_stream_search_row(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* results);

// Whether a select-list column is the shape of a binary layer's query, fetched as its
// feature id and handed out as a shape record.
bool db_stream_fetches_features(const DB_STREAM* stream);

// Whether the next execution of a binary layer's query that the search cannot carry
// (or whose rows do not hand out shapes) takes the id-list road.
bool db_stream_searches_fid_list(DB_STREAM* stream);
// The road's start: the grid search of kind 3 (or 10) prepared, bound and defined in the
// stream's spatial statement, and the query's own statement prepared again with the id
// list ":fid0" ... and the rows' feature id. 0, -12, -51, the prepare's codes, -196.
int32_t db_stream_fid_list_search(DB_STREAM* stream);
// The road left: the query's statement prepared again without the list. 0 when the
// road was not taken, else the prepare's codes.
int32_t db_stream_fid_list_leave(DB_STREAM* stream);
// Whether the next execution of such a query, with filters no id list can be searched
// for, reads the query's own rows with their feature ids and tests each row's feature.
bool db_stream_scans_feature_ids(DB_STREAM* stream);
// That road's start: the query's statement prepared again with the rows' feature id.
// 0, -12, -51, the prepare's codes, -196.
int32_t db_stream_feature_id_scan(DB_STREAM* stream);
// The next row of that road whose feature passes the filters, with their results; a row
// without a feature fails them. -4 after the last.
int32_t db_stream_feature_id_scan_row(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* results);
// The next batch of candidates that pass the filters' envelope stage: 0, -4 at the end,
// -51 (the search text in the extended error), -409, the fetch's codes.
int32_t db_get_spix_fidlist(DB_STREAM* stream);
// The next row of the query whose feature is in the list, with the filters' results of
// its id and, when the query selects the shape, its feature from the list; -4 after the
// last.
int32_t db_stream_fid_list_row(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* results);

// Whether the next execution of a query that selects only the shape of one binary
// layer's table, with filters, reads the feature table alone: its rows are exactly the
// features the filters pass, and a row without a shape fails them anyway.
bool db_stream_reads_features_only(DB_STREAM* stream, int32_t log_descriptor);
// The next feature of a features-only stream that passes the filters, into the shape
// record of the only column; *row_id its feature id. -4 after the last.
int32_t db_fetch_array_feature_row(DB_STREAM* stream, int64_t* row_id, int16_t* indicators, void** values,
                                   int32_t* results);

// The in-memory search records of a set of filters, made once for the set (each row's
// results per filter are kept with the row that is tested). On a failure nothing is kept.
int32_t S_alloc_filter_results(int16_t count, QO_FILTER* filters, SPATIAL_SEARCH_RECORD** records);

void db_search_release(DB_STREAM* stream);

}  // namespace vyr::ora
