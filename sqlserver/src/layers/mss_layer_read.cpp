#include "layers/mss_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_srid.h"
#include "connection/mss_connect.h"
#include "connection/mss_errors.h"
#include "connection/mss_stream.h"
#include "schema/mss_privileges.h"
#include "schema/mss_spatial_refs.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/cli/layers/view_layer_ids.h"
#include "vyr/common/layer_cache.h"
#include "vyr/cli/layers/layer_row_read.h"
#include "vyr/cli/layers/srid_lookup.h"
#include "vyr/common/backend.h"
#include "vyr/spatial_ref_record.h"
#include "vyr/sqlserver/dialect.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kLayerReadBlock = 500;
constexpr double kEmptyMin = 9.999e35;
constexpr double kEmptyMax = -9.999e35;
// eflags of a column INFORMATION_SCHEMA lists: every shape kind, the storage added.
constexpr int32_t kDiscoveredEflags = 0x6009F;

const char16_t kDiscoveryOne[] =
    u"SELECT TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME,DATA_TYPE    FROM INFORMATION_SCHEMA.COLUMNS    "
    u"WHERE (DATA_TYPE = 'geography' OR DATA_TYPE = 'geometry') AND    TABLE_CATALOG = ? AND TABLE_NAME = ? AND "
    u"COLUMN_NAME = ? AND TABLE_SCHEMA = ?";

using vyr::cli::db_layer_ensure_secondary;
using vyr::cli::db_layer_put_name;
using vyr::cli::db_layer_read_int;
using vyr::cli::db_layer_read_name;
using vyr::cli::db_layer_set_ref_text;
using vyr::cli::db_layer_take_spatial_column;
using vyr::cli::kLayerRefTextBytes;

// The native srid a geometry layer's row names, kept for its shapes.
int keep_native_srid(DB_INSTANCE* inst, const QO_LAYER& l, int32_t auth) {
  if (!(l.eflags & QO_STORAGE_GEOMETRY_TYPE)) return 0;
  db_native_srid_cache_remove(inst, l.layer_id);
  return db_native_srid_cache_add(inst, l.layer_id, auth);
}

const vyr::cli::LayerRowPolicy kLayerRows{::db_coordref_calc_rounding, keep_native_srid};

// A column INFORMATION_SCHEMA lists: nothing is known of it but its names and type.
int fetch_discovered(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, QO_LAYER* l, int16_t p) {
  l->minimum_id = 1;
  l->minx = l->miny = l->minz = l->minm = kEmptyMin;
  l->maxx = l->maxy = l->maxz = l->maxm = kEmptyMax;
  l->layer_id = 0;
  l->description[0] = 0;
  l->gsize1 = -6.0;
  l->gsize2 = l->gsize3 = 0;
  l->layer_mask = l->cdate = l->optimal_array_size = l->stats_date = l->base_layer_id = 0;
  l->layer_config[0] = 0;
  db_layer_set_ref_text(l->coordref, "UNKNOWN");
  db_layer_put_name(l->database_name, QO_LAYER_NAME_LEN, db_layer_read_name(c, p));
  db_layer_put_name(l->owner, QO_LAYER_NAME_LEN, db_layer_read_name(c, static_cast<int16_t>(p + 1)));
  db_layer_put_name(l->table_name, QO_LAYER_TABLE_LEN, db_layer_read_name(c, static_cast<int16_t>(p + 2)));
  if (int rc = db_layer_take_spatial_column(inst, l, db_layer_read_name(c, static_cast<int16_t>(p + 3)))) return rc;
  const Text type = db_layer_read_name(c, static_cast<int16_t>(p + 4));
  l->eflags = kDiscoveredEflags |
              (vyr::core::wequal_nocase(type, u"geography") ? QO_STORAGE_GEOGRAPHY_TYPE : QO_STORAGE_GEOMETRY_TYPE);
  return db_layer_ensure_secondary(inst, l);
}

// The request's markers: a layer id above 0 alone, else each name given, in the order
// database, table, spatial column, owner.
int bind_request(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& c, const Text& sql, LAYER_QUERY_PARAMS* p) {
  std::vector<int32_t> pairs;
  std::vector<const VYRWCHAR*> texts;  // null: the layer id
  if (p && p->layer_id > 0) {
    pairs = {DB_CT_INTEGER, 10};
    texts.push_back(nullptr);
  } else if (p) {
    const struct {
      const VYRWCHAR* name;
      int32_t size;
    } names[] = {{p->database_name, 32}, {p->table_name, 160}, {p->spatial_column, 32}, {p->owner, 32}};
    for (const auto& n : names) {
      if (!n.name[0]) continue;
      pairs.insert(pairs.end(), {DB_CT_NSTRING, n.size});
      texts.push_back(n.name);
    }
  }
  const int16_t n = static_cast<int16_t>(texts.size());
  int rc = c.prepareWithParams(inst, stream, sql, n, pairs.empty() ? nullptr : pairs.data());
  for (int16_t i = 0; rc == 0 && i < n; ++i)
    rc = texts[size_t(i)] ? c.setWString(static_cast<int16_t>(i + 1), 0, texts[size_t(i)])
                          : c.setInt(static_cast<int16_t>(i + 1), 0, p->layer_id);
  return rc;
}

// The four names of a request bound for INFORMATION_SCHEMA; -20 when none is given.
int bind_discovery(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& c, LAYER_QUERY_PARAMS* p) {
  if (!p || (!p->database_name[0] && !p->table_name[0] && !p->spatial_column[0] && !p->owner[0]))
    return QO_LAYER_NOEXIST;
  const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
  int rc = c.prepareWithParams(inst, stream, kDiscoveryOne, 4, pairs);
  const VYRWCHAR* names[] = {p->database_name, p->table_name, p->spatial_column, p->owner};
  for (int16_t i = 0; rc == 0 && i < 4; ++i) rc = c.setWString(static_cast<int16_t>(i + 1), 0, names[i]);
  return rc;
}

int read_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer, LAYER_QUERY_PARAMS* p,
              int32_t store_mode, bool caching) {
  vyr::odbc::CliCursor c;
  int rc = inst->system_tables ? bind_request(inst, stream, c, vyr::core::wstr(sql), p) : bind_discovery(inst, stream, c, p);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_LAYER_NOEXIST;
  if (rc != 0) return rc;
  return vyr::cli::db_layer_read_one(
      inst, stream, [&](QO_LAYER* row) { return db_layer_fetch_row(inst, &c, row, 1); }, layer, store_mode, caching);
}

struct SelectName {
  ColumnNameParts parts;
  bool qualified = false;
  bool ok = false;
};

bool same(DB_INSTANCE* inst, const Text& a, const VYRWCHAR* b) { return db_compare_names(inst, a.c_str(), b) == 0; }

bool names_layer(DB_INSTANCE* inst, const SelectName& n, const QO_LAYER& l) {
  if (!n.ok) return false;
  const ColumnNameParts& p = n.parts;
  const bool star = p.column == u"*";
  if (n.qualified) {
    const bool table = db_table_name_equal(p.owner.c_str(), p.table.c_str(), p.database.c_str(), l.owner, l.table_name,
                                           l.database_name) != 0;
    if (table && (star || same(inst, p.column, l.spatial_column))) return true;
    // a method applied to the spatial column: owner.column.method
    return same(inst, p.owner, l.owner) && same(inst, p.table, l.spatial_column);
  }
  return star || same(inst, p.column, l.spatial_column) || p.column == u"QO_ROW_ID";
}

}  // namespace

int db_layer_fetch_row(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer, int16_t position) {
  if (!inst || !cursor || !layer) return QO_INVALID_POINTER;
  CommonInstanceState* st = &inst->common;
  if (!st->layer_coordref_alloc || !layer->coordref) {
    if (int rc = db_coordref_create_with_text(&layer->coordref, kLayerRefTextBytes)) return rc;
    st->layer_coordref_alloc = 1;
  }
  return inst->system_tables ? vyr::cli::db_layer_read_columns(kLayerRows, inst, *cursor, layer, position)
                             : fetch_discovered(inst, *cursor, layer, position);
}

int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* request, int32_t store_mode, bool caching) {
  if (!inst || !layer || (!caching && !*layer) || (inst->system_tables && !sql)) return QO_INVALID_POINTER;
  int rc = 0;
  for (int call = 0; call < 3; ++call) {
    inst->reconnect_location = "Getting layer info.";
    rc = read_info(inst, stream, sql, layer, request, store_mode, caching);
    if (rc != QO_DB_CONNECTION_LOST || call == 2) break;
    if (int again = db_reconnect(inst)) return again;
  }
  return rc;
}

int _db_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* requests,
                               int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables, const VYRWCHAR* sql, int32_t request_count) {
  if (!inst || !sql || (request_count > 0 && !requests)) return QO_INVALID_POINTER;
  // Each table request's database, table and owner where given, block after block.
  std::vector<int32_t> pairs;
  std::vector<const VYRWCHAR*> texts;
  for (int32_t b = 0; b < request_count; ++b) {
    LAYER_QUERY_PARAMS& r = requests[b];
    const struct {
      const VYRWCHAR* name;
      int32_t size;
    } names[] = {{r.database_name, 32}, {r.table_name, 160}, {r.owner, 32}};
    for (const auto& n : names) {
      if (!n.name[0]) continue;
      pairs.insert(pairs.end(), {DB_CT_NSTRING, n.size});
      texts.push_back(n.name);
    }
  }
  vyr::odbc::CliCursor c;
  int rc = c.prepareWithParams(inst, stream, vyr::core::wstr(sql), static_cast<int16_t>(texts.size()),
                               pairs.empty() ? nullptr : pairs.data());
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = c.setWString(static_cast<int16_t>(i + 1), 0, texts[i]);
  if (rc == 0) rc = c.executeRowset(kLayerReadBlock);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;

  const Text user = vyr::common::backend().stream_user(stream);
  std::vector<SelectName> names(column_count > 0 ? size_t(column_count) : 0);
  for (int32_t k = 0; k < column_count; ++k) {
    if (!columns || !columns[k]) continue;
    Text text = vyr::core::wstr(columns[k]);
    text.erase(std::remove(text.begin(), text.end(), u' '), text.end());
    SelectName& n = names[size_t(k)];
    n.qualified = text.find(u'.') != Text::npos;
    n.ok = db_parse_column_name(inst, text, user, n.qualified, &n.parts) == 0;
  }
  return vyr::cli::db_layer_cache_fill_for_query(
      inst, stream, c, [&](QO_LAYER* row) { return db_layer_fetch_row(inst, &c, row, 1); }, int32_t(names.size()),
      [&](int32_t k, const QO_LAYER& row) { return names_layer(inst, names[size_t(k)], row); }, table_count,
      [&](int32_t t, const QO_LAYER& row) {
        return tables && tables[t] &&
               db_name_fold_case(inst, vyr::core::wstr(tables[t])) ==
                   db_name_fold_case(inst, vyr::core::wstr(row.spatial_column));
      });
}

int db_cache_all_layers(DB_INSTANCE* inst, int32_t count, DB_REGINFO* registrations) {
  if (!inst || (count > 0 && !registrations)) return QO_INVALID_POINTER;
  db_layer_cache_clear(inst);
  std::sort(registrations, registrations + (count > 0 ? count : 0),
            [](const DB_REGINFO& a, const DB_REGINFO& b) { return a.registration_id < b.registration_id; });
  CommonInstanceState* st = &inst->common;
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  // The dialect's column list starts with its own SELECT.
  std::string columns = layer_sql().columns;
  if (columns.rfind("SELECT ", 0) == 0) columns.erase(0, 7);
  const Text sql = u"SELECT registration_id, " + vyr::core::widen(columns.c_str()) + u" FROM " +
                   db_make_layer_table_name(inst) + u" ly LEFT OUTER JOIN " + db_make_srid_table_name(inst) +
                   u" sr2 ON  ly.secondary_srid = sr2.srid, " + db_make_srid_table_name(inst) + u" sr, " +
                   db_make_registration_table_name(inst) +
                   u" regt WHERE ly.srid = sr.srid AND regt.database_name = ly.database_name AND regt.table_name = "
                   u"ly.table_name AND regt.owner = ly.owner";
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecuteRowset(inst, nullptr, sql, inst->isolation_model == 1 ? kCursorPrimary : kCursorOwnTrans,
                                     kLayerReadBlock);
  const Text user = vyr::core::wstr(inst->current_user);
  const Text database = vyr::core::wstr(inst->current_database);
  return vyr::cli::db_layer_cache_fill_all(
      inst, c, rc, [&](QO_LAYER* row) { return db_layer_fetch_row(inst, &c, row, 2); },
      [&](const QO_LAYER& row) {
        return same(inst, user, row.owner) && (inst->single_database || same(inst, database, row.database_name));
      },
      kPrivAll, count, registrations);
}

int db_srid_lookup(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, int32_t* auth_srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  if (auth_srid && *auth_srid == -1) *auth_srid = db_coordref_text_auth_srid(ref);
  const Text sql = u"select srid, auth_srid from " + db_make_srid_table_name(inst) +
                   u" where falsex = ? and falsey = ? and     xyunits = ? and falsez = ? and zunits = ? and falsem = ? "
                   u"and munits = ?     and srtext = ? and object_flags = ? AND ISNULL(xycluster_tol,0.0) = ? AND "
                   u"ISNULL(zcluster_tol,0.0) = ?     AND ISNULL(mcluster_tol,0.0) = ?";
  return vyr::cli::db_srid_lookup_run(inst, sql, ref, srid, auth_srid);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// Every layer into the connection's cache. The server hands no registrations here: a
// layer of another owner gets its privileges when the cache checks its access.
int DB_cache_all_layers(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!inst->system_tables || !db_get_layer_cache_handle(inst)) return 0;
  return db_cache_all_layers(inst, 0, nullptr);
}

int DB_view_layer_get_ids(DB_INSTANCE* inst, int32_t base_layer_id, int32_t* count, int32_t** ids) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::cli::db_view_layer_get_ids(inst, db_make_layer_table_name(inst), vyr::odbc::kCursorOwnTrans,
                                         base_layer_id, count, ids);
}

}  // extern "C"
