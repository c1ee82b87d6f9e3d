// What the layer workers share: the lock and transaction guards, the feature-id
// helpers over the shared state and the view layers built on a layer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vyr/core/errlog.h>
#include <vyr/sm_locks.h>
#include <vyr/sm_registration.h>
#include <vyr/common/layer_cache.h>
#include <vyr/errors.h>

#include "layer/svr_layers.h"
#include "registry/svr_registry.h"

// Implements the guards and helpers that the layer workers build on. LayerUpdateLock and
// LayerTransaction remember whether they took a lock or started a transaction, and their
// destructors undo just that. The lookups turn a missing layer into an error code, so a return of
// 0 means the record pointer can be used. The view functions first collect the ids of dependent
// view layers and then drop them one by one, passing through the same lookup.
int32_t LayerUpdateLock::take(int32_t layer_id) {
  // A guard holds one lock at a time, so taking another layer gives up the earlier one even if the
  // new lock then fails.
  release();
  int32_t rc = SM_lock_add(h_->sm_handle, layer_id, 1, nullptr);
  if (rc != 0) {
    h_->last_xerr.code = rc;
    return rc;
  }
  // Recorded only after success, so release does not delete a lock that was refused.
  layer_id_ = layer_id;
  held_ = true;
  return 0;
}

void LayerUpdateLock::release() {
  // Harmless to repeat: the flag makes a second call, or the destructor after an explicit release,
  // do nothing.
  if (held_) SM_lock_delete(h_->sm_handle, layer_id_);
  held_ = false;
}

int32_t LayerTransaction::start() {
  // When the client has its own transaction open, open_ stays false, so commit and rollback do
  // nothing and the client's transaction is left for the client to end.
  if (h_->user_trans_open || open_) return 0;
  int32_t rc = DB_trans_updt_start(h_->instance);
  if (rc != 0) {
    last_xerr_from_instance(h_);
    return rc;
  }
  open_ = true;
  return 0;
}

int32_t LayerTransaction::commit() {
  if (!open_) return 0;
  int32_t rc = DB_trans_updt_commit(h_->instance);
  // open_ stays true after a failed commit, so the destructor still rolls back.
  if (rc != 0) {
    last_xerr_from_instance(h_);
    return rc;
  }
  open_ = false;
  return 0;
}

void LayerTransaction::rollback() {
  if (!open_) return;
  DB_trans_updt_rollback(h_->instance);
  open_ = false;
}

void layer_qualified_name(const QO_LAYER* layer, VYRWCHAR* out) {
  DB_table_make_name(layer->database_name, layer->owner, layer->table_name, out);
}

// Equal bounds, as for a single point, are not inverted. An extent from LAYER_EMPTY_MIN to
// LAYER_EMPTY_MAX is, since 9.999e35 exceeds -9.999e35.
bool layer_extent_inverted(const QO_LAYER* l) { return l->minx > l->maxx || l->miny > l->maxy; }

int32_t layer_get_by_id(SVR_HANDLE* h, int32_t layer_id, QO_LAYER** layer) {
  *layer = nullptr;
  int32_t rc = DB_layer_get_info(h->instance, nullptr, layer_id, layer);
  // A lookup that succeeds without a record becomes QO_LAYER_NOEXIST, so callers may use *layer
  // after a 0.
  if (rc == 0 && !*layer) rc = QO_LAYER_NOEXIST;
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t layer_get_by_name(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, QO_LAYER** layer) {
  *layer = nullptr;
  int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, table, column && column[0] ? column : nullptr,
                                               h->user_name, layer);
  if (rc == 0 && !*layer) rc = QO_LAYER_NOEXIST;
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int64_t layer_fid_range(SVR_HANDLE* h, int32_t layer_id, int64_t n) {
  return SM_layer_get_fid_range(h->sm_handle, layer_id, n);
}

// A peek (n = 0) gives the next id; its negative asks the shared state to drop the block.
int64_t layer_fid_reset(SVR_HANDLE* h, int32_t layer_id) {
  // If the peek gives 501, the second call passes -501, and its result is what the caller gets.
  int64_t next = layer_fid_range(h, layer_id, 0);
  return layer_fid_range(h, layer_id, -next);
}

int64_t fid_start_from_minimum(const QO_LAYER* layer) { return layer->minimum_id - 1; }

// Breadth-first over the view layers; a layer already collected is not asked again,
// so a cycle in the catalogue ends the walk instead of looping.
int32_t view_layer_ids_collect(SVR_HANDLE* h, int32_t layer_id, int32_t* count, int32_t** ids) {
  *count = 0;
  *ids = nullptr;
  std::vector<int32_t> found;
  try {
    std::vector<int32_t> ask{layer_id};
    // Walked by index because push_back inside the loop may move the vector's storage. If layer 7
    // has views 9 and 12, and 9 lists 12 and 7, both are skipped on the second round and the
    // result is 9, 12.
    for (size_t next = 0; next < ask.size(); ++next) {
      int32_t n = 0;
      int32_t* got = nullptr;
      int32_t rc = DB_view_layer_get_ids(h->instance, ask[next], &n, &got);
      if (rc != 0) {
        std::free(got);
        last_xerr_from_instance(h);
        return rc;
      }
      for (int32_t i = 0; i < n; ++i) {
        // The starting layer counts as seen, so it is not among the results even when a cycle
        // leads back to it.
        bool seen = got[i] == layer_id;
        for (int32_t f : found) seen = seen || f == got[i];
        if (seen) continue;
        found.push_back(got[i]);
        ask.push_back(got[i]);
      }
      std::free(got);
    }
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  // No views is a success with count 0 and a null list, which the caller may pass to free.
  if (found.empty()) return 0;
  *ids = static_cast<int32_t*>(std::malloc(found.size() * sizeof(int32_t)));
  if (!*ids) return QO_OUT_OF_MEMORY;
  std::memcpy(*ids, found.data(), found.size() * sizeof(int32_t));
  *count = static_cast<int32_t>(found.size());
  return 0;
}

int32_t view_layers_drop(SVR_HANDLE* h, int32_t layer_id, int32_t unregister) {
  int32_t count = 0;
  int32_t* ids = nullptr;
  int32_t rc = view_layer_ids_collect(h, layer_id, &count, &ids);
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    QO_LAYER* view = nullptr;
    rc = layer_get_by_id(h, ids[i], &view);
    // A view the user may not read is logged and skipped, and the rest are still dropped; other
    // errors end the loop.
    if (rc == QO_NO_PERMISSIONS) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Check that table permisions (SELECT/UPDATE/INSERT/DELETE) have been granted to %U.\n",
                       h->user_name);
      rc = 0;
      continue;
    }
    if (rc != 0) break;
    // Copied because the record belongs to the layer cache, while its id and names are needed
    // after the definition is deleted.
    QO_LAYER copy = *view;
    if ((rc = DB_layer_drop_views(h->instance, copy.layer_id)) != 0) {
      last_xerr_from_instance(h);
      break;
    }
    // The id goes back to the pool only once its definition is gone.
    if ((rc = layer_def_delete(h, copy.layer_id)) != 0) break;
    layer_id_return(h, copy.layer_id);
    // A failure here ends the loop through its rc test. No transaction is started or ended in this
    // function, so undoing the views already dropped is up to the caller.
    if (unregister) rc = layer_registration_clear(h->reg_cache, &copy);
  }
  std::free(ids);
  return rc;
}
