/*
 * Runs the caller's query with the values of several requests and passes the rows to the shared
 * cache fill for one stream. The requests are flattened into a single run of markers bound by
 * position, so their order has to match the markers in the text. Executing already yields the
 * first row, and an empty result counts as success. How a layer matches a select item or a table
 * is handed to the fill as two callbacks.
 */
#include "layers/ifx_layer_query_cache.h"

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "layers/ifx_layer_read.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

// The markers of the requests' kinds, in text order: 0 database, 1 table, 2 owner, 3
// spatial column, 4 layer id.
int bind_requests(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& c, const std::u16string& sql,
                  const LAYER_QUERY_PARAMS* requests, int32_t request_count) {
  // Two integers per marker, type then size. A request of database and table followed by one of
  // layer id 7 gives three markers: six integers here, two names and a null in texts, and 7 in
  // ids.
  std::vector<int32_t> pairs;
  std::vector<const VYRWCHAR*> texts;  // null: the request's layer id
  std::vector<int32_t> ids;
  for (int32_t b = 0; b < request_count; ++b) {
    const LAYER_QUERY_PARAMS& p = requests[b];
    // Stops at LAYER_PARAM_MAX even when a request states more parameters.
    for (int32_t k = 0; k < p.param_count && k < LAYER_PARAM_MAX; ++k) {
      switch (p.param_kinds[k]) {
        case LAYER_PARAM_DATABASE: pairs.insert(pairs.end(), {DB_CT_NSTRING, 64}), texts.push_back(p.database_name); break;
        case LAYER_PARAM_TABLE: pairs.insert(pairs.end(), {DB_CT_NSTRING, 320}), texts.push_back(p.table_name); break;
        case LAYER_PARAM_OWNER: pairs.insert(pairs.end(), {DB_CT_NSTRING, 64}), texts.push_back(p.owner); break;
        case LAYER_PARAM_COLUMN:
          pairs.insert(pairs.end(), {DB_CT_NSTRING, 64}), texts.push_back(p.spatial_column);
          break;
        case LAYER_PARAM_LAYER_ID:
          pairs.insert(pairs.end(), {DB_CT_INTEGER, 4}), texts.push_back(nullptr), ids.push_back(p.layer_id);
          break;
        // An unknown kind adds no marker, so the positions after it close up.
        default: break;
      }
    }
  }
  const int16_t n = int16_t(texts.size());
  int rc = c.prepareParamsKind(inst, stream, sql, n, pairs.empty() ? nullptr : pairs.data(), true,
                               vyr::odbc::kCursorPrimary);
  size_t id = 0;
  // Markers count from 1. The index id moves on only at a null text, which keeps ids in step with
  // the integer markers; the first failing bind ends the loop.
  for (int16_t i = 0; rc == 0 && i < n; ++i)
    rc = texts[size_t(i)] ? c.setWString(int16_t(i + 1), 0, texts[size_t(i)]) : c.setInt(int16_t(i + 1), 0, ids[id++]);
  return rc;
}

}  // namespace

int db_layers_read_for_query(DB_INSTANCE* inst, DB_STREAM* stream, const LAYER_QUERY_PARAMS* requests,
                             int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                             const VYRWCHAR* const* tables, const VYRWCHAR* sql, int32_t request_count) {
  if (!inst || !sql || (request_count > 0 && !requests)) return QO_INVALID_POINTER;
  if (!inst->system_tables) return QO_FUNCTION_NOT_SUPPORTED;
  // Cleared before any database work, so that a failure further down does not leave the layer of
  // an earlier query on the stream.
  db_stream_set_layer(stream, nullptr);
  vyr::odbc::CliCursor c;
  int rc = bind_requests(inst, stream, c, vyr::core::wstr(sql), requests, request_count);
  if (rc == 0) rc = c.executeQuery();
  // No layer row: the tables are read as tables.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layers_read_for_query () Execute/Fetch error (%d).\n", rc);
    // A missing table is reported as lacking permissions, other failures as an I/O error.
    return rc == QO_TABLE_NOEXIST ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
  }
  // A select item names a layer as Informix compares names: its spatial column or "*",
  // qualified or not.
  auto item_names = [&](int32_t k, const QO_LAYER& l) {
    const VYRWCHAR* item = columns ? columns[k] : nullptr;
    return db_equal_column_names(item, l.database_name, l.owner, l.table_name, l.spatial_column) ||
           db_equal_column_names(item, l.database_name, l.owner, l.table_name, u"*");
  };
  auto table_names = [&](int32_t t, const QO_LAYER& l) {
    return tables && tables[t] && vyr::core::wequal_nocase(vyr::core::wstr(tables[t]), vyr::core::wstr(l.spatial_column));
  };
  return vyr::cli::db_layer_cache_fill_for_query(
      inst, stream, c, [&](QO_LAYER* row) { return db_layer_fetch_row(inst, &c, row, 1); }, column_count, item_names,
      table_count, table_names);
}

}  // namespace vyr::informix
