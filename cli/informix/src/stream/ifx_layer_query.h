// A layer query on an Informix stream: the client's query description written by the
// query builders over the stream's layer, prepared for its describe, and at the first
// execution built again where it must also fetch the shape and the row id (spatial
// filters tested on the fetched rows) and filter by the search envelope.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "stream/ifx_query_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/shape.h"

namespace vyr::informix {

struct LayerQuery {
  LayerQuery() = default;
  LayerQuery(const LayerQuery&) = delete;
  LayerQuery& operator=(const LayerQuery&) = delete;
  ~LayerQuery();

  QuerySpec spec;  // its keyset and log file point into the two below
  QueryKeyset keyset;
  QueryLogfile logfile;
  std::u16string tail;  // the client's text behind the query (its ordering)
  QueryText base;       // the statement of the init, which the describe read
  QO_LAYER layer{};     // a copy of the layer read; its references are the layer cache's
  bool has_layer = false;
  // The execution's statement is built (once: a later execution binds it again).
  bool built = false;
  // Result columns (from 0) of the shape and the row id, -1 none; hidden ones follow the
  // caller's columns.
  int32_t shape_index = -1;
  int32_t rowid_index = -1;
  // A hidden shape is read into the stream's own feature for the filters' test.
  std::vector<unsigned char> shape_bytes;
  COMPRESSED_FEATURE* feature = nullptr;
  // The values of the lineage markers the state's derived tables wrote, in their order.
  std::vector<int64_t> lineage_values;
  // The data id a derived table's log file binds (set: one was written).
  int32_t state_log_data_id = 0;
  bool state_log = false;
  // What a state's derived tables are written again from when the stream's state changes:
  // the client's texts and the engine's conditions as written, the query's kind, whether a keyset and a log file
  // restricted it, and what of the state select the texts were written for.
  std::u16string client_where, client_tail;
  std::vector<std::u16string> client_columns, engine_conditions;
  int32_t query_kind = 0;
  bool had_keyset = false, had_logfile = false;
  std::u16string written_for;
  // The log files of the XPath searches read from log files, deleted with the query.
  DB_INSTANCE* instance = nullptr;
  std::vector<std::u16string> xpath_logs;
  // The selected product-stored XML columns: each row's document read by its id from the
  // column's document table.
  struct Document {
    int16_t position = -1;  // among the described columns
    std::u16string doc_table;
    int32_t xflags = 0;
    std::unique_ptr<vyr::odbc::CliCursor> fetch;  // prepared at the first row
    std::vector<uint8_t> fetched;
  };
  std::vector<Document> documents;
};

// The layer of a table: the stream's when it is the table's, else the one the layer
// cache gives (null for none); the failure of the cache's read.
int db_stream_table_layer(DB_STREAM* stream, const std::u16string& table, int16_t count,
                          const VYRWCHAR* const* columns, const QO_LAYER** out);

// The items a '*' of the query stands for: `column` "<table>.*" or "<owner>.<table>.*"
// (the table found among the query's), or a bare "*" (every table of the query in order),
// each table as the DBMS describes it. The layer's spatial column is
// "QO_AsVyr(<qualifier>.<column>) <column>" (the qualifier `alias` when given, else the
// table's as the query names it), every other column its name. -66 for a table that is
// not the query's or a column name that is not plain; the describe's failure unchanged.
int db_query_table_columns_expand(DB_INSTANCE* inst, const QuerySpec& q, std::u16string_view column,
                                  const std::u16string& alias, std::vector<std::u16string>* items);

// A bare '*' of a query whose stream has no layer: over one table registered with
// archiving in place (`archived`) the table's registered columns from the server's
// column-definitions hook, with a log file over several tables "<owner>.<table>.*" for
// each table; left as it is otherwise. The hook's failure unchanged, -66 for a registered
// name that is not plain.
int db_query_plain_stars(DB_INSTANCE* inst, bool archived, bool logfile, QuerySpec* q);

// DB_stream_init_query_layer's body: -83 for what the stream does not read on Informix
// yet (joins, documents), -66 for a table name that is not plain; a versioned table is
// read through its state select (stream/ifx_layer_query_state.h).
int db_stream_init_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                               const DB_LOGFILE_INFO* log, const QO_LAYER* layer);

// The layer query without the search envelope that must fetch the shape and the row id
// for the filters: both behind the caller's columns (-186 without a registered row id).
int db_stream_prepare_layer_query(DB_STREAM* stream);

// The layer query's statement for its first execution: with a search envelope its
// predicate (and the shape where filters are tested), else with filters the shape and
// the row id; the statement of the init otherwise.
int db_stream_build_layer_execution(DB_STREAM* stream);

}  // namespace vyr::informix
