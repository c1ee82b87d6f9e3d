// Inserts through a stream on Informix: the INSERT of the stream's columns, prepared once
// and executed for each row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ifx_describe_select.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_long_values.h"
#include "stream/ifx_query_sql.h"
#include "vyr/column_def.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "vyr/shape/shape.h"
#include "xml/ifx_xml_documents.h"

namespace vyr::informix {

struct InsertState {
  std::u16string target;            // the table the rows go to (a state's: its adds table)
  std::vector<DB_COLUMN_DEF> defs;  // the inserted columns, described in the caller's order
  int32_t shape_index = -1;         // the column the shape constructor writes
  bool archiving = false;           // the table is archived in place
  int32_t rowid_index = -1;         // the column of the registration's row id (an import's record)
  int64_t state_id = 0;             // the state the rows are added in, 0 none
  std::unique_ptr<vyr::odbc::CliCursor> statement;
  QueryText text;
  MarkerValues values;  // bound while the statement runs
  LongWriters writers;  // the long columns' objects
  // The registration's XML columns among the inserted ones (null: none), and the
  // registration their document ids come from.
  std::unique_ptr<XmlWrites> xml;
  DB_REGINFO registration{};
};

// A shape's two markers: its transfer form and its annotation text (NULL for none);
// both NULL for a NULL shape.
int db_shape_marker_values(const COMPRESSED_FEATURE* shape, bool null, std::vector<MarkerValue>* out);

// The spatial type's constructor of the layer's shapes (by the kinds its flags allow).
const char16_t* db_shape_constructor_function(int32_t eflags);
// "<constructor>(?,?,<srid>)" behind the text: its two markers (the transfer form, the
// annotation text) the client's next values from *next on.
int db_stream_shape_constructor_sql(const QO_LAYER& layer, QueryText* out, int32_t* next);

// "INSERT INTO <target> ([KWX_FROM_DATE, KWX_TO_DATE, ]<columns>[, VYR_STATE_ID]) VALUES
// (...)": each column's marker in order, the shape column the constructor's two (the
// transfer form, the annotation text) in the layer's SRID, an archived table's from-date
// marker and current to-date first, the state id's marker last.
int db_stream_make_insert_sql(const InsertState& insert, const std::vector<std::u16string>& columns, const QO_LAYER* layer,
                   QueryText* out);

// The inserted columns as "SELECT <columns> FROM <table>" describes them (the
// registration's row-id kinds with them); a failed prepare's code.
int db_stream_describe_insert_columns(DB_INSTANCE* inst, const DB_REGINFO* registration, const std::u16string& table,
                                      int16_t count, const VYRWCHAR* const* columns, DescribedSelect* out);

// DB_stream_init_insert_table's body: -66 for a name that is not plain, -25 for a layer
// that refuses inserts, -83 for rasters and documents (written through their own
// tables, which come later) and a shape without the layer's reference.
int db_stream_init_insert(DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* registration,
                          int64_t state_id, int16_t count, const VYRWCHAR* const* columns);
// DB_stream_init_insert_noreg_table's body: -25 without the user's insert right on the
// table; the stream's current layer, when set, names the shape column.
int db_stream_init_insert_noreg(DB_STREAM* stream, const VYRWCHAR* table, int16_t count,
                                const VYRWCHAR* const* columns);
// One row: the values bound in the text's order and executed.
int db_stream_execute_insert(DB_STREAM* stream, const int16_t* indicators, void* const* values);

}  // namespace vyr::informix
