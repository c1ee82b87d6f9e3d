/*
 * Runs a query whose columns come back as text, behind an opaque handle. db_cache_query_open
 * prepares, binds and executes it and hands over the handle; db_cache_query_fetch takes a row per
 * call, and db_cache_query_close must end it, as the handle owns the cursor.
 */
#include "vyr/cli/catalog/cache_query.h"

#include <memory>
#include <new>
#include <vector>

#include "vyr/common/temp_query_rows.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// The units a name bound into an XML-column cache read may take.
constexpr int32_t kCacheQueryNameUnits = 160;

struct CacheQuery {
  vyr::odbc::CliCursor statement;
  bool first = true;
};

}  // namespace

int db_cache_query_open(const PrimaryCalls& calls, DB_INSTANCE* inst, const VYRWCHAR* sql,
                        const std::u16string* binds, int bind_count, void** query) {
  if (!query) return QO_INVALID_POINTER;
  *query = nullptr;
  if (!inst || !sql || bind_count < 0 || (bind_count > 0 && !binds)) return QO_INVALID_POINTER;
  try {
    auto q = std::make_unique<CacheQuery>();
    // One identical text marker per bind, numbered from 1 below while binds counts from 0.
    const std::vector<vyr::common::CursorParam> params(size_t(bind_count), {DB_CT_NSTRING, kCacheQueryNameUnits});
    int rc = calls.prepare(q->statement, inst, sql, params, false);
    for (int k = 0; rc == 0 && k < bind_count; ++k) rc = calls.set_text(q->statement, k + 1, binds[k]);
    if (rc == 0) rc = q->statement.execute();
    // On failure the unique_ptr destroys the cursor and *query stays null, so there is nothing to
    // close.
    if (rc != 0) return rc;
    *query = q.release();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_cache_query_fetch(const PrimaryCalls& calls, void* query, std::u16string* values, bool* nulls, int count) {
  auto* q = static_cast<CacheQuery*>(query);
  if (!q || (count > 0 && (!values || !nulls))) return QO_INVALID_POINTER;
  return vyr::common::db_temp_query_row(q->statement, &q->first, values, nulls, count,
                                        [&](int k, bool* null, std::u16string* value) {
                                          return calls.text(q->statement, k + 1, null, value);
                                        });
}

// Deleting null does nothing, so closing after a failed open is allowed.
void db_cache_query_close(void* query) { delete static_cast<CacheQuery*>(query); }

}  // namespace vyr::cli
