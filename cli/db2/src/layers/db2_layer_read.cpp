// LAYERS rows read for the layer cache on DB2: one row by the request's keys, the layers
// of a query's tables in blocks of 500, and (without the engine's tables) layers made up
// from the Spatial Extender's geometry columns.
#include "layers/db2_layer_read.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "tables/db2_layer_index_metadata.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/cache_all_layers.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/cli/layers/layer_listing.h"
#include "vyr/cli/layers/layer_row_read.h"
#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kLayerBlock = 500;
// A layer made up from a geometry column: every shape kind, multipart, z and m, in the
// Spatial Extender's geometry storage.
constexpr int32_t kUnregisteredEflags = 0x0806009F;

vyr::cli::LayerRowPolicy row_policy() {
  vyr::cli::LayerRowPolicy p{};
  p.set_rounding = ::db_coordref_calc_rounding;
  p.columns = vyr::cli::kLayerColumnsWithoutGrid;
  return p;
}

Text geocol_select(const DB_INSTANCE* inst) {
  return u"SELECT TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME FROM " +
         db_make_system_table_name(inst, SystemTable::kGeometryColumns);
}

// The markers of the texts' kinds, block after block: 0 database, 1 table, 2 owner, 3
// spatial column (wide text), 4 layer id; another kind binds nothing.
struct Markers {
  std::vector<vyr::common::CursorParam> params;
  std::vector<const VYRWCHAR*> texts;  // null: the integer of `ids`
  std::vector<int32_t> ids;
};
void add_kinds(const LAYER_QUERY_PARAMS& p, Markers* m) {
  for (int32_t k = 0; k < p.param_count && k < LAYER_PARAM_MAX; ++k) {
    switch (p.param_kinds[k]) {
      case 0: m->params.push_back({DB_CT_NSTRING, 32}), m->texts.push_back(p.database_name); break;
      case 1: m->params.push_back({DB_CT_NSTRING, 160}), m->texts.push_back(p.table_name); break;
      case 2: m->params.push_back({DB_CT_NSTRING, 32}), m->texts.push_back(p.owner); break;
      case 3: m->params.push_back({DB_CT_NSTRING, 32}), m->texts.push_back(p.spatial_column); break;
      case 4: m->params.push_back({DB_CT_INTEGER, 4}), m->texts.push_back(nullptr), m->ids.push_back(p.layer_id); break;
      default: break;
    }
  }
}

int prepare_bound(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& c, const Text& sql, const Markers& m) {
  int rc = c.prepareWithParams(inst, stream, sql, m.params);
  size_t id = 0;
  for (size_t i = 0; rc == 0 && i < m.texts.size(); ++i)
    rc = m.texts[i] ? c.setWString(int(i + 1), 0, m.texts[i]) : c.setInt(int(i + 1), 0, m.ids[id++]);
  return rc;
}

// Without the engine's tables: the geometry columns the request's names select, the
// conditions joined only between those given.
Text unregistered_request(const DB_INSTANCE* inst, const LAYER_QUERY_PARAMS* p, Markers* m) {
  Text sql = geocol_select(inst);
  if (!p) return sql;
  const struct {
    const VYRWCHAR* name;
    const char16_t* condition;
    int32_t size;
  } keys[] = {{p->table_name, u"TABLE_NAME = ? ", 160},
              {p->spatial_column, u"COLUMN_NAME = ? ", 32},
              {p->owner, u"TABLE_SCHEMA = ? ", 32}};
  for (const auto& k : keys) {
    if (!k.name[0]) continue;
    sql += m->texts.empty() ? u" WHERE " : u"AND ";
    sql += k.condition;
    m->params.push_back({DB_CT_NSTRING, k.size});
    m->texts.push_back(k.name);
  }
  return sql;
}

// A LAYERS row's select item names the layer: qualified, its table (with the owner and
// database given) and its spatial column or "*"; bare, its spatial column or "*".
struct SelectName {
  ColumnName parts;
  bool ok = false;
};
bool names_layer(const SelectName& n, const QO_LAYER& l) {
  if (!n.ok) return false;
  const ColumnName& p = n.parts;
  const bool column = p.column == u"*" || db_compare_names(p.column.c_str(), l.spatial_column) == 0;
  if (!p.owner.empty())
    return column && db_table_name_equal(p.owner.c_str(), p.table.c_str(), p.database.c_str(), l.owner,
                                         l.table_name, l.database_name) != 0;
  if (!p.table.empty()) return column && p.table == vyr::core::wstr(l.table_name);
  return column;
}

Text upper(Text s) {
  if (s.size() > kQualifiedWidth) s.resize(kQualifiedWidth);
  for (char16_t& c : s) c = vyr::core::ascii_upper(c);
  return s;
}

// The extended error of a failed read, printed under the caller's name.
int read_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const char* where) {
  const vyr::common::CursorError& e = c.lastError();
  db_instance_set_cursor_xerr(inst, e);
  const Text state = vyr::core::widen(e.sqlstate);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: %d, %U\n%s: %U\n", where, int(e.native), state.c_str(), where,
                   e.message.c_str());
  return e.code == QO_DB_CONNECTION_LOST ? int(QO_DB_CONNECTION_LOST) : int(QO_DB_IO_ERROR);
}

}  // namespace

int db_layer_fetch_row(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer, int16_t position) {
  if (!inst || !cursor || !layer) return QO_INVALID_POINTER;
  if (int rc = vyr::cli::db_layer_ensure_primary(inst, layer)) return rc;
  int rc = inst->has_system_tables
               ? vyr::cli::db_layer_read_columns(row_policy(), inst, *cursor, layer, position)
               : vyr::cli::db_layer_read_unregistered(inst, *cursor, layer, position, kUnregisteredEflags);
  if (rc != 0) return rc;
  // The sizes are the spatial index's where it has them; a layer without one keeps 0.
  const DB_XERR kept = inst->common.xerr;
  if (S_get_spatial_index_parms(inst, layer) != 0) inst->common.xerr = kept;
  return 0;
}

int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* request, int32_t store_mode, bool caching) {
  if (!inst || !layer || (!caching && !*layer) || (inst->has_system_tables && !sql)) return QO_INVALID_POINTER;
  // Without the engine's tables no layer has an id.
  if (!inst->has_system_tables && request && request->layer_id > 0) return QO_LAYER_NOEXIST;
  Markers m;
  Text text;
  if (inst->has_system_tables) {
    text = vyr::core::wstr(sql);
    if (request) add_kinds(*request, &m);
  } else {
    text = unregistered_request(inst, request, &m);
  }
  vyr::odbc::CliCursor c;
  int rc = prepare_bound(inst, stream, c, text, m);
  if (rc == 0) rc = c.executeQuery();
  if (rc == 0)
    return vyr::cli::db_layer_read_one(
        inst, stream, [&](QO_LAYER* row) { return db_layer_fetch_row(inst, &c, row, 1); }, layer, store_mode, caching);
  if (rc == QO_NO_MORE_ROWS) return QO_LAYER_NOEXIST;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_get_info () Execute/Fetch error (%d).\n", rc);
  if (rc == QO_TABLE_NOEXIST) return QO_NO_PERMISSIONS;
  db_instance_set_cursor_xerr(inst, c.lastError());
  return rc == QO_DB_CONNECTION_LOST ? rc : int(QO_DB_IO_ERROR);
}

int _db_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* requests,
                               int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables, const VYRWCHAR* sql, int32_t request_count) {
  if (!inst || !sql || (request_count > 0 && !requests)) return QO_INVALID_POINTER;
  db_stream_set_layer(stream, nullptr);
  Markers m;
  Text text;
  if (inst->has_system_tables) {
    text = vyr::core::wstr(sql);
    for (int32_t b = 0; b < request_count; ++b) add_kinds(requests[b], &m);
  } else {
    // Every geometry column: the select items and tables below pick the stream's.
    text = geocol_select(inst);
  }
  vyr::odbc::CliCursor c;
  int rc = prepare_bound(inst, stream, c, text, m);
  if (rc == 0) rc = c.executeRowset(kLayerBlock);
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) return read_failure(inst, c, "_db_construct_layers_cache");

  const Text user = vyr::common::backend().stream_user(stream);
  std::vector<SelectName> names(column_count > 0 ? size_t(column_count) : 0);
  for (int32_t k = 0; k < column_count; ++k) {
    if (!columns || !columns[k]) continue;
    Text name = vyr::core::wstr(columns[k]);
    name.erase(std::remove(name.begin(), name.end(), u' '), name.end());
    db_parse_column_name(inst, name, user, true, &names[size_t(k)].parts);
    names[size_t(k)].ok = true;
  }
  rc = vyr::cli::db_layer_cache_fill_for_query(
      inst, stream, c, [&](QO_LAYER* row) { return db_layer_fetch_row(inst, &c, row, 1); }, int32_t(names.size()),
      [&](int32_t k, const QO_LAYER& row) { return names_layer(names[size_t(k)], row); }, table_count,
      [&](int32_t t, const QO_LAYER& row) {
        return tables && tables[t] && upper(vyr::core::wstr(tables[t])) == vyr::core::wstr(row.spatial_column);
      });
  if (rc == QO_DB_IO_ERROR) return read_failure(inst, c, "S_construct_layers_cache");
  return rc;
}

}  // namespace vyr::db2

extern "C" {

// Every layer the user may read into the connection's cache, through the listing (whose
// privileges the cache's checks take while it is open).
int DB_cache_all_layers(DB_INSTANCE* inst) { return vyr::cli::db_cache_all_layers(inst); }

}  // extern "C"
