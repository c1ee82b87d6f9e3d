#include "stream/ora_query_registrations.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_privileges.h"
#include "statement/ora_trace_record.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_stream.h"
#include "vyr/common/desc_query_tables.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

int32_t hits_so_far(const DESC_CACHE* cache) {
  DESC_CACHE_FIGURES f{};
  db_desc_cache_figures(cache, &f);
  return f.hits;
}

int32_t lookup(DB_STREAM* s, const DB_QUERYINFO* q, int32_t options, bool* hit) {
  DB_INSTANCE* inst = s->common.instance;
  DESC_CACHE* cache = &inst->common.desc_cache;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!cache->data || q->table_count < 1 || !q->tables || !hooks.registration_by_name_hook) return -1;
  try {
    const bool join = q->table_count > 1;
    const U user = db_connected_user(inst);
    // One table is looked up bare; a join keeps its aliases, which its items name.
    std::vector<U> tables;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < q->table_count; ++i) {
      const U bare = db_query_bare_table(q->tables[i]);
      tables.push_back(join ? U(q->tables[i] ? q->tables[i] : u"") : bare);
      OraTableName name;
      if (db_parse_table_name(bare, user, &name) != 0) return -1;
      const U qualified = db_strip_identifier_quotes(name.owner) + u"." + db_strip_identifier_quotes(name.table);
      int32_t id = 0;
      if (!vyr::common::db_desc_query_table_id(cache, hooks, qualified.c_str(), join, bare.c_str(),
                                               [] { return false; }, &id))
        return -1;
      ids.push_back(id);
    }
    std::vector<const VYRWCHAR*> columns, names;
    for (int32_t i = 0; i < q->column_count && q->columns; ++i) columns.push_back(q->columns[i] ? q->columns[i] : u"");
    for (const U& t : tables) names.push_back(t.c_str());
    const DESC_QUERY dq = db_desc_query(columns, names, q->where ? q->where : u"", q->postfix ? q->postfix : u"");
    const int32_t hits = hits_so_far(cache);
    DESC_CACHE_ENTRY* e = nullptr;
    // Unqualified names belong to the user in effect, which a proxy switch changes.
    const VYRWCHAR* const kept_user = cache->user;
    cache->user = user.c_str();
    const int32_t rc = db_desc_cache_get(cache, ids.data(), &dq, options, &e);
    cache->user = kept_user;
    *hit = rc == 0 && hits_so_far(cache) != hits;
    if (rc != 0) {
      if (rc == QO_DB_IO_ERROR) db_stream_copy_instance_xerr(inst, s);
      return rc;
    }
    s->common.desc_entry = e;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

int32_t db_query_lookup_registrations(DB_STREAM* s, const DB_QUERYINFO* q, int32_t options) {
  if (!s || !s->common.instance || !q) return QO_INVALID_POINTER;
  s->common.desc_entry = nullptr;
  bool hit = false;
  const int32_t rc = lookup(s, q, options, &hit);
  // The DBMS describes a miss needs count themselves at the statement layer.
  if (OraSessionTrace* t = ora_trace_counting(s->common.instance); t && (rc == 0 || rc == -1))
    ++(hit ? t->interval.desc_hits : t->interval.desc_misses);
  return rc;
}

int32_t db_query_check_table_access(DB_INSTANCE* inst, DB_STREAM* stream, const DESC_QUERY* q) {
  if (!inst || !q) return QO_INVALID_POINTER;
  if (!inst->proxy_active) return 0;
  try {
    const U user = db_connected_user(inst);
    for (int32_t i = 0; i < q->table_count && q->tables; ++i) {
      const U bare = db_query_bare_table(q->tables[i]);
      OraTableName name;
      if (int rc = db_parse_table_name(bare, user, &name)) return rc;
      if (db_compare_names(inst, name.owner.c_str(), user.c_str()) == 0) continue;
      int32_t bits = 0;
      if (int rc = db_get_access_info_table(inst, stream, bare.c_str(), &bits)) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
