// Versioned reads on Oracle: the derived table that stands for one versioned table of a
// query (base rows no state of the lineage deleted, UNION ALL the lineage's adds rows),
// written by the common generator from this back-end's step lists and pieces. The
// generators only append text; the marks they leave tell the executor what to bind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "versioning/ora_version_select_list.h"

struct DB_INSTANCE;

namespace vyr::ora {
struct OraTableName;
}

namespace vyr::ora {

// An XML column of the stream's XML query: its document table searched by an XPath
// condition, or the document ids a log file holds.
struct OraVersionXmlColumn {
  std::u16string owner, table;  // the table the column belongs to
  std::u16string column;
  int64_t column_id = 0;
  std::u16string xpath;                 // the condition on the document table, or empty
  const DB_LOGFILE_INFO* log = nullptr;  // without a condition: the log file of ids
};

// What a stream lends a versioned read, and the binds the text asks of it.
struct OraVersionedRead {
  const QO_LAYER* layer = nullptr;            // the stream's layer (its select lists)
  bool whole_objects = false;                 // ST_Geometry values fetched whole
  bool large_objects = false;                 // the read table has large-object columns
  const DB_LOGFILE_INFO* list_log = nullptr;  // a log file whose column the lists carry
  // The keyset restricting query table keyset_table_index: its key column and the
  // table's column it holds values of (possibly qualified).
  int32_t keyset_table_index = -1;
  std::u16string keyset_key_column, keyset_table_column;
  bool id_list = false;     // the stream reads a list of feature ids (:numtab)
  std::vector<OraVersionXmlColumn> xml;  // the stream's XML query, if any
  bool xml_columns_listed = false;       // its columns are selected too
  bool open_ended = false;  // without a stream: the derived table is left open
  bool stream = false;      // the read comes from a stream (open_ended is then not read)
  OraFetchProperties* properties = nullptr;  // the stream's array fetch, when it drives the lists
  // Set by the generation.
  bool lf_data_id_bound = false;
  int32_t lf_data_id = 0;
  bool keyset_bound = false;
  bool numtab_bound = false;
  bool source_lineage_bound = false;  // :source_lineage_name and :source_state_id
  // A layer kept as SDO_GEOMETRY or ST_Geometry values searched in both branches: the
  // lineage pairs :lineage_name1..3 and :state_id1..3 (all the source lineage's), and
  // the window (ST_Geometry :1..:8; SDO_GEOMETRY :gtype1.. and :gtype2.., a geodetic
  // layer's :srid3 and :srid4 too).
  bool native_lineage_bound = false;
  int32_t grid_markers = 0;  // the grid join's cell placeholders from :1 (the window's four follow)
};

// The spatial search's context of the table entry its filter applies to: both branches
// of the standard view join the layer's grid-index candidates of the window (kinds 2 and
// 3; the other kinds read without it). Grid kinds 3 and 4 carry the candidates' envelopes,
// 10 and 11 their upper corners; any other kind answers -213. A layer kept as
// SDO_GEOMETRY or ST_Geometry values is searched in each branch by its own predicate
// instead (sdo_filter, ST_EnvIntersects), the lineage then read through bound subqueries.
struct OraSpatialContext {
  int32_t layer_id = 0;
  const VYRWCHAR* table = nullptr;
  const VYRWCHAR* spatial_column = nullptr;
  int32_t grid_kind = 0;
  const QO_LAYER* layer = nullptr;  // the stream's layer: its storage, owner and grid
  bool envelope_order = false;      // a filter reads every cell in cell order (gx, gy, rn)
};

// The derived table of query table `table_index` at the state select, ending with its
// alias. `acc` is appended to; otherwise a length below 1 returns a growing text
// through *text (after a failure too; the caller frees it), a length of 1 or more
// writes into the caller's buffer *text of that many characters (-250 when full).
// Kinds 2 to 15 and 17 are generated; 16 and kinds outside 2..17 answer -66, and so
// does a difference kind without a lineage text it needs. `column_forcing` goes to the
// select lists of kind 12 only.
int db_state_select_generate_sql(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                 const OraSpatialContext* spatial, const VYRWCHAR* table,
                                 const VYRWCHAR* default_owner, int32_t table_index, int64_t length, VYRWCHAR** text,
                                 int32_t column_forcing, SQL_STRING* acc);
// The characters (with the terminating zero) a buffer needs for that text; 828 more for
// a read of the base state.
int64_t db_state_select_get_sql_size(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                     const OraSpatialContext* spatial, const VYRWCHAR* table,
                                     const VYRWCHAR* default_owner, int32_t table_index);
// The archiving code's entry: kind 2 only (-66 otherwise), the large-object tables'
// row ids always in the lists, closed unless left open without a stream.
int db_state_select_generate_archive_sql(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                         const OraSpatialContext* spatial, const VYRWCHAR* table,
                                         const VYRWCHAR* default_owner, int32_t table_index, int64_t length,
                                         VYRWCHAR** text, SQL_STRING* acc);
// Whether the kind's text is a set operation (1) or not (0); an unknown kind is logged
// and taken for one.
int32_t db_state_select_has_set_operator(const DB_STATE_SELECT* select, VYR_ERRLOG* log);

// The kinds' generators on their own, whatever kind the record names: the standard
// view (kind 3 with `sl_join`, else 2), the insert sources (4 and 5), and the archive's
// view, into `s`.
int S_make_standard_version_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                   const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, bool sl_join,
                                   SQL_STRING* s);
int S_make_normal_insert_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_normal_insert_sl_join_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                        const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_archive_version_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const OraSpatialContext* spatial, const VYRWCHAR* table, const VYRWCHAR* owner,
                                  int32_t index, SQL_STRING* s);
// The difference kinds (6 to 10 and 17) and the changes of the source state since the
// common ancestor (11 to 15), each on its own as the dispatcher writes it.
int S_make_nochange_update_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_nochange_delete_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_update_nochange_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_update_update_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_update_delete_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_versioned_insert_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                   const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_update_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                         const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, int32_t column_forcing,
                         SQL_STRING* s);
int S_make_delete_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                         const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_restore_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                          const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);
int S_make_versioned_insert_restore_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                           const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index,
                                           SQL_STRING* s);
int S_make_returns_no_rows_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s);

// The grid-index candidate's columns a branch selects, by grid kind (-213 for a kind
// without them), and the branch's match to them; both write nothing for a layer kept as
// SDO_GEOMETRY or ST_Geometry values.
int S_make_grid_columns(const OraSpatialContext* spatial, SQL_STRING* s);
int S_make_spatial_join(const OraSpatialContext* spatial, std::u16string_view alias, SQL_STRING* s);

// The pieces the kinds share, each one or more lines: the log file's row ids as LF and
// a branch's match to them; the keyset's values as KS and a branch's match; the id
// list's ids as lf (:numtab) and a branch's match. The binds they need go to `read`.
int S_make_logfile_from_item(DB_INSTANCE* inst, OraVersionedRead* read, const DB_LOGFILE_INFO* log, SQL_STRING* s);
int S_make_logfile_condition(const OraVersionedRead* read, const DB_LOGFILE_INFO* log, std::u16string_view alias,
                             SQL_STRING* s);
int S_make_keyset_from_item(DB_INSTANCE* inst, OraVersionedRead* read, SQL_STRING* s);
int S_make_keyset_condition(const OraVersionedRead* read, std::u16string_view alias, SQL_STRING* s);
int S_make_id_list_from_item(DB_INSTANCE* inst, OraVersionedRead* read, SQL_STRING* s);
int S_make_id_list_condition(const DB_STATE_SELECT_TABLE* entry, std::u16string_view alias, SQL_STRING* s);
// The XML query's items of one table: each searched column's document table, or its log
// file's data table as XLF_<column id>; then the conditions joining them to the branch.
// *wrote tells whether anything was written.
int S_make_xml_from_items(DB_INSTANCE* inst, const OraVersionedRead* read, const OraTableName& table, SQL_STRING* s,
                          bool* wrote);
int S_make_xml_conditions(DB_INSTANCE* inst, const OraVersionedRead* read, const OraTableName& table,
                          std::u16string_view alias, SQL_STRING* s, bool* wrote);

}  // namespace vyr::ora
