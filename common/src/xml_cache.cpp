// XML-column cache: entries of the XML-columns table joined to the table registry, each
// with its index tags, revalidated against the server's XML stamp.
#include "vyr/common/xml_cache.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "layer_sql.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using vyr::common::BackendServices;
using vyr::common::ColumnName;
using vyr::common::ObjectName;
using vyr::common::XmlRegistryMatch;

namespace {

const char kSelectDb[] =
    "SELECT r.database_name, r.owner,  r.table_name, x.column_name, x.column_id, x.index_id, "
    "x.registration_id,  x.minimum_id, x.config_keyword,x.xflags";
const char kSelect[] =
    "SELECT r.owner, r.table_name,  x.column_name, x.column_id, x.index_id, x.registration_id,  "
    "x.minimum_id, x.config_keyword,x.xflags";
const char kJoin[] = " FROM %U r, %U x WHERE r.registration_id = x.registration_id AND ";

BackendServices* backend_of(DB_INSTANCE* instance) { return common_state(instance)->backend; }

// Oracle, PostgreSQL and SQL Server read the database part of names in these SELECTs.

void free_tags(DB_XMLINDEX_INFO* index) {
  std::free(index->tags);
  index->tags = nullptr;
  index->tag_count = 0;
}

using vyr::core::wcopy;
using vyr::core::wequal_nocase;

bool name_eq(DB_INSTANCE* instance, const VYRWCHAR* a, const VYRWCHAR* b) {
  std::u16string_view x(a ? a : u""), y(b ? b : u"");
  return backend_of(instance)->is_case_sensitive() ? x == y : wequal_nocase(x, y);
}

int32_t to_int(const std::u16string& s) {
  return static_cast<int32_t>(std::strtol(vyr::core::ascii_of(s).c_str(), nullptr, 10));
}

size_t dots(const VYRWCHAR* s) {
  size_t n = 0;
  for (; s && *s; ++s) n += *s == u'.';
  return n;
}

std::u16string expand_tables(const char* tmpl, const std::u16string& a, const std::u16string& b) {
  std::u16string out;
  int k = 0;
  for (const char* p = tmpl; *p; ++p) {
    if (p[0] == '%' && p[1] == 'U') {
      out += k++ == 0 ? a : b;
      ++p;
    } else {
      out += static_cast<char16_t>(*p);
    }
  }
  return out;
}

// Runs the SELECT of XML columns and stores every row; rows that a select-list name
// names are returned. The temporary query's error goes to the stream (or instance).
int xml_cache_fetch(DB_INSTANCE* instance, DB_STREAM* stream, int32_t column_count,
                    const VYRWCHAR* const* columns, const std::u16string& sql,
                    const std::vector<std::u16string>& binds, bool with_database,
                    std::vector<XMLCOLUMN_CACHE_ENTRY*>* found) {
  BackendServices* be = backend_of(instance);
  std::u16string user = be->current_user(instance);
  void* q = nullptr;
  int rc = be->temp_query_open(instance, sql.c_str(), binds.data(), static_cast<int>(binds.size()), &q);
  const int ncols = with_database ? 10 : 9;
  std::vector<std::u16string> v(ncols);
  bool nulls[10] = {};
  while (rc == 0) {
    rc = be->temp_query_fetch(q, v.data(), nulls, ncols);
    if (rc) break;
    int o = with_database ? 1 : 0;
    std::u16string db = with_database ? v[0] : u"";
    const std::u16string &owner = v[o], &table = v[o + 1], &column = v[o + 2];
    bool wanted = false;
    for (int32_t k = 0; k < column_count; ++k) {
      ColumnName cn;
      if (be->parse_column_name(instance, columns[k], user.c_str(), &cn) != 0) continue;
      bool tmatch = dots(columns[k]) >= 2
                        ? cn.table.owner == owner && cn.table.table == table && cn.table.database == db
                        : cn.table.table.empty() || wequal_nocase(cn.table.table, table);
      if (tmatch && (cn.column == u"*" || wequal_nocase(cn.column, column))) wanted = true;
    }
    XMLCOLUMN_CACHE_ENTRY* e = nullptr;
    int32_t index_id = nulls[o + 4] ? 0 : to_int(v[o + 4]);
    rc = db_xml_cache_store(instance, db.c_str(), owner.c_str(), table.c_str(), column.c_str(),
                            to_int(v[o + 3]), index_id, to_int(v[o + 5]), to_int(v[o + 6]),
                            v[o + 7].c_str(), to_int(v[o + 8]), &e);
    if (rc == 0 && wanted) found->push_back(e);
  }
  if (q) be->temp_query_close(q);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc) {
    if (stream) db_stream_copy_instance_xerr(instance, stream);
  }
  return rc;
}

// Reads the entry's column again when the XML stamp moved; a column that is gone
// leaves an empty entry.
int revalidate(DB_INSTANCE* instance, XMLCOLUMN_CACHE_ENTRY* e) {
  uint32_t stamp = static_cast<uint32_t>(db_xml_get_TLM(instance));
  if (stamp == e->stamp) return 0;
  if (!e->column_name[0]) return 0;
  BackendServices* be = backend_of(instance);
  const XmlRegistryMatch match = be->facts().xml_registry_match;
  bool with_db = e->database_name[0] != 0;
  std::u16string join = expand_tables(kJoin, be->registry_table(instance), be->xmlcolumns_table(instance));
  std::u16string sql;
  std::vector<std::u16string> binds;
  std::u16string db(e->database_name), owner(e->owner), table(e->table_name);
  if (match == XmlRegistryMatch::kTableOwnerDatabase) {
    sql = vyr::core::widen(with_db ? kSelectDb : kSelect) + join +
          u"          r.table_name = ? AND r.owner = ? AND r.database_name = ?";
    binds = {table, owner, db};
  } else if (!with_db && match == XmlRegistryMatch::kTableOwner) {
    sql = vyr::core::widen(kSelect) + join + u"          r.table_name = ? AND r.owner = ?";
    binds = {table, owner};
  } else if (with_db) {
    sql = vyr::core::widen(kSelectDb) + join +
          u"          r.owner = ? AND r.table_name = ? AND r.database_name = ?";
    binds = {owner, table, db};
  } else {
    sql = vyr::core::widen(kSelect) + join + u"        r.owner = ? AND r.table_name = ?";
    binds = {owner, table};
  }
  std::u16string column(e->column_name);
  const VYRWCHAR* cols[] = {column.c_str()};
  std::vector<XMLCOLUMN_CACHE_ENTRY*> found;
  int rc = xml_cache_fetch(instance, nullptr, 1, cols, sql, binds, with_db, &found);
  if (rc) return rc;
  bool present = false;
  for (auto* f : found) present |= f == e;
  if (present) {
    e->stamp = stamp;
  } else {
    free_tags(&e->index);
    XMLCOLUMN_CACHE_ENTRY* next = e->next;
    std::memset(e, 0, sizeof(*e));
    e->next = next;
  }
  return 0;
}

}  // namespace

int64_t db_xml_get_TLM(DB_INSTANCE* instance) {
  const DB_INSTANCE_HOOKS& h = common_state(instance)->hooks;
  // Administration tools run without hooks: the clock stands in, as for layers.
  if (h.xml_stamp_get) return h.xml_stamp_get(h.server_context);
  return static_cast<int64_t>(std::time(nullptr));
}

XMLCOLUMN_CACHE_ENTRY* db_get_xml_cache_handle(DB_INSTANCE* instance) {
  return instance ? common_state(instance)->xml_cache : nullptr;
}

int db_xml_cache_store(DB_INSTANCE* instance, const VYRWCHAR* database, const VYRWCHAR* owner,
                       const VYRWCHAR* table, const VYRWCHAR* column, int32_t column_id,
                       int32_t index_id, int32_t registration_id, int32_t minimum_id,
                       const VYRWCHAR* keyword, int32_t xflags, XMLCOLUMN_CACHE_ENTRY** out) {
  CommonInstanceState* st = common_state(instance);
  XMLCOLUMN_CACHE_ENTRY* e = nullptr;
  for (XMLCOLUMN_CACHE_ENTRY* c = st->xml_cache; c; c = c->next) {
    if (database && database[0] && !name_eq(instance, c->database_name, database)) continue;
    if (name_eq(instance, c->owner, owner) && name_eq(instance, c->table_name, table) &&
        name_eq(instance, c->column_name, column)) {
      e = c;
      break;
    }
  }
  bool fresh = e == nullptr;
  if (fresh) {
    e = static_cast<XMLCOLUMN_CACHE_ENTRY*>(std::calloc(1, sizeof(XMLCOLUMN_CACHE_ENTRY)));
    if (!e) return QO_OUT_OF_MEMORY;
    wcopy(e->database_name, 32, database);
    wcopy(e->owner, 32, owner);
    wcopy(e->table_name, 160, table);
    wcopy(e->column_name, 32, column);
    wcopy(e->config_keyword, 32, keyword);
  }
  e->column_id = column_id;
  e->registration_id = registration_id;
  e->minimum_id = minimum_id;
  e->xflags = xflags;
  if (index_id > 0) {
    free_tags(&e->index);
    std::memset(&e->index, 0, sizeof(e->index));
    int rc = backend_of(instance)->xmlindex_get(instance, index_id, &e->index);
    if (rc) {
      if (fresh) std::free(e);
      return rc;
    }
    e->index.index_id = index_id;
  } else if (e->index.index_id > 0 || e->index.tags) {
    free_tags(&e->index);
    e->index.index_id = 0;
  }
  if (fresh) {
    e->next = st->xml_cache;
    st->xml_cache = e;
  }
  if (out) *out = e;
  return 0;
}

int db_xml_cache_add(DB_INSTANCE* instance, const DB_XMLCOLUMN_INFO* column, int32_t registration_id) {
  if (!instance || !column) return QO_INVALID_POINTER;
  BackendServices* be = backend_of(instance);
  ObjectName n;
  std::u16string user = be->current_user(instance);
  if (int rc = be->parse_table_name(instance, column->table_name, user.c_str(), &n)) return rc;
  return db_xml_cache_store(instance, n.database.c_str(), n.owner.c_str(), n.table.c_str(),
                            column->column_name, column->column_id, column->index_id, registration_id,
                            column->minimum_id, column->config_keyword, column->xflags, nullptr);
}

void db_xml_cache_remove(DB_INSTANCE* instance, const DB_XMLCOLUMN_INFO* column) {
  if (!instance || !column) return;
  BackendServices* be = backend_of(instance);
  ObjectName n;
  std::u16string user = be->current_user(instance);
  if (be->parse_table_name(instance, column->table_name, user.c_str(), &n) != 0) return;
  CommonInstanceState* st = common_state(instance);
  for (XMLCOLUMN_CACHE_ENTRY** link = &st->xml_cache; *link; link = &(*link)->next) {
    XMLCOLUMN_CACHE_ENTRY* e = *link;
    if (!db_table_name_equal(e->owner, e->table_name, e->database_name, n.owner.c_str(), n.table.c_str(),
                             n.database.c_str()))
      continue;
    if (!be->equal_column_names(instance, column->column_name, e->database_name, e->owner, e->table_name,
                                e->column_name))
      continue;
    *link = e->next;
    free_tags(&e->index);
    std::free(e);
    return;
  }
}

void db_xml_cache_free(DB_INSTANCE* instance) {
  if (!instance) return;
  CommonInstanceState* st = common_state(instance);
  while (XMLCOLUMN_CACHE_ENTRY* e = st->xml_cache) {
    st->xml_cache = e->next;
    free_tags(&e->index);
    std::free(e);
  }
}

int db_xml_cache_get_columns(DB_INSTANCE* instance, DB_STREAM* stream, int32_t column_count,
                             const VYRWCHAR* const* columns, int32_t table_count,
                             const VYRWCHAR* const* tables, int32_t* count,
                             XMLCOLUMN_CACHE_ENTRY*** entries) {
  if (!instance || !count || !entries) return QO_INVALID_POINTER;
  *count = 0;
  *entries = nullptr;
  try {
    BackendServices* be = backend_of(instance);
    std::u16string user = be->stream_user(stream);
    std::vector<ObjectName> names(table_count > 0 ? table_count : 0);
    std::vector<bool> has_xml(names.size(), false);
    for (int32_t t = 0; t < table_count; ++t) {
      if (int rc = be->parse_table_name(instance, tables[t], user.c_str(), &names[t])) return rc;
      vyr::common::RegistrationSummary reg;
      has_xml[t] = be->registration_by_name(instance, tables[t], &reg) == 0 && (reg.flags & 0x2000);
    }

    // Cache search: every table is examined again for every entry.
    std::vector<XMLCOLUMN_CACHE_ENTRY*> found;
    std::vector<bool> accounted(names.size(), false);
    for (XMLCOLUMN_CACHE_ENTRY* e = common_state(instance)->xml_cache; e; e = e->next) {
      for (size_t t = 0; t < names.size(); ++t) {
        bool repeat = false;
        for (size_t u = 0; u < t; ++u)
          repeat |= names[u].owner == names[t].owner && names[u].table == names[t].table &&
                    names[u].database == names[t].database;
        if (!has_xml[t] || repeat) {
          accounted[t] = true;
          continue;
        }
        if (!db_table_name_equal(e->owner, e->table_name, e->database_name, names[t].owner.c_str(),
                                 names[t].table.c_str(), names[t].database.c_str()))
          continue;
        accounted[t] = true;
        if (int rc = revalidate(instance, e)) return rc;
        if (!e->column_name[0]) continue;
        for (int32_t k = 0; k < column_count; ++k)
          if (be->equal_column_names(instance, columns[k], e->database_name, e->owner, e->table_name,
                                     e->column_name) ||
              be->equal_column_names(instance, columns[k], e->database_name, e->owner, e->table_name, u"*")) {
            found.push_back(e);
            break;
          }
      }
    }
    bool all = true;
    for (bool a : accounted) all = all && a;
    if (found.empty() && !all) {
      const XmlRegistryMatch match = be->facts().xml_registry_match;
      std::u16string where = u"WHERE r.registration_id = x.registration_id AND ((";
      std::vector<std::u16string> binds;
      bool with_db = match == XmlRegistryMatch::kTableOwnerDatabase;
      int xml_tables = 0;
      for (size_t t = 0; t < names.size(); ++t) {
        if (!has_xml[t]) continue;
        ++xml_tables;
        const ObjectName& n = names[t];
        if (match != XmlRegistryMatch::kGivenParts) {
          where += u" r.table_name = ?  AND r.owner = ? ";
          binds.push_back(n.table);
          binds.push_back(n.owner);
          if (match == XmlRegistryMatch::kTableOwnerDatabase) {
            where += u" AND r.database_name = ? ";
            binds.push_back(n.database);
          }
        } else {
          where += u" r.table_name = ?";
          binds.push_back(n.table);
          if (!n.owner.empty()) {
            where += u" AND r.owner = ?";
            binds.push_back(n.owner);
          }
          if (!n.database.empty()) {
            where += u" AND r.database_name = ? ";
            binds.push_back(n.database);
            with_db = true;
          }
        }
        where += u")  OR (";
      }
      if (xml_tables > 0) {
        where.resize(where.size() - 6);
        where += u")";
        std::u16string sql = vyr::core::widen(with_db ? kSelectDb : kSelect) + u" FROM " +
                             be->registry_table(instance) + u" r, " + be->xmlcolumns_table(instance) +
                             u" x " + where;
        found.clear();
        if (int rc = xml_cache_fetch(instance, stream, column_count, columns, sql, binds, with_db, &found))
          return rc;
      }
    }
    if (!found.empty()) {
      *entries = static_cast<XMLCOLUMN_CACHE_ENTRY**>(std::malloc(found.size() * sizeof(void*)));
      if (!*entries) return QO_OUT_OF_MEMORY;
      std::memcpy(*entries, found.data(), found.size() * sizeof(void*));
      *count = static_cast<int32_t>(found.size());
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_xpath_group_term_kind(DB_INSTANCE* instance, XPATH_NODE* content, int32_t index_id) {
  if (index_id <= 0 || !content->path[0] || !content->preds) return;
  if (content->preds->value_kind != XPATH_VALUE_TEXT && content->preds->value_kind != XPATH_VALUE_STRING) return;
  VYRWCHAR tag[XPATH_PATH_LEN * 2];
  int32_t type = 0;
  if (db_xpath_pred_tag_path(content->preds, tag, XPATH_PATH_LEN * 2) == 0)
    db_xpath_get_tag_type(instance, tag, index_id, &type);
  content->preds->value_kind = type == XPATH_VALUE_STRING ? XPATH_VALUE_STRING : XPATH_VALUE_TEXT;
}

int db_xpath_get_tag_type(DB_INSTANCE* instance, const VYRWCHAR* tag, int32_t index_id, int32_t* type) {
  if (type) *type = 0;
  if (!instance || !tag || !type || index_id <= 0) return 0;
  for (XMLCOLUMN_CACHE_ENTRY* e = common_state(instance)->xml_cache; e; e = e->next) {
    if (e->index.index_id != index_id) continue;
    for (int32_t i = 0; i < e->index.tag_count; ++i)
      if (std::u16string_view(e->index.tags[i].tag_name) == std::u16string_view(tag)) {
        *type = e->index.tags[i].data_type;
        return 0;
      }
  }
  return 0;
}
