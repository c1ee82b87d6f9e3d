// Inserts into an ST_Geometry layer: the shape goes with its business row as the type's
// constructor over fourteen bound values (:st1 to :st14, the points inline as LONG RAW),
// one element a row, so a batch of rows is one array execute and no LOB call. Rows
// whose shape is NULL are written with an empty value and set NULL by their row id
// after the execute. The points of a batch share the binary layers' feature buffer
// (its room, its oversized row written alone and its lock envelope).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_feature_buffer.h"
#include "stream/ora_insert_features.h"
#include "vyr/oci/oci.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

struct DB_STREAM;

namespace vyr::ora {

// Points larger than this are written alone, in a batch of their own.
constexpr int32_t kStgeomInlinePointsMost = 50000;
// The type's releases that take the empty entity codes for nil shapes.
constexpr int32_t kStgeomNilCodeRelease = 101009;

// The entity a nil shape is written with: the first kind the layer allows (points 4,
// lines 12, areas 16), plus 2 with z and 1 with measures; 0 when it allows none, or when
// the type's release is 101009 or older.
int16_t db_stgeom_nil_entity(int32_t layer_eflags, int32_t st_release);

// The constructor of the shape column's value in an INSERT: "<owner>.st_geometry(:st1,
// ..., :st14)". -322 for an owner that is not a name.
int32_t db_stgeom_constructor_sql(const std::u16string& st_owner, std::u16string* out);

// The inserted column that is the layer's spatial column, by owner, table and column
// (compared as names are): a column qualified with the layer's table and another owner
// is not it. The last that matches; -1 for none.
int32_t db_stgeom_find_insert_column(const VYRWCHAR* const* names, int16_t count, std::u16string_view default_owner,
                                     const QO_LAYER* layer);

// The constructor's values, one element a row.
struct OraStgeomRows {
  std::vector<int16_t> entity;
  std::vector<int32_t> numpts, srid;
  std::vector<double> minx, miny, maxx, maxy, minz, maxz, minm, maxm, area, len;
  // shared: entity, numpts and the envelope; then z, m, area, len, srid and points.
  std::vector<int16_t> shared_ind, z_ind, m_ind, area_ind, len_ind, srid_ind, points_ind;
  std::vector<uint16_t> points_len;
  std::vector<uint8_t> points;  // row i at i * stride
  int32_t stride = 1;
};

struct OraStgeomInsert {
  const QO_LAYER* layer = nullptr;
  int32_t capacity = 1;
  int32_t srid = 0;
  int32_t srid_layer = 0;  // the layer the srid was looked up for
  bool srid_given = false;  // the caller's srid, never looked up
  int16_t nil_entity = 0;
  std::u16string table;         // the table the NULL updates change (an adds table in a state)
  std::u16string shape_column;  // its spatial column
  std::u16string rowid_name;    // the registration's row-id column
  int32_t rowid_column = -1;    // the inserted column holding the row ids
  OraStgeomRows rows;
  OraFeatureBuffer buffer;
  std::vector<OraFeatureRowValues> values;  // the written shapes' values, row by row
  std::vector<int64_t> row_ids;             // each buffered row's id
  std::vector<int64_t> null_ids;            // rows whose shape is to be NULL
  // Rows named by ROWID (an update by ROWID): their NULL updates name the row's text.
  std::vector<char16_t> null_rowids;        // kStgeomRowIdChars a row
  int32_t null_prepared_rowid = 0;          // the NULL update prepared is the ROWID one
  // An adds table's rows are its state's: the NULL updates touch no other state's row.
  int64_t state_id = 0;
  std::vector<int64_t> null_states;
  DB_VYA null_update{};
  int32_t null_prepared = 0;

  OraStgeomInsert() = default;
  OraStgeomInsert(const OraStgeomInsert&) = delete;
  OraStgeomInsert& operator=(const OraStgeomInsert&) = delete;
  ~OraStgeomInsert();
};

// Empties the row arrays and sizes them for the insert's capacity: every indicator NULL,
// the points one byte at a stride of 1. -12.
int32_t db_stgeom_init_arrays(OraStgeomInsert* st);
// Sets the insert up for `capacity` rows (1 for single rows) of the layer: the arrays,
// the points buffer, the srid of the layer (through the instance's hook: -1008 without
// one), the nil entity of the type's release and the stream's own area-lock callback
// (the one set when the insert opens). -12; the srid lookup's code.
int32_t db_stgeom_init_array_insert(DB_STREAM* stream, OraStgeomInsert* st, const QO_LAYER* layer, int32_t capacity,
                                    int32_t points_bytes);
// The area-lock callback of this insert's writes, and the server's handle it is given.
void db_stgeom_set_autolock_callback(OraStgeomInsert* st, OraAutolockCallback callback, void* user);

// The values of a shape as the constructor takes them, in plane units: the binary
// layers' row values with the type's rules for nil shapes, measures and length.
int32_t db_stgeom_row_values(const OraStgeomInsert* st, const COMPRESSED_FEATURE* shape, OraFeatureRowValues* out);

// Buffers the next row's shape (null: the row's shape is NULL, written empty and set
// NULL by `row_id` afterwards). -1 for points too large while rows are buffered
// (logged); the measuring's code; -12.
int32_t S_copy_feature_to_buffer(DB_STREAM* stream, OraStgeomInsert* st, const COMPRESSED_FEATURE* shape,
                                 int64_t row_id);
// Row `row` as an empty value of the layer's kind.
void db_stgeom_buffer_empty_row(OraStgeomInsert* st, int32_t row);
// Whether a shape of `length` bytes of points needs the buffered rows sent first.
bool db_stgeom_buffer_needs_flush(const OraStgeomInsert* st, int32_t length);
// Whether the buffer must be sent now: full, or holding a row written alone.
bool db_stgeom_buffer_due(const OraStgeomInsert* st);

// Binds :st1 to :st13 over the arrays: -51 for a failed bind, the statement as it is.
int32_t db_stgeom_bind_attributes_to_stmt(DB_VYA* vya, OraStgeomInsert* st);
// Binds :st1 to :st13 over the arrays. -51 with the DBMS error in the stream, the
// statement freed.
int32_t db_stgeom_bind_attributes(DB_STREAM* stream, DB_VYA* vya, OraStgeomInsert* st);
// Binds :st14 for the buffered rows: the row written alone, or each row's points at the
// batch's stride. -51 for a failed bind, the statement as it is.
int32_t db_stgeom_bind_points_attribute_to_stmt(DB_VYA* vya, OraStgeomInsert* st);
// The same, -51 with the DBMS error in the stream and the statement freed.
int32_t db_stgeom_bind_points_attribute(DB_STREAM* stream, DB_VYA* vya, OraStgeomInsert* st);

// The characters of a ROWID text bound to the NULL update, its terminator included.
constexpr int32_t kStgeomRowIdChars = 36;
// The row named by its ROWID text is to have a NULL shape: -66 for a text that is not
// one (empty or too long), -12.
int32_t db_stgeom_buffer_null_rowid(OraStgeomInsert* st, std::u16string_view rowid);

// After the execute of the buffered rows: the NULL updates of the rows whose shape is
// NULL (by the row-id column, or by ROWID for rows named so), then the stream's envelope
// of written shapes. -37 when the table is gone at the update's prepare; -51 when its
// bind or execute fails (-38 passes); 0.
int32_t db_stgeom_execute_insert_update(DB_STREAM* stream, OraStgeomInsert* st);
// Empties the batch.
void db_stgeom_reset_insert_buffers(OraStgeomInsert* st);

// Sends the buffered rows: the area lock over their envelope, the points bound, then
// `execute` (the business rows, then db_stgeom_execute_insert_update), the lock
// released whatever became of them. A refused lock keeps the rows; otherwise the batch
// is empty afterwards. The caller holds the savepoint a failure goes back to.
int32_t db_stgeom_flush(DB_STREAM* stream, OraStgeomInsert* st, DB_VYA* vya, const std::function<int32_t()>& execute);

// A plain query's ST_Geometry search shape: its constructor values as row 0 of a
// one-row insert's arrays, its own copy of the points, and the temporary BLOB the
// relation operators read the points from. Bound by the next prepare; the mark is
// cleared by the execute, the values and the BLOB kept for a re-execution until the
// next search shape or the close.
struct OraStgeomFilter {
  OraStgeomInsert values;
  std::vector<uint8_t> points;
  int32_t method = -1;
  int32_t set = 0;
  int16_t points_ind = 0;
  DB_INSTANCE* instance = nullptr;
  OCILobLocator* locator = nullptr;

  OraStgeomFilter() = default;
  OraStgeomFilter(const OraStgeomFilter&) = delete;
  OraStgeomFilter& operator=(const OraStgeomFilter&) = delete;
  ~OraStgeomFilter();
};

// The search shape of the stream's pseudo layer (its reference the shape's) in `srid`,
// searched by `method`: 0 to 8 (-66 otherwise). -12; the measuring's code.
int32_t db_stgeom_set_filter_shape(DB_STREAM* stream, const QO_LAYER* layer, int32_t method, int32_t srid,
                                   const COMPRESSED_FEATURE* shape);
// The binds the search shape adds to the next prepare: 4 for the envelope methods (0
// and 1), 14 for the relations, 0 without one.
int32_t db_stgeom_filter_bind_count(const DB_STREAM* stream);
// The envelope methods bind :minx, :miny, :maxx and :maxy; the others :st1 to :st13 as
// the writers do and the points in a temporary BLOB as :st14. -51 with the DBMS error in
// the stream and the statement freed; 0 without a search shape.
int32_t db_stgeom_bind_ql_filter_columns(DB_STREAM* stream, DB_VYA* vya);
void db_stgeom_filter_clear(DB_STREAM* stream);
// Frees the search shape's values and its temporary BLOB.
void db_stgeom_filter_free(DB_STREAM* stream);

}  // namespace vyr::ora
