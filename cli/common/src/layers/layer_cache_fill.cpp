// The layer cache filled from layer SELECTs: for a query's stream, or whole.
#include "vyr/cli/layers/layer_cache_fill.h"

#include <algorithm>
#include <cstdlib>

#include "vyr/cli/layers/layer_row_read.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

namespace vyr::cli {

// Expects the cursor to stand on its first row already, since each pass reads the row before it
// fetches the next one. Matching rows are added to the cache for the stream.
int db_layer_cache_fill_for_query(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& c,
                                  const LayerRowFetch& fetch_row, int32_t item_count,
                                  const std::function<bool(int32_t, const QO_LAYER&)>& item_names,
                                  int32_t table_count, const std::function<bool(int32_t, const QO_LAYER&)>& table_names) {
  CommonInstanceState* st = ::common_state(inst);
  // These flags tell whether the row being read still has coordinate references to free, so they
  // must start at zero for every row.
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  int16_t counter = 0;
  int matches = 0;
  int failure = 0;
  int rc = 0;
  QO_LAYER row{};
  while (rc == 0) {
    rc = fetch_row(&row);
    bool matched = false;
    // There is no break after a match: a row named by two items is added twice and counts as two
    // matches.
    for (int32_t k = 0; rc == 0 && failure == 0 && k < item_count; ++k) {
      if (!item_names(k, row)) continue;
      matched = true;
      ++matches;
      failure = db_layer_cache_add_for_stream(inst, stream, &row, &counter);
    }
    // Table names are a fallback, tried only while no row so far has matched anything. A second
    // row of the same table is therefore not counted through its table name.
    for (int32_t t = 0; rc == 0 && failure == 0 && !matched && matches == 0 && t < table_count; ++t) {
      if (!table_names(t, row)) continue;
      matched = true;
      ++matches;
      failure = db_layer_cache_add_for_stream(inst, stream, &row, &counter);
    }
    if (st->layer_coordref_alloc) db_layer_free_coordref(inst, &row);
    if (st->layer_sec_coordref_alloc) db_layer_free_secondary_coordref(inst, &row);
    st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
    if (rc != 0 || failure != 0) break;
    rc = c.fetch();
  }
  // A failed add is returned first, then a read error; more than one match comes last, and no
  // match at all is still 0.
  if (failure != 0) return failure;
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (matches > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
  return 0;
}

// Takes the result of the first fetch in rc. The registrations must be sorted by ascending
// registration_id, or the binary search below misses entries.
int db_layer_cache_fill_all(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, const LayerRowFetch& fetch_row,
                            const std::function<bool(const QO_LAYER&)>& own, int32_t own_privileges, int32_t count,
                            DB_REGINFO* registrations) {
  CommonInstanceState* st = ::common_state(inst);
  QO_LAYER row{};
  int16_t counter = 0;
  while (rc == 0) {
    const int32_t registration = db_layer_read_int(c, 1, 0);
    if ((rc = fetch_row(&row)) != 0) break;
    if (own(row)) {
      row.privileges = own_privileges;
    } else {
      DB_REGINFO* end = registrations + (count > 0 ? count : 0);
      // The search returns the first id not below the wanted one, so equality is tested as well.
      // With ids 3, 7 and 9, a search for 8 lands on 9 and the row gets no privileges.
      DB_REGINFO* it = std::lower_bound(registrations, end, registration,
                                        [](const DB_REGINFO& r, int32_t id) { return r.registration_id < id; });
      row.privileges = it != end && it->registration_id == registration && it->permissions > 0 ? it->permissions : 0;
    }
    rc = db_layer_cache_add_bulk(inst, &row, &counter);
    // A layer refused for lack of permissions is skipped and the fill goes on.
    if (rc != 0 && rc != QO_NO_PERMISSIONS) break;
    // The coordinate references stay with the row for the next read, so they are freed once, after
    // the loop.
    db_layer_clear_keeping_refs(&row);
    rc = c.fetch();
  }
  if (st->layer_coordref_alloc) db_layer_free_coordref(inst, &row);
  if (st->layer_sec_coordref_alloc) db_layer_free_secondary_coordref(inst, &row);
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  // Reached on failure too, so a bulk fill is closed however the loop ended.
  db_layer_cache_end_bulk(inst);
  if (rc != QO_NO_MORE_ROWS) return rc;
  return 0;
}

int db_layer_registration_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, vyr::common::RegistrationSummary* out) {
  const DB_INSTANCE_HOOKS& hooks = ::common_state(inst)->hooks;
  if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  DB_REGINFO reg{};
  if (int rc = hooks.registration_by_name_hook(hooks.server_context, table, &reg)) return rc;
  out->registration_id = reg.registration_id;
  out->flags = reg.object_flags;
  return 0;
}

// *count must come in as 0 and *ids as null or a heap block, because room starts at 0 and the
// array grows by realloc, ten entries at a time.
int db_layer_read_id_array(vyr::odbc::CliCursor& c, int rc, int32_t* count, int32_t** ids) {
  int32_t room = 0;
  for (; rc == 0; rc = c.fetch()) {
    if (*count == room) {
      auto* grown = static_cast<int32_t*>(std::realloc(*ids, sizeof(int32_t) * size_t(room + 10)));
      if (!grown) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      *ids = grown;
      room += 10;
    }
    (*ids)[(*count)++] = db_layer_read_int(c, 1, 0);
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  // After a failure the partial list is dropped; a failed realloc leaves the old block valid, so
  // it is freed here as well.
  std::free(*ids);
  *ids = nullptr;
  *count = 0;
  return rc;
}

}  // namespace vyr::cli
