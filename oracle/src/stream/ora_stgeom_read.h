// Reading an ST_Geometry layer's shapes in a layer query: the select list names the
// shape column by a placeholder and, behind the client's columns, the value's points,
// numpts, entity and envelope (the attribute layout); each fetched row becomes the
// stream's shape from those. The points come inline with the row; those that did not fit
// a row's share of the points buffer are read again whole by the row's id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/oci/oci.h"
#include "vyr/shape/shape.h"

struct DB_STREAM;

namespace vyr::ora {

struct DB_VYA;

// The attribute items behind a layer query's columns, from the points on.
constexpr int32_t kStgeomReaderItems = 7;  // points, numpts, entity, minx, miny, maxx, maxy
// In a state's read, behind them: the row's ROWID text and its branch (1 base, 2 adds).
constexpr int32_t kStgeomStateItems = 2;
// A state row's ROWID as text: 18 characters, defined as 36 bytes.
constexpr int32_t kStgeomRowIdBytes = 36;
// What a fetched value is.
constexpr int32_t kStgeomPresent = 2;
constexpr int32_t kStgeomEmpty = -998;
constexpr int32_t kStgeomNull = -999;

// A fetched value's attributes as read (NULL attributes flagged).
struct OraStgeomAttributes {
  bool null_object = false;
  bool numpts_null = true, entity_null = true, minx_null = true, miny_null = true;
  int32_t numpts = 0, entity = 0;
  double len = 0;  // NaN counts as a length
};

// NULL (-999) for a NULL object or one whose numpts, entity, minx and miny are all NULL;
// empty (-998) for an entity from 0 to 27 with no points and no length; else present (2).
int32_t db_stgeom_check_empty_object(const OraStgeomAttributes& a);

// minm and maxm of -1 together mean no measures: both 0, and false (NULL).
bool db_stgeom_measures_present(double* minm, double* maxm);

// The bytes a stored points value says it holds (its variable-length count plus 8), or -1
// when the header does not read within `length` bytes.
int32_t db_stgeom_points_total(const uint8_t* points, int32_t length);

// An ST_Geometry column's items of a select list, appended: "1" first with the
// placeholder; the alias form's 14 st_ parts of a version filter's derived table
// ("V.st_points" .. "V.st_rowid"); else points, numpts, entity, minx, miny, maxx and
// maxy of the column on the table ("T.C.points"), then "T.rowid" unless no_rowid.
void db_stgeom_append_attribute_columns(std::vector<std::u16string>* items, std::u16string_view table,
                                        std::u16string_view column, bool placeholder, bool alias, bool no_rowid);
// The ST column list of a layer's value outside a state's read: appends its attribute
// items in the order the row conversion reads them, points, numpts, entity, minx, miny,
// maxx, maxy of the column on the qualifier.
void S_add_stgeom_columns(std::u16string_view qualifier, std::u16string_view column,
                          std::vector<std::u16string>* items);

// Where the ST columns of a spatial search went, as select positions (from 0, -1 for
// none), and whether the row-id column was added with them.
struct OraStgeomSearchColumns {
  int32_t rowid_position = -1;
  int32_t shape_position = -1;
  int32_t points_position = -1;
  bool rowid_added = false;
};
// The ST_Geometry columns of a spatial search appended to its select list `sql`, each
// group after a comma with `comma_first` and followed by a blank; `prefix` qualifies
// them (the layer's table when the query lists no tables), the points are the column's
// ".POINTS", the row-id column the registration's. A select list of the client's that
// holds the column gets the row-id column when the fetch knows none (and for fetch kind
// 3 the column and row id), then the points; one that lacks it gets the column and its
// points with the row-id column when the fetch knows none (first without tables, last
// with them); without a registered row-id column none is added. `out` the positions
// behind the fetch's columns. -12.
int32_t db_stgeom_append_search_columns(DB_STREAM* stream, std::u16string* sql, bool comma_first,
                                        std::u16string_view prefix, std::u16string_view column,
                                        OraStgeomSearchColumns* out);

// The same items of a state's derived table, which holds the value taken apart
// ("V.st_points" .. "V.st_maxy"), then the row's ROWID ("V.st_rowid") and the branch
// it came from ("V.st_<column>$"): cut points are read again by them.
void S_add_stgeom_state_columns(std::u16string_view qualifier, std::u16string_view column,
                                std::vector<std::u16string>* items);

// A WHERE text with the AREA and LEN of the spatial column (" SHAPE.AREA", "(shape.len")
// made attributes of the value on the table ("ROADS.SHAPE.AREA "): a bare column.AREA
// is no column of the table. Quoted literals are left as written.
std::u16string db_stgeom_qualify_area_len(std::u16string_view where, std::u16string_view table,
                                          std::u16string_view column);

// Whether a WHERE text names the layer's ST_Geometry column, case aside: qualified by
// the layer's table ("ROADS.SHAPE"), or, in a query of one table, bare and followed by a
// blank where it starts the text or follows a blank or a point. Such a query fetches its
// values whole.
bool db_stgeom_where_names_column(std::u16string_view where, std::u16string_view table, std::u16string_view column,
                                  bool single_table);

// Whether the stream's layer query reads ST_Geometry shapes in the attribute layout.
bool db_stream_fetches_st_shapes(const DB_STREAM* stream);

// How many items from the fetch's select position `k` (from 0) a registered ST_Geometry
// layer's query defines as its own: 1 for the points of values fetched whole, the
// attribute items of the attribute layout (with a state's row items behind them in a
// state's read), 0 when `k` starts none. The attribute layout of a query without a
// row-id column, or of a state's read without the row items, keeps the points' locators.
int32_t db_stgeom_query_items_at(const DB_STREAM* stream, int32_t k);
// Whether the query defines such items: the layer query's at its Reader position, or a
// search's re-query's behind the client's columns. They fetch into the pooled set.
bool db_stgeom_query_has_items(const DB_STREAM* stream);
// A query's ST buffers: a pooled feature set of the connection (kind 0x400) taken for
// the stream when it holds none, its batch values made for the stream's rows per fetch.
// -12.
int32_t db_stgeom_init_query(DB_STREAM* stream);
// Before each execution: the stream's pooled set held again (another one taken when
// another stream took it since, kind 0x40), its batch values grown to the fetch's rows
// and carved from their start again, and the fetch counters cleared, so that nothing
// of an earlier execution is read as a row of this one. -12.
int32_t db_stgeom_reset_query_buffers(DB_STREAM* stream);
// Defines those items from select position `position` (from 0), their batch values
// carved from the stream's pooled set (db_stgeom_reset_query_buffers first): the points as LONG RAW
// inline, a row's share of the points buffer each (at least 16 bytes, at most 65,535),
// with indicator, length and return code a row; in the attribute layout numpts as a
// 4-byte and entity as a 2-byte integer, the envelope as doubles, and a state's ROWID
// as 36 bytes of text and its branch as a 4-byte integer. The first failing define's
// code.
int32_t db_stgeom_define_columns(DB_STREAM* stream, DB_VYA* vya, int32_t position);
// The attribute items from select position `at` of batch row `row`: which are NULL,
// numpts and entity, and the envelope in the plane. -65 outside the fetch.
int32_t db_stgeom_copy_defined_attributes(DB_STREAM* stream, int32_t at, int32_t row, OraStgeomAttributes* a,
                                          double envelope[4]);

// Batch row `row`'s points fetched inline at fetch column `column` (row id `fid`):
// complete (return code 0) they are copied, never more than arrived; cut to the row's
// share (1406) or shorter than their header says, they are read again whole, through
// `locator` (the points of the value fetched whole), by the ROWID in the base or adds
// table its branch names (a state's read), or else by the row's id in the layer's table
// (its failure's code, logged); another code is -51 with the DBMS error.
int32_t db_stgeom_copy_inline_points(DB_STREAM* stream, int32_t column, int32_t row, int64_t fid,
                                     OCILobLocator* locator, std::vector<uint8_t>* out);

// The current batch row's shape into `shape`: 0; 1 for a NULL or empty value (nothing
// set); -51 when the points cannot be read or arrived short of what their header says
// (the Oracle error in the stream); -12; the shape library's codes. Inline points are
// copied when complete; cut (1406) or shorter than their header, they are read again
// whole by the row's id (its failure's code); another return code is -51 with the DBMS
// error. Items defined as a locator are read through it.
int32_t db_stgeom_copy_feature_row(DB_STREAM* stream, COMPRESSED_FEATURE* shape);
// The same from the attribute items starting at select position `points` (from 0).
int32_t db_stgeom_copy_feature_row_at(DB_STREAM* stream, int32_t points, COMPRESSED_FEATURE* shape);

}  // namespace vyr::ora
