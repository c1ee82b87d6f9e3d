// Layer lookups by table name, the layers of a query's tables, and the layer listing.

#include <vector>

#include "layer_cache_internal.h"
#include "layer_sql.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

constexpr int kNotFound = -901;

bool starts_with(const std::u16string& s, const std::u16string& prefix, bool nocase) {
  if (prefix.empty() || s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = s[i], b = prefix[i];
    if (nocase) {
      a = vyr::core::ascii_upper(a);
      b = vyr::core::ascii_upper(b);
    }
    if (a != b) return false;
  }
  return true;
}

using vyr::core::wequal_nocase;

bool is_item_table(const std::u16string& table) {
  for (const char* t : {"KWX_ITEMRELATIONSHIPS", "KWX_ITEMRELATIONSHIPTYPES", "KWX_ITEMTYPES"})
    if (wequal_nocase(table, vyr::core::widen(t))) return true;
  return false;
}

// Revalidates a slot found by names: a changed stamp or row reads its own names again.
int revalidate_by_name(DB_INSTANCE* instance, DB_STREAM* stream, int32_t slot) {
  LAYER_CACHE* c = cache_of(instance);
  if (c->bulk) return 0;
  QO_LAYER* r = c->records[slot];
  if (slot_current(instance, slot)) return 0;
  // Copies: the refresh rewrites the record the names come from.
  std::u16string db(r->database_name), owner(r->owner), table(r->table_name), col(r->spatial_column);
  return db_layer_cache_refresh_by_name(instance, stream, db.c_str(), owner.c_str(), table.c_str(),
                                        col.c_str());
}

int32_t find_by_name(DB_INSTANCE* instance, const ObjectName& name, const std::u16string& column) {
  LAYER_CACHE* c = cache_of(instance);
  BackendServices* be = common_state(instance)->backend;
  uint32_t session = be->current_vyr_id(instance);
  for (int32_t i = 0; i < c->in_use; ++i) {
    const QO_LAYER* r = c->records[i];
    if (r->layer_id == QO_LAYER_ID_EMPTY || c->keys[i].session != session) continue;
    if (!be->compare_names(r->database_name, name.database.c_str())) continue;
    if (!name.owner.empty() && !be->compare_names(r->owner, name.owner.c_str())) continue;
    if (!be->compare_names(r->table_name, name.table.c_str())) continue;
    if (column.empty()) return i;
    if (be->compare_names(r->spatial_column, column.c_str())) return i;
    std::u16string sc(r->spatial_column);
    if (column.find(sc + u".LEN") != std::u16string::npos ||
        column.find(sc + u".AREA") != std::u16string::npos)
      return i;
  }
  return -1;
}

}  // namespace

namespace {

// What a look-up by name finds before it reads: the cached slot of the name (-1 for
// none) or, without one, the statement that reads the layer.
int by_name_plan(DB_INSTANCE* instance, const VYRWCHAR* table, const VYRWCHAR* column,
                 const VYRWCHAR* default_owner, int32_t* slot, LayerSelect* sel) {
  *slot = -1;
  CommonInstanceState* st = common_state(instance);
  LAYER_CACHE* c = st->layer_cache;
  if (!c || !c->records) return QO_FAILURE;
  BackendServices* be = st->backend;
  const LayerSqlDialect& d = layer_dialect(be);
  if (!table || !table[0]) return QO_INVALID_LAYER_NAME;

  std::u16string column_part;
  bool has_column = column && column[0];
  if (has_column) {
    ColumnName cn;
    if (int rc = be->parse_column_name(instance, column, default_owner, &cn)) return rc;
    column_part = cn.column;
  }
  ObjectName name;
  if (int rc = be->parse_table_name(instance, table, default_owner, &name)) return rc;

  std::u16string cache_column;
  if (has_column)
    if (int rc = fold_name(instance, column, d.cache_lower_case, &cache_column)) return rc;
  *slot = find_by_name(instance, name, cache_column);
  if (*slot >= 0) return 0;

  std::u16string select_column;
  if (has_column) {
    std::u16string value = column_part.empty() ? std::u16string(column) : column_part;
    if (int rc = fold_name(instance, value.c_str(), d.lower_case_names, &select_column)) return rc;
  }
  return layer_sql_by_name(d, layer_tables(be, instance), name.database, name.owner, name.table,
                           select_column, false, sel);
}

}  // namespace

int lookup_by_table_name(DB_INSTANCE* instance, DB_STREAM* stream, const VYRWCHAR* table,
                         const VYRWCHAR* column, const VYRWCHAR* default_owner, QO_LAYER** out) {
  int32_t slot = -1;
  LayerSelect sel;
  if (int rc = by_name_plan(instance, table, column, default_owner, &slot, &sel)) return rc;
  LAYER_CACHE* c = cache_of(instance);
  if (slot >= 0) {
    if (int rc = revalidate_by_name(instance, stream, slot)) return rc;
    *out = c->records[slot];
    return 0;
  }
  QO_LAYER* rec = nullptr;
  int rc = common_state(instance)->backend->read_layer(instance, stream, sel.sql.c_str(), &rec, &sel.params,
                                                       LAYER_STORE_ADD, true);
  if (rc) return rc;
  if (!rec) return QO_LAYER_NOEXIST;
  *out = rec;
  return 0;
}

namespace {

// After a read for a query: the tables whose "*" was selected have every layer cached.
void mark_star_tables(DB_INSTANCE* instance, const std::vector<ObjectName>& read,
                      int32_t column_count, const VYRWCHAR* const* columns) {
  LAYER_CACHE* c = cache_of(instance);
  BackendServices* be = common_state(instance)->backend;
  uint32_t session = be->current_vyr_id(instance);
  for (int32_t i = 0; i < c->in_use; ++i) {
    const QO_LAYER* r = c->records[i];
    if (r->layer_id == QO_LAYER_ID_EMPTY || c->keys[i].session != session) continue;
    bool was_read = false;
    for (const ObjectName& n : read)
      was_read = was_read || (be->compare_names(r->database_name, n.database.c_str()) &&
                              be->compare_names(r->owner, n.owner.c_str()) &&
                              be->compare_names(r->table_name, n.table.c_str()));
    if (!was_read) continue;
    for (int32_t k = 0; k < column_count; ++k) {
      std::u16string col;
      if (fold_name(instance, columns[k], layer_dialect(be).cache_lower_case, &col) != 0) continue;
      if (be->equal_column_names(instance, col.c_str(), r->database_name, r->owner, r->table_name, u"*")) {
        c->keys[i].whole_table = 1;
        break;
      }
    }
  }
}

}  // namespace


}  // namespace vyr::common

using namespace vyr::common;

int db_layer_cache_refresh_by_name(DB_INSTANCE* instance, DB_STREAM* stream,
                                   const VYRWCHAR* database, const VYRWCHAR* owner,
                                   const VYRWCHAR* table, const VYRWCHAR* column) {
  BackendServices* be = common_state(instance)->backend;
  LayerSelect sel;
  auto s = [](const VYRWCHAR* p) { return std::u16string(p ? p : u""); };
  if (int rc = layer_sql_by_name(layer_dialect(be), layer_tables(be, instance), s(database),
                                 s(owner), s(table), s(column), true, &sel))
    return rc;
  QO_LAYER* rec = nullptr;
  int rc = be->read_layer(instance, stream, sel.sql.c_str(), &rec, &sel.params, LAYER_STORE_REFRESH, true);
  if (rc) return rc;
  if (!rec) return QO_LAYER_NOEXIST;
  return set_record_access(instance, stream, rec);
}

int db_layer_cache_lookup_statement(DB_INSTANCE* instance, const VYRWCHAR* table, const VYRWCHAR* default_owner,
                                    std::u16string* sql, LAYER_QUERY_PARAMS* params) {
  if (!instance || !sql || !params) return QO_INVALID_POINTER;
  try {
    int32_t slot = -1;
    LayerSelect sel;
    if (int rc = by_name_plan(instance, table, nullptr, default_owner, &slot, &sel)) return rc;
    if (slot >= 0) return 1;
    *sql = std::move(sel.sql);
    *params = sel.params;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_layer_cache_match_query(DB_INSTANCE* instance, DB_STREAM* stream, int32_t column_count,
                               const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables) {
  CommonInstanceState* st = common_state(instance);
  LAYER_CACHE* c = st->layer_cache;
  if (!c || !c->records) return QO_FAILURE;
  BackendServices* be = st->backend;
  const LayerSqlDialect& d = layer_dialect(be);
  db_stream_set_layer(stream, nullptr);
  if (table_count <= 0) return 0;

  std::u16string user = be->stream_user(stream);
  std::vector<ObjectName> names(table_count);
  for (int32_t t = 0; t < table_count; ++t)
    if (int rc = be->parse_table_name(instance, tables[t], user.c_str(), &names[t])) return rc;
  std::vector<std::u16string> cols(column_count > 0 ? column_count : 0);
  for (int32_t k = 0; k < column_count; ++k)
    if (int rc = fold_name(instance, columns[k], d.cache_lower_case, &cols[k])) return rc;

  // Every cached layer of a table is examined, not only the first: a table may have
  // several spatial columns, each cached in a slot of its own. The cache answers for a
  // table only when it is sure: a select-list column names one of its cached layers, or
  // the cache holds every layer of the table. "*" names every layer of its table, so it
  // needs the whole table (two cached layers already make it -133).
  int32_t remaining = table_count;
  int32_t shape_columns = 0;
  uint32_t session = be->current_vyr_id(instance);
  for (int32_t t = 0; t < table_count; ++t) {
    const ObjectName& n = names[t];
    if (is_item_table(n.table)) {
      --remaining;
      continue;
    }
    bool cached = false, whole = false, named = false, star = false;
    for (int32_t i = 0; i < c->in_use; ++i) {
      QO_LAYER* r = c->records[i];
      if (r->layer_id == QO_LAYER_ID_EMPTY || c->keys[i].session != session) continue;
      bool match = d.collate_nocase
                       ? wequal_nocase(r->database_name, n.database) && wequal_nocase(r->table_name, n.table)
                       : n.database == r->database_name && n.owner == r->owner && n.table == r->table_name;
      if (!match) continue;
      if (int rc = revalidate_by_name(instance, stream, i)) return rc;
      cached = true;
      whole = whole || c->keys[i].whole_table;
      std::u16string sc(r->spatial_column);
      for (const std::u16string& col : cols) {
        bool shape = false, refers = false;
        if (starts_with(col, sc, d.collate_nocase) && col.size() == sc.size()) {
          shape = true;
        } else if (starts_with(col, sc, d.collate_nocase) && col[sc.size()] == u'.') {
          refers = true;
        } else if (be->equal_column_names(instance, col.c_str(), r->database_name, r->owner,
                                          r->table_name, sc.c_str())) {
          shape = true;
        } else if (be->equal_column_names(instance, col.c_str(), r->database_name, r->owner,
                                          r->table_name, u"*")) {
          shape = star = true;
        } else if (be->equal_column_names(instance, col.c_str(), r->database_name, r->owner,
                                          r->table_name, u"QO_ROW_ID")) {
          refers = true;
        }
        if (shape && ++shape_columns > 1) {
          db_stream_set_layer(stream, nullptr);
          return QO_MULTIPLE_SPATIAL_COLUMNS;
        }
        if (shape || refers) {
          named = true;
          QO_LAYER* current = db_stream_get_layer(stream);
          if (current && current != r) {
            db_stream_set_layer(stream, nullptr);
            return QO_MULTIPLE_SPATIAL_COLUMNS;
          }
          db_stream_set_layer(stream, r);
          be->state_select_set_spatial_pos(stream, t);
        }
      }
    }
    if (cached && (whole || (named && !star))) --remaining;
  }
  if (remaining != 0) db_stream_set_layer(stream, nullptr);
  return remaining == 0 ? 0 : kNotFound;
}

int db_layer_cache_load_tables(DB_INSTANCE* instance, DB_STREAM* stream, int32_t column_count,
                               const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables) {
  if (!instance) return QO_INVALID_POINTER;
  try {
    if (stream) {
      int rc = db_layer_cache_match_query(instance, stream, column_count, columns, table_count, tables);
      if (rc != kNotFound) return rc;
    }
    BackendServices* be = common_state(instance)->backend;
    const LayerSqlDialect& d = layer_dialect(be);
    std::u16string sql = layer_sql_load_head(d, layer_tables(be, instance));
    std::vector<LAYER_QUERY_PARAMS> blocks(table_count > 0 ? table_count : 0);
    std::u16string user = be->stream_user(stream);
    int32_t qualifying = 0;
    std::vector<ObjectName> read;
    for (int32_t t = 0; t < table_count; ++t) {
      RegistrationSummary reg;
      if (be->registration_by_name(instance, tables[t], &reg) != 0) continue;
      if (!(reg.flags & REG_FLAG_HAS_LAYER)) continue;
      ObjectName n;
      if (int rc = be->parse_table_name(instance, tables[t], user.c_str(), &n)) return rc;
      if (int rc = layer_sql_load_condition(d, qualifying, n.database, n.owner, n.table, &sql,
                                            &blocks[qualifying]))
        return rc;
      read.push_back(n);
      ++qualifying;
    }
    if (qualifying == 0) return 0;
    layer_sql_load_finish(&sql);
    int rc = be->read_layers_for_query(instance, stream, blocks.data(), column_count, columns,
                                       table_count, tables, sql.c_str(), qualifying);
    // "*" named every layer of its table, so the read cached all of them.
    if (rc == 0 || rc == QO_MULTIPLE_SPATIAL_COLUMNS) mark_star_tables(instance, read, column_count, columns);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
