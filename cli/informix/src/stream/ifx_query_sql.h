// The SELECT of a layer query in Informix SQL, written with its markers: every "?" the
// text gets is recorded, in the order it is written, with what it takes (the keyset id,
// one of the client's values, the log file's data id, a lineage group, the search
// envelope), so that the text alone decides what is bound where.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/core/errlog.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

enum class MarkerKind : int32_t { kKeysetId, kUserValue, kLogfileDataId, kLineageGroup, kEnvelope };

struct QueryMarker {
  MarkerKind kind;
  int32_t index;  // the client's value (from 0), or the lineage group's kind
};

// One statement's text and its markers, written together.
class QueryText {
 public:
  // Text of the engine's own, without markers.
  QueryText& operator+=(std::u16string_view text);
  // A marker of the engine's.
  void marker(MarkerKind kind, int32_t index = 0);
  // A client's fragment: one balanced piece of one statement (-42 otherwise); each of its
  // markers outside quoted text takes the client's next value.
  int fragment(std::u16string_view text);
  // Another text and its markers, behind this one's.
  QueryText& operator+=(const QueryText& other);
  // The text ends in `suffix`.
  bool ends_with(std::u16string_view suffix) const;
  // Replaces the character at `at` (a separator; never a marker).
  void replace_at(size_t at, char16_t c) { text_[at] = c; }
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }
  const std::u16string& text() const { return text_; }
  const std::vector<QueryMarker>& markers() const { return markers_; }

 private:
  std::u16string text_;
  std::vector<QueryMarker> markers_;
  int32_t user_values_ = 0;
};

// What the builders read of a stream's layer query.
struct QueryTable {
  std::u16string database, owner, table;
};
struct QueryLogfile {
  int32_t kind = 1;  // 1 its own table's registered row ids, 2 the stream's table, 3 a column of its table
  QueryTable table;  // the log file's table
  std::u16string rowid_column;  // kind 1 and 2: the registration's row-id column; kind 3: the log file's column
  std::u16string data_table;    // the table of the log file's ids
  bool own_data_table = false;  // a standalone log file keeps its ids in a table of its own
  int64_t ids = 0;              // ids it holds
};
struct QueryKeyset {
  std::u16string value_column, table, key_column;  // of the keyset filter
  std::u16string keyset_table;                     // the connection's keyset table
};
// One entry of a join description: its left and right tables (indexes into the query's
// tables, -1 for none), its join words with the client's hint, and its ON condition
// without the ON (as the client wrote it, and as the query writes it).
struct QueryJoin {
  int32_t left = -1, right = -1;
  std::u16string words;
  std::u16string client_condition, condition;
};
struct QuerySpec {
  std::u16string prefix;  // the client's words before the select list (DISTINCT, ALL)
  std::vector<std::u16string> columns;
  std::vector<QueryTable> tables;
  // A join description names the FROM list's tables itself (empty: a list of tables).
  std::vector<QueryJoin> joins;
  std::u16string where;
  int32_t kind = 0;  // 6 a plain query, which reads only the current rows of an archived table
  // The stream's table and layer.
  QueryTable target;
  std::u16string spatial_column;
  std::u16string rowid_column;  // the registered row-id column of the stream's table (empty: none)
  bool annotation = false;      // the layer keeps annotation text
  bool archived = false;        // the stream's table is registered with archiving in place
  const QueryKeyset* keyset = nullptr;
  const QueryLogfile* logfile = nullptr;
  // The engine's own conditions (an XPath search's), each behind the client's.
  std::vector<std::u16string> conditions;
  // By table: the derived table a state's rows are read through (empty: the table itself),
  // and the alias the stream's table is read under when it is one of them.
  std::vector<QueryText> versioned;
  std::u16string target_alias;
  // A history-difference query: the join of the rows the archive difference classified
  // (behind the FROM list) and their moments' condition (behind the WHERE clause's).
  std::u16string moments_join, moments_condition;
};

// A dotted name's last part.
std::u16string db_last_name_part(std::u16string_view name);

// A table as the builders name it: "<database>:<owner>.<table>", or "<owner>.<table>".
std::u16string db_query_table_name(const QueryTable& t);

// "select ", the client's prefix, and the items: a shape column read through QO_AsVyr (*shape_selected set), a
// shape function over a qualified column's argument written over the table's column,
// QO_ROW_ID as the stream's registered row-id column, the annotation text behind a shape.
// -144 for QO_ROW_ID without a layer, -169 without a registered row-id column; -42 for a
// column that is not one balanced piece. An item that reads the shape through QO_AsVyr
// already (a '*' written out) is taken as it is.
int db_query_select_list_build(const QuerySpec& q, QueryText* out, bool* shape_selected);
// "from ", the keyset's derived table first, then the tables, or the join description's
// entries ("<left> <words> <right> ON (<condition>)", separated by ","); a table read in a
// state is its derived table; a history-difference query's join last.
int db_query_from_list_build(const QuerySpec& q, QueryText* out);
// The client's condition in parentheses, the engine's conditions, the log file's rows,
// the keyset's join, an archived table's current rows and a history-difference query's
// moments. -186 for a log file of the stream's table without a
// registered row-id column; -42 for a condition that is not one balanced piece.
int db_query_where_build(const QuerySpec& q, QueryText* out);

// The layer query with the search envelope: the shape and row-id columns added where the
// select list lacks them (*shape_index, *rowid_index: their result columns from 0), the
// envelope predicate over the stream's spatial column in the SRID given, the trailing text
// last.
struct EnvelopeQuery {
  bool fetch_shape = false;  // the statement must fetch the shape (filters tested in process)
  bool shape_selected = false;
  bool rowid_selected = false;
  int32_t srid = 0;
  std::u16string tail;
};
int db_query_envelope_text(const QuerySpec& q, const QueryText& select, const QueryText& from,
                           const QueryText& where, const EnvelopeQuery& e, QueryText* out, int32_t* shape_index,
                           int32_t* rowid_index);

// The layer query without the envelope that must fetch the shape and the row id: both
// appended where the row id is not selected, the shape behind it otherwise (*shape_index
// and *rowid_index from 0), the trailing text last. -186 for a table without a
// registered row-id column, with the two lines of why in the log.
int db_query_layer_text(const QuerySpec& q, const QueryText& select, const QueryText& from, const QueryText& where,
                        bool rowid_selected, int32_t described, std::u16string_view tail, VYR_ERRLOG* log,
                        QueryText* out, int32_t* shape_index, int32_t* rowid_index);

// A value a marker takes: its client buffer and SQL types, column size, bytes and
// length or NULL indicator (kept while the statement runs).
struct MarkerValue {
  SQLSMALLINT c_type = SQL_C_SLONG;
  SQLSMALLINT sql_type = SQL_INTEGER;
  SQLULEN column_size = 0;
  std::vector<unsigned char> bytes;
  SQLLEN indicator = 0;
};
MarkerValue db_marker_int(int32_t v);
MarkerValue db_marker_bigint(int64_t v);
MarkerValue db_marker_text(std::u16string_view v);
MarkerValue db_marker_bytes(const std::vector<unsigned char>& v);

// What a statement's markers take. `lineage` by group kind (1-5): its values in order.
struct MarkerValues {
  std::vector<MarkerValue> user;
  const int64_t* keyset_id = nullptr;
  const int32_t* logfile_data_id = nullptr;
  std::vector<unsigned char> envelope;
  std::vector<std::vector<int64_t>> lineage;
  std::vector<MarkerValue> bound;  // the buffers bound, kept until the statement has run
};
// Binds every marker in the text's order on the cursor's prepared raw statement: -66 for
// a marker whose value is not given (nothing run), -51 for a driver failure.
int db_bind_query_markers(vyr::odbc::CliCursor* cursor, const std::vector<QueryMarker>& markers,
                          MarkerValues* values);

}  // namespace vyr::informix
