// A stream's SDO_GEOMETRY state: the row objects an insert or update binds, the object a
// layer query defines and reads back into the stream's shape, and the components of a
// spatial filter's window; the column's srid, index dimensions and metadata facts are
// read once a layer through the instance's hook (the layers code sits above streams).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdo/ora_sdo_geometry.h"
#include "sdo/ora_sdo_object.h"
#include "statement/ora_vya.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

struct DB_STREAM;

namespace vyr::ora {

// What a stream needs of the column's Oracle Spatial metadata.
struct OraSdoColumnFacts {
  int32_t srid = 0;               // 0 when the column has none
  double tolerance[2] = {0, 0};   // DIMINFO x and y tolerances
  double z_range[2] = {0, 0};     // DIMINFO dimension 3 lower and upper bound
  int32_t index_dims = -1;        // of the column's spatial index, -1 unknown
};

struct OraSdoStream {
  int32_t query_setup = 0;   // prepared by db_sqltype_init_query
  int32_t filter_mode = 0;   // the stream builds a query window
  int32_t point_mode = 0;    // the insert or update text binds a points-only layer's value
  int32_t dirty = 0;         // the row collections hold an earlier row's values
  int32_t arrays_used = 0;
  int32_t row = 0;           // the current row
  int32_t release = 0;       // the DBMS release code
  int32_t srid = 0;          // the column's, 0 none
  int32_t index_dims = -1;
  int32_t window_dims = -1;  // the writer's chosen window dimension
  int32_t metadata_layer = -2;  // the layer id the facts belong to, -2 none
  std::u16string owner, table, column;
  OraSdoColumnFacts facts;
  // One object a row, with its indicator structure (the session's objects).
  std::vector<SdoGeometryImage*> objects;
  std::vector<SdoGeometryIndicator*> inds;
  SdoWindowComponents window;
  int32_t window_made = 0;
  // The window is a geographic envelope search's: on release codes 10 to 12 its text
  // transforms it to the viewport, its own srid bound NULL and the column's as :srid3
  // (and :srid4 for a second window).
  int32_t window_geodetic = 0;
  int32_t null_srid = 0;
  int16_t null_srid_ind = -1;
  KxShape shape = nullptr;  // the stream shape, in the layer's coordinate reference
  uint8_t* binary = nullptr;  // the binary work buffer
  int32_t binary_capacity = 0;
  SdoGEOMETRY* record = nullptr;  // the fetch's record, reused row by row
  int32_t unregistered_srid = -1;  // the srid an unregistered layer's rows are in
  int32_t fetched_null = 0;        // the last fetched value was a NULL object
  int32_t last_shape_error = 0;
  int32_t fetch_column = -1;       // the select-list column (from 0) a query defined as the object
  // A plain query's search shape (DB_stream_set_spatial_filter_shape): its window binds
  // go with the next prepare, and the execute clears the mark.
  int32_t filter_shape_set = 0;
  int32_t filter_method = -1;
};

// The stream's SDO state as a new stream has it (nothing held).
void db_sqltype_stream_reset(DB_STREAM* stream);
// Releases what the state holds (objects, window, shape, buffers, record) and resets it.
void db_sqltype_stream_free(DB_STREAM* stream);
// Makes the stream shape use the layer's coordinate reference (created when absent).
// 0, -12, the shape library's code.
int32_t db_sqltype_set_shape_coordref(DB_STREAM* stream, const QO_LAYER* layer);

// Prepares the stream to fetch SDO_GEOMETRY values of the layer (or to bind a filter
// window): the row object, the shape, the release code, the column's srid and index
// dimensions. -12; -51 with the DBMS error in the stream; -1008 without the metadata hook.
int32_t db_sqltype_init_query(DB_STREAM* stream, const QO_LAYER* layer);
// The window of a search envelope (system units) as a rectangle of the layer's plane,
// made in `window` (created here; the caller frees it). A flat envelope, a point's or a
// level line's, makes no rectangle: it is widened by a unit each way, which adds
// candidates the in-memory test drops and loses none. 0 or the shape library's code.
int32_t db_sdo_window_from_envelope(const QO_LAYER* layer, const int64_t envelope[4], KxShape* window);
// Prepares the stream to write `rows` values (at least 1): the objects, emptied when
// an earlier write used them, and the metadata facts as above.
int32_t db_sqltype_init_update(DB_STREAM* stream, const QO_LAYER* layer, int32_t rows);

// The shape (the feature of an insert or update, or the filter's shape in filter mode)
// into row n: the row's object, or in filter mode the window's components. 0; -369 for a
// geographic window wholly outside the valid range (stored clamped); -199 when no value
// can be made; -1016 for Oracle's collection bounds; -51; -12.
int32_t db_sqltype_buffer_feature(DB_STREAM* stream, const QO_LAYER* layer, COMPRESSED_FEATURE* shape, int32_t n);

// Row n's object made a NULL value (indicator -1: every part NULL, its gtype's too from
// release code 10 on) or a value again (0: object and gtype present, srid by the
// column's, the point or the element arrays by the points-only mode), before its shape
// is written into it. -1008 for a row the state does not hold.
int32_t db_sdo_set_row_indicators(DB_STREAM* stream, int32_t indicator, int32_t n);
// Binds row 0's object as ":sdo1"; -51 with the error in the stream.
int32_t db_sqltype_bind_row_object(DB_STREAM* stream, DB_VYA* vya);
// The annotation columns an insert or update of an SDO_GEOMETRY layer appends behind
// its columns, their values taken from each row's shape: 2 (QO_ANNO_CAD_DATA and
// QO_ANNO_TEXT) on an annotation layer, 1 (QO_ANNO_CAD_DATA) on a CAD layer; none on
// other layers, on one flagged 0x20, or when the columns name either (the caller gives
// their values then).
int32_t db_stream_add_anno_columns(const QO_LAYER* layer, const std::vector<std::u16string>& columns);
// The geometry binding of a statement set up again for the stream's layer (before each
// insert or update that writes its values): the state made ready for one row's value,
// its points-only mode, and row 0's object bound. The codes of the two steps.
int32_t db_sqltype_rebind_columns(DB_STREAM* stream, DB_VYA* vya, bool point_mode);
// An unregistered table's column written through the stream's layer of id -1: the state
// set up for one row, its srid and facts the column's metadata (none without a row), and
// row 0's object bound under the column's own ":a<attribute>". 0; -1008 without the
// metadata hook; -51 with the error in the stream; -12.
int32_t db_sqltype_init_noreg_insert(DB_STREAM* stream, const QO_LAYER* layer, const VYRWCHAR* owner,
                                     const VYRWCHAR* table, const VYRWCHAR* column, DB_VYA* vya,
                                     int32_t attribute);
// Binds the window's components: ":gtype1", ":srid1", ":elem_info1", ":ordinates1", and
// for a filter of kind 2 or 3 the same values again as ":gtype2" .. ":ordinates2". With
// viewport, into a text of the engine's that wraps the windows as
// db_sqltype_window_viewport says, a window that takes that form binds its ":srid<k>"
// NULL and the column's srid as ":srid3" (":srid4"). -51 after
// "db_sqltype_bind_columns Bind Error (%d)" with the error in the stream.
int32_t db_sqltype_bind_columns(DB_STREAM* stream, DB_VYA* vya, int32_t filter_kind, bool viewport = false);
// The window made last takes the viewport form: a geographic envelope search's on
// release codes 10 to 12, whose text wraps each window in MDSYS.SDO_CS.VIEWPORT_TRANSFORM
// with :srid3 (:srid4 for the second).
bool db_sqltype_window_viewport(const DB_STREAM* stream);

// "SELECT <column> from <owner.table>" on the stream's main statement, column 1 defined
// as the stream's SDO_GEOMETRY object; nothing for layer id -1. 0, -51, -12, the prepare's code.
int32_t db_sqltype_prepare_column_select(DB_STREAM* stream, const QO_LAYER* layer);
// Select-list position `position` defined as the stream's object.
int32_t db_sqltype_define_column(DB_STREAM* stream, DB_VYA* vya, int32_t position);

// A query's select-list column k (from 0) read as the layer's SDO_GEOMETRY object: the
// state set up for the query (db_sqltype_init_query) and the column defined. Fetches then
// go one row at a time.
int32_t db_sqltype_define_query_column(DB_STREAM* stream, DB_VYA* vya, const QO_LAYER* layer, int32_t k);
// Whether the stream's query reads its shape column as SDO_GEOMETRY objects.
bool db_stream_fetches_sdo_shapes(const DB_STREAM* stream);

// The fetched object of the current row made the stream shape and, with a feature,
// copied into it (compressed with the layer's flags) with the fid of a registered layer.
// 0; a NULL object sets fetched_null (feature untouched); the readers' and the shape
// library's codes (in invalid-shape mode a shape fault is kept as last_shape_error, the
// entity raised by 1000, and 0 answered); -138 for another srid on an unregistered layer.
int32_t db_sqltype_copy_feature_row(DB_STREAM* stream, const QO_LAYER* layer, int64_t fid,
                                    COMPRESSED_FEATURE* feature);

// Before a prepare: the binds the search shape's window adds (4, or 0 without one); after
// it, the window bound into the statement. Cleared by the execute.
int32_t db_stream_filter_shape_bind_count(const DB_STREAM* stream);
int32_t db_stream_bind_filter_shape(DB_STREAM* stream, DB_VYA* vya);
void db_stream_filter_shape_clear(DB_STREAM* stream);

// The current row's feature of an SDO_GEOMETRY layer: on an annotation or CAD layer whose
// mask has 0x80, from the row's parts column when it holds a value (S_copy_SPATIAL_feature),
// else from the row's object (db_sqltype_copy_feature_row). Their codes.
int32_t S_copy_sqltype_feature(DB_STREAM* stream, int64_t fid, COMPRESSED_FEATURE* feature);

// The feature of an annotation or CAD layer's row from its LOB: the compressed bytes,
// then the point count (32-bit) and entity (16-bit), little-endian; with `expand` also
// uncompressed. The fid is the row's. -51 for a failed read or a LOB shorter than its
// header says (logged, the DBMS error in the stream); -12.
int32_t S_copy_SPATIAL_feature(DB_STREAM* stream, DB_VYA* vya, OCILobLocator* lob, const QO_LAYER* layer, int64_t fid,
                               bool expand, COMPRESSED_FEATURE* feature);

}  // namespace vyr::ora
