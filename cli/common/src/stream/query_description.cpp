// A layer query's entry in the describe cache, found through its tables' registrations.
#include "vyr/cli/stream/query_description.h"

#include <vector>

#include "vyr/common/desc_cache.h"
#include "vyr/common/desc_query_tables.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using U = std::u16string;

// Reads the cache's running hit count; the lookup compares it before and after to tell a hit from
// a fresh description.
int32_t hits_so_far(const DESC_CACHE* cache) {
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(cache, &f);
  return f.hits;
}

}  // namespace

// Returns -1 when the cache cannot serve the query, 0 with the stream's desc_entry set, or the
// error of the cache call. desc_entry is cleared first, so it stays null on each path that does
// not succeed.
int db_query_description_lookup(const QueryDescriptionPolicy& p, DB_STREAM* s, const QueryInfo& q, int32_t options) {
  CommonStreamState* ss = ::common_state(s);
  DB_INSTANCE* inst = ss->instance;
  ss->desc_entry = nullptr;
  CommonInstanceState* is = ::common_state(inst);
  DESC_CACHE* cache = &is->desc_cache;
  const DB_INSTANCE_HOOKS& hooks = is->hooks;
  if (!cache->data || q.tables.empty() || !hooks.registration_by_name_hook) return -1;
  std::vector<U> tables;
  for (const U& t : q.tables) tables.push_back(q.tables.size() == 1 ? p.table_without_alias(t) : t);
  std::vector<int32_t> ids;
  for (const U& t : tables) {
    int32_t id = 0;
    // One table without an id ends the lookup, because the cache is asked with the ids of all
    // tables, in query order.
    if (!vyr::common::db_desc_query_table_id(cache, hooks, t.c_str(), tables.size() > 1, t.c_str(),
                                             [&] { return p.keyset_table(inst, t); }, &id))
      return -1;
    ids.push_back(id);
  }
  // These arrays only borrow the text of q.columns and tables, so neither may change before the
  // cache call returns.
  std::vector<const VYRWCHAR*> columns, names;
  for (const U& c : q.columns) columns.push_back(c.c_str());
  for (const U& t : tables) names.push_back(t.c_str());
  const DESC_QUERY dq = db_desc_query(columns, names, q.where.c_str(), q.postfix.c_str());
  const bool traced = p.traced(inst);
  const int32_t hits = traced ? hits_so_far(cache) : 0;
  DESC_CACHE_ENTRY* e = nullptr;
  if (int rc = db_desc_cache_get(cache, ids.data(), &dq, options, &e)) {
    db_stream_copy_instance_xerr(inst, s);
    return rc;
  }
  ss->desc_entry = e;
  // The described names take the letter case the client wrote them in.
  if (e->select_count == e->columns_described)
    for (int32_t i = 0; i < e->select_count; ++i) {
      U name = vyr::core::wstr(e->select_names[i]);
      if (const size_t dot = name.rfind(u'.'); dot != U::npos) name.erase(0, dot + 1);
      // Only the case may differ: "r.Name" over a described "NAME" stores "Name", while a column
      // described under another name keeps it.
      if (vyr::core::wequal_nocase(name, vyr::core::wstr(e->columns[i].name)))
        vyr::core::wcopy(e->columns[i].name, DB_COLUMN_NAME_LEN, name);
    }
  if (traced) p.described(inst, hits_so_far(cache) != hits);
  return 0;
}

}  // namespace vyr::cli
