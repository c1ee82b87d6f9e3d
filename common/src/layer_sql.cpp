// The composer of the layer SELECTs from a DBMS's texts (layer_dialects.cpp). Names and
// values never go into a text as literals: every back-end binds them, in the order
// database, table, column, owner.
#include "layer_sql.h"

#include <vector>

#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

const std::u16string& table_of(const LayerTables& t, char letter) {
  switch (letter) {
    case 'S': return t.srid;
    case 'A': return t.srid_aux;
    default: return t.layers;
  }
}

// Expands %s (columns), %U (names in order) and %d (numbers in order).
std::u16string expand(const char* tmpl, const char* columns, const std::vector<std::u16string>& names,
                      const std::vector<int64_t>& numbers) {
  std::u16string out;
  size_t ni = 0, di = 0;
  for (const char* p = tmpl; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += vyr::core::widen(columns ? columns : "");
      ++p;
    } else if (p[0] == '%' && p[1] == 'U') {
      if (ni < names.size()) out += names[ni++];
      ++p;
    } else if (p[0] == '%' && p[1] == 'd') {
      if (di < numbers.size()) out += vyr::core::widen(std::to_string(numbers[di++]).c_str());
      ++p;
    } else {
      out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    }
  }
  return out;
}

std::vector<std::u16string> names_of(const LayerTables& t, const char* letters) {
  std::vector<std::u16string> v;
  for (const char* p = letters; p && *p; ++p) v.push_back(table_of(t, *p));
  return v;
}

int count_markers(const char* frag, MarkerStyle style) {
  int n = 0;
  for (const char* p = frag; *p; ++p) {
    if (style == MarkerStyle::Dollar && p[0] == '$' && p[1] == '%') ++n;
    if (style == MarkerStyle::Question && *p == '?') ++n;
  }
  return n;
}

// Appends a condition fragment: numbers its $ markers from *next and records kinds.
void append_fragment(const LayerSqlDialect& d, const char* frag, const char* kinds, int* next,
                     std::u16string* sql, LAYER_QUERY_PARAMS* p) {
  std::vector<int64_t> numbers;
  if (d.markers == MarkerStyle::Dollar) {
    int n = count_markers(frag, d.markers);
    for (int i = 0; i < n; ++i) numbers.push_back((*next)++);
  }
  *sql += expand(frag, nullptr, {}, numbers);
  if (d.records_kinds)
    for (const char* k = kinds; k && *k; ++k)
      if (p->param_count < LAYER_PARAM_MAX) p->param_kinds[p->param_count++] = *k - '0';
}

}  // namespace

const LayerSqlDialect& layer_dialect(BackendServices* backend) {
  const LayerSqlDialect* d = backend ? backend->facts().layer_sql : nullptr;
  return d ? *d : layer_sql_generic();
}

int layer_copy_name(VYRWCHAR* dst, int32_t capacity, const std::u16string& src) {
  return capacity > 0 && vyr::core::wcopy_fit(dst, size_t(capacity), src) ? 0 : QO_INVALID_PARAM_VALUE;
}

int sql_quote_literal(const std::u16string& value, std::u16string* out) {
  out->clear();
  for (char16_t c : value) {
    if (c == 0) return QO_INVALID_PARAM_VALUE;
    if (c == u'\'') *out += u'\'';
    *out += c;
  }
  return 0;
}

LayerTables layer_tables(BackendServices* backend, DB_INSTANCE* instance) {
  LayerTables t;
  t.layers = backend->layers_table(instance);
  t.srid = backend->srid_table(instance);
  t.srid_aux = backend->srid_aux_table(instance);
  return t;
}

int layer_sql_by_id(const LayerSqlDialect& d, const LayerTables& t, int32_t layer_id,
                    bool revalidation, LayerSelect* out) {
  *out = LayerSelect{};
  std::vector<int64_t> numbers;
  // Dollar markers start at 1; the default dialect writes the id itself.
  numbers.push_back(d.markers == MarkerStyle::Dollar ? 1 : layer_id);
  out->sql = expand(d.by_id, d.columns, names_of(t, d.by_id_tables), numbers);
  out->uses_block = true;
  out->params.layer_id = layer_id;
  bool kind = revalidation ? d.by_id_kind_on_revalidate : d.by_id_kind_on_miss;
  if (kind) out->params.param_kinds[out->params.param_count++] = LAYER_PARAM_LAYER_ID;
  if (d.markers == MarkerStyle::Question && !count_markers(d.by_id, d.markers))
    out->params.layer_id = 0;  // the id is in the text
  return 0;
}

int layer_sql_by_name(const LayerSqlDialect& d, const LayerTables& t, const std::u16string& database,
                      const std::u16string& owner, const std::u16string& table,
                      const std::u16string& column, bool refresh, LayerSelect* out) {
  *out = LayerSelect{};
  LAYER_QUERY_PARAMS* p = &out->params;
  out->uses_block = true;
  int next = 1;
  if (!database.empty()) {
    if (!d.name_base_db) return QO_LAYER_NOEXIST;
    std::vector<int64_t> numbers;
    if (d.markers == MarkerStyle::Dollar) numbers.push_back(next++);
    out->sql = expand(d.name_base_db, d.columns, names_of(t, d.name_base_db_tables), numbers);
    bool kind = d.records_kinds && d.name_base_db_kinds[0];
    if (kind) p->param_kinds[p->param_count++] = LAYER_PARAM_DATABASE;
    if (kind || d.binds_database) {
      if (int rc = layer_copy_name(p->database_name, QO_LAYER_NAME_LEN, database)) return rc;
    }
  } else {
    out->sql = expand(d.name_base, d.columns, names_of(t, d.name_base_tables), {});
  }
  if (int rc = layer_copy_name(p->table_name, QO_LAYER_TABLE_LEN, table)) return rc;
  if (refresh || !column.empty()) {
    append_fragment(d, refresh ? d.refresh_cond_table_column : d.cond_table_column, "13", &next,
                    &out->sql, p);
    if (int rc = layer_copy_name(p->spatial_column, QO_LAYER_NAME_LEN, column)) return rc;
    p->bind_column = d.markers == MarkerStyle::Named;
  } else {
    append_fragment(d, d.cond_table, "1", &next, &out->sql, p);
  }
  p->bind_table = d.markers == MarkerStyle::Named;
  if (!owner.empty() && d.cond_owner) {
    append_fragment(d, d.cond_owner, "2", &next, &out->sql, p);
    if (int rc = layer_copy_name(p->owner, QO_LAYER_NAME_LEN, owner)) return rc;
    p->bind_owner = d.markers == MarkerStyle::Named;
  }
  return 0;
}

std::u16string layer_sql_load_head(const LayerSqlDialect& d, const LayerTables& t) {
  return vyr::core::widen(d.columns) + expand(d.load_from, nullptr, names_of(t, d.load_from_tables), {});
}

int layer_sql_load_condition(const LayerSqlDialect& d, int32_t b, const std::u16string& database,
                             const std::u16string& owner, const std::u16string& table,
                             std::u16string* sql, LAYER_QUERY_PARAMS* p) {
  // $ markers go on from the blocks before: every block binds its own values.
  int next = 1;
  if (d.markers == MarkerStyle::Dollar)
    for (size_t i = 0; i + 1 < sql->size(); ++i)
      if ((*sql)[i] == u'$' && (*sql)[i + 1] >= u'0' && (*sql)[i + 1] <= u'9') ++next;
  bool with_db = !database.empty() && d.binds_database;
  if (d.markers == MarkerStyle::Named) {
    *sql += expand(d.load_table, nullptr, {}, {b});
    p->bind_table = 1;
  } else {
    append_fragment(d, with_db ? d.load_db_table : d.load_table,
                    with_db ? d.load_db_table_kinds : d.load_table_kinds, &next, sql, p);
    if (with_db)
      if (int rc = layer_copy_name(p->database_name, QO_LAYER_NAME_LEN, database)) return rc;
  }
  if (int rc = layer_copy_name(p->table_name, QO_LAYER_TABLE_LEN, table)) return rc;
  if (!owner.empty() && d.load_owner) {
    if (d.markers == MarkerStyle::Named) {
      *sql += expand(d.load_owner, nullptr, {}, {b});
      p->bind_owner = 1;
    } else {
      append_fragment(d, d.load_owner, "2", &next, sql, p);
    }
    if (int rc = layer_copy_name(p->owner, QO_LAYER_NAME_LEN, owner)) return rc;
  }
  *sql += u" OR ";
  return 0;
}

void layer_sql_load_finish(std::u16string* sql) {
  static const std::u16string kOr = u" OR ";
  if (sql->size() >= kOr.size() && sql->compare(sql->size() - kOr.size(), kOr.size(), kOr) == 0)
    sql->resize(sql->size() - kOr.size());
  *sql += u")";
}

std::u16string layer_sql_listing(const LayerSqlDialect& d, const LayerTables& t,
                                 const std::u16string& current_database) {
  auto names = names_of(t, d.listing_tables);
  if (d.listing_current_database) {
    std::u16string quoted;
    if (sql_quote_literal(current_database, &quoted) != 0) quoted.clear();
    names.push_back(quoted);
  }
  return expand(d.listing, d.columns, names, {});
}

}  // namespace vyr::common
