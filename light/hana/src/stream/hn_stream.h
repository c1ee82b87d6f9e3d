// The SQL stream of the SAP HANA build: a client's statement prepared, described,
// executed with its parameters and fetched row by row, long values handed out in pieces
// and the shape column decoded from WKB. It runs on the CLI cursor over the instance's
// session.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "connection/hn_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"

namespace vyr::hana {

class HnStreamSql {
 public:
  explicit HnStreamSql(DB_INSTANCE* inst);
  ~HnStreamSql();
  HnStreamSql(const HnStreamSql&) = delete;
  HnStreamSql& operator=(const HnStreamSql&) = delete;

  // Everything a statement made; the caller's records are let go, not freed.
  void release();

  std::unique_ptr<vyr::odbc::CliCursor> statement;
  std::u16string text;
  int32_t prepared_markers = -1;  // markers the statement was prepared with
  // The caller's parameters, kept by the caller while the statement lives.
  int16_t param_count = 0;
  DB_INPUT_DESC* param_defs = nullptr;
  DB_PARAM_VALUE* param_values = nullptr;
  // The described result: the caller's definitions and this stream's storage kinds.
  int16_t column_count = 0;
  DB_COLUMN_DEF* columns = nullptr;
  std::vector<int32_t> storage_kinds;
  int16_t shape_column = -1;
  COMPRESSED_FEATURE* shape = nullptr;  // the caller's, receives the shape column
  int32_t srid_filter = -1;             // as the DBMS numbers it; -1 none
  KxCoordRef* coordref = nullptr;       // owned copy from DB_stream_set_coordref
  bool reference_ready = false;         // the own layer's reference is the filter's
  // The stream's own search shape (DB_stream_set_spatial_filter_shape): its markers come
  // before the caller's at every execute, in the order of the column's predicate text.
  bool filter_set = false;
  int32_t filter_kind = 0;                      // kept, not read
  int32_t filter_method = 0;                    // 0 envelope, 2 to 8 a relation
  double filter_envelope[4] = {};               // minimum x, minimum y, maximum x, maximum y
  COMPRESSED_FEATURE* filter_shape = nullptr;   // owned copy, in filter_coordref
  KxCoordRef* filter_coordref = nullptr;        // owned: the shape's reference, its SRID the filter's
  int32_t prepared_filter_markers = 0;          // filter markers the statement was prepared with
  bool row_current = false;             // the execute made the first row current
  // Row editing: the table and key column of the edit, the update prepared for the
  // stream and the condition of its delete.
  std::u16string edit_table;  // OWNER.TABLE
  std::u16string rowid_column;
  bool update_prepared = false;
  bool delete_prepared = false;
  std::u16string delete_condition;
  // Long values of the current row, whole; the row carries the first piece.
  std::vector<std::vector<uint8_t>> longs;
  std::vector<size_t> long_offsets;
};

// The stream's statement block, made again after a full release; null without memory.
HnStreamSql* db_stream_sql(DB_STREAM* stream);
// Binds the caller's parameters (DB_stream_set_parameter_info) to markers 1 on.
int db_stream_bind_parameters(DB_STREAM* stream);
// Gives the stream a layer record of its own for its shape column.
int db_stream_make_layer(DB_STREAM* stream);
// The cursor's marker for a value of a client type: texts and dates as wide text (a date
// goes as its text), long values as bytes.
vyr::common::CursorParam db_marker(int32_t type, int32_t size);
// Prepares the stream's statement on its cursor with these markers; the result's columns
// are read as the stream describes them (numbers as 64-bit integers or doubles, texts and
// dates as wide text, anything else as bytes).
int db_stream_prepare_statement(DB_STREAM* stream, const std::u16string& sql,
                                std::span<const vyr::common::CursorParam> params);
// The stream failure path: the cursor put the DBMS's diagnostic in the stream's extended
// error; the code, -51 when there is none.
int db_stream_fail(DB_STREAM* stream, int rc);

}  // namespace vyr::hana
