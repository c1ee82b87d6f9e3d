// A DB2 layer query: the client's description written as one SELECT in pieces (select
// head, FROM part, WHERE part, ordering), each piece with the markers it wrote in their
// order, so that the binder walks one record in the text's order; and at the first
// execution the completion the fetch needs (the shape as VyrPoints, the registered row
// id, the Spatial Extender envelope predicate of the search rectangle).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connection/db2_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/cli/stream/xml_query.h"
#include "vyr/layer_record.h"

namespace vyr::db2 {

// What a marker takes.
enum class Db2MarkerKind : int32_t {
  kLogFileId,  // the log file's data id
  kKeysetId,   // the stream's keyset id
  kUser,       // the client's parameter `index`
  kEnvelope,   // the search rectangle in map coordinates: `index` 0-3
  kSrid,       // the layer's SRID
  kLineage,    // a lineage predicate's value: `index` record * 4 + value
};
struct Db2Marker {
  Db2MarkerKind kind;
  int32_t index = 0;
};

// A versioned table's derived table in the FROM part: the query table it reads, its place
// and length there, and the place and count of its markers among the FROM part's.
struct Db2DerivedTable {
  int32_t index = 0;
  size_t at = 0, length = 0, markers_at = 0, markers_count = 0;
};

struct Db2LayerQuery {
  std::u16string head, from, where, order;
  std::vector<Db2Marker> from_markers, where_markers;
  int32_t logfile_data_id = 0;
  int32_t keyset_id = 0;
  // Select-list positions of the layer's shape and of the registered row id (-1 none).
  int16_t shape_column = -1;
  int16_t rowid_column = -1;
  // The layer's names as the completion writes them.
  std::u16string owner, table, spatial_column, rowid_name;
  // The correlation name of the layer's table where it is versioned (empty: it is not),
  // and what the envelope completion writes that table's derived table again from: the
  // state select, the table as the query names it, its index, the derived table's place
  // in the FROM part and its markers' place among the FROM part's markers.
  std::u16string layer_alias;
  const DB_STATE_SELECT* select = nullptr;
  std::u16string layer_table_text, user;
  int32_t layer_index = -1;
  size_t derived_at = 0, derived_length = 0, markers_at = 0, markers_count = 0;
  // The search rectangle in map coordinates and the layer's SRID, bound by the envelope.
  double plane[4] = {};
  int32_t srid = 0;
  // What an automatic log reads of the query (its tables as written, the owner of
  // unqualified names, the id column appended behind the caller's), and the select head
  // as the set-up wrote it, without that column.
  vyr::cli::LayerQueryTables log_tables;
  std::u16string head_base;
  // The XML searches, which a versioned table's derived table applies to its own rows.
  std::vector<vyr::cli::XmlRestriction> xml;
  // The versioned tables' derived tables, and the state select they were written for
  // (db_layer_query_state_key): an execution in another state writes them again.
  std::vector<Db2DerivedTable> derived;
  std::u16string written_for;
};

// The statement an execution runs: the text, its markers in order, and the result
// columns (from 0) of a shape and a row id appended behind the caller's (-1 none).
struct Db2LayerStatement {
  std::u16string text;
  std::vector<Db2Marker> markers;
  int16_t hidden_shape = -1;
  int16_t hidden_rowid = -1;
};

// The data table of a log file's ids, as the log files name it (their folder sets it).
using Db2LogDataTable = std::u16string (*)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
Db2LogDataTable db_layer_query_set_log_names(Db2LogDataTable names);
Db2LogDataTable db_layer_query_log_names();

// The automatic log's id column behind the caller's in the select head (none when the
// log's column is empty); 0, or -38 for a column that is no name.
int db_layer_query_take_log_column(Db2LayerQuery& q);
// 0 when the layer's table is one the query reads, -24 when not.
int db_layer_query_reads_layer(DB_INSTANCE* inst, const Db2LayerQuery& q, const QO_LAYER& layer);

// An archive-moment query of owner.table: the rows the connection's last archive
// difference read found changed, each as of the moment its kind is read at, joined and
// ordered by their kind. -448 when the last read was of no such table.
int db_layer_query_archive_moments(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                   Db2LayerQuery* q);

struct Db2LayerQueryXml;
// The query's join list written into the FROM part, with the joins of the XML searches
// (`xml`, may be null) behind their tables: 0, -42 for a piece of the client's that is
// not one balanced piece, -66 for anything else the client may not write (a table that
// is no name, a hint that is not words, a condition without its ON, a marker outside the
// WHERE text), -344 for a search on a table the list does not name.
int db_layer_query_join_list(DB_INSTANCE* inst, const DB_QUERYINFO& query, const std::u16string& user,
                             const Db2LayerQueryXml* xml, std::u16string* from);

// A name DB2 reads as an ordinary identifier, and nothing else.
bool db_ordinary_identifier(std::u16string_view part);

// The markers a versioned table's derived table wrote (from its registration's parameter
// groups) in q->from_markers, with the log file's and keyset's ids they take.
int db_layer_query_versioned_markers(DB_STREAM* stream, int32_t registration, const DB_STATE_SELECT& select,
                                     Db2LayerQuery* q);

// The statement of the set-up, which the describe reads.
Db2LayerStatement db_layer_query_statement(const Db2LayerQuery& q);
// The statement of the first execution: with a valid search envelope its predicate and,
// where the select list lacks them, the shape and the row id; with filters tested in
// memory only, the shape and the row id; else the set-up's. `described` counts the
// caller's columns. -186 when the layer's table has no registered row-id column.
int db_layer_query_completion(DB_STREAM* stream, Db2LayerQuery& q, int16_t described, Db2LayerStatement* out);

}  // namespace vyr::db2
