// The select list of a layer query in a plain read: the client's columns qualified where
// the feature table or another table could claim them, pseudo-columns made into SQL
// items, and the engine's own items (geometry readers, annotation columns, the row id,
// the log file's key) appended in the order the stream's select layout gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stream/ora_stream.h"

namespace vyr::ora {

// Storage kinds and annotation marks of a layer's eflags.
constexpr int32_t kQueryBinaryStorage = 0x1000000 | 0x2000000 | 0x10000000;
constexpr int32_t kQueryStGeometry = 0x4000000;
constexpr int32_t kQuerySdoGeometry = 0x8000000;
constexpr int32_t kQueryTopology = 0x800000;
constexpr int32_t kQueryAnnotation = 0x200000 | 0x400000;

struct OraSelectList {
  std::u16string text;            // "SELECT [prefix] item, ..."
  int32_t shape_column = -1;      // the client's position of the shape column
  int32_t rowid_column = -1;      // position of the row id, the client's or the engine's
  int32_t anno_cad_column = -1;   // position of QO_ANNO_CAD_DATA
  int32_t anno_text_column = -1;  // position of QO_ANNO_TEXT
  bool shape_selected = false;    // the shape is read, by its column or by "*"
  bool star = false;              // "*" over the query table
  std::vector<std::u16string> hidden;  // the engine's items, in the layout's order
};

// Marks the stream to fetch a registered ST_Geometry layer's values whole when the
// query's WHERE text names the layer's column (db_stgeom_where_names_column) for one of
// its tables. 0, -12.
int32_t db_stgeom_scan_where_clause(DB_STREAM* stream, const DB_QUERYINFO* query);
// The select list of the stream's layer query (its layer and query table set): writes
// the layout of the engine's items into the stream. -42 for a client column or prefix
// that is not one balanced fragment, -144 for a QO_ROW_ID that names no layer of the
// query or stands among two layers, -12.
int32_t S_build_select_list(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_LOGFILE_INFO* log,
                                   OraSelectList* out);

// The items behind the client's columns that carry an ST_Geometry layer's shape, written
// on `qualifier` into `hidden` with their place in the stream's select layout: the points
// fetched inline when the values are read whole, a state's derived table's st_ columns
// with the row's ROWID and branch, else the value's attributes (points, counts, kind,
// envelope). Nothing for another storage: an SDO_GEOMETRY or topology shape is the
// client's own column, read as its object.
void S_add_sqltype_shape_columns(DB_STREAM* stream, const std::u16string& qualifier, bool whole,
                                 std::vector<std::u16string>* hidden);

// Whether a name is one of an ST_Geometry value's attributes a query may name after the
// shape column (AREA, LEN, NUMPTS, ENTITY, the envelope and the z and m ranges).
bool db_is_stgeom_attribute(std::u16string_view name);
// An attribute of an ST_Geometry layer's object column (AREA, LEN, NUMPTS, ENTITY, the
// envelope and the measures) read on the table's alias: "roads.shape.area". Empty for
// another name.
std::u16string db_stgeom_attribute_item(const QO_LAYER* layer, std::u16string_view name);

// The name the query's SQL gives the layer's table: "tg" on a topology layer (its table
// itself when `by_table`: a query of several tables), the table itself on an ST_Geometry
// layer (its own alias in the FROM list), else owner.table.
std::u16string db_query_layer_qualifier(const QO_LAYER* layer, bool by_table = false);

// How the query's SQL names one of the construct's tables: by the alias the client gave
// it, as the layer's table is named when it is that one, else as the client wrote it.
std::u16string db_query_table_qualifier(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table);

// How the stream's query names its layer's table: as above (a topology layer's table by
// its name in a query of several tables), but a topology layer's table read through a
// state's derived table by owner.table (the state's qualifying makes it the derived
// table's alias).
std::u16string db_stream_layer_qualifier(const DB_STREAM* stream);

// The name the select list's items give the query's table: the one table's as above,
// else the layer's (under the client's alias when it gives the table one); `alias`,
// when given, gets the client's alias it uses, if any.
std::u16string db_query_items_qualifier(const DB_STREAM* stream, const DB_QUERYINFO* query,
                                        std::u16string* alias = nullptr);

// The item a one-table query's select list reads a topology layer's shape column by:
// the column's get_geometry() on the table's name in the FROM list. Empty when the list
// reads that column otherwise (qualified, in a join, over a state's derived table).
std::u16string db_topo_shape_item(const DB_STREAM* stream, const DB_QUERYINFO* query);

// How the stream's query names the log file's table: as the select list's items name the
// layer's table when it is that one (db_query_items_qualifier), else by its owner and
// table. -322 for a name that is no table name.
int32_t db_query_log_qualifier(const DB_STREAM* stream, const DB_QUERYINFO* query, const DB_LOGFILE_INFO* log,
                               std::u16string* out);

// The FROM entry of a table of the construct: the layer's table takes the alias its
// storage needs (a topology layer's its table's name when `by_table`), any other table
// is written as the client gave it.
std::u16string S_add_from_table(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table,
                                bool by_table = false);

}  // namespace vyr::ora
