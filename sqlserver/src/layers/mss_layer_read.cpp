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
#include "schema/mss_spatial_refs.h"
#include "vyr/backend_api.h"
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

constexpr int32_t kLayerRefTextBytes = 1024;
constexpr int32_t kLayerReadBlock = 500;
constexpr double kEmptyMin = 9.999e35;
constexpr double kEmptyMax = -9.999e35;
// eflags of a column INFORMATION_SCHEMA lists: every shape kind, the storage added.
constexpr int32_t kDiscoveredEflags = 0x6009F;
constexpr int32_t kSpatialColumnMax = 31;

const char16_t kDiscoveryOne[] =
    u"SELECT TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME,DATA_TYPE    FROM INFORMATION_SCHEMA.COLUMNS    "
    u"WHERE (DATA_TYPE = 'geography' OR DATA_TYPE = 'geometry') AND    TABLE_CATALOG = ? AND TABLE_NAME = ? AND "
    u"COLUMN_NAME = ? AND TABLE_SCHEMA = ?";

bool is_null(int16_t n) { return n == vyr::common::kCursorNull; }

double read_double(vyr::odbc::CliCursor& c, int16_t col, double if_null) {
  int null = 0;
  double v = 0;
  if (c.getDouble(col, &null, &v) != 0 || is_null(null)) return if_null;
  return v;
}

int32_t read_int(vyr::odbc::CliCursor& c, int16_t col, int32_t if_null) {
  int null = 0;
  int32_t v = 0;
  if (c.getInt(col, &null, &v) != 0 || is_null(null)) return if_null;
  return v;
}

bool double_null(vyr::odbc::CliCursor& c, int16_t col) {
  int null = 0;
  double v = 0;
  return c.getDouble(col, &null, &v) != 0 || is_null(null);
}

bool int_null(vyr::odbc::CliCursor& c, int16_t col) {
  int null = 0;
  int32_t v = 0;
  return c.getInt(col, &null, &v) != 0 || is_null(null);
}

// A name column into its field, cut to the field (the callers check the spatial column).
Text read_name(vyr::odbc::CliCursor& c, int16_t col) {
  VYRWCHAR buf[QO_LAYER_TABLE_LEN * 2] = {};
  int null = 0;
  if (c.getWString(col, &null, buf, sizeof buf / sizeof *buf) != 0 || is_null(null)) return Text();
  return vyr::core::wstr(buf);
}

void put_name(VYRWCHAR* dst, size_t cap, const Text& s) {
  const size_t n = std::min(s.size(), cap - 1);
  std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), dst);
  dst[n] = 0;
}

// A NULL keeps the value; a NaN is the projection library's; a negative one 0.
void read_tolerance(vyr::odbc::CliCursor& c, int16_t col, double* value) {
  int null = 0;
  double v = 0;
  if (c.getDouble(col, &null, &v) != 0 || is_null(null)) return;
  *value = std::isnan(v) ? rq_double_nan() : (v < 0 ? 0.0 : v);
}

void read_origins(vyr::odbc::CliCursor& c, int16_t col, KxCoordRef* ref) {
  double* fields[] = {&ref->falsex, &ref->falsey, &ref->xyunits, &ref->falsez, &ref->zunits, &ref->falsem, &ref->munits};
  for (int16_t i = 0; i < 7; ++i) *fields[i] = read_double(c, static_cast<int16_t>(col + i), 0);
}

void set_text(KxCoordRef* ref, const char* text) {
  if (!ref->description) return;
  std::snprintf(ref->description, kLayerRefTextBytes, "%s", text ? text : "");
}

int spatial_column_too_long(DB_INSTANCE* inst, const QO_LAYER* l) {
  const std::string text = "Spatial column name '" + vyr::core::narrow(l->database_name) + "." +
                           vyr::core::narrow(l->owner) + "." + vyr::core::narrow(l->table_name) + "." +
                           vyr::core::narrow(l->spatial_column) + "' exceeds " + std::to_string(kSpatialColumnMax) +
                           " chars long.";
  db_xerr_set_a(&inst->common.xerr, QO_INVALID_SPATIAL_COLUMN_NAME, 0, text.c_str());
  return QO_INVALID_SPATIAL_COLUMN_NAME;
}

// The spatial column into the record: its first 31 characters, -161 when it is longer.
int take_spatial_column(DB_INSTANCE* inst, QO_LAYER* l, const Text& column) {
  put_name(l->spatial_column, kSpatialColumnMax + 1, column);
  return column.size() > size_t(kSpatialColumnMax) ? spatial_column_too_long(inst, l) : 0;
}

int ensure_secondary(DB_INSTANCE* inst, QO_LAYER* l) {
  CommonInstanceState* st = &inst->common;
  if (st->layer_sec_coordref_alloc && l->secondary_coordref) return 0;
  if (int rc = db_coordref_create_with_text(&l->secondary_coordref, kLayerRefTextBytes)) return rc;
  st->layer_sec_coordref_alloc = 1;
  return 0;
}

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
  set_text(l->coordref, "UNKNOWN");
  put_name(l->database_name, QO_LAYER_NAME_LEN, read_name(c, p));
  put_name(l->owner, QO_LAYER_NAME_LEN, read_name(c, static_cast<int16_t>(p + 1)));
  put_name(l->table_name, QO_LAYER_TABLE_LEN, read_name(c, static_cast<int16_t>(p + 2)));
  if (int rc = take_spatial_column(inst, l, read_name(c, static_cast<int16_t>(p + 3)))) return rc;
  const Text type = read_name(c, static_cast<int16_t>(p + 4));
  l->eflags = kDiscoveredEflags |
              (vyr::core::wequal_nocase(type, u"geography") ? QO_STORAGE_GEOGRAPHY_TYPE : QO_STORAGE_GEOMETRY_TYPE);
  return ensure_secondary(inst, l);
}

// The secondary reference's tolerances and text from its own row.
int copy_secondary_row(DB_INSTANCE* inst, KxCoordRef* ref) {
  DB_SREFINFO info{};
  if (int rc = db_coordref_create_with_text(&info.coordref, kLayerRefTextBytes)) return rc;
  int rc = DB_spatial_ref_get_info(inst, ref->srid, &info);
  if (rc == 0) {
    ref->xy_cluster_tol = info.coordref->xy_cluster_tol;
    ref->z_cluster_tol = info.coordref->z_cluster_tol;
    ref->m_cluster_tol = info.coordref->m_cluster_tol;
    set_text(ref, info.coordref->description);
  }
  db_coordref_free_with_text(info.coordref);
  return rc;
}

int fetch_layer_columns(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, QO_LAYER* l, int16_t p) {
  auto at = [p](int k) { return static_cast<int16_t>(p + k - 1); };  // k: 1-based of the 48
  l->layer_id = read_int(c, at(1), 0);
  l->description[0] = 0;
  put_name(l->description, QO_LAYER_DESC_LEN, read_name(c, at(2)));
  l->gsize1 = read_double(c, at(3), 0);
  l->gsize2 = read_double(c, at(4), 0);
  l->gsize3 = read_double(c, at(5), 0);
  l->minx = read_double(c, at(6), 0);
  l->miny = read_double(c, at(7), 0);
  l->maxx = read_double(c, at(8), 0);
  l->maxy = read_double(c, at(9), 0);
  l->minz = read_double(c, at(10), kEmptyMin);
  l->minm = read_double(c, at(11), kEmptyMin);
  l->maxz = read_double(c, at(12), kEmptyMax);
  l->maxm = read_double(c, at(13), kEmptyMax);
  l->eflags = read_int(c, at(14), 0);
  l->layer_mask = read_int(c, at(15), 0);
  put_name(l->database_name, QO_LAYER_NAME_LEN, read_name(c, at(16)));
  put_name(l->table_name, QO_LAYER_TABLE_LEN, read_name(c, at(17)));
  put_name(l->owner, QO_LAYER_NAME_LEN, read_name(c, at(18)));
  if (int rc = take_spatial_column(inst, l, read_name(c, at(19)))) return rc;
  l->cdate = read_int(c, at(20), 0);
  put_name(l->layer_config, QO_LAYER_KEYWORD_LEN, read_name(c, at(21)));
  l->optimal_array_size = read_int(c, at(22), 0);
  l->stats_date = read_int(c, at(23), 0);
  int null = 0;
  int64_t minimum = 0;
  l->minimum_id = c.getInt64(at(24), &null, &minimum) == 0 && !is_null(null) && minimum != 0 ? minimum : 1;
  l->base_layer_id = read_int(c, at(25), 0);

  KxCoordRef* ref = l->coordref;
  read_origins(c, at(26), ref);
  char text[kLayerRefTextBytes] = {};
  if (c.getString(at(33), &null, text, sizeof text) != 0 || is_null(null)) text[0] = 0;
  set_text(ref, text);
  ref->srid = read_int(c, at(34), 0);
  ref->object_flags = read_int(c, at(35), 0);
  read_tolerance(c, at(36), &ref->xy_cluster_tol);
  read_tolerance(c, at(37), &ref->z_cluster_tol);
  read_tolerance(c, at(38), &ref->m_cluster_tol);
  // Read origins and units make the reference usable for the layer's shapes.
  ref->state_flags = (ref->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;
  db_coordref_set_rounding(ref);

  const int32_t auth = read_int(c, at(39), -1);
  if (!int_null(c, at(39)) && (l->eflags & QO_STORAGE_GEOMETRY_TYPE)) {
    db_native_srid_cache_remove(inst, l->layer_id);
    if (int rc = db_native_srid_cache_add(inst, l->layer_id, auth)) return rc;
  }

  CommonInstanceState* st = &inst->common;
  if (double_null(c, at(40))) {
    if (st->layer_sec_coordref_alloc && l->secondary_coordref)
      l->secondary_coordref->state_flags |= KX_CR_STATE_EMPTY;
    else
      l->secondary_coordref = nullptr;
    return 0;
  }
  if (int rc = ensure_secondary(inst, l)) return rc;
  KxCoordRef* sec = l->secondary_coordref;
  read_origins(c, at(40), sec);
  sec->srid = read_int(c, at(47), 0);
  sec->object_flags = read_int(c, at(48), 0);
  sec->state_flags = (sec->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;
  if (sec->srid > 0)
    if (int rc = copy_secondary_row(inst, sec)) return rc;
  db_coordref_set_rounding(sec);
  return 0;
}

// Everything of the record but its coordinate references back to zero (the references'
// values zeroed, their text buffers kept).
void clear_keeping_refs(QO_LAYER* l) {
  KxCoordRef* refs[] = {l->coordref, l->secondary_coordref};
  std::memset(l, 0, sizeof *l);
  for (KxCoordRef* r : refs) {
    if (!r) continue;
    char* text = r->description;
    std::memset(r, 0, sizeof *r);
    r->description = text;
    if (text) text[0] = 0;
  }
  l->coordref = refs[0];
  l->secondary_coordref = refs[1];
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
  QO_LAYER work{};
  rc = db_coordref_create_with_text(&work.coordref, kLayerRefTextBytes);
  if (rc == 0) rc = db_coordref_create_with_text(&work.secondary_coordref, kLayerRefTextBytes);
  CommonInstanceState* st = &inst->common;
  const int32_t saved[2] = {st->layer_coordref_alloc, st->layer_sec_coordref_alloc};
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 1;
  KxCoordRef* own[2] = {work.coordref, work.secondary_coordref};
  if (rc == 0) rc = db_layer_fetch_row(inst, &c, &work, 1);
  st->layer_coordref_alloc = saved[0];
  st->layer_sec_coordref_alloc = saved[1];
  if (rc == 0 && caching) {
    QO_LAYER* cached = nullptr;
    rc = db_layer_cache_store(inst, stream, &work, &cached, store_mode);
    *layer = cached;
  } else if (rc == 0) {
    QO_LAYER* dst = *layer;
    KxCoordRef* cr = dst->coordref;
    KxCoordRef* cr2 = dst->secondary_coordref;
    *dst = work;
    dst->coordref = cr;
    dst->secondary_coordref = cr2;
    if (cr) rc = db_layer_copy_coordref(own[0], cr);
    if (rc == 0 && cr2) rc = db_layer_copy_coordref(own[1], cr2);
  }
  db_coordref_free_with_text(own[0]);
  db_coordref_free_with_text(own[1]);
  return rc;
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

int db_layer_copy_coordref(const KxCoordRef* src, KxCoordRef* dst) {
  char* text = dst->description;
  const int32_t kx = KxCoordRefDuplicate(src, dst);
  dst->description = text;
  if (kx != 0) return kx == KX_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(kx);
  if (text) std::snprintf(text, kLayerRefTextBytes, "%s", src->description ? src->description : "");
  return 0;
}

int db_layer_fetch_row(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer, int16_t position) {
  if (!inst || !cursor || !layer) return QO_INVALID_POINTER;
  CommonInstanceState* st = &inst->common;
  if (!st->layer_coordref_alloc || !layer->coordref) {
    if (int rc = db_coordref_create_with_text(&layer->coordref, kLayerRefTextBytes)) return rc;
    st->layer_coordref_alloc = 1;
  }
  return inst->system_tables ? fetch_layer_columns(inst, *cursor, layer, position)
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
  CommonInstanceState* st = &inst->common;
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  int16_t counter = 0;
  int matches = 0;
  int failure = 0;
  QO_LAYER row{};
  while (rc == 0) {
    rc = db_layer_fetch_row(inst, &c, &row, 1);
    bool matched = false;
    for (size_t k = 0; rc == 0 && failure == 0 && k < names.size(); ++k) {
      if (!names_layer(inst, names[k], row)) continue;
      matched = true;
      ++matches;
      failure = db_layer_cache_add_for_stream(inst, stream, &row, &counter);
    }
    for (int32_t t = 0; rc == 0 && failure == 0 && !matched && matches == 0 && t < table_count; ++t) {
      if (!tables || !tables[t] || db_name_fold_case(inst, vyr::core::wstr(tables[t])) !=
                                       db_name_fold_case(inst, vyr::core::wstr(row.spatial_column)))
        continue;
      matched = true;
      ++matches;
      failure = db_layer_cache_add_for_stream(inst, stream, &row, &counter);
    }
    if (st->layer_coordref_alloc) db_layer_free_coordref(inst, &row);
    if (st->layer_sec_coordref_alloc) db_layer_free_secondary_coordref(inst, &row);
    st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
    if (rc != 0 || failure != 0) break;
    rc = c.fetch();
  }
  if (failure != 0) return failure;
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (matches > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
  return 0;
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
  QO_LAYER row{};
  int16_t counter = 0;
  while (rc == 0) {
    const int32_t registration = read_int(c, 1, 0);
    if ((rc = db_layer_fetch_row(inst, &c, &row, 2)) != 0) break;
    bool own = same(inst, user, row.owner) && (inst->single_database || same(inst, database, row.database_name));
    if (own) {
      row.privileges = 30;
    } else {
      DB_REGINFO* end = registrations + (count > 0 ? count : 0);
      DB_REGINFO* it = std::lower_bound(registrations, end, registration,
                                              [](const DB_REGINFO& r, int32_t id) { return r.registration_id < id; });
      row.privileges = it != end && it->registration_id == registration && it->permissions > 0 ? it->permissions : 0;
    }
    rc = db_layer_cache_add_bulk(inst, &row, &counter);
    if (rc != 0 && rc != QO_NO_PERMISSIONS) break;
    clear_keeping_refs(&row);
    rc = c.fetch();
  }
  if (st->layer_coordref_alloc) db_layer_free_coordref(inst, &row);
  if (st->layer_sec_coordref_alloc) db_layer_free_secondary_coordref(inst, &row);
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  db_layer_cache_end_bulk(inst);
  if (rc != QO_NO_MORE_ROWS) return rc;
  return 0;
}

int db_srid_lookup(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, int32_t* auth_srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  if (auth_srid && *auth_srid == -1) *auth_srid = db_coordref_text_auth_srid(ref);
  const Text sql = u"select srid, auth_srid from " + db_make_srid_table_name(inst) +
                   u" where falsex = ? and falsey = ? and     xyunits = ? and falsez = ? and zunits = ? and falsem = ? "
                   u"and munits = ?     and srtext = ? and object_flags = ? AND ISNULL(xycluster_tol,0.0) = ? AND "
                   u"ISNULL(zcluster_tol,0.0) = ?     AND ISNULL(mcluster_tol,0.0) = ?";
  const int32_t pairs[] = {DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8,
                           DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8, DB_CT_STRING, 1024, DB_CT_INTEGER, 10, DB_CT_DOUBLE, 8,
                           DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8};
  auto tol = [](double v) { return std::isnan(v) ? -1.0 : (v < 0 ? 0.0 : v); };
  vyr::odbc::CliCursor c;
  int rc = c.prepareWithParams(inst, nullptr, sql, 12, pairs);
  const double values[] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
  for (int16_t i = 0; rc == 0 && i < 7; ++i) rc = c.setDouble(static_cast<int16_t>(i + 1), 0, values[i]);
  if (rc == 0) rc = c.setString(8, 0, ref->description && ref->description[0] ? ref->description : "UNKNOWN");
  if (rc == 0) rc = c.setInt(9, 0, ref->object_flags);
  if (rc == 0) rc = c.setDouble(10, 0, tol(ref->xy_cluster_tol));
  if (rc == 0) rc = c.setDouble(11, 0, tol(ref->z_cluster_tol));
  if (rc == 0) rc = c.setDouble(12, 0, tol(ref->m_cluster_tol));
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return -1;
  if (rc != 0) {
    ref->state_flags = 0;
    return rc;
  }
  int32_t equal = -1, unnamed = -1;
  bool answered = false;
  for (; rc == 0 && !answered; rc = answered ? 0 : c.fetch()) {
    const int32_t row_srid = read_int(c, 1, 0);
    const bool auth_null = int_null(c, 2);
    const int32_t row_auth = read_int(c, 2, 0);
    if (!auth_srid) {
      *srid = row_srid;
      answered = true;
    } else if (row_srid == ref->srid && !auth_null && (*auth_srid == 0 || *auth_srid == row_auth)) {
      *srid = row_srid;
      *auth_srid = row_auth;
      answered = true;
    } else if (ref->srid <= 0 && !auth_null && row_auth == *auth_srid) {
      *srid = row_srid;
      answered = true;
    } else if (!auth_null && row_auth == *auth_srid) {
      equal = row_srid;
    } else if (auth_null) {
      unnamed = row_srid;
    }
  }
  if (!answered && rc != QO_NO_MORE_ROWS) {
    ref->state_flags = 0;
    return rc;
  }
  int result = 0;
  if (!answered) {
    if (equal >= 0) {
      *srid = equal;
    } else if (unnamed >= 0) {
      *srid = unnamed;
      result = -4;
    } else {
      return -1;
    }
  }
  ref->state_flags = 0;
  return result;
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
  if (!inst || !count || !ids) return QO_INVALID_POINTER;
  *count = 0;
  *ids = nullptr;
  vyr::odbc::CliCursor c;
  const int32_t pairs[] = {DB_CT_INTEGER, 10};
  int rc = c.prepareWithParams(inst, nullptr, u"SELECT layer_id from " + db_make_layer_table_name(inst) +
                                                  u" WHERE base_layer_id = ?", 1, pairs);
  if (rc == 0) rc = c.setInt(1, 0, base_layer_id);
  if (rc == 0) rc = c.executeRowset(kLayerReadBlock);
  int32_t room = 0;
  for (; rc == 0; rc = c.fetch()) {
    if (*count == room) {
      auto* grown = static_cast<int32_t*>(std::realloc(*ids, sizeof(int32_t) * size_t(room + 10)));
      if (!grown) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      *ids = grown;
      room += 10;
    }
    (*ids)[(*count)++] = read_int(c, 1, 0);
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  std::free(*ids);
  *ids = nullptr;
  *count = 0;
  return rc;
}

}  // extern "C"
