// ST_Geometry values fetched whole, as objects: a table no layer registers, or a layer
// query that selects "*". Each batch row's object carries the value's attributes and its
// points locator; the points of a batch are read at once at its first row, a value longer
// than a row's share of the points buffer read again whole.
#pragma once

#include <cstdint>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_insert_features.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/shape.h"

struct DB_STREAM;
struct DB_INSTANCE;

namespace vyr::ora {

// The type's value as OCI lays it out, and its indicators.
struct StGeometryImage {
  OCINumber entity, numpts, minx, miny, maxx, maxy, minz, maxz, minm, maxm, area, len, srid;
  OCILobLocator* points;
};
struct StGeometryIndicator {
  OCIInd self, entity, numpts, minx, miny, maxx, maxy, minz, maxz, minm, maxm, area, len, srid, points;
};

// The objects of one fetched ST_Geometry column and the batch's points reads.
struct OraStgeomObjectFetch {
  DB_INSTANCE* instance = nullptr;
  OCIType* type = nullptr;  // the session's, not owned
  std::vector<void*> objects, indicators;
  int32_t per_row = 0;              // bytes of a row's read buffer
  std::vector<uint8_t> buffers;     // per_row a row
  std::vector<uint64_t> bytes;      // read into each row's buffer
  std::vector<uint8_t> read;        // 1: the row's points were read by the batch's array read
  int64_t read_for = -1;            // the batch (its rows total) the array read was for
  int32_t array_status = 0;         // -51: the batch's array read failed
  bool row_by_row = false;          // set by the first NULL or empty row: single reads from then on
  OraStgeomObjectFetch() = default;
  OraStgeomObjectFetch(const OraStgeomObjectFetch&) = delete;
  OraStgeomObjectFetch& operator=(const OraStgeomObjectFetch&) = delete;
  ~OraStgeomObjectFetch();
};

// Column `position` (1 the first) defined as the type's objects for `rows` rows a fetch,
// the LOB prefetch of 4,000 bytes set from Oracle 11.1 on. -12; -51 with the DBMS error
// in the stream.
int32_t db_stgeom_define_object_column(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t rows,
                                       OraStgeomObjectFetch* out);

// What a fetched object is: 2 present, -998 empty, -999 NULL.
int32_t db_stgeom_check_null_object(DB_INSTANCE* inst, const StGeometryImage* o, const StGeometryIndicator* i);

// The row values of a present object into the shape: counts, kind and envelope (system
// units of the layer's reference). For a table no layer registers the srid is checked
// against the reference's (-142 for a NULL srid, -138 for another one), and a reference
// of unknown srid takes the row's spatial reference (-51 when it cannot be read, -1008
// without the instance's hook for it).
int32_t db_stgeom_read_object_attributes(DB_STREAM* stream, const StGeometryImage* o, const StGeometryIndicator* i,
                                         COMPRESSED_FEATURE* shape);

// The points of a value read whole through its locator: -51 when the read fails (the
// DBMS error in the stream) or arrives short of what their header says.
int32_t db_read_points_lob(DB_STREAM* stream, DB_VYA* vya, OCILobLocator* locator, std::vector<uint8_t>* out);

// The current batch row's value of the column at `column` into `shape`: 0; 1 for a NULL
// or empty value; -51 when its points cannot be read (the batch's array read failed, a
// read failed or arrived short of what the header says); -142, -138, -12. A registered
// layer's query that fetched the values whole takes their points inline with the row:
// complete (return code 0) they are copied, a NULL (1405) is a NULL shape, a value longer
// than the inline slot (1406), or shorter than its header says, is read again whole
// through the object's locator; any other code is -51 with the DBMS error.
int32_t db_stgeom_copy_object_row(DB_STREAM* stream, int32_t column, COMPRESSED_FEATURE* shape);

// The column of the stream's fetch that holds ST_Geometry objects for its shape, or -1.
int32_t db_stream_st_object_column(const DB_STREAM* stream);

struct OraStgeomInsert;

// Values written whole: each row's object bound with an empty points BLOB, the
// statement returning the rows' points locators, the points then written through them
// (every row an update matched gets the same points). A buffered insert into a table no
// layer registers keeps a bind set of objects, a row each, sent with one array execute.
struct OraStgeomObjectWrite {
  DB_INSTANCE* instance = nullptr;
  OCIType* type = nullptr;  // the session's, not owned
  // The bind set, a row each; `object` and `ind` are the current row's.
  std::vector<void*> objects, inds;
  StGeometryImage* object = nullptr;
  StGeometryIndicator* ind = nullptr;
  int32_t row = 0;
  // Rows of a buffered insert in the bind set, waiting for their execute (0 for the
  // single-row writes).
  int32_t buffered = 0;
  OCILobLocator** returned = nullptr;  // the locators the RETURNING fills, a row each
  int32_t capacity = 0;
  std::vector<uint32_t> returned_lengths;
  std::vector<int16_t> returned_ind;
  int32_t returned_rows = 0;
  int32_t returned_over = 0;  // rows returned beyond the locators
  std::vector<std::vector<uint8_t>> points;  // each row's points as written
  // An update's row: its values as written, which grow the stream's edit envelope once
  // its points are in (`grows` for a shape with points).
  OraFeatureRowValues written{};
  bool grows = false;
  OraStgeomObjectWrite() = default;
  OraStgeomObjectWrite(const OraStgeomObjectWrite&) = delete;
  OraStgeomObjectWrite& operator=(const OraStgeomObjectWrite&) = delete;
  ~OraStgeomObjectWrite();
};

// `objects` objects (at least 1) and `rows` locators for the rows a statement returns.
// -12; -51 with the DBMS error in the stream.
int32_t db_stgeom_object_write_init(DB_STREAM* stream, OraStgeomObjectWrite* w, int32_t rows, int32_t objects = 1);
// Row `row` of the bind set becomes the current one.
void db_stgeom_object_select_row(OraStgeomObjectWrite* w, int32_t row);
// The shape's values (as the insert's constructor takes them, a nil shape's attributes
// 0 and present) into the current object, its points kept for the write; the object's
// points an empty BLOB. -12; the measuring's code.
int32_t db_stgeom_buffer_feature(DB_STREAM* stream, const OraStgeomInsert* st, OraStgeomObjectWrite* w,
                                 const COMPRESSED_FEATURE* shape);
// The current object's attributes from values already worked out (the row's points
// untouched): a nil shape's 0 and present. -51 with the error in the stream.
int32_t db_stgeom_buffer_feature_values(DB_STREAM* stream, const OraStgeomInsert* st, OraStgeomObjectWrite* w,
                                        const OraFeatureRowValues& values, bool nil);
// The current object NULL or present, its attributes' indicators cleared.
void db_stgeom_set_object_null(OraStgeomObjectWrite* w, bool null);
// Binds the bind set under `name` (":st1") and ":points_out" as the BLOBs the statement
// returns. The object bind's failure is the statement layer's code; a failed
// ":points_out" is -51 with the DBMS error, the statement freed.
int32_t db_stgeom_bind_object(DB_STREAM* stream, DB_VYA* vya, OraStgeomObjectWrite* w, const char* name);
// A registered layer's statement: the bind set as ":st1", then ":points_out".
int32_t S_bind_insert_update2(DB_STREAM* stream, DB_VYA* vya, OraStgeomObjectWrite* w);
// The same for a table no layer registers: the objects under the shape column's own
// ":a<column>".
int32_t db_stgeom_bind_noreg_insert(DB_STREAM* stream, DB_VYA* vya, OraStgeomObjectWrite* w, int32_t column);
// An insert into a table no layer registers: a bind set of `rows` objects (1 for single
// rows) and their locators, bound as db_stgeom_bind_noreg_insert binds them.
int32_t db_stgeom_init_noreg_array_insert(DB_STREAM* stream, DB_VYA* vya, OraStgeomObjectWrite* w, int32_t rows,
                                          int32_t column);
// After an update's execute: the current row's points written into every locator
// returned; nothing for a NULL value or one without points. Points larger than their
// shape holds are refused (-66) before anything is written; a failed write is -51 with
// the DBMS error.
int32_t db_stgeom_execute_feature_update(DB_STREAM* stream, DB_VYA* vya, OraStgeomObjectWrite* w,
                                         const COMPRESSED_FEATURE* shape);
// After a single row's insert: its points written into the locator it returned, as
// above.
int32_t db_stgeom_execute_feature(DB_STREAM* stream, DB_VYA* vya, OraStgeomObjectWrite* w,
                                  const COMPRESSED_FEATURE* shape);

// An update's row: the shape's values into the object, marked present, and its points
// kept for the locators the update returns. -12; the measuring's code.
int32_t db_stgeom_set_update_row(DB_STREAM* stream, const OraStgeomInsert* st, OraStgeomObjectWrite* w,
                                 const COMPRESSED_FEATURE* shape);
// After the execute: the points of the buffered rows of an insert, each into the
// locator its row returned (-51 when the rows returned are not the rows sent; NULL
// rows and nil shapes write nothing), the bind set empty afterwards. Without buffered
// rows, an update's: its row's points into every locator it returned (each row the
// update matched), then the stream's edit envelope grown by the shape; nothing when the
// update changed no row. The codes of db_stgeom_execute_feature_update; the envelope
// is left as it was on a failure.
int32_t db_stgeom_write_buffered_points(DB_STREAM* stream, DB_VYA* vya, OraStgeomObjectWrite* w,
                                        const COMPRESSED_FEATURE* shape);

}  // namespace vyr::ora
