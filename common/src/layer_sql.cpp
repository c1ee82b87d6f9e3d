// Per-DBMS texts of the layer SELECTs. Each text is kept exactly as the DBMS's reader
// expects it (the readers fetch by position). Names and values never go into a text as
// literals: every back-end binds them, in the order database, table, column, owner.
#include "layer_sql.h"

#include <vector>

#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

#define L_COMMON_HEAD                                                                        \
  "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, " \
  "minm, maxz, maxm, eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, "       \
  "spatial_column, cdate, layer_config, optimal_array_size, stats_date, ly.minimum_id, "   \
  "base_layer_id, "

const char kColumnsOra[] = L_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, "
    "sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";
const char kColumnsDef[] = L_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, "
    "sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";
const char kColumnsMss[] = L_COMMON_HEAD
    "sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, "
    "ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol, sr.auth_srid, "
    "sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags";
const char kColumnsIfx[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, "
    "layer_mask, database_name, table_name, owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, minimum_id, base_layer_id, sr.falsex, sr.falsey, "
    "sr.xyunits, sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,"
    "sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, "
    "sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags";
const char kColumnsDb2[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm,eflags, "
    "layer_mask, database_name, table_name, owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, minimum_id, base_layer_id, sr.x_offset falsex, "
    "sr.y_offset falsey, sr.x_scale xyunits, sr.z_offset falsez, sr.z_scale zunits, "
    "sr.m_offset falsem, sr.m_scale munits, sr.definition srtext, ly.srid, sra.object_flags, "
    "sra.xycluster_tol, sra.zcluster_tol, sra.mcluster_tol, sr2.x_offset falsex, "
    "sr2.y_offset falsey, sr2.x_scale xyunits, sr2.z_offset falsez, sr2.z_scale zunits, "
    "sr2.m_offset falsem, sr2.m_scale munits, ly.secondary_srid, sra2.object_flags ";
const char kColumnsPg[] = L_COMMON_HEAD
    "falsex, falsey, xyunits, falsez,zunits, falsem, munits, srtext, ly.srid, object_flags,"
    "xycluster_tol, zcluster_tol, mcluster_tol";
const char kColumns15[] =
    "SELECT layer_id, ly.description, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, "
    "layer_mask, table_name, spatial_column, cdate, minimum_id, base_layer_id, falsex, falsey, "
    "xyunits, falsez,zunits, falsem, munits, srtext, ly.srid, object_flags,xycluster_tol, "
    "zcluster_tol, mcluster_tol";

#define FROM_JOIN "%s FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid, %U sr WHERE "
#define FROM_DB2                                                                          \
  "%s FROM %U ly LEFT OUTER JOIN %U sr2 LEFT OUTER JOIN %U sra2 ON sr2.srs_id = "         \
  "sra2.srs_id ON ly.secondary_srid = sr2.srs_id, %U sr LEFT OUTER JOIN %U sra ON "      \
  "sr.srs_id = sra.srs_id "
#define FROM_PLAIN "%s FROM %U ly, %U sr WHERE "

const LayerSqlDialect kOracle = {
    "oracle", MarkerStyle::Named,
    /*lower*/ false, /*kinds*/ false, /*binds_database*/ false, /*owner*/ true,
    /*secondary*/ true, /*nocase*/ false, /*cache_lower*/ false, /*feature table*/ true,
    /*release priv*/ false, /*bulk skips*/ false, kColumnsOra,
    FROM_JOIN "ly.layer_id = :layer_id AND ly.srid = sr.srid", "LSS", false, false,
    // Oracle names carry no database: a database part names no layer here.
    nullptr, "", "",
    FROM_JOIN "ly.srid = sr.srid", "LSS",
    " AND ly.table_name = :table_name AND spatial_column = :column_name",
    " AND ly.table_name = :table_name",
    " AND ly.table_name = :table_name AND spatial_column = :column_name",
    " AND ly.owner = :owner_name",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid, %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " table_name = :table_name%d ", " table_name = :table_name%d ",
    " AND owner = :owner_name%d ", "", "",
    FROM_JOIN "ly.srid = sr.srid ORDER BY layer_id", "LSS", false};

const LayerSqlDialect kInformix = {
    "informix", MarkerStyle::Question,
    true, true, true, true, true, false, /*cache_lower*/ true, true, true, false, kColumnsIfx,
    FROM_JOIN "ly.layer_id = ? AND ly.srid = sr.srid", "LSS", true, true,
    FROM_JOIN "ly.srid = sr.srid AND ly.database_name = ?", "LSS", "0",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid,  %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    FROM_JOIN "ly.srid = sr.srid AND ly.database_name = lower('%U') ORDER BY layer_id", "LSS", true};

const LayerSqlDialect kSqlServer = {
    "sqlserver", MarkerStyle::Question,
    false, false, true, true, true, false, false, /*feature table*/ false, true,
    /*bulk skips*/ true, kColumnsMss,
    FROM_JOIN "ly.layer_id = ? AND ly.srid = sr.srid", "LSS", false, false,
    FROM_JOIN "ly.srid = sr.srid AND ly.database_name = ?", "LSS", "",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ? ", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid,  %U sr WHERE ly.srid = sr.srid AND (",
    "LSS", " database_name = ? AND table_name = ?", " table_name = ?", " AND owner = ?", "", "",
    FROM_JOIN "ly.srid = sr.srid ", "LSS", false};

const LayerSqlDialect kDb2 = {
    "db2", MarkerStyle::Question,
    false, true, true, true, true, false, false, true, true, false, kColumnsDb2,
    FROM_DB2 "WHERE ly.layer_id = ? AND ly.srid = sr.srs_id", "LSASA", true, true,
    FROM_DB2 "WHERE ly.srid = sr.srs_id AND ly.database_name = ?", "LSASA", "0",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly LEFT OUTER JOIN %U sr2 LEFT OUTER JOIN %U sra2 ON sr2.srs_id = sra2.srs_id ON "
    "ly.secondary_srid = sr2.srs_id, %U sr LEFT OUTER JOIN %U sra ON sr.srs_id = sra.srs_id "
    "WHERE ly.srid = sr.srs_id AND (",
    "LSASA", " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    FROM_DB2 " WHERE ly.srid = sr.srs_id ORDER BY layer_id", "LSASA", false};

const LayerSqlDialect kPostgres = {
    "postgresql", MarkerStyle::Dollar,
    true, true, true, true, /*secondary*/ false, false, false, false, true, false, kColumnsPg,
    FROM_PLAIN "ly.layer_id = $%d AND ly.srid = sr.srid", "LS", true, false,
    FROM_PLAIN "ly.srid = sr.srid AND ly.database_name = $%d", "LS", "0",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = $%d AND spatial_column = $%d", " AND ly.table_name = $%d",
    " AND ly.table_name = $%d AND spatial_column = $%d", " AND ly.owner = $%d",
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    " database_name = $%d AND table_name = $%d", "  table_name = $%d", " AND owner = $%d", "01", "1",
    FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

// Id 15: the database is not tested, names compare without case, no owner condition.
const LayerSqlDialect k15 = {
    "15", MarkerStyle::Question,
    true, true, false, /*owner*/ false, false, /*nocase*/ true, false, false, true, false, kColumns15,
    FROM_PLAIN "ly.layer_id = ? AND ly.srid = sr.srid", "LS", true, false,
    FROM_PLAIN "ly.srid = sr.srid", "LS", "",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? COLLATE NOCASE AND spatial_column = ? COLLATE NOCASE",
    " AND ly.table_name = ? COLLATE NOCASE",
    " AND ly.table_name = ? COLLATE NOCASE AND spatial_column = ? COLLATE NOCASE", nullptr,
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    "  table_name = ? COLLATE NOCASE", "  table_name = ? COLLATE NOCASE", nullptr, "1", "1",
    FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

// Every other DBMS (the light back-ends): positional markers bound by kinds; the layer
// id, a number, stays a literal.
const LayerSqlDialect kDefault = {
    "default", MarkerStyle::Question,
    false, true, true, true, true, false, false, true, true, false, kColumnsDef,
    FROM_PLAIN "ly.layer_id = %d AND ly.srid = sr.srid", "LS", false, false,
    FROM_PLAIN "ly.srid = sr.srid AND ly.database_name = ?", "LS", "0",
    FROM_PLAIN "ly.srid = sr.srid", "LS",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.table_name = ?",
    " AND ly.table_name = ? AND spatial_column = ?", " AND ly.owner = ?",
    " FROM %U ly, %U sr WHERE ly.srid = sr.srid AND (", "LS",
    " database_name = ? AND table_name = ?", "  table_name = ?", " AND owner = ?", "01", "1",
    FROM_PLAIN "ly.srid = sr.srid ORDER BY layer_id", "LS", false};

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

const LayerSqlDialect& layer_dialect(int32_t dbms_id) {
  switch (dbms_id) {
    case 1: return kOracle;
    case 2: return kInformix;
    case 5: return kSqlServer;
    case 8:
    case 12: return kDb2;
    case 11: return kPostgres;
    case 15: return k15;
    default: return kDefault;
  }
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
