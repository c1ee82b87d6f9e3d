// The search statement of a binary layer's query with spatial filters: the grid index
// S<n> joined as a derived table, the feature table F<n> aliased by the spatial column,
// the hints naming S<n>_IX1, F<n>_UK1 and A<n>_IX1. Built from the query's parts; the
// stream hands them over when it executes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/ora_query_info.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// The XML document tables one table of the query brings into the FROM list (each a
// table, or a log file's data table with its XLF_ alias), and whether the table is
// multiversioned: a state's read then joins its documents itself.
struct OraSearchXmlTables {
  std::vector<std::u16string> docs;
  bool multiversion = false;
};

// An XPath result held in a log file: its data table, the log file's data id and the
// XML column whose alias XLF_<column> the query's condition names.
struct OraSearchLogfileXpath {
  std::u16string data_table;
  int64_t data_id = 0;
  int32_t column_id = 0;
};

// What the statement is built from.
struct OraSearchQuery {
  const QO_LAYER* layer = nullptr;
  int32_t storage = 0;          // the layer's storage kind
  int32_t fetch_kind = 3;       // 3, 4, 10 or 11
  bool base_filter = false;     // B: only index rows the business table still references
  bool envelope_order = false;  // a filter of search method 1: rows in grid-cell order
  bool versioned = false;       // the layer's table is read in a version
  bool own_from = false;        // the query's FROM already names the feature table
  bool fetches_attributes = false;
  bool long_columns = false;
  bool row_id_appended = false;  // the attribute statement carries the row-id column
  std::u16string select_text;    // "SELECT ..."
  std::u16string from_text;      // "FROM ..."
  std::u16string where_text;     // "WHERE ...", or empty
  std::u16string order_by_text;  // "ORDER BY ...", or empty
  std::u16string logfile_subquery;
  std::vector<std::u16string> tables;  // the query's table names
  std::vector<OraQueryJoin> joins;     // the query's joins: they stand for `tables` in the FROM list
  // With an XML record, one entry for each of `tables` (none without one).
  std::vector<OraSearchXmlTables> xml_tables;
  std::vector<OraSearchLogfileXpath> logfile_xpaths;  // a state's read: each as a derived table
  // With `versioned`, the FROM items a state's read gives (the layer's table already
  // joined to the grid candidates), the layer entry's alias and the versioned aliases.
  std::vector<std::u16string> versioned_from;
  std::u16string layer_alias;
  std::vector<std::u16string> versioned_aliases;
  // For the native kinds: the owner of the ST_Geometry type library, and the spatial
  // column when it is not the layer's.
  std::u16string type_owner, column;
  bool geodetic = false;  // an SDO_GEOMETRY window transformed to the layer's srid
  // The name the query gives the layer's table, which a native kind's search reads it by:
  // the kind's own when empty ("tg", the table, or owner.table for SDO_GEOMETRY).
  std::u16string table_alias;
};

// The search SQL into *out; *grid_markers gets the grid condition's cell placeholders
// (4, 8 or 12; with `versioned` the FROM items hold them and 0 comes back; none for an
// SDO_GEOMETRY layer, whose window has named placeholders). -213 for another fetch kind,
// -196 for a storage kind without a search; -42 for a join's text that is not one
// balanced fragment; -1008 for a versioned read without its FROM items. In a state's
// read of an SDO_GEOMETRY or ST_Geometry layer the FROM items carry the window filter in
// each branch of the layer's derived table, and the statement is the query's own over
// them.
int db_spatial_search_build_sql(const OraSearchQuery& q, std::u16string* out, int32_t* grid_markers);

// The grid index's candidates of a window as a derived table (its alias S_ is the
// caller's), for a layer kept in a binary storage: -196 for any other. The cells and the
// window are placeholders from :1 (*grid_markers the cells' count), bound as the search's.
int db_spatial_filter_from_item(const QO_LAYER& layer, int32_t fetch_kind, bool envelope_order, bool base_filter,
                                std::u16string* out, int32_t* grid_markers);

// The tables a native kind's search reads, for its FROM list: with joins their join
// list; else the layer's table (aliased by its table name for ST_Geometry, "tg" for a
// topology layer) and each other table of the query once. -42 for a join's text that is
// not one balanced fragment.
int S_make_table_list(const OraSearchQuery& q, std::u16string* text);

// The SDO_GEOMETRY (and topology) part of a search with window 1 or 2 (the second set
// of placeholders, :gtype2 ...), `geodetic` transforming the window to :srid3 (:srid4).
// In a state's read the filter on the branch's alias, "b" for window 1 and "a" for 2;
// otherwise the FROM items (the log file's rows, the table list, the document tables)
// and the WHERE with the filter. -196 for another storage kind.
int spatialtype_spatial_query(const OraSearchQuery& q, int32_t window, bool geodetic, std::u16string* sql);

// The ST_Geometry part of a search. In a state's read the envelope filter on the
// branch's `alias` (:1..:4 for "b", :5..:8 for any other; 'OrderByGrid' with
// `envelope_order`), named by the type library's owner; otherwise the FROM items (the log
// file's rows, the table list, the document tables), the WHERE then carrying the filter.
int S_add_stgeom_envelope_filter(const OraSearchQuery& q, std::u16string_view alias, std::u16string* sql);

// An order on the spatial column becomes an order on the feature id: every occurrence
// of the column as a whole name not followed by "." gets ".fid" after it, in the
// upper-cased text.
std::u16string S_rewrite_order_by_shape_column(std::u16string_view order_by, std::u16string_view column);

}  // namespace vyr::ora
