// The SQL that reads a versioned table as a state sees it: lineage texts, the derived
// tables of the standard and difference filters, the multiversioned and archive views.
// Generators only append text; nothing here runs SQL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "versioning/pg_query_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/version_sql.h"
#include "vyr/column_def.h"
#include "vyr/common/sql_string.h"
#include "vyr/logfile_record.h"

namespace vyr::pg {

struct PgKeyset;
struct PgQuery;
struct PgQueryParam;


// What a stream lends a versioned read: bound values, its keyset, its XML filters and
// the bookkeeping of the markers the text places (kinds of PgQueryParamKind, in text
// order). Generators take it or nothing.
struct PgVersionedRead {
  bool bind_values = false;               // log-file data ids as markers
  const PgKeyset* keyset = nullptr;       // applies to query table keyset_table_index
  int32_t keyset_table_index = -1;
  int32_t keyset_mode = 0;                // 2: the keyset id is the first parameter
  std::vector<PgXmlFilter> xml_filters;
  bool geomattr = false;                  // PostGIS layer with geometry attributes
  std::u16string spatial_column;          // its spatial column
  int32_t log_params = 0;                 // data-id markers placed
  int64_t log_data_id = 0;                // the value they take
  int32_t param_flags = 0;                // 4: the data-id marker is not the pair's neighbour
  std::vector<int32_t> markers;
  bool probe_deletes = false;             // the standard filter hashes the lineage's deletes once
};


// Filter kinds of a versioned read.
enum PgFilterKind : int32_t {
  PG_FILTER_NORMAL = 2,
  PG_FILTER_NORMAL_INSERT = 4,
  PG_FILTER_NOCHANGE_UPDATE = 6,
  PG_FILTER_NOCHANGE_DELETE = 7,
  PG_FILTER_UPDATE_NOCHANGE = 8,
  PG_FILTER_UPDATE_UPDATE = 9,
  PG_FILTER_UPDATE_DELETE = 10,
  PG_FILTER_INSERT = 11,
  PG_FILTER_UPDATE = 12,
  PG_FILTER_DELETE = 13,
  PG_FILTER_RESTORE = 14,
  PG_FILTER_INSERT_RESTORE = 15,
  PG_FILTER_NO_ROWS = 17,
};

// The derived table of query table `table_index` read at the state select, ending with
// its alias. capacity >= 1 writes into the caller's buffer *text of that many
// characters; below 1 a growing text is returned through *text (also after a failure;
// the caller frees it). With `acc` the text goes there instead. *count receives the
// lineage markers placed (2 per bound copy). -66 for a kind without a generator.
int db_state_select_generate_sql(DB_INSTANCE* inst, PgVersionedRead* read, const DB_STATE_SELECT* select,
                                 const VYRWCHAR* table, int32_t table_index, int64_t capacity,
                                 SQL_STRING* acc, VYRWCHAR** text, int64_t* count);

// The versioned view of query table `index` of a layer query (the stream's
// PgQuery::versioned_view): the standard filter at the state select, the lineage always
// bound, the keyset and log file applied inside when they belong to this table; the
// markers it places go to *params in text order.
int db_query_versioned_view(DB_INSTANCE* inst, const PgQuery& q, size_t index, bool lineage, bool has_where,
                            std::u16string* view, std::vector<PgQueryParam>* params);

// The versioned view of table `index` of a state select for a statement run once: the
// lineage inline, the entry's row-id column and column list taken from the catalogue
// when it gives none, the log file applied inside when it belongs to this registration
// (*log_in_view). An entry without registration gives "" (the table is read plainly).
// The table name, alias and columns must be plain identifiers (-322 otherwise).
int db_state_select_table_sql(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const VYRWCHAR* table,
                              int32_t index, const DB_LOGFILE_INFO* log, std::u16string* view, bool* log_in_view);

// The pieces the generators are made of (0 or the first append's code).
int S_add_logfile_join(DB_INSTANCE* inst, const DB_LOGFILE_INFO* log, bool open, SQL_STRING* sql);
int S_add_logfile_data_id_condition(PgVersionedRead* read, int32_t filter_type, const DB_LOGFILE_INFO* log,
                                    SQL_STRING* sql);
int S_add_logfile_join_condition(DB_INSTANCE* inst, const DB_LOGFILE_INFO* log, const char16_t* alias, bool close,
                                 SQL_STRING* sql);
int S_add_keyset_join(DB_INSTANCE* inst, PgVersionedRead* read, SQL_STRING* sql);
int S_add_keyset_join_condition(DB_INSTANCE* inst, const PgKeyset* keyset, const char16_t* alias, SQL_STRING* sql);
int S_add_xml_filter_joins(DB_INSTANCE* inst, PgVersionedRead* read, const DB_STATE_SELECT* select,
                           const VYRWCHAR* table, SQL_STRING* sql);
int S_add_xml_filter_join_conditions(DB_INSTANCE* inst, PgVersionedRead* read, const DB_STATE_SELECT* select,
                                     const VYRWCHAR* table, const char16_t* alias, SQL_STRING* sql);
int S_add_xml_filter_conditions(DB_INSTANCE* inst, PgVersionedRead* read, const DB_STATE_SELECT* select,
                                const VYRWCHAR* table, SQL_STRING* sql);
int S_add_lineage_join(DB_INSTANCE* inst, const char16_t* alias, SQL_STRING* sql);
int S_add_lineage_deletes_subquery(DB_INSTANCE* inst, const VYRWCHAR* deletes_table, const VYRWCHAR* lineage,
                                   SQL_STRING* sql);

// The multiversioned view of a registration over the adds table's columns. capacity
// above 0 writes into the caller's buffer *text; otherwise *text is malloc'ed.
int S_make_imv_view_sql(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* const* columns, int16_t count,
                        int64_t capacity, VYRWCHAR** text);
// The view of the current rows of a table archived in place, and its trigger function
// (the column records' names in table order). *text is malloc'ed.
int S_make_nv_archive_view_sql(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns,
                               int16_t count, VYRWCHAR** text);
int S_make_nv_archive_trigger_function_sql(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns,
                                           int16_t count, VYRWCHAR** text);
int S_add_nv_insert_values(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns, int16_t count,
                           SQL_STRING* sql);
int S_add_nv_update_values(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns, int16_t count,
                           SQL_STRING* sql);

}  // namespace vyr::pg
