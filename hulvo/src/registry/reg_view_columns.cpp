// Registered columns of queries over several tables: a new view's column registry
// derived from its source tables, and the engine types and sizes of a multi-table
// stream's described columns.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "registry/svr_registry.h"

namespace {

struct SourceTable {
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  std::u16string alias;
  std::vector<DB_COLUMN_REGINFO> columns;
};

// "owner.table alias": the name is cut at its first blank, the alias is what follows
// the last one.
void split_alias(const VYRWCHAR* text, std::u16string* name, std::u16string* alias) {
  std::u16string t = text ? text : u"";
  size_t first = t.find(u' '), last = t.rfind(u' ');
  *name = t.substr(0, first);
  *alias = first == std::u16string::npos ? std::u16string() : t.substr(last + 1);
}

DB_COLUMN_REGINFO column_of(const DB_COLUMN_DEF& d) {
  DB_COLUMN_REGINFO c{};
  svr_wcopy(c.column_name, d.name, DB_COLREG_COLUMN_LEN);
  c.vyr_type = d.type;
  c.column_size = d.size;
  c.decimal_digits = d.decimal_digits;
  if (d.nullable) c.object_flags |= DB_COLREG_NULLABLE;
  return c;
}

// Registered columns of a table, or, when it has none, its description as registered
// column records (`describe` false: none is none).
int32_t table_columns(REG_CACHE* cache, const VYRWCHAR* name, bool describe, std::vector<DB_COLUMN_REGINFO>* out) {
  SVR_HANDLE* h = cache->server;
  out->clear();
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t n = 0;
  int32_t rc = svr_registered_columns_get_list(cache, name, &list, &n);
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
  try {
    if (rc == 0 && n > 0) {
      out->assign(list, list + n);
      return 0;
    }
    if (!describe) return 0;
    DB_COLUMN_DEF* defs = nullptr;
    int16_t count = 0;
    if ((rc = DB_table_describe(h->instance, name, nullptr, &count, &defs)) != 0) {
      last_xerr_from_instance(h);
      return rc;
    }
    for (int16_t i = 0; i < count; ++i) out->push_back(column_of(defs[i]));
    std::free(defs);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int32_t load_sources(REG_CACHE* cache, int32_t count, const VYRWCHAR* const* tables, bool describe,
                     std::vector<SourceTable>* out) {
  try {
    out->resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t i = 0; i < count; ++i) {
    SourceTable& t = (*out)[i];
    std::u16string name;
    split_alias(tables[i], &name, &t.alias);
    int32_t rc = DB_table_parse_name(cache->server->instance, name.c_str(), t.database, t.owner, t.table);
    if (rc == 0) rc = table_columns(cache, name.c_str(), describe, &t.columns);
    if (rc != 0) return rc;
  }
  return 0;
}

bool view_names_equal(SVR_HANDLE* h, const VYRWCHAR* a, const VYRWCHAR* b) { return registration_names_equal(h, a, b); }

// The source table a qualifier names: by alias, else by its database, owner and table.
SourceTable* qualified_table(SVR_HANDLE* h, std::vector<SourceTable>& sources, const VYRWCHAR* database,
                             const VYRWCHAR* owner, const VYRWCHAR* table) {
  for (SourceTable& t : sources)
    if (!owner[0] && !database[0] && !t.alias.empty() && view_names_equal(h, t.alias.c_str(), table)) return &t;
  for (SourceTable& t : sources)
    if (view_names_equal(h, t.table, table) && (!owner[0] || view_names_equal(h, t.owner, owner)) &&
        (!database[0] || view_names_equal(h, t.database, database)))
      return &t;
  return nullptr;
}

const DB_COLUMN_REGINFO* column_named(SVR_HANDLE* h, const std::vector<DB_COLUMN_REGINFO>& cols,
                                      const VYRWCHAR* name) {
  for (const DB_COLUMN_REGINFO& c : cols)
    if (view_names_equal(h, c.column_name, name)) return &c;
  return nullptr;
}

struct Parsed {
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  VYRWCHAR column[DB_COLREG_COLUMN_LEN] = {};
};

// Columns an expression stands for, appended in order; false when a qualifier names
// no source table.
bool collect(SVR_HANDLE* h, std::vector<SourceTable>& sources, const Parsed& p,
             std::vector<DB_COLUMN_REGINFO>* out) {
  const bool all = MUB_wstrcmp(p.column, u"*") == 0;
  if (p.table[0]) {
    SourceTable* t = qualified_table(h, sources, p.database, p.owner, p.table);
    if (!t) return false;
    if (all) {
      out->insert(out->end(), t->columns.begin(), t->columns.end());
    } else if (const DB_COLUMN_REGINFO* c = column_named(h, t->columns, p.column)) {
      out->push_back(*c);
    }
    return true;
  }
  for (SourceTable& t : sources) {
    if (all) {
      out->insert(out->end(), t.columns.begin(), t.columns.end());
    } else if (const DB_COLUMN_REGINFO* c = column_named(h, t.columns, p.column)) {
      out->push_back(*c);
      break;
    }
  }
  return true;
}

}  // namespace

int32_t view_column_metadata_create(REG_CACHE* cache, const VYRWCHAR* view, int32_t view_column_count,
                                    const VYRWCHAR* const* view_columns, const VYRWCHAR* const* sources,
                                    int32_t table_count, const VYRWCHAR* const* tables) {
  SVR_HANDLE* h = cache->server;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
  int32_t rc = DB_table_parse_name(h->instance, view, database, owner, name);
  if (rc != 0) return rc;
  // The view's own description, read now or (where the DBMS describes a view by its
  // catalogue) only when a column needs it.
  const bool deferred = server_facts().describes_views_from_dbms != 0;
  std::vector<DB_COLUMN_REGINFO> own;
  bool own_read = false;
  auto read_own = [&]() -> int32_t {
    if (own_read) return 0;
    own_read = true;
    if (!deferred) return table_columns(cache, view, true, &own);
    DB_COLUMN_DEF* defs = nullptr;
    int16_t n = 0;
    int32_t r = DB_table_describe_from_dbms(h->instance, view, nullptr, &n, &defs);
    if (r != 0) {
      last_xerr_from_instance(h);
      return r;
    }
    for (int16_t i = 0; i < n; ++i) own.push_back(column_of(defs[i]));
    std::free(defs);
    return 0;
  };
  std::vector<SourceTable> src;
  std::vector<DB_COLUMN_REGINFO> cols;
  try {
    if (!deferred && (rc = read_own()) != 0) return rc;
    if ((rc = load_sources(cache, table_count, tables, true, &src)) != 0) return rc;
    size_t next_own = 0;
    for (int32_t i = 0; i < view_column_count; ++i) {
      Parsed p;
      VYRWCHAR column[DB_REGINFO_TABLE_LEN] = {};
      if ((rc = DB_column_parse_name_no_user(h->instance, sources[i], p.database, p.owner, p.table, column)) != 0)
        return rc;
      svr_wcopy(p.column, column, DB_COLREG_COLUMN_LEN);
      size_t before = cols.size();
      if (collect(h, src, p, &cols)) {
        for (size_t k = before; k < cols.size(); ++k)
          if (view_columns && static_cast<int32_t>(k) < view_column_count && view_columns[k])
            svr_wcopy(cols[k].column_name, view_columns[k], DB_COLREG_COLUMN_LEN);
        continue;
      }
      // A qualifier of no source table: the view's own next column.
      if ((rc = read_own()) != 0) return rc;
      if (next_own < own.size()) cols.push_back(own[next_own++]);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  if (cols.size() > static_cast<size_t>(INT16_MAX)) return QO_INVALID_PARAM_VALUE;
  for (DB_COLUMN_REGINFO& c : cols) {
    svr_wcopy(c.database_name, database, DB_REGINFO_NAME_LEN);
    svr_wcopy(c.owner, owner, DB_REGINFO_NAME_LEN);
    svr_wcopy(c.table_name, name, DB_REGINFO_TABLE_LEN);
  }
  DB_REGINFO r;
  if ((rc = registration_get_by_name(cache, view, &r)) != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  const int32_t rowid_bits = DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED;
  if (r.object_flags & DB_REG_ROWID_COLUMN) {
    for (DB_COLUMN_REGINFO& c : cols)
      c.object_flags = view_names_equal(h, c.column_name, r.rowid_column) ? (c.object_flags | rowid_bits)
                                                                     : (c.object_flags & ~rowid_bits);
  } else {
    bool found = false;
    for (DB_COLUMN_REGINFO& c : cols) {
      if (found) {
        c.object_flags &= ~rowid_bits;
      } else if (c.object_flags & DB_COLREG_ROWID) {
        found = true;
        r.object_flags |= DB_REG_ROWID_COLUMN | ((c.object_flags & DB_COLREG_ROWID_MANAGED) ? DB_REG_ROWID_MANAGED : 0);
        svr_wcopy(r.rowid_column, c.column_name, DB_REGINFO_NAME_LEN);
      }
    }
    if (found && (rc = registry_def_update(h, &r)) != 0) return rc;
  }
  rc = DB_registered_column_metadata_view(h->instance, view, cols.data(), static_cast<int16_t>(cols.size()));
  if (rc != 0) {
    last_xerr_from_instance(h);
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Warning: encountered error %d while attempting to create column metadata for view.\n", rc);
  }
  return rc;
}

int32_t stream_column_sizes_resolve(REG_CACHE* cache, const DB_QUERYINFO* query, int32_t count,
                                    DB_COLUMN_DEF* columns) {
  SVR_HANDLE* h = cache->server;
  if (count <= 0 || !query) return 0;
  std::vector<SourceTable> src;
  std::vector<DB_COLUMN_REGINFO> cols;
  try {
    if (int32_t rc = load_sources(cache, query->table_count, query->tables, false, &src)) return rc;
    for (int32_t i = 0; i < query->column_count; ++i) {
      Parsed p;
      VYRWCHAR column[DB_REGINFO_TABLE_LEN] = {};
      if (int32_t rc = DB_column_parse_name(h->instance, query->columns[i], p.database, p.owner, p.table, column))
        return rc;
      svr_wcopy(p.column, column, DB_COLREG_COLUMN_LEN);
      collect(h, src, p, &cols);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t k = 0; k < count && static_cast<size_t>(k) < cols.size(); ++k)
    if (view_names_equal(h, cols[k].column_name, columns[k].name)) {
      columns[k].type = cols[k].vyr_type;
      columns[k].size = cols[k].column_size;
    }
  return 0;
}
