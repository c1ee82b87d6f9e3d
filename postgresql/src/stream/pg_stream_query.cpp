#include "pg_stream_query.h"

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <new>

#include "pg_names.h"
#include "pg_renumber.h"
#include "pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/vtime.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

constexpr int32_t kTypeInt4 = 23, kTypeInt8 = 20, kTypeBytea = 17, kTypeVarchar = 1043;
constexpr int32_t kLayerGeomAttr = 0x1000000;  // layer_mask: the layer keeps KWX_GEOMATTR_DATA
constexpr int32_t kPseudoLayerStGeometry = 0x400000;

bool ieq(const VYRWCHAR* a, const VYRWCHAR* b) { return a && b && wcasecmp(a, b) == 0; }

int registration_of(DB_INSTANCE* inst, const U& table, DB_REGINFO* out) {
  auto hook = inst->common.hooks.registration_by_name_hook;
  if (!hook) return QO_TABLE_NOREGISTERED;
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(inst, table.c_str(), inst->user_name, db, owner, tab)) return rc;
  U qualified = U(owner) + u"." + U(tab);
  return hook(inst->common.hooks.server_context, qualified.c_str(), out);
}

// Columns of a table from the catalogue, the name bound as a value.
int table_columns_of(DB_INSTANCE* inst, const U& table, std::vector<PgTableColumn>* out) {
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(inst, table.c_str(), inst->user_name, db, owner, tab)) return rc;
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 160}};
  int rc = cur.prepareWithParams(inst, nullptr,
                                 u"SELECT a.attname::text, (t.typname = 'geometry')::int FROM pg_attribute a "
                                 u"JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 u"JOIN pg_type t ON t.oid = a.atttypid WHERE n.nspname = $1 AND c.relname = $2 "
                                 u"AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                                 2, defs);
  if (rc == 0) rc = cur.setWString(1, 0, owner);
  if (rc == 0) rc = cur.setWString(2, 0, tab);
  if (rc == 0) rc = cur.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  while (rc == 0) {
    VYRWCHAR name[PG_COLUMN_PART_LEN * 2] = {};
    int ind = 0;
    int32_t geometry = 0;
    if ((rc = cur.getWString(1, &ind, name, PG_COLUMN_PART_LEN * 2)) != 0) break;
    if ((rc = cur.getInt(2, &ind, &geometry)) != 0) break;
    out->push_back({U(name), geometry != 0});
    rc = cur.fetch();
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

void attach_catalogue(DB_INSTANCE* inst, PgQuery& q) {
  q.registration = [inst](const U& t, DB_REGINFO* out) { return registration_of(inst, t, out); };
  q.table_columns = [inst](const U& t, std::vector<PgTableColumn>* out) { return table_columns_of(inst, t, out); };
}

// A layer record of the stream's own for statements on unregistered spatial columns.
int make_pseudo_layer(DB_STREAM* stream, int32_t storage, bool st_subtype) {
  auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  if (!layer) return QO_OUT_OF_MEMORY;
  layer->layer_id = -1;
  layer->minx = layer->miny = PG_EMPTY_EXTENT_MIN;
  layer->maxx = layer->maxy = PG_EMPTY_EXTENT_MAX;
  layer->eflags = storage | (st_subtype ? kPseudoLayerStGeometry : 0);
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0 || !ref) {
    std::free(layer);
    return QO_OUT_OF_MEMORY;
  }
  KxCoordRefSetPrecision(ref, 64);
  // Whole-world units of the precision: shapes of any system fit.
  MUB_coordref_get_default_offsets_units(0, 0, ref);
  ref->srid = -1;
  layer->coordref = ref;
  stream->common.layer = layer;
  return 0;
}

// EWKB of a fetched shape into the caller's feature, in the layer's system units.
int copy_feature(DB_STREAM* stream, const PgBytes& ewkb, int32_t length, COMPRESSED_FEATURE* f) {
  const QO_LAYER* layer = stream->common.layer;
  if (!layer || !layer->coordref) return QO_NO_SPATIAL_COLUMN;
  KxCoordRef* keep = f->coordref;
  if (!f->coordref) f->coordref = layer->coordref;
  int32_t type = 0;
  int rc = KxShapeFromWkb(ewkb.data, length, &type, f);
  if (rc == 0) rc = MUB_feature_compress(f, layer->eflags);
  if (!keep) f->coordref = layer->coordref;
  return rc == 0 ? 0 : QO_INVALID_SHAPE;
}

bool count_column(const DB_COLUMN_DEF& d) { return ieq(d.name, u"count"); }

}  // namespace

PgStreamQuery* db_stream_query_get(DB_STREAM* stream, bool create) {
  if (!stream->rec.query && create) stream->rec.query = new (std::nothrow) PgStreamQuery();
  return stream->rec.query;
}

void db_stream_query_free(DB_STREAM* stream) {
  if (!stream || !stream->rec.query) return;
  PgStreamQuery* sq = stream->rec.query;
  if (stream->common.layer == &sq->layer_copy) stream->common.layer = nullptr;
  std::free(sq->shape_bytes.data);
  delete sq;
  stream->rec.query = nullptr;
}

int32_t db_rowset_size_for(const std::vector<int32_t>& sizes, const std::vector<int32_t>& types, int32_t budget,
                           int32_t maximum, int32_t previous, bool* variable_length) {
  int64_t width = 0;
  *variable_length = false;
  for (size_t i = 0; i < sizes.size(); ++i) {
    int64_t size = sizes[i];
    if (types[i] == kTypeBytea) {
      if (size == -1) {
        size = 8;
        *variable_length = true;
      } else {
        size += 4;
      }
    } else if (types[i] == kTypeVarchar) {
      size *= 2;  // two bytes per character
    }
    if (size < 0) size = 8;
    width += (size + 7) / 8 * 8 + 8;
  }
  int64_t rows = width != 0 ? int64_t(budget) / width : previous;
  if (rows <= 0) rows = 1;
  if (maximum > 0 && rows > maximum) rows = maximum;
  return int32_t(rows);
}

int db_stream_set_rowset_size(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq) return 0;
  // Rebuilt from the description each time: a re-execution neither widens the row nor
  // keeps entries of the previous one.
  sq->row_sizes.assign(sq->sizes.begin(), sq->sizes.begin() + sq->reported);
  sq->row_types.assign(sq->oids.begin(), sq->oids.begin() + sq->reported);
  if (sq->rowid_pos >= sq->reported) sq->row_sizes.push_back(4), sq->row_types.push_back(kTypeInt4);
  if (sq->logid_pos >= 0) sq->row_sizes.push_back(4), sq->row_types.push_back(kTypeInt4);
  if (sq->extra_shape_pos >= 0) sq->row_sizes.push_back(-1), sq->row_types.push_back(kTypeBytea);
  if (sq->geomattr_pos >= 0) sq->row_sizes.push_back(-1), sq->row_types.push_back(kTypeBytea);
  bool variable = false;
  int32_t rows = db_rowset_size_for(sq->row_sizes, sq->row_types, stream->rec.settings[4], stream->rec.settings[3],
                                    sq->computed_rowset, &variable);
  sq->computed_rowset = rows;
  sq->rowset = variable ? 1 : rows;
  sq->fetch_count = 0;
  return 0;
}

int db_stream_fetch_step(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  if (!sq || !cur) return QO_INVALID_PARAM_VALUE;
  int rc = sq->fetch_count == 0 ? cur->executeRowset(sq->computed_rowset) : cur->fetch();
  if (rc == 0) ++sq->fetch_count;
  return rc;
}

int db_stream_prepare_query(DB_STREAM* stream, const VYRWCHAR* text, bool savepoint) {
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  if (!r.stmt && !(r.stmt = new (std::nothrow) DBCursor())) return QO_OUT_OF_MEMORY;
  // One declaration per marker: a text with more or fewer markers than the values the
  // binder will send is refused before it reaches the server.
  VYRWCHAR* renumbered = nullptr;
  int32_t found = 0;
  if (int rc = db_sql_renumber_parameters(inst, text, &renumbered, &found)) return rc;
  std::free(renumbered);
  if (size_t(found) != sq->q.params.size()) {
    log_print(inst, 0, "db_stream_prepare_query: %d markers for %d parameters\n", int(found), int(sq->q.params.size()));
    return QO_INVALID_PARAM_VALUE;
  }
  std::vector<PgParamDef> defs;
  for (const PgQueryParam& p : sq->q.params) defs.push_back({p.client_type, p.size});
  r.stmt->reset();
  if (savepoint) r.stmt->enableSavepoint();
  if (!env_value("DISABLESVRCURSOR")) r.stmt->setServerCursor(1);
  return r.stmt->prepareWithParams(inst, stream, text, int(defs.size()), defs.data());
}

int db_stream_prepare_caller_params(DB_STREAM* stream, const VYRWCHAR* text) {
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  PgStreamRecord& r = stream->rec;
  sq->q.params.clear();
  for (int32_t i = 0; i < r.param_count; ++i)
    sq->q.params.push_back({PG_QP_CALLER, r.param_defs[i].type, r.param_defs[i].size, i});
  return db_stream_prepare_query(stream, text, true);
}

namespace {

int bind_caller_value(DB_STREAM* stream, DBCursor& cur, int pos, const PgQueryParam& p) {
  PgStreamRecord& r = stream->rec;
  const auto* values = static_cast<const DB_PARAM_VALUE*>(r.param_values);
  if (!values) return QO_INVALID_POINTER;
  const DB_PARAM_VALUE& v = values[p.index];
  int null = v.indicator == DB_IND_NULL ? 1 : 0;
  if (!null && !v.value) return QO_INVALID_POINTER;
  switch (p.client_type) {
    case PG_CT_SMALLINT: return cur.setShort(pos, null, null ? 0 : *static_cast<const int16_t*>(v.value));
    case PG_CT_INTEGER: return cur.setInt(pos, null, null ? 0 : *static_cast<const int32_t*>(v.value));
    case PG_CT_FLOAT: return cur.setFloat(pos, null, null ? 0 : *static_cast<const float*>(v.value));
    case PG_CT_DOUBLE:
      if (stream->query_kind == DB_QUERY_KIND_ARCHIVE_MOMENT || stream->history_mode == 4) {
        // A moment given as an OLE date.
        PgTime t;
        if (!null) {
          struct tm tmv {};
          int32_t ms = 0;
          MUB_TmFromOleDate(*static_cast<const double*>(v.value), &tmv, &ms);
          t.tm_sec = tmv.tm_sec, t.tm_min = tmv.tm_min, t.tm_hour = tmv.tm_hour, t.tm_mday = tmv.tm_mday;
          t.tm_mon = tmv.tm_mon, t.tm_year = tmv.tm_year, t.msec = ms;
        }
        return cur.setTimestamp(pos, null, &t);
      }
      return cur.setDouble(pos, null, null ? 0 : *static_cast<const double*>(v.value));
    case PG_CT_STRING:
    case PG_CT_UUID:
    case PG_CT_NSTRING: return cur.setWString(pos, null, null ? u"" : static_cast<const VYRWCHAR*>(v.value));
    case PG_CT_BLOB: {
      PgBytes b{0, nullptr};
      if (!null) {
        const auto* blob = static_cast<const DB_BLOB_VALUE*>(v.value);
        b.length = blob->length, b.data = blob->data;
      }
      return cur.setBlob(pos, null, &b);
    }
    case PG_CT_DATE: {
      PgTime t;
      if (!null) {
        const auto* d = static_cast<const DB_DATE_VALUE*>(v.value);
        t.tm_sec = d->tm_sec, t.tm_min = d->tm_min, t.tm_hour = d->tm_hour, t.tm_mday = d->tm_mday;
        t.tm_mon = d->tm_mon, t.tm_year = d->tm_year, t.tm_wday = d->tm_wday, t.tm_yday = d->tm_yday;
        t.tm_isdst = d->tm_isdst;
      }
      return cur.setTimestamp(pos, null, &t);
    }
    case PG_CT_INT64: return cur.setInt64(pos, null, null ? 0 : *static_cast<const int64_t*>(v.value));
    default:
      log_print(stream->common.instance, 0, "db_stream_set_parameter_values::Invalid column data type (%d)\n",
                int(p.client_type));
      return QO_INVALID_COLUMN_KIND;
  }
}

}  // namespace

int db_stream_bind_query_parameters(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  if (!sq || !cur) return 0;
  const PgQuery& q = sq->q;
  int pos = 1;
  for (const PgQueryParam& p : q.params) {
    int rc = 0;
    switch (p.kind) {
      case PG_QP_KEYSET: rc = cur->setInt(pos, 0, q.keyset.keyset_id); break;
      case PG_QP_LINEAGE_NAME: rc = cur->setInt64(pos, 0, q.state_select ? q.state_select->lineage_name : 0); break;
      case PG_QP_STATE_ID: rc = cur->setInt64(pos, 0, q.state_select ? q.state_select->state_id : 0); break;
      case PG_QP_LOG_DATA_ID: rc = cur->setInt(pos, 0, q.log.data_id); break;
      case PG_QP_CALLER: rc = bind_caller_value(stream, *cur, pos, p); break;
      case PG_QP_LIMIT: rc = cur->setInt64(pos, 0, q.row_limit); break;
      case PG_QP_OFFSET: rc = cur->setInt64(pos, 0, q.row_offset); break;
      default: rc = QO_INVALID_PARAM_VALUE;
    }
    if (rc != 0) return rc;
    ++pos;
  }
  return 0;
}

int db_stream_execute_select(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  if (stream->common.spatial_filters && sq->q.keyset.active) return QO_KEYSET_WITH_SPATIAL_FILTER;
  // A description gives the columns' sizes; execution without one asks for it now.
  if (sq->defs.empty()) {
    int16_t n = 0;
    if (int rc = DB_stream_describe_sql(stream, nullptr, &n, nullptr, nullptr, nullptr)) return rc;
  }
  if (sq->executed_once) stream->rec.stmt->rearm();
  if (int rc = db_stream_bind_query_parameters(stream)) return rc;
  sq->exec_flags[0] = sq->exec_flags[1] = 1;
  sq->executed_once = true;
  return db_stream_set_rowset_size(stream);
}

}  // namespace vyr::pg

using namespace vyr::pg;

namespace {

// The stream's layer: the layer cache's record of a query table, or, while this
// back-end has no layer reader for the cache, the caller's record of one of them.
int find_layer(DB_STREAM* stream, PgStreamQuery& sq, const QO_LAYER* given, const DB_REGINFO* regs, size_t count) {
  DB_INSTANCE* inst = stream->common.instance;
  PgQuery& q = sq.q;
  QO_LAYER* found = nullptr;
  if (inst->common.backend) {
    for (size_t i = 0; i < count && !found; ++i) {
      if (count == 1 && !(regs[i].object_flags & DB_REG_LAYER)) continue;
      QO_LAYER* l = nullptr;
      int rc = DB_layer_get_info_by_table_name(inst, stream, q.tables[i].c_str(), nullptr, inst->user_name, &l);
      if (rc == 0) found = l;
      else if (rc != QO_TABLE_NOREGISTERED && rc != QO_LAYER_NOEXIST) return rc;
    }
  }
  if (!found && given) {
    for (const U& t : q.tables) {
      VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
      if (db_parse_table_name(inst, t.c_str(), inst->user_name, db, owner, tab) != 0) continue;
      if (ieq(owner, given->owner) && ieq(tab, given->table_name)) {
        sq.layer_copy = *given;
        found = &sq.layer_copy;
        break;
      }
    }
    if (!found) return QO_WRONG_LAYER_OR_TABLE;
  }
  QO_LAYER* old = stream->common.layer;
  if (old && found && old != found && old->layer_id != found->layer_id) return QO_WRONG_LAYER_OR_TABLE;
  if (found) stream->common.layer = found;
  return 0;
}

int build_layer_query(DB_STREAM* stream, PgStreamQuery& sq) {
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  int rc = db_query_build_statement(inst, sq.q, r.param_count, r.param_defs, false, false, false);
  if (rc == 0) rc = db_stream_prepare_query(stream, sq.q.statement.c_str(), true);
  if (rc != 0) return rc;
  std::free(r.sql_text);
  size_t n = sq.q.statement.size() + 1;
  r.sql_text = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  if (!r.sql_text) return QO_OUT_OF_MEMORY;
  std::memcpy(r.sql_text, sq.q.statement.c_str(), n * sizeof(VYRWCHAR));
  r.prepare_deferred = 0;
  r.returns_rows = 1;
  r.executed = 0;
  return 0;
}

}  // namespace

extern "C" {

int DB_stream_init_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                               const DB_LOGFILE_INFO* log, const QO_LAYER* layer) {
  if (!stream || !stream->common.instance || !query || query->table_count < 1 || !query->tables) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  DB_stream_clear_xerr(stream);
  for (int32_t i = 0; i < query->table_count; ++i) {
    VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
    if (!query->tables[i]) return QO_INVALID_POINTER;
    if (int rc = db_parse_table_name(inst, query->tables[i], inst->user_name, db, owner, tab)) return rc;
    if (db[0] && inst->current_db[0] && wcasecmp(db, inst->current_db) != 0) return QO_INVALID_DATABASE;
  }
  // Versioned reads of registered tables come with the versioned SQL; state 0 plain reads only.
  if (state_select && state_select->tables)
    for (int32_t i = 0; i < state_select->table_count; ++i)
      if (state_select->tables[i].registration_id != 0) return QO_OPERATION_NOT_AVAILABLE;

  db_stream_query_free(stream);
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  sq->layer_query = true;
  PgQuery& q = sq->q;
  attach_catalogue(inst, q);
  for (int32_t i = 0; i < query->table_count; ++i) q.tables.emplace_back(query->tables[i]);
  if (q.tables.size() == 1) {
    size_t blank = q.tables[0].find(u' ');
    if (blank != U::npos) q.tables[0].resize(blank);  // "table alias": the table
  }
  for (int32_t i = 0; i < query->column_count && query->columns; ++i)
    q.columns.emplace_back(query->columns[i] ? query->columns[i] : u"");
  q.where = query->where ? query->where : u"";
  q.prefix = query->prefix ? query->prefix : u"";
  q.postfix = query->postfix ? query->postfix : u"";
  q.order = query->order ? query->order : u"";
  for (int32_t i = 0; i < query->join_count && query->joins; ++i) {
    const DB_QUERY_JOIN& j = query->joins[i];
    q.joins.push_back({j.left_kind, j.left ? j.left : u"", j.join_kind, j.hint ? j.hint : u"",
                       j.condition ? j.condition : u"", j.right_kind, j.right ? j.right : u""});
  }
  q.paginate = query->paginate;
  q.row_limit = query->row_limit;
  q.row_offset = query->row_offset;
  q.kind = query->query_kind;
  stream->query_kind = query->query_kind;
  q.state_select = state_select;
  if (log) {
    q.has_log = true;
    q.log = *log;
  }

  std::vector<DB_REGINFO> regs(q.tables.size());
  for (size_t i = 0; i < q.tables.size(); ++i) {
    int rc = registration_of(inst, q.tables[i], &regs[i]);
    if (rc == QO_TABLE_NOREGISTERED) regs[i] = DB_REGINFO{};
    else if (rc != 0) return rc;
  }
  if (int rc = find_layer(stream, *sq, layer, regs.data(), regs.size())) return rc;

  if (q.has_log) {
    bool listed = false;
    for (const U& t : q.tables) listed = listed || ieq(t.c_str(), q.log.table_name) ||
                                         [&] {
                                           std::vector<U> p = db_query_split_name(U(q.log.table_name));
                                           std::vector<U> tp = db_query_split_name(t);
                                           return ieq(p.back().c_str(), tp.back().c_str());
                                         }();
    if (!listed) return QO_WRONG_LAYER_OR_TABLE;
    if (!stream->common.layer && layer) {
      sq->layer_copy = *layer;
      stream->common.layer = &sq->layer_copy;
    }
    if ((q.log.flags & DB_LOG_LAYER) && stream->common.layer && q.log.layer_id != stream->common.layer->layer_id)
      return QO_MULTIPLE_SPATIAL_COLUMNS;
    q.log_select_flags = (q.log.flags & DB_LOG_LAYER) ? 2 : (((q.log.flags >> 6) & 3) | 1);
  }

  // Spatial filters set earlier must be on the stream's layer.
  if (SPATIAL_FILTER_GROUP* g = stream->common.spatial_filters) {
    const QO_LAYER* l = stream->common.layer;
    if (!l) return QO_FILTER_WITHOUT_LAYER;
    for (int16_t i = 0; i < g->count; ++i) {
      std::vector<U> p = db_query_split_name(U(g->filters[i].table));
      if (g->filters[i].table[0] && !ieq(p.back().c_str(), l->table_name)) return QO_WRONG_LAYER_OR_TABLE;
    }
  }

  if (const QO_LAYER* l = stream->common.layer) {
    if (!(l->privileges & QO_PRIV_SELECT)) return QO_NO_PERMISSIONS;
    q.layer_db = l->database_name;
    q.layer_owner = l->owner;
    q.layer_table = l->table_name;
    q.layer_column = l->spatial_column;
    q.storage = l->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY);
    q.geomattr = (l->layer_mask & kLayerGeomAttr) != 0;
    stream->layer_storage_flags = q.storage;
    stream->rec.shape_storage = q.storage;
  }
  return build_layer_query(stream, *sq);
}

int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  if (defs) *defs = nullptr;
  if (layers) *layers = nullptr;
  if (spatial_kinds) *spatial_kinds = nullptr;
  if (count) *count = 0;
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  DB_stream_clear_xerr(stream);
  PgStreamRecord& r = stream->rec;
  if (r.prepare_deferred || !r.stmt) return 0;
  PgStreamQuery* sq = db_stream_query_get(stream, true);
  if (!sq) return QO_OUT_OF_MEMORY;
  sq->defs.clear(), sq->sizes.clear(), sq->oids.clear(), sq->spatial_kinds.clear();
  sq->reported = 0;
  sq->shape_pos = sq->rowid_pos = sq->logid_pos = sq->geomattr_pos = sq->extra_shape_pos = -1;

  int16_t n = 0;
  DB_COLUMN_DEF* d = nullptr;
  int32_t* sizes = nullptr;
  int64_t* oids = nullptr;
  int rc = r.stmt->getColumnDefs(&n, &d, &sizes, &oids);
  if (rc == QO_NOTHING_TO_DESCRIBE) return 0;
  if (rc != 0) return rc;
  sq->defs.assign(d, d + n);
  sq->sizes.assign(sizes, sizes + n);
  sq->oids.assign(oids, oids + n);
  std::free(d), std::free(sizes), std::free(oids);

  // The hidden columns follow the reported ones: row id, log id, extra shape, attributes.
  const PgQuery& q = sq->q;
  int16_t reported = int16_t(n - q.hidden_columns);
  int16_t next = reported;
  if (q.rowid_added) sq->rowid_pos = next++;
  if (q.logid_added) sq->logid_pos = next++;
  if (q.shape_extra) sq->shape_pos = sq->extra_shape_pos = next++;
  if (q.geomattr_added) sq->geomattr_pos = next++;
  sq->reported = reported;
  sq->spatial_kinds.assign(size_t(n), 0);

  for (int16_t i = 0; i < n; ++i) {
    DB_COLUMN_DEF& c = sq->defs[size_t(i)];
    c.rowid_kind = 3;
    if (registration && (registration->object_flags & DB_REG_ROWID_COLUMN) && ieq(c.name, registration->rowid_column))
      c.rowid_kind = (registration->object_flags & DB_REG_ROWID_MANAGED) ? 1 : 2;
    if (!registration || (registration->object_flags & (DB_REG_LAYER | DB_REG_XML | DB_REG_RASTER))) {
      const QO_LAYER* l = stream->common.layer;
      bool layer_shape = l && l->layer_id != -1 && ieq(c.name, l->spatial_column);
      if (c.type == PG_CT_BLOB && layer_shape) c.type = PG_CT_SHAPE, c.size = 0;
      if (c.type == PG_CT_SHAPE) {
        bool st = sq->oids[size_t(i)] == inst->oids.st_geometry && inst->oids.st_geometry != 0;
        sq->spatial_kinds[size_t(i)] = st ? 7 : 8;
        if (!(q.storage)) stream->layer_storage_flags = st ? PG_STORAGE_ST_GEOMETRY : PG_STORAGE_POSTGIS;
        if (!stream->common.layer)
          if ((rc = make_pseudo_layer(stream, stream->layer_storage_flags, st)) != 0) return rc;
        if (i < reported && sq->shape_pos < 0) sq->shape_pos = i;
      }
      if (q.geomattr && ieq(c.name, u"KWX_GEOMATTR_DATA")) sq->geomattr_pos = i;
    }
    if ((c.rowid_kind == 1 || c.rowid_kind == 2) && sq->rowid_pos < 0 && i < reported) sq->rowid_pos = i;
    if (count_column(c)) c.type = PG_CT_INTEGER, c.size = 4;
  }
  stream->columns = sq->defs.data();
  stream->column_count = reported;

  if (count) *count = reported;
  if (defs && reported > 0) {
    *defs = static_cast<DB_COLUMN_DEF*>(std::malloc(sizeof(DB_COLUMN_DEF) * size_t(reported)));
    if (!*defs) return QO_OUT_OF_MEMORY;
    std::memcpy(*defs, sq->defs.data(), sizeof(DB_COLUMN_DEF) * size_t(reported));
  }
  if (layers && reported > 0) {
    *layers = static_cast<QO_LAYER**>(std::calloc(size_t(reported), sizeof(QO_LAYER*)));
    if (!*layers) {
      if (defs) std::free(*defs), *defs = nullptr;
      return QO_OUT_OF_MEMORY;
    }
    if (sq->shape_pos >= 0 && sq->shape_pos < reported) (*layers)[sq->shape_pos] = stream->common.layer;
  }
  if (spatial_kinds) *spatial_kinds = sq->spatial_kinds.data();
  return 0;
}

int DB_stream_fetch_row(DB_STREAM* stream, int32_t, void** values, int16_t* indicators, int32_t*, int64_t* row_id) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  if (row_id) *row_id = 0;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  if (!sq || !cur || !stream->rec.executed) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  stream->common.xerr.code = 0;
  int rc = db_stream_fetch_step(stream);
  if (rc != 0) return rc;

  for (int16_t i = 0; i < sq->reported; ++i) {
    const DB_COLUMN_DEF& c = sq->defs[size_t(i)];
    void* v = values ? values[i] : nullptr;
    int ind = 0;
    int col = i + 1;
    if (!v && c.type >= 1 && c.type <= 15) {
      if (indicators) indicators[i] = DB_IND_NULL;
      continue;
    }
    switch (c.type) {
      case PG_CT_SMALLINT: rc = cur->getShort(col, &ind, static_cast<int16_t*>(v)); break;
      case PG_CT_INTEGER:
        if (count_column(c) && sq->oids[size_t(i)] == kTypeInt8) {
          int64_t wide = 0;
          rc = cur->getInt64(col, &ind, &wide);
          *static_cast<int32_t*>(v) = int32_t(wide);
        } else {
          rc = cur->getInt(col, &ind, static_cast<int32_t*>(v));
        }
        break;
      case PG_CT_FLOAT: rc = cur->getFloat(col, &ind, static_cast<float*>(v)); break;
      case PG_CT_DOUBLE: rc = cur->getDouble(col, &ind, static_cast<double*>(v)); break;
      case PG_CT_INT64: rc = cur->getInt64(col, &ind, static_cast<int64_t*>(v)); break;
      case PG_CT_RASTER: rc = cur->getInt(col, &ind, static_cast<int32_t*>(v)); break;
      case PG_CT_DATE: {
        PgTime t;
        rc = cur->getTimestamp(col, &ind, &t);
        *static_cast<DB_DATE_VALUE*>(v) = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon,
                                             t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
        break;
      }
      case PG_CT_STRING:
      case PG_CT_UUID:
      case PG_CT_NSTRING:
        rc = cur->getWString(col, &ind, static_cast<VYRWCHAR*>(v), size_t(c.size > 0 ? c.size : 0) + 1);
        break;
      case PG_CT_BLOB: {
        auto* b = static_cast<DB_BLOB_VALUE*>(v);
        int32_t most = b->capacity < DB_LONG_VALUE_PIECE ? b->capacity : DB_LONG_VALUE_PIECE;
        b->length = 0;
        rc = cur->getBlobSegment(col, most, &ind, &b->length, b->data);
        if (rc == 0 && b->length == 0) ind = 1;  // an empty value is reported as NULL
        break;
      }
      case PG_CT_CLOB:
      case PG_CT_NCLOB:
      case PG_CT_XML: {
        auto* b = static_cast<DB_BLOB_VALUE*>(v);
        int32_t most = b->capacity < DB_LONG_VALUE_PIECE ? b->capacity : DB_LONG_VALUE_PIECE;
        b->length = 0;
        rc = cur->getClobSegment(col, most, &ind, &b->length, reinterpret_cast<VYRWCHAR*>(b->data));
        if (rc == 0 && b->length == 0) ind = 1;
        break;
      }
      case PG_CT_SHAPE: {
        int32_t len = 0;
        sq->shape_bytes.length = sq->shape_bytes.data ? sq->shape_bytes.length : 0;
        rc = cur->getBlob(col, &ind, &sq->shape_bytes, &len);
        if (rc == 0 && ind != 1 && len > 0) rc = copy_feature(stream, sq->shape_bytes, len, static_cast<COMPRESSED_FEATURE*>(v));
        if (rc == 0 && len == 0) ind = 1;
        break;
      }
      default: {
        int64_t oid = sq->oids[size_t(i)];
        log_print(inst, 0, "db_fetch_attr_row() Error in converting type = %d\n", int(oid));
        return QO_INVALID_DATA_TYPE;
      }
    }
    if (rc != 0) return rc;
    if (indicators) indicators[i] = ind == 1 ? DB_IND_NULL : DB_IND_VALUE;
  }

  // The row id: the reported or added row-id column.
  if (row_id && sq->rowid_pos >= 0) {
    int ind = 0;
    int64_t id = 0;
    if ((rc = cur->getInt64(sq->rowid_pos + 1, &ind, &id)) != 0) return rc;
    *row_id = ind == 1 ? 0 : id;
  }
  return 0;
}

int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!stream || !length || !buffer) return QO_INVALID_POINTER;
  stream->common.xerr.code = 0;
  *length = 0;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  DBCursor* cur = stream->rec.stmt;
  if (!sq || !cur || column < 0 || column >= sq->reported) return QO_INVALID_PARAM_VALUE;
  int ind = 0;
  switch (sq->defs[size_t(column)].type) {
    case PG_CT_BLOB: return cur->getBlobSegment(column + 1, size, &ind, length, static_cast<unsigned char*>(buffer));
    case PG_CT_CLOB:
    case PG_CT_NCLOB: return cur->getClobSegment(column + 1, size, &ind, length, static_cast<VYRWCHAR*>(buffer));
    default: return QO_FAILURE;
  }
}

}  // extern "C"
