// Layer rows into QO_LAYER records for the common layer cache: the layers-table row
// with its spatial reference, the catalogue's spatial columns when the engine's tables
// are absent, the first row of a layer query, and the layers of a query's tables.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "statement/pg_dbms.h"
#include "layers/pg_layer_cache.h"
#include "layers/pg_layers.h"
#include "statement/pg_names.h"
#include "spatial_ref/pg_spatial_ref_info.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/common/layer_cache.h"

namespace vyr::pg {
namespace {

constexpr int32_t kReadRefTextBytes = 1024;
constexpr int kQueryBlock = 500;

const char16_t kDiscovery[] =
    u"SELECT TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME,UDT_NAME,DOMAIN_NAME       FROM "
    u"INFORMATION_SCHEMA.COLUMNS      WHERE (DATA_TYPE = 'USER-DEFINED' AND       (UDT_NAME = 'st_geometry' OR "
    u"UDT_NAME = 'geometry')) ";

double get_double(DBCursor& cur, int col, double if_null) {
  int ind = 0;
  double v = 0;
  cur.getDouble(col, &ind, &v);
  return ind ? if_null : v;
}

int32_t get_int(DBCursor& cur, int col) {
  int ind = 0;
  int32_t v = 0;
  cur.getInt(col, &ind, &v);
  return ind ? 0 : v;
}

// A name column into its fixed field: refused, never cut, when it does not fit.
int get_name(DBCursor& cur, int col, VYRWCHAR* dst, size_t cap) {
  VYRWCHAR buf[2 * PG_OBJECT_NAME_LEN] = {};
  int ind = 0;
  dst[0] = 0;
  if (int rc = cur.getWString(col, &ind, buf, sizeof buf / sizeof *buf)) return rc;
  if (ind) return 0;
  return vyr::core::wcopy_fit(dst, cap, buf) ? 0 : QO_INVALID_PARAM_VALUE;
}

std::string get_text(DBCursor& cur, int col) {
  char buf[256] = {};
  int ind = 0;
  cur.getString(col, &ind, buf, sizeof buf);
  return ind ? std::string() : std::string(buf);
}

// Everything of the record but its coordinate references back to zero.
void clear_keeping_refs(QO_LAYER* l) {
  KxCoordRef* cr = l->coordref;
  KxCoordRef* cr2 = l->secondary_coordref;
  std::memset(l, 0, sizeof *l);
  l->coordref = cr;
  l->secondary_coordref = cr2;
}

// Shape kinds of an ST_Geometry column from its domain (the subtype name).
int32_t stgeom_domain_flags(const std::string& domain) {
  if (vyr::core::wequal_nocase(vyr::core::widen(domain.c_str()), u"ST_LineString")) return 12;
  if (domain == "ST_Point") return 2;
  if (domain == "ST_Polygon") return 16;
  if (domain == "ST_MultiLineString") return 0x4000c;
  if (domain == "ST_MultiPoint") return 0x40002;
  if (domain == "ST_MultiPolygon") return 0x40010;
  return 0x4001e;
}

// A discovery row: a spatial column the catalogue shows, without a layers-table row.
int read_discovered(DB_INSTANCE* inst, DBCursor& cur, QO_LAYER* l) {
  clear_keeping_refs(l);
  l->gsize1 = -2.0;
  l->minx = l->miny = l->minz = l->minm = PG_EMPTY_MIN;
  l->maxx = l->maxy = l->maxz = l->maxm = PG_EMPTY_MAX;
  l->minimum_id = 1;
  int rc = get_name(cur, 1, l->database_name, QO_LAYER_NAME_LEN);
  if (rc == 0) rc = get_name(cur, 2, l->owner, QO_LAYER_NAME_LEN);
  if (rc == 0) rc = get_name(cur, 3, l->table_name, QO_LAYER_TABLE_LEN);
  if (rc == 0) rc = get_name(cur, 4, l->spatial_column, QO_LAYER_NAME_LEN);
  if (rc != 0) return rc;
  std::string udt = get_text(cur, 5), domain = get_text(cur, 6);
  if (udt != "st_geometry") {
    int32_t flags = 0;
    std::u16string table = std::u16string(l->owner) + u"." + l->table_name;
    int frc = db_column_get_shape_flags(inst, table.c_str(), l->spatial_column, PG_KIND_POSTGIS, &flags);
    // A shape type that cannot be read allows every kind.
    if (frc != 0) vyr_xerr_clear(&inst->common.xerr);
    l->eflags = QO_STORAGE_GEOMETRY_TYPE | (frc == 0 && flags ? flags | PG_DISCOVERED_BASE : PG_DISCOVERED_ANY_SHAPE);
  } else {
    l->eflags = QO_STORAGE_STGEOM_TYPE | PG_DISCOVERED_BASE | stgeom_domain_flags(domain);
  }
  // No spatial reference is known: the engine's default one ("UNKNOWN").
  if ((rc = db_coordref_set_default(l->coordref)) != 0) return rc;
  CommonInstanceState* st = common_state(inst);
  if (!st->layer_sec_coordref_alloc || !l->secondary_coordref) {
    if ((rc = db_coordref_create_with_text(&l->secondary_coordref, kReadRefTextBytes)) != 0) return rc;
    st->layer_sec_coordref_alloc = 1;
  }
  l->secondary_coordref->state_flags |= KX_CR_STATE_EMPTY;
  return 0;
}

// A layers-table row joined with its spatial reference.
int read_layers_row(DB_INSTANCE* inst, DBCursor& cur, QO_LAYER* l) {
  clear_keeping_refs(l);
  l->layer_id = get_int(cur, 1);
  int ind = 0;
  cur.getWString(2, &ind, l->description, QO_LAYER_DESC_LEN);  // a display text
  if (ind) l->description[0] = 0;
  l->gsize1 = get_double(cur, 3, 0);
  l->gsize2 = get_double(cur, 4, 0);
  l->gsize3 = get_double(cur, 5, 0);
  l->minx = get_double(cur, 6, PG_EMPTY_MIN);
  l->miny = get_double(cur, 7, PG_EMPTY_MIN);
  l->maxx = get_double(cur, 8, PG_EMPTY_MAX);
  l->maxy = get_double(cur, 9, PG_EMPTY_MAX);
  l->minz = get_double(cur, 10, PG_EMPTY_MIN);
  l->minm = get_double(cur, 11, PG_EMPTY_MIN);
  l->maxz = get_double(cur, 12, PG_EMPTY_MAX);
  l->maxm = get_double(cur, 13, PG_EMPTY_MAX);
  l->eflags = get_int(cur, 14);
  l->layer_mask = get_int(cur, 15);
  int rc = get_name(cur, 16, l->database_name, QO_LAYER_NAME_LEN);
  if (rc == 0) rc = get_name(cur, 17, l->table_name, QO_LAYER_TABLE_LEN);
  if (rc == 0) rc = get_name(cur, 18, l->owner, QO_LAYER_NAME_LEN);
  if (rc == 0) rc = get_name(cur, 19, l->spatial_column, QO_LAYER_NAME_LEN);
  if (rc == 0) rc = get_name(cur, 21, l->layer_config, QO_LAYER_KEYWORD_LEN);
  if (rc != 0) return rc;
  l->cdate = get_int(cur, 20);
  l->optimal_array_size = get_int(cur, 22);
  l->stats_date = get_int(cur, 23);
  int64_t min_id = 0;
  cur.getInt64(24, &ind, &min_id);
  l->minimum_id = ind || min_id == 0 ? 1 : min_id;
  l->base_layer_id = get_int(cur, 25);
  // Columns 26 to 36: origins and units, srtext, srid, object flags, tolerances. There
  // is no secondary reference on this DBMS: the row buffer's is marked empty or detached.
  return db_spatial_ref_fetch_coordref_at(inst, &cur, 26, l);
}

// Lower-cases a name of the filter record in place (names are stored folded).
void fold_identifier(VYRWCHAR* s) {
  for (; *s; ++s)
    if (*s >= u'A' && *s <= u'Z') *s = char16_t(*s + 32);
}

// The markers of one filter block in text order.
struct Bind {
  PgParamDef def;
  const VYRWCHAR* text = nullptr;  // null: the layer id
  int32_t id = 0;
};

void block_binds(LAYER_QUERY_PARAMS* p, std::vector<Bind>* out) {
  if (p->param_count == 0 && p->layer_id > 0) {
    out->push_back(Bind{{PG_CT_INTEGER, 4}, nullptr, p->layer_id});
    return;
  }
  for (int32_t i = 0; i < p->param_count && i < LAYER_PARAM_MAX; ++i) {
    switch (p->param_kinds[i]) {
      case LAYER_PARAM_DATABASE: fold_identifier(p->database_name); out->push_back(Bind{{PG_CT_STRING, 32}, p->database_name}); break;
      case LAYER_PARAM_TABLE: fold_identifier(p->table_name); out->push_back(Bind{{PG_CT_STRING, 160}, p->table_name}); break;
      case LAYER_PARAM_COLUMN: fold_identifier(p->spatial_column); out->push_back(Bind{{PG_CT_STRING, 32}, p->spatial_column}); break;
      case LAYER_PARAM_OWNER: fold_identifier(p->owner); out->push_back(Bind{{PG_CT_STRING, 32}, p->owner}); break;
      default: out->push_back(Bind{{PG_CT_INTEGER, 4}, nullptr, p->layer_id}); break;
    }
  }
}

int prepare_and_bind(DB_INSTANCE* inst, DB_STREAM* stream, DBCursor& cur, const std::u16string& sql,
                     const std::vector<Bind>& binds) {
  std::vector<PgParamDef> defs;
  for (const Bind& b : binds) defs.push_back(b.def);
  int rc = cur.prepareParams(inst, stream, sql.c_str(), int(defs.size()), defs.empty() ? nullptr : defs.data());
  for (size_t i = 0; rc == 0 && i < binds.size(); ++i)
    rc = binds[i].text ? cur.setWString(int(i + 1), 0, binds[i].text) : cur.setInt(int(i + 1), 0, binds[i].id);
  return rc;
}

// The values of a read's markers as text, as a statement sent ahead binds them.
std::vector<std::string> bind_texts(const std::vector<Bind>& binds) {
  std::vector<std::string> out;
  for (const Bind& b : binds) out.push_back(b.text ? db_utf8(b.text) : std::to_string(b.id));
  return out;
}

void take_layer_row_ahead(DB_INSTANCE* inst, const PGresult* r) {
  inst->layer_row_ahead.answer(r);
}

// The rows asked for ahead for a read of `text` with `binds`, handed over once; null when
// none serve (another text or values, or a statement went on either connection since).
PGresult* layer_row_ahead_take(DB_INSTANCE* inst, const std::u16string& text, const std::vector<Bind>& binds) {
  PgRowsAhead& a = inst->layer_row_ahead;
  const bool serving = a.sent && a.primary_at == inst->primary_sends && a.secondary_at == inst->secondary_sends &&
                       a.sql == db_utf8(text) && a.values == bind_texts(binds);
  if (!serving) {
    db_layer_row_ahead_drop(inst);
    return nullptr;
  }
  if (!a.answered) db_pipeline_settle(inst, inst->primary, false);  // the answers on their way, nothing sent
  PGresult* rows = a.answered ? a.rows.release() : nullptr;
  db_layer_row_ahead_drop(inst);
  return rows;
}

// The discovery query of a filter: each name present narrows it, in this order.
int discovery_query(LAYER_QUERY_PARAMS* p, std::u16string* sql, std::vector<Bind>* binds) {
  *sql = kDiscovery;
  const struct {
    VYRWCHAR* name;
    const char16_t* condition;
    int32_t size;
  } parts[] = {{p->database_name, u" AND TABLE_CATALOG = $", 32},
               {p->table_name, u" AND TABLE_NAME = $", 160},
               {p->spatial_column, u" AND COLUMN_NAME = $", 32},
               {p->owner, u" AND TABLE_SCHEMA = $", 32}};
  for (const auto& part : parts) {
    if (!part.name[0]) continue;
    fold_identifier(part.name);
    binds->push_back(Bind{{PG_CT_STRING, part.size}, part.name});
    *sql += part.condition + vyr::core::widen(std::to_string(binds->size()).c_str());
  }
  return binds->empty() ? QO_LAYER_NOEXIST : 0;
}

// Copies a reference's values into the caller's, which keeps its own text buffer
// (1,024 bytes or more, as every layer record's).
int copy_coordref(const KxCoordRef* src, KxCoordRef* dst) {
  char* text = dst->description;
  if (int32_t rc = KxCoordRefDuplicate(src, dst)) {
    dst->description = text;
    return MUB_map_shape_error_to_vyr(rc);
  }
  dst->description = text;
  if (text) {
    size_t n = src->description ? std::strlen(src->description) : 0;
    if (n >= size_t(kReadRefTextBytes)) n = kReadRefTextBytes - 1;
    if (n) std::memcpy(text, src->description, n);
    text[n] = 0;
  }
  return 0;
}

struct ColumnParts {
  VYRWCHAR database[PG_DB_PART_LEN] = {};
  VYRWCHAR owner[PG_OWNER_PART_LEN] = {};
  VYRWCHAR table[PG_TABLE_PART_LEN] = {};
  VYRWCHAR column[PG_COLUMN_PART_LEN] = {};
  bool ok = false;
};

bool same_read_name(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b) == 0; }

// Whether a select-list entry names the row's spatial column.
bool names_row(DB_INSTANCE* inst, const ColumnParts& n, const QO_LAYER& row) {
  if (!n.ok) return false;
  bool star = same_read_name(inst, n.column, u"*");
  if (n.owner[0]) {
    bool table = (!n.database[0] || same_read_name(inst, n.database, row.database_name)) && same_read_name(inst, n.owner, row.owner) &&
                 same_read_name(inst, n.table, row.table_name);
    if (table && (star || same_read_name(inst, n.column, row.spatial_column))) return true;
    // owner.column written as table.column
    return same_read_name(inst, row.owner, n.owner) && same_read_name(inst, row.spatial_column, n.table);
  }
  if (n.table[0]) return same_read_name(inst, n.table, row.table_name) && (star || same_read_name(inst, n.column, row.spatial_column));
  return star || same_read_name(inst, n.column, row.spatial_column) || same_read_name(inst, n.column, u"QO_ROW_ID");
}

}  // namespace

bool db_layer_row_ahead(DB_INSTANCE* inst, const VYRWCHAR* table, PgWarmStatement* out) {
  db_layer_row_ahead_drop(inst);
  if (!inst || !table || !out || !inst->open.system_tables || !inst->common.backend) return false;
  std::u16string sql;
  LAYER_QUERY_PARAMS params{};
  if (db_layer_cache_lookup_statement(inst, table, inst->user_name, &sql, &params) != 0) return false;
  std::vector<Bind> binds;
  block_binds(&params, &binds);
  PgRowsAhead& a = inst->layer_row_ahead;
  a.sql = db_utf8(sql);
  a.values = bind_texts(binds);
  a.sent = true;
  a.primary_at = inst->primary_sends;
  *out = PgWarmStatement(a.sql, int32_t(a.values.size()), take_layer_row_ahead, a.values);
  out->format = 1;  // the form the look-up's own read takes its rows in
  return true;
}

void db_layer_row_ahead_mark(DB_INSTANCE* inst) {
  if (inst && inst->layer_row_ahead.sent) inst->layer_row_ahead.secondary_at = inst->secondary_sends;
}

void db_layer_row_ahead_drop(DB_INSTANCE* inst) {
  if (inst) inst->layer_row_ahead = PgRowsAhead{};
}

int db_layer_read_row(DB_INSTANCE* inst, DBCursor* cur, QO_LAYER* layer) {
  if (!inst || !cur || !layer) return QO_INVALID_POINTER;
  CommonInstanceState* st = common_state(inst);
  if (!st->layer_coordref_alloc || !layer->coordref) {
    if (int rc = db_coordref_create_with_text(&layer->coordref, kReadRefTextBytes)) return rc;
    st->layer_coordref_alloc = 1;
  }
  return inst->open.system_tables ? read_layers_row(inst, *cur, layer) : read_discovered(inst, *cur, layer);
}

int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* filter, int32_t store_mode, int32_t copy) {
  if (!inst || !layer || !filter || (copy == 0 && !*layer)) return QO_INVALID_POINTER;
  std::u16string text;
  std::vector<Bind> binds;
  if (inst->open.system_tables) {
    if (!sql) return QO_INVALID_POINTER;
    text = sql;
    block_binds(filter, &binds);
  } else {
    // Discovered columns have no layer ids: an id names no layer here.
    if (filter->layer_id > 0) return QO_LAYER_NOEXIST;
    if (int rc = discovery_query(filter, &text, &binds)) return rc;
  }
  // As in a query's layer read, below.
  const bool columns_on_their_way = db_table_columns_on_their_way(inst);
  DBCursor cur;
  int rc = 0;
  if (PGresult* rows = inst->open.system_tables ? layer_row_ahead_take(inst, text, binds) : nullptr) {
    rc = cur.adoptRows(inst, rows);
  } else {
    cur.prepareAtFirstExecute();
    cur.readsOnly();
    rc = prepare_and_bind(inst, stream, cur, text, binds);
    if (rc == 0) rc = cur.execute();
  }
  db_table_columns_keep_through_read(inst, columns_on_their_way);
  if (rc == QO_NO_MORE_ROWS) return QO_LAYER_NOEXIST;
  if (rc != 0) return rc;

  // The row goes into a scratch record whose references this read owns.
  QO_LAYER scratch = {};
  rc = db_coordref_create_with_text(&scratch.coordref, LAYER_COORDREF_TEXT_BYTES);
  if (rc == 0) rc = db_coordref_create_with_text(&scratch.secondary_coordref, LAYER_COORDREF_TEXT_BYTES);
  CommonInstanceState* st = common_state(inst);
  const int32_t saved[2] = {st->layer_coordref_alloc, st->layer_sec_coordref_alloc};
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 1;
  if (rc == 0) rc = db_layer_read_row(inst, &cur, &scratch);
  st->layer_coordref_alloc = saved[0];
  st->layer_sec_coordref_alloc = saved[1];
  if (rc == 0 && copy == 0) {
    QO_LAYER* dst = *layer;
    db_layer_assign_keeping_coordrefs(dst, scratch);
    KxCoordRef* cr = dst->coordref;
    KxCoordRef* cr2 = dst->secondary_coordref;
    if (cr) rc = copy_coordref(scratch.coordref, cr);
    if (rc == 0 && cr2) cr2->state_flags |= KX_CR_STATE_EMPTY;
  } else if (rc == 0) {
    QO_LAYER* cached = nullptr;
    rc = db_layer_cache_store(inst, stream, &scratch, &cached, store_mode);
    *layer = cached;
  }
  db_coordref_free_with_text(scratch.coordref);
  db_coordref_free_with_text(scratch.secondary_coordref);
  return rc;
}

int _db_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* filters,
                               int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables, const VYRWCHAR* sql, int32_t filter_count) {
  if (!inst || !sql || (filter_count > 0 && !filters)) return QO_INVALID_POINTER;
  std::vector<Bind> binds;
  if (filter_count > 0 && filters[0].param_count == 0 && filters[0].layer_id > 0)
    block_binds(&filters[0], &binds);
  else
    for (int32_t b = 0; b < filter_count; ++b) block_binds(&filters[b], &binds);
  // A table's columns asked for ahead with its registration still serve its describe
  // after this read, which changes nothing.
  const bool columns_on_their_way = db_table_columns_on_their_way(inst);
  DBCursor cur;
  if (int rc = prepare_and_bind(inst, stream, cur, sql, binds)) return rc;
  int rc = S_construct_layers_cache(inst, stream, &cur, column_count, columns, table_count, tables);
  db_table_columns_keep_through_read(inst, columns_on_their_way);
  return rc;
}

int S_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, DBCursor* cur, int32_t column_count,
                             const VYRWCHAR* const* columns, int32_t table_count, const VYRWCHAR* const* tables) {
  if (!inst || !cur) return QO_INVALID_POINTER;
  (void)table_count;
  (void)tables;  // no versioned read position to record on this DBMS
  CommonInstanceState* st = common_state(inst);
  db_stream_set_layer(stream, nullptr);
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  int rc = cur->executeRowset(kQueryBlock);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;

  // The select list, blanks removed; parts not written stay empty.
  std::vector<ColumnParts> names(column_count > 0 ? size_t(column_count) : 0);
  for (int32_t k = 0; k < column_count; ++k) {
    if (!columns || !columns[k]) continue;
    std::u16string text(columns[k]);
    std::vector<VYRWCHAR> buf(text.begin(), text.end());
    buf.push_back(0);
    MUB_RemoveSpaces(buf.data());
    ColumnParts& n = names[size_t(k)];
    n.ok = db_parse_column_name_with_owner(inst, buf.data(), nullptr, n.database, n.owner, n.table, n.column) == 0;
    // The parser fills the current database in; only a written one narrows the match.
    if (n.ok && !n.table[0]) n.database[0] = 0;
  }

  std::set<const QO_LAYER*> added;
  int16_t counter = 0;
  int failure = 0;
  QO_LAYER row = {};
  while (true) {
    rc = db_layer_read_row(inst, cur, &row);
    for (size_t k = 0; rc == 0 && failure == 0 && k < names.size(); ++k) {
      if (!names_row(inst, names[k], row)) continue;
      failure = db_layer_cache_add_for_stream(inst, stream, &row, &counter);
      if (failure == 0 && stream && db_stream_get_layer(stream)) added.insert(db_stream_get_layer(stream));
    }
    if (st->layer_coordref_alloc) db_layer_free_coordref(inst, &row);
    if (st->layer_sec_coordref_alloc) db_layer_free_secondary_coordref(inst, &row);
    if (rc != 0 || failure != 0) break;
    rc = cur->fetch();
    if (rc != 0) break;
  }
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  if (failure != 0) return failure;
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (added.size() > 1 || counter > 1) {
    db_stream_set_layer(stream, nullptr);
    return QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  return 0;
}

std::u16string db_stream_get_user(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return {};
  return db_current_user(stream->common.instance);
}

}  // namespace vyr::pg
