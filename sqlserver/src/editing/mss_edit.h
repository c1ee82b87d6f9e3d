// What the insert, update and delete streams share: the per-stream edit state, the
// binding of one client value to a statement parameter (recorded for a replay when
// asked), the target table's bracketed name and the caller's WHERE text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/mss_archive_diff.h"  // db_edit_open_ended_date
#include "connection/mss_cli_profile.h"
#include "catalog/mss_names.h"
#include "connection/mss_stream.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/column_def.h"
#include "vyr/layer_record.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

struct MssDeleteStateContext;
struct MssUpdateStateContext;

// One parameter as it was bound (vyr/cli/stream/edit_values.h).
using MssRecordedParam = vyr::cli::RecordedParam;
using MssParamRow = std::vector<MssRecordedParam>;  // by parameter position - 1

// Rows inserted since the last commit, kept to be inserted again on a new connection
// after the old one was lost (SQL Azure drops connections at will).
struct MssRecovery {
  bool on = false;
  int32_t capacity = 0;  // the autocommit interval, at most 1000
  std::vector<MssParamRow> rows;
  MssParamRow current;  // the row being bound
  int32_t reconnect_snapshot = 0;
  int32_t commit_snapshot = 0;
};

struct MssEditState {
  std::u16string target;  // [database].[owner].[table] written to

  // Shapes: the native value of the current row's shape (the extent written is the
  // stream's).
  std::vector<unsigned char> shape_value;
  // The ST_Raster value of the current row's raster column (its bytes stay bound until
  // the row is executed).
  std::vector<uint8_t> st_raster_buffer;

  // The insert.
  std::u16string insert_sql;
  DB_REGINFO registration{};
  bool registered = false;
  int64_t state_id = 0;
  bool archive = false;  // the statement ends with the archive columns
  int16_t insert_column_count = 0;
  std::vector<DB_COLUMN_DEF> defs;
  bool array_set_up = false;
  bool prepared = false;
  bool single_row = false;
  int32_t array_size = 1;
  int32_t array_rows = 0;
  // The rows waiting in the array failed their execute: they went back with the caller's
  // transaction and are never sent again.
  bool array_failed = false;
  int16_t shape_index = -1;
  int16_t rowid_index = -1;
  // The row-id column whose values go into the automatic log file of the inserts.
  int16_t logged_rowid_index = -1;
  // The layer keeps geometry attributes: the caller's KWX_GEOMATTR_DATA column (-1 when
  // the statement appends it after the state id or archive columns).
  bool geometry_attributes = false;
  int16_t attribute_index = -1;
  MssRecovery recovery;

  // The update.
  std::u16string update_sql;
  std::vector<DB_COLUMN_DEF> update_defs;
  int16_t update_column_count = 0;
  bool update_prepared = false;
  bool update_has_where = false;
  bool row_from_values = false;  // the row id is the last value of each row
  int64_t set_row_id = -1;
  // The row-by-row way of an update of a table: the set columns (bracketed), the
  // condition, and whether the keyset select waits prepared on the update cursor.
  std::vector<std::u16string> update_columns;
  std::u16string update_condition;
  std::u16string update_set;  // "[a] = ?, ..." of the set-based UPDATE
  // A geography shape on a server before 2012 goes in through the set-based UPDATE (its
  // WKB converted in the statement): the set column's position and marker, and the
  // document columns, which only the row-by-row way can write and which that UPDATE
  // leaves out (true by update column).
  bool old_geography = false;
  int16_t set_shape_at = -1;
  std::u16string set_marker;
  std::vector<bool> set_left_out;
  bool update_joined = false;  // the UPDATE joins the binary layer's feature table
  bool by_row_prepared = false;
  bool xml_table = false;  // the registration has XML columns
  std::vector<int64_t> cleared_features;  // binary shapes set NULL by the rows written
  // The texts of the current row's documents for columns of the DBMS's own XML type, by
  // column, kept until its statement ran.
  std::vector<std::u16string> xml_texts;
  std::u16string rowid_name;  // a one-row update's row-id or key column, bracketed
  // A table archiving in place: the versions the update closed before it ran (version
  // ids and row ids), kept to undo them when it fails.
  std::vector<int64_t> closed_versions, closed_rows;

  // The prepared delete.
  std::u16string delete_where;
  bool delete_prepared = false;
  bool delete_cad_prepared = false;  // the orphan CAD rows' delete waits on its cursor
  // The prepared delete in a version's state: its statements, kept until the close.
  std::shared_ptr<MssDeleteStateContext> delete_state;

  // A binary layer's feature rows: the insert (batched while the rows wait in the
  // insert's array) and the rewrite of one feature, each prepared at its first use.
  bool feature_insert_ready = false;
  bool feature_update_ready = false;
  bool feature_batched = false;
  // A single-row insert writes its row's feature once the row is in: the shape waits.
  bool feature_after_row = false;
  COMPRESSED_FEATURE* pending_feature = nullptr;

  // The update in a version's state: its statements and rows, kept until the close;
  // state_edits/ makes it, with its read of the rows (db_update_state_read_prepare).
  std::shared_ptr<MssUpdateStateContext> update_state;
  int (*update_state_read)(DB_STREAM* stream, const DB_REGINFO& registration, const DB_STATE_SELECT* select,
                           const VYRWCHAR* column, const int64_t* row_id, vyr::odbc::CliCursor* cursor) = nullptr;
};

// The stream's edit state, made at its first use (null without memory).
MssEditState* db_stream_edit_state(DB_STREAM* stream);
// The versioned read of `column` in the rows the stream's update in state `select`
// selects, before the update runs, prepared into `cursor` with its values bound (the
// row's id `row_id` where each row's id names it); the caller executes it. -113 without
// such an update.
int db_update_state_read_prepare(DB_STREAM* stream, const DB_REGINFO& registration, const DB_STATE_SELECT* select,
                                 const VYRWCHAR* column, const int64_t* row_id, vyr::odbc::CliCursor* cursor);

// The parameter types and bindings of client values (vyr/cli/stream/edit_values.h).
using vyr::cli::db_edit_bind_recorded;
using vyr::cli::db_edit_bind_value;
using vyr::cli::db_edit_param_pair;
using vyr::cli::db_edit_raster_id;
using vyr::cli::db_edit_row_id_value;
using vyr::cli::db_edit_timestamp;
// The same for a column of the stream's layer: a native layer's shape is a long binary.
int db_edit_param_pair(const DB_COLUMN_DEF& def, const QO_LAYER* layer, int32_t* type, int32_t* size);
// Whether an XML column that is no column of the stream's XML state is of the DBMS's
// own XML type: described with a size, or of a registration (when there is one) whose
// XML columns are of that type (the server may give such a column its registered size,
// which can be 0).
bool db_edit_native_xml(const DB_COLUMN_DEF& def, const DB_REGINFO* registration);
// A client's document (its blob record) for a column of the DBMS's own XML type: UTF-16
// text with its declared encoding blanked (SQL Server parses the text as it comes and
// refuses a UTF-16 text that declares another encoding); *none for a NULL or empty one.
int db_edit_native_xml_text(DB_INSTANCE* inst, int16_t indicator, const void* value, std::u16string* text,
                            bool* none);
// A document for a column of the DBMS's own XML type bound as that text (wide long
// text), kept in `text` until the statement ran. A NULL or empty document binds NULL.
int db_edit_bind_native_xml(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int16_t position, int16_t indicator,
                            const void* value, std::u16string* text, MssRecordedParam* record);
// Whether the column is the stream's raster column of ST_Raster storage, whose value the
// row carries (bound as a long binary) rather than the raster's id.
bool db_edit_raster_value_column(const DB_STREAM* stream, const DB_COLUMN_DEF& def);
// The parameter type of an edit column on the stream: an ST_Raster column's is a long
// binary, the others' as db_edit_param_pair gives them for the layer.
int db_edit_stream_param_pair(const DB_STREAM* stream, const DB_COLUMN_DEF& def, const QO_LAYER* layer,
                              int32_t* type, int32_t* size);
// Binds an edit column's value: the ST_Raster value of the raster value record
// (db_st_raster_write_value; write mark 0 when `state_update`) for the stream's
// ST_Raster column, else as db_edit_bind_value. -66 for a raster value without bands.
int db_edit_bind_stream_value(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t position, const DB_COLUMN_DEF& def,
                              int16_t indicator, const void* value, bool state_update, MssRecordedParam* record);

// [database].[owner].[table] of a caller's table name (owner defaulting to the stream's
// user, database to the current one), every part bracketed; the parts in `parts`.
int db_edit_table_name(DB_STREAM* stream, const VYRWCHAR* table, TableNameParts* parts, std::u16string* sql_name);
// The named columns of a table that is not registered, described into the stream
// ("SELECT <columns> FROM <owner>.<table>", prepared only): -37 when nothing is
// described. A SHAPE column becomes the stream's shape column with an ad-hoc layer named
// after it, whose reference takes the caller's (with an SRID the DBMS accepts for it) or
// the column's own.
int S_describe_noreg_columns(DB_STREAM* stream, const TableNameParts& table, int16_t count,
                             const VYRWCHAR* const* columns);
// A column name's last part, bracketed.
std::u16string db_edit_column_name(const VYRWCHAR* column);
// The caller's WHERE text without a leading "where ", checked as one condition (-42),
// in parentheses; "1 = 1" when empty.
int db_edit_condition(const VYRWCHAR* where, std::u16string* condition);

// An archiving table that is not versioned keeps its history in its own rows.
bool db_edit_archives_in_place(const DB_REGINFO& registration);
// When closing them clashes with a version closed at the same moment: the current
// versions of a condition (checked and parenthesised) or of a row id are removed.
int db_nv_archive_delete_current_where(DB_STREAM* stream, const std::u16string& table, const std::u16string& condition,
                                       int32_t* rows);
int db_nv_archive_delete_current_row(DB_STREAM* stream, const DB_REGINFO& registration, int64_t row_id, int32_t* rows);
// [database].[owner].[table] of a registration (the current database when it names none).
std::u16string db_edit_registered_name(DB_INSTANCE* inst, const DB_REGINFO& registration);
// database.owner.<object> beside the registered table, unquoted, as the catalogue
// readers and the versioned read take it.
std::u16string db_registered_plain_name(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                        const std::u16string& object);
// [database].[owner].[object] beside the registration's table (its adds table "a<id>").
std::u16string db_edit_beside(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view object);
// [database].[owner].[object] beside a layer's business table (its feature table "f<id>").
std::u16string db_edit_beside_layer(DB_INSTANCE* inst, const QO_LAYER& layer, std::u16string_view object);
// The stream's extra parameters as parameter types (client type, size).
inline void db_edit_stream_param_pairs(const DB_STREAM* stream, std::vector<int32_t>* pairs) {
  vyr::cli::db_stream_param_pairs(stream, pairs);
}

// The registration of a table through the server's hook; false when it has none.
bool db_edit_registration(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);

// ---- shapes (mss_edit_shapes.cpp) ------------------------------------------------
constexpr int32_t kLayerMaskWideFeatureIds = 0x1000000;

// The layer keeps its shapes in a geometry or geography column.
bool db_edit_layer_native(const QO_LAYER* layer);
// A native layer that keeps the shapes' CAD data in KWX_GEOMATTR_DATA.
bool db_edit_layer_geometry_attributes(const QO_LAYER* layer);
// Finds the layer's spatial column among the named columns (-1 none) and settles the
// geometry attributes: written when the layer keeps them and its shape is among the
// columns, in the caller's KWX_GEOMATTR_DATA column or one appended.
void db_edit_shape_columns(DB_STREAM* stream, MssEditState& edit, int16_t count, const VYRWCHAR* const* columns,
                           int16_t* shape_at);
// The column value of a shape: SQL Server's serialisation (geometry always, geography
// from SQL Server 2012 on), else WKB, an empty shape the empty multipoint.
int S_shape_to_native(DB_INSTANCE* inst, int32_t eflags, int32_t srid, KxCoordRef* ref,
                      const COMPRESSED_FEATURE* shape, std::vector<unsigned char>* value);
// The value of a shape in the layer's reference and SRID; widens the edit extent.
int S_prepare_shape_value(DB_STREAM* stream, MssEditState& edit, const QO_LAYER* layer,
                          const COMPRESSED_FEATURE* shape, std::vector<unsigned char>* value);
// The marker of the shape column: "?", or geography::STGeomFromWKB(?, srid) for a
// geography layer on servers before 2012, which take WKB.
int db_edit_shape_marker(DB_STREAM* stream, const QO_LAYER* layer, std::u16string* marker);

// What a shape column binds: the native value (in the edit state's buffer) with the CAD
// data of the geometry attributes, or a binary layer's feature id.
struct MssShapeParams {
  bool null = true;
  bool native = false;
  const uint8_t* cad = nullptr;  // the shape's, while it lives
  int32_t cad_length = 0;
  int64_t feature_id = 0;
  bool wide_id = false;
};
// Converts the row's shape for the stream's layer (a binary layer's feature row written
// through db_edit_write_feature). -1008 for a table without a layer.
int db_edit_shape_params(DB_STREAM* stream, MssEditState& edit, int16_t indicator, const void* value,
                         MssShapeParams* out);
int db_edit_bind_shape(vyr::odbc::CliCursor* cursor, int16_t position, MssEditState& edit, const MssShapeParams& params,
                       MssRecordedParam* record);
int db_edit_bind_shape_attributes(vyr::odbc::CliCursor* cursor, int16_t position, const MssShapeParams& params,
                                  MssRecordedParam* record);
// Writes the feature row of a binary-storage layer's shape: *feature_id 0 asks for a new
// feature, whose id it gives; above 0 that feature is rewritten with the shape.
int db_edit_write_feature(DB_STREAM* stream, COMPRESSED_FEATURE* shape, int64_t* feature_id);
// The first of `count` new feature ids of a layer from the server's id-range hook; -1
// without a hook; a negative answer is the error.
int64_t db_next_feature_id(DB_INSTANCE* inst, int32_t layer_id, int32_t count);

// ---- row-by-row updates (mss_update_rows.cpp) ----------------------------------------
// Every row of the update's condition through a keyset cursor, written back one by one
// with the row's values; *rows the rows written.
int S_update_by_row(DB_STREAM* stream, MssEditState& edit, const int16_t* indicators, void* const* values,
                    int32_t* rows);
// The one row of a one-row update (the row id of the set-up, or the row's last value).
int S_update_row_by_row(DB_STREAM* stream, MssEditState& edit, const int16_t* indicators, void* const* values,
                        int32_t* rows);

}  // namespace vyr::sqlserver
