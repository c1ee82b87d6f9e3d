// Layer, table and object locks of a connection and the instance-wide lock and process
// lists. The locks themselves live in the shared state, which decides conflicts; these
// workers check what the connection may do, translate the client's types and build the
// lists the handlers send.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vyr/common/layer_cache.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/reginfo.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/errors.h>
#include <vyr/sm_locks.h>
#include <vyr/sm_registration.h>
#include <vyr/backend/registry.h>

#include "locks/svr_locks.h"
#include "registry/svr_registry.h"
#include "version/svr_version.h"

namespace {

// Row counts of the shared state's tables (SM_shared_info).
constexpr int32_t kInfoProcesses = 1;
constexpr int32_t kInfoLayerLocks = 3;
constexpr int32_t kInfoStateLocks = 9;
constexpr int32_t kInfoTableLocks = 13;
constexpr int32_t kInfoObjectLocks = 19;

// Shared-state layer lock kinds.
constexpr int32_t kSharedLayer = 0, kUpdateLayer = 1, kSharedArea = 2, kUpdateArea = 3, kAutoArea = 4;

constexpr int32_t kWritePrivileges = QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;

bool valid_client_type(int32_t type) { return type == SVR_LOCK_UPDATE || type == SVR_LOCK_SHARED; }

// Shared locks need SELECT, update locks one of the writing privileges.
int32_t privilege_check(int32_t type, int32_t privileges) {
  int32_t need = type == SVR_LOCK_SHARED ? QO_PRIV_SELECT : kWritePrivileges;
  return (privileges & need) ? 0 : QO_NO_PERMISSIONS;
}

// The registration of a (possibly qualified) table name, through the shared state's
// registration cache.
int32_t registration_of(SVR_HANDLE* h, const VYRWCHAR* table, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  if (!h->sm_handle || !h->instance) return QO_TABLE_NOREGISTERED;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
  if (int32_t rc = DB_table_parse_name(h->instance, table, database, owner, name)) return rc;
  if (!owner[0]) svr_wcopy(owner, h->user_name, DB_REGINFO_NAME_LEN);
  return SM_registration_find(h->sm_handle, database, owner, name, out);
}

int32_t def_start(SVR_HANDLE* h) {
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t def_commit(SVR_HANDLE* h) {
  int32_t rc = DB_trans_def_commit(h->instance);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t layer_of(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, QO_LAYER** layer) {
  *layer = nullptr;
  int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, table, column && column[0] ? column : nullptr,
                                               h->user_name, layer);
  if (rc == 0 && !*layer) rc = QO_FAILURE;
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// Lock counts of the connection's process information: a placed lock counts once, a
// released one lowers the count, never below 0.
void numlocks_add(SVR_HANDLE* h, int32_t delta) {
  SM_PINFO* p = h->pinfo;
  if (!p) return;
  if (delta < 0 && p->numlocks <= 0) return;
  p->numlocks += delta;
  if (h->sm_handle) SM_pinfo_update(h->sm_handle, p);
}

// Steps shared by the requests that place or change a layer lock: type, read-only
// rule, registration, default transaction and the layer.
int32_t layer_lock_prepare(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
                           QO_LAYER** layer, bool* skip) {
  *skip = false;
  if (!valid_client_type(type)) return QO_INVALID_PARAM_VALUE;
  if (h->read_only) {
    *skip = true;
    return type == SVR_LOCK_UPDATE ? h->read_only_code : 0;
  }
  DB_REGINFO reg;
  if (int32_t rc = registration_of(h, table, &reg)) return rc;
  if (reg.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
  if (reg.object_flags & DB_REG_ROW_LOCKING) return QO_ROW_LOCKING_TABLE;
  if (int32_t rc = def_start(h)) return rc;
  return layer_of(h, table, column, layer);
}

int32_t area_to_system(const QO_LAYER* layer, const double area[4], SM_AREA* out) {
  int64_t sys[4] = {};
  int32_t rc = KxsEnvelopeToSystem(layer->coordref, area, sys);
  if (rc != 0) return MUB_map_shape_error_to_vyr(rc);
  *out = SM_AREA{sys[0], sys[1], sys[2], sys[3]};
  return 0;
}

int32_t layer_lock_place(SVR_HANDLE* h, const QO_LAYER* layer, int32_t kind, const SM_AREA* area) {
  int32_t rc = SM_lock_add(h->sm_handle, layer->layer_id, kind, area);
  if (rc == 0) rc = def_commit(h);
  if (rc == 0) numlocks_add(h, 1);
  return rc;
}

// A list built from a shared-state scan: the callback's context. The array is
// malloc'ed for the handler, which frees it with lock_list_free.
template <class Entry>
struct ListContext {
  SVR_HANDLE* h;
  Entry* items = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  int32_t error = 0;  // sticky: once set, every further row answers it
  const QO_LAYER* layer = nullptr;
};

constexpr int32_t kLeftOut = 1;  // a fill's answer for a row that is not listed

// Room for the rows counted now (plus the extra asked); rows placed meanwhile still
// get in, one entry more at a time.
template <class Entry>
int32_t list_start(ListContext<Entry>* ctx, int64_t rows, int32_t extra) {
  int64_t n = rows + extra;
  if (n > INT32_MAX) return QO_OUT_OF_MEMORY;
  ctx->items = static_cast<Entry*>(std::calloc(static_cast<size_t>(n), sizeof(Entry)));
  if (!ctx->items) return QO_OUT_OF_MEMORY;
  ctx->capacity = static_cast<int32_t>(n);
  return 0;
}

template <class Entry, class Fill>
int32_t list_append(ListContext<Entry>* ctx, Fill fill) {
  if (ctx->error) return ctx->error;
  Entry e{};
  int32_t rc = fill(e);
  if (rc == kLeftOut) return 0;
  if (rc != 0) return ctx->error = rc;
  if (ctx->used == ctx->capacity) {
    if (ctx->capacity == INT32_MAX) return ctx->error = QO_OUT_OF_MEMORY;
    void* grown = std::realloc(ctx->items, (static_cast<size_t>(ctx->capacity) + 1) * sizeof(Entry));
    if (!grown) return ctx->error = QO_OUT_OF_MEMORY;
    ctx->items = static_cast<Entry*>(grown);
    ++ctx->capacity;
  }
  ctx->items[ctx->used++] = e;
  return 0;
}

// Hands the list out; a failure or an empty result frees it.
template <class Entry>
int32_t list_finish(ListContext<Entry>* ctx, int32_t rc, int32_t* count, Entry** list) {
  if (rc == 0) rc = ctx->error;
  if (rc != 0 || ctx->used == 0) {
    std::free(ctx->items);
    ctx->items = nullptr;
    ctx->used = 0;
  }
  *count = ctx->used;
  *list = ctx->items;
  return rc;
}

// The end of an instance-wide list worker: a failure also leaves its error for
// request 0.
template <class Entry>
int32_t list_done(ListContext<Entry>* ctx, int32_t rc, int32_t* count, Entry** list) {
  rc = list_finish(ctx, rc, count, list);
  if (rc != 0) last_xerr_from_instance(ctx->h);
  return rc;
}

int32_t layer_lock_find_entry_add(ListContext<SVR_LAYER_LOCK_ENTRY>* ctx, const SM_LAYER_LOCK* lock) {
  return list_append(ctx, [&](SVR_LAYER_LOCK_ENTRY& e) -> int32_t {
    if (lock->kind == kAutoArea) return kLeftOut;  // automatic locks are the server's own
    e.kind = (lock->kind == kUpdateLayer || lock->kind == kUpdateArea) ? SVR_LOCK_UPDATE : SVR_LOCK_SHARED;
    // The kind says whether the lock has an area: a stored edge may lie at 0.
    if (lock->kind == kSharedArea || lock->kind == kUpdateArea) {
      const int64_t sys[4] = {lock->minx, lock->miny, lock->maxx, lock->maxy};
      double plane[4] = {};
      if (int32_t rc = KxsEnvelopeToPlane(ctx->layer->coordref, sys, plane)) return MUB_map_shape_error_to_vyr(rc);
      e.minx = plane[0], e.miny = plane[1], e.maxx = plane[2], e.maxy = plane[3];
    } else {
      e.minx = e.miny = SVR_LOCK_NO_AREA;
      e.maxx = e.maxy = -SVR_LOCK_NO_AREA;
    }
    const SM_PINFO* p = lock_holder_pinfo(ctx->h, lock->connection_id);
    if (!p) return QO_FAILURE;
    svr_wcopy(e.owner, p->owner, SM_PINFO_OWNER_LEN);
    return 0;
  });
}

int32_t table_lock_holder_add(void* user, const SM_TABLE_LOCK* lock) {
  auto* ctx = static_cast<ListContext<SVR_TABLE_LOCK_HOLDER>*>(user);
  return list_append(ctx, [&](SVR_TABLE_LOCK_HOLDER& e) -> int32_t {
    const SM_PINFO* p = lock_holder_pinfo(ctx->h, lock->connection_id);
    if (!p) return QO_FAILURE;
    svr_wcopy(e.owner, p->owner, SM_PINFO_OWNER_LEN);
    e.kind = lock->kind;
    return 0;
  });
}

// An object-lock record of a row, the holder's owner looked up.
int32_t object_lock_record_add(ListContext<SVR_OBJECT_LOCK>* ctx, const SM_OBJECT_LOCK* lock) {
  return list_append(ctx, [&](SVR_OBJECT_LOCK& e) -> int32_t {
    std::memcpy(e.tag, "ObL", 4);
    const SM_PINFO* p = lock_holder_pinfo(ctx->h, lock->connection_id);
    if (!p) return QO_FAILURE;
    e.connection_id = lock->connection_id;
    svr_wcopy(e.owner, p->owner, SVR_OBJECT_LOCK_OWNER_LEN);
    e.object_id = lock->object_id;
    e.object_type = lock->object_type;
    e.application_id = lock->application_id;
    e.kind = lock->kind;
    return 0;
  });
}

// Scan callbacks: one entry per row.
int32_t object_lock_entry_add(void* user, const SM_OBJECT_LOCK* lock) {
  return object_lock_record_add(static_cast<ListContext<SVR_OBJECT_LOCK>*>(user), lock);
}

int32_t object_lock_entry_add_all(SM_HANDLE*, void* user, const SM_OBJECT_LOCK* lock) {
  return object_lock_record_add(static_cast<ListContext<SVR_OBJECT_LOCK>*>(user), lock);
}

int32_t layer_lock_entry_add(void* user, const SM_LAYER_LOCK* l) {
  return list_append(static_cast<ListContext<SVR_INSTANCE_LAYER_LOCK>*>(user), [&](SVR_INSTANCE_LAYER_LOCK& e) {
    e = SVR_INSTANCE_LAYER_LOCK{l->connection_id, l->layer_id, l->kind};
    return 0;
  });
}

int32_t state_lock_entry_add(void* user, const SM_STATE_LOCK* l) {
  return list_append(static_cast<ListContext<SVR_INSTANCE_STATE_LOCK>*>(user), [&](SVR_INSTANCE_STATE_LOCK& e) {
    e = SVR_INSTANCE_STATE_LOCK{l->connection_id, l->state_id, l->kind};
    return 0;
  });
}

int32_t table_lock_entry_add(void* user, const SM_TABLE_LOCK* l) {
  return list_append(static_cast<ListContext<SVR_INSTANCE_TABLE_LOCK>*>(user), [&](SVR_INSTANCE_TABLE_LOCK& e) {
    e = SVR_INSTANCE_TABLE_LOCK{l->connection_id, l->registration_id, l->kind};
    return 0;
  });
}

int32_t version_lock_entry_add(void* user, const SM_OBJECT_LOCK* l) {
  return list_append(static_cast<ListContext<SVR_INSTANCE_VERSION_LOCK>*>(user), [&](SVR_INSTANCE_VERSION_LOCK& e) {
    e = SVR_INSTANCE_VERSION_LOCK{l->connection_id, l->object_id, l->kind};
    return 0;
  });
}

SM_OBJECT_LOCK object_lock_of(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec, int16_t kind) {
  SM_OBJECT_LOCK l{};
  l.connection_id = h->connection_id;
  l.object_id = rec->object_id;
  l.object_type = rec->object_type;
  l.application_id = rec->application_id;
  l.kind = kind;
  return l;
}

bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Process rows, at most `rows` of them, into entries; -4 ends the scan as success.
template <class Entry, class Fill>
int32_t process_scan(SVR_HANDLE* h, ListContext<Entry>* ctx, Fill fill) {
  int64_t rows = SM_shared_info(h->sm_handle, kInfoProcesses);
  if (rows <= 0) return 0;
  if (int32_t rc = list_start(ctx, rows, 0)) return rc;
  SM_PINFO row{};
  int32_t rc = 0;
  for (int32_t mode = 1; ctx->used < ctx->capacity; mode = 2) {
    rc = SM_pinfo_scan(h->sm_handle, mode, &row);
    if (rc != 0) break;
    Entry e{};
    if ((rc = fill(row, e)) != 0) break;
    ctx->items[ctx->used++] = e;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  SM_pinfo_scan(h->sm_handle, 3, &row);
  return rc;
}

bool is_admin(SVR_HANDLE* h) { return DB_instance_user_is_vyr_admin(h->instance, h->user_name) != 0; }

// ---- row locks ----

constexpr int32_t kRowLockAdd = 0x101, kRowLockRemove = 0x8, kRowLockList = 0x60;
constexpr int32_t kRowLockListBatch = 250;
constexpr int32_t kAutoSharedState = 4;

// What the row-lock workers share: the registration with its checks, the state of a
// versioned table (held under an automatic shared lock) and a private stream.
struct RowLockWork {
  SVR_HANDLE* h;
  DB_REGINFO reg{};
  bool state_locked = false;
  int64_t state_id = -1;
  DB_STREAM* stream = nullptr;

  explicit RowLockWork(SVR_HANDLE* server) : h(server) {}
  ~RowLockWork() {
    if (stream) {
      DB_stream_close(stream, 1, 1);
      DB_stream_free(stream);
      std::free(stream);
    }
    if (state_locked) SM_state_lock_delete(h->sm_handle, state_id, 1);
  }

  // Registration, view, rights, the row-id column (when asked) and the back-end's
  // row-lock check.
  int32_t check(const VYRWCHAR* table, int32_t rights, bool need_rowid) {
    if (int32_t rc = registration_of(h, table, &reg)) return rc;
    if (reg.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
    int32_t bits = 0;
    if (int32_t rc = registration_permissions(h, reg, &bits)) return rc;
    if (!(bits & rights)) return QO_NO_PERMISSIONS;
    if (need_rowid && !(reg.object_flags & DB_REG_ROWID_COLUMN)) return QO_LOG_NO_ROWID_COLUMN;
    int32_t code = 0;
    if (int32_t rc = DB_row_lock_is_enable(&reg, &code)) return rc;
    return code;
  }

  // A versioned table works in an open state of the user's (or any, for the admin);
  // other tables take none.
  int32_t state_take(int64_t state) {
    if (!(reg.object_flags & DB_REG_MULTIVERSION)) return state >= 0 ? QO_TABLE_NOT_VERSIONED : 0;
    if (state < 0) return QO_INVALID_STATE_ID;
    int32_t rc = SM_state_lock_add(h->sm_handle, state, kAutoSharedState);
    if (rc == QO_LOCK_CONFLICT) return QO_AUTO_STATE_LOCK_CONFLICT;
    if (rc != 0) return rc;
    state_locked = true;
    state_id = state;
    DB_STATE_INFO info{};
    rc = DB_state_get_by_id(h->instance, state, 0, &info);
    std::free(info.lineage_list);
    if (rc != 0) {
      last_xerr_from_instance(h);
      return rc;
    }
    if (!owner_names_equal(h, h->user_name, info.owner) && !is_admin(h)) return QO_NO_PERMISSIONS;
    if (info.closing_time != 0) return QO_STATE_HAS_CHILDREN;  // -175 also answers a closed state
    return 0;
  }

  // The private stream, named as the connection's streams are.
  int32_t stream_open(int32_t mode, int32_t batch) {
    char name[32];
    std::snprintf(name, sizeof name, "%d_%u", h->connection_id, h->next_stream_id++);
    DB_STREAM_CALLER caller{h->user_name, name};
    int32_t rc = DB_stream_init(&stream, h->instance, &caller, &h->options);
    if (rc == 0) rc = DB_row_lock_init(stream, &reg, 0, 0, batch, mode);
    if (rc != 0) last_xerr_from_instance(h);
    return rc;
  }
};

int32_t batch_of(int64_t count) { return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)); }

}  // namespace

// ---- layer locks ----

int32_t svr_layer_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type) {
  QO_LAYER* layer = nullptr;
  bool skip = false;
  int32_t rc = layer_lock_prepare(h, table, column, type, &layer, &skip);
  if (rc != 0 || skip) return rc;
  if ((rc = privilege_check(type, layer->privileges)) != 0) return rc;
  return layer_lock_place(h, layer, type == SVR_LOCK_SHARED ? kSharedLayer : kUpdateLayer, nullptr);
}

int32_t svr_layer_lock_add_area(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
                                const double area[4]) {
  QO_LAYER* layer = nullptr;
  bool skip = false;
  int32_t rc = layer_lock_prepare(h, table, column, type, &layer, &skip);
  if (rc != 0 || skip) return rc;
  if ((rc = privilege_check(type, layer->privileges)) != 0) return rc;
  SM_AREA a{};
  if ((rc = area_to_system(layer, area, &a)) != 0) return rc;
  return layer_lock_place(h, layer, type == SVR_LOCK_SHARED ? kSharedArea : kUpdateArea, &a);
}

// An inverted area turns the lock into a whole-layer lock of the same strength.
int32_t svr_layer_lock_modify_area(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
                                   const double area[4]) {
  QO_LAYER* layer = nullptr;
  bool skip = false;
  int32_t rc = layer_lock_prepare(h, table, column, type, &layer, &skip);
  if (rc != 0 || skip) return rc;
  SM_AREA a{};
  if ((rc = area_to_system(layer, area, &a)) != 0) return rc;
  bool whole = a.minx > a.maxx || a.miny > a.maxy;
  int32_t kind = type == SVR_LOCK_SHARED ? (whole ? kSharedLayer : kSharedArea) : (whole ? kUpdateLayer : kUpdateArea);
  if ((rc = privilege_check(type, layer->privileges)) != 0) return rc;
  rc = SM_lock_modify(h->sm_handle, layer->layer_id, kind, whole ? nullptr : &a);
  if (rc == 0) rc = def_commit(h);
  return rc;
}

int32_t svr_layer_lock_delete(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (h->read_only) return h->read_only_code;
  int32_t rc = def_start(h);
  QO_LAYER* layer = nullptr;
  if (rc == 0) rc = layer_of(h, table, column, &layer);
  if (rc != 0) return rc;
  rc = SM_lock_delete(h->sm_handle, layer->layer_id);
  if (rc != 0) return rc;
  numlocks_add(h, -1);
  return def_commit(h);
}

// Only the connection's own locks: every delete names its connection id.
int32_t svr_locks_release_all(SVR_HANDLE* h) {
  if (h->read_only) return h->read_only_code;
  int32_t id = h->connection_id;
  SM_locks_delete_user(h->sm_handle, id);
  SM_table_locks_delete_user(h->sm_handle, id);
  SM_state_locks_delete_user(h->sm_handle, id);
  SM_object_locks_delete_user(h->sm_handle, id);
  if (h->pinfo) {
    h->pinfo->numlocks = 0;
    SM_pinfo_update(h->sm_handle, h->pinfo);
  }
  return 0;
}

int32_t svr_layer_locks_find(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* count,
                             SVR_LAYER_LOCK_ENTRY** list) {
  *count = 0;
  *list = nullptr;
  QO_LAYER* layer = nullptr;
  if (int32_t rc = layer_of(h, table, column, &layer)) return rc;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoLayerLocks);
  if (rows <= 0) return 0;
  ListContext<SVR_LAYER_LOCK_ENTRY> ctx{h};
  ctx.layer = layer;
  int32_t rc = list_start(&ctx, rows, 0);
  if (rc == 0)
    rc = SM_locks_find_on_layer(
        h->sm_handle, layer->layer_id, nullptr,
        [](void* u, const SM_LAYER_LOCK* l) {
          return layer_lock_find_entry_add(static_cast<ListContext<SVR_LAYER_LOCK_ENTRY>*>(u), l);
        },
        &ctx);
  return list_finish(&ctx, rc, count, list);
}

// ---- table locks ----

int32_t svr_table_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mode) {
  if (!valid_client_type(mode)) return QO_INVALID_PARAM_VALUE;
  if (h->read_only) return mode == 2 ? h->read_only_code : 0;
  if (server_facts().schema_lock_switch && h->schema_lock_disabled == 1) return 0;
  DB_REGINFO reg;
  if (int32_t rc = registration_of(h, table, &reg)) return rc;
  if (int32_t rc = def_start(h)) return rc;
  int32_t bits = 0;
  int32_t rc = registration_permissions(h, reg, &bits);
  if (rc != 0) return rc;
  // Mode 1 is the shared lock here, mode 2 the exclusive one.
  if ((rc = privilege_check(mode == 1 ? SVR_LOCK_SHARED : SVR_LOCK_UPDATE, bits)) != 0) return rc;
  rc = SM_table_lock_add(h->sm_handle, reg.registration_id, mode);
  if (rc == 0) rc = def_commit(h);
  if (rc == 0) numlocks_add(h, 1);
  return rc;
}

int32_t svr_table_lock_delete(SVR_HANDLE* h, const VYRWCHAR* table) {
  if (h->read_only) return 0;
  DB_REGINFO reg;
  if (int32_t rc = registration_of(h, table, &reg)) return rc;
  if (int32_t rc = def_start(h)) return rc;
  int32_t rc = SM_table_lock_delete(h->sm_handle, reg.registration_id);
  if (rc != 0) return rc;
  numlocks_add(h, -1);
  return def_commit(h);
}

int32_t svr_table_locks_find(SVR_HANDLE* h, const VYRWCHAR* table, int32_t* count, SVR_TABLE_LOCK_HOLDER** list) {
  *count = 0;
  *list = nullptr;
  DB_REGINFO reg;
  if (int32_t rc = registration_of(h, table, &reg)) return rc;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoTableLocks);
  if (rows <= 0) return 0;
  ListContext<SVR_TABLE_LOCK_HOLDER> ctx{h};
  int32_t rc = list_start(&ctx, rows, 0);
  if (rc == 0) rc = SM_locks_find_on_table(h->sm_handle, reg.registration_id, nullptr, table_lock_holder_add, &ctx);
  return list_finish(&ctx, rc, count, list);
}

// ---- object locks ----

// Clients place shared (0) and exclusive (1) object locks; the automatic kinds are the
// server's own.
int32_t svr_object_lock_add(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec, int16_t kind) {
  if (kind != 0 && kind != 1) return QO_INVALID_PARAM_VALUE;
  if (h->read_only) return kind == 1 ? h->read_only_code : 0;
  SM_OBJECT_LOCK l = object_lock_of(h, rec, kind);
  return SM_object_lock_add(h->sm_handle, &l, kind);
}

int32_t svr_object_lock_delete(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec) {
  if (h->read_only) return 0;
  SM_OBJECT_LOCK l = object_lock_of(h, rec, 0);
  return SM_object_lock_delete(h->sm_handle, &l, 0);
}

int32_t svr_object_locks_find(SVR_HANDLE* h, const SVR_OBJECT_LOCK* example, int32_t* count,
                              SVR_OBJECT_LOCK** list) {
  *count = 0;
  *list = nullptr;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoObjectLocks);
  if (rows <= 0) return 0;
  SM_OBJECT_LOCK ex = object_lock_of(h, example, 0);
  ListContext<SVR_OBJECT_LOCK> ctx{h};
  int32_t rc = list_start(&ctx, rows, 0);
  if (rc == 0) rc = SM_object_locks_find_by_example(h->sm_handle, &ex, nullptr, object_lock_entry_add, &ctx);
  return list_finish(&ctx, rc, count, list);
}

// ---- row locks ----

// Locking rows is for those who may change or delete them.
int32_t svr_row_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, int64_t count, int64_t* ids, int64_t state_id,
                         int64_t* failed_id) {
  *failed_id = 0;
  if (h->read_only) return h->read_only_code;
  RowLockWork w(h);
  int32_t rc = w.check(table, QO_PRIV_UPDATE | QO_PRIV_DELETE, true);
  if (rc == 0) rc = w.state_take(state_id);
  if (rc == 0) rc = w.stream_open(kRowLockAdd, batch_of(count));
  if (rc == 0) rc = def_start(h);
  if (rc != 0) return rc;
  if (count > 1) {
    std::sort(ids, ids + count);
    count = std::unique(ids, ids + count) - ids;
  }
  rc = DB_row_lock_add(w.stream, count, ids, state_id, failed_id);
  if (rc == 0) rc = def_commit(h);
  if (rc != 0) {
    last_xerr_from_instance(h);
    DB_trans_updt_rollback(h->instance);
  }
  return rc;
}

// Removals that succeeded are committed even when the back-end reports a failure.
int32_t svr_row_lock_remove_by_ids(SVR_HANDLE* h, const VYRWCHAR* table, int64_t count, const int64_t* ids,
                                   int64_t state_id, int64_t* failed_id) {
  *failed_id = 0;
  if (h->read_only) return h->read_only_code;
  RowLockWork w(h);
  int32_t rc = w.check(table, QO_PRIV_UPDATE | QO_PRIV_DELETE, false);
  if (rc == 0) rc = w.state_take(state_id);
  if (rc == 0) rc = w.stream_open(kRowLockRemove, batch_of(count));
  if (rc == 0) rc = def_start(h);
  if (rc != 0) return rc;
  rc = DB_row_lock_remove_by_ids(w.stream, count, ids, state_id);
  if (rc != 0) last_xerr_from_instance(h);
  int32_t commit = DB_trans_def_commit(h->instance);
  if (commit != 0) {
    last_xerr_from_instance(h);
    DB_trans_updt_rollback(h->instance);
    return commit;
  }
  return rc;
}

// Every lock the user holds on the table goes, in whatever state it was taken: state -1
// (as a revoke of rights passes it) is not refused on a versioned table.
int32_t row_lock_remove_by_user(SVR_HANDLE* h, const VYRWCHAR* table, int64_t state_id, const VYRWCHAR* user) {
  if (h->read_only) return h->read_only_code;
  if (!user || !user[0]) return QO_INVALID_PARAM_VALUE;
  RowLockWork w(h);
  int32_t rc = w.check(table, QO_PRIV_UPDATE | QO_PRIV_DELETE, false);
  if (rc == 0 && state_id != -1) rc = w.state_take(state_id);
  if (rc == 0) rc = w.stream_open(kRowLockRemove, 0);
  if (rc == 0) rc = def_start(h);
  if (rc != 0) return rc;
  rc = DB_row_lock_remove_by_query(w.stream, user, -1);
  if (rc != 0) last_xerr_from_instance(h);
  int32_t commit = DB_trans_def_commit(h->instance);
  if (commit != 0) {
    last_xerr_from_instance(h);
    DB_trans_updt_rollback(h->instance);
    return commit;
  }
  return rc;
}

int32_t svr_row_lock_get(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* user, int64_t* count, int64_t** ids,
                         VYRWCHAR*** users, int32_t* versioned) {
  *count = 0;
  *ids = nullptr;
  *users = nullptr;
  *versioned = 0;
  RowLockWork w(h);
  int32_t rc = w.check(table, QO_PRIV_SELECT, false);
  if (rc == 0) {
    *versioned = (w.reg.object_flags & DB_REG_MULTIVERSION) ? 1 : 0;
    rc = w.stream_open(kRowLockList, kRowLockListBatch);
  }
  if (rc != 0) return rc;
  int32_t n = 0;
  rc = user && user[0] ? DB_row_lock_get_by_user(w.stream, user, &n, ids, users)
                       : DB_row_lock_get_where(w.stream, u"1 = 1", &n, ids, users);
  if (rc != 0) {
    last_xerr_from_instance(h);
    row_lock_list_free(n, *ids, *users);
    *ids = nullptr;
    *users = nullptr;
    return rc;
  }
  *count = n;
  return 0;
}

void row_lock_list_free(int64_t count, int64_t* ids, VYRWCHAR** users) {
  if (users)
    for (int64_t i = 0; i < count; ++i) std::free(users[i]);
  std::free(users);
  std::free(ids);
}

// ---- instance-wide lists ----

int32_t svr_layer_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_INSTANCE_LAYER_LOCK** list) {
  *count = 0;
  *list = nullptr;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoLayerLocks);
  if (rows <= 0) return 0;
  ListContext<SVR_INSTANCE_LAYER_LOCK> ctx{h};
  int32_t rc = list_start(&ctx, rows, 2);
  if (rc == 0) rc = SM_layer_locks_get_all(nullptr, h->sm_handle, &ctx, layer_lock_entry_add);
  return list_done(&ctx, rc, count, list);
}

int32_t svr_object_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_OBJECT_LOCK** list) {
  *count = 0;
  *list = nullptr;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoObjectLocks);
  if (rows <= 0) return 0;
  ListContext<SVR_OBJECT_LOCK> ctx{h};
  int32_t rc = list_start(&ctx, rows, 2);
  if (rc == 0) rc = SM_object_locks_get_all(nullptr, h->sm_handle, &ctx, object_lock_entry_add_all);
  return list_done(&ctx, rc, count, list);
}

int32_t svr_state_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_INSTANCE_STATE_LOCK** list) {
  *count = 0;
  *list = nullptr;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoStateLocks);
  if (rows <= 0) return 0;
  ListContext<SVR_INSTANCE_STATE_LOCK> ctx{h};
  int32_t rc = list_start(&ctx, rows, 2);
  if (rc == 0) rc = SM_state_locks_get_all(nullptr, h->sm_handle, &ctx, state_lock_entry_add);
  return list_done(&ctx, rc, count, list);
}

int32_t svr_table_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_INSTANCE_TABLE_LOCK** list) {
  *count = 0;
  *list = nullptr;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoTableLocks);
  if (rows <= 0) return 0;
  ListContext<SVR_INSTANCE_TABLE_LOCK> ctx{h};
  int32_t rc = list_start(&ctx, rows, 2);
  if (rc == 0) rc = SM_table_locks_get_all(nullptr, h->sm_handle, &ctx, table_lock_entry_add);
  return list_done(&ctx, rc, count, list);
}

int32_t svr_version_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_INSTANCE_VERSION_LOCK** list) {
  *count = 0;
  *list = nullptr;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoObjectLocks);
  if (rows <= 0) return 0;
  SM_OBJECT_LOCK ex{};
  ex.object_type = kVersionLockObjectType;
  ex.application_id = kVersionLockApplication;
  ListContext<SVR_INSTANCE_VERSION_LOCK> ctx{h};
  int32_t rc = list_start(&ctx, rows, 2);
  if (rc == 0) rc = SM_object_locks_find_by_example(h->sm_handle, &ex, nullptr, version_lock_entry_add, &ctx);
  return list_done(&ctx, rc, count, list);
}

// Statistics and users of every connection are for the administrator only: other users
// would see who else works where.
int32_t svr_process_stats_get_all(SVR_HANDLE* h, int32_t* count, SVR_PROCESS_STATS** list) {
  *count = 0;
  *list = nullptr;
  if (!is_admin(h)) return QO_NO_PERMISSIONS;
  ListContext<SVR_PROCESS_STATS> ctx{h};
  int32_t rc = process_scan(h, &ctx, [](const SM_PINFO& p, SVR_PROCESS_STATS& e) -> int32_t {
    const int64_t v[8] = {p.rcount, p.wcount, p.opcount, p.numlocks, p.fb_partial, p.fb_count, p.fb_fcount,
                          p.fb_kbytes};
    for (int64_t x : v)
      if (!fits32(x)) return QO_VALUE_TOO_LARGE_FOR_CLIENT;  // the fields are 32-bit: refused, not cut
    e = SVR_PROCESS_STATS{p.connection_id, int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]),
                          int32_t(v[4]),   int32_t(v[5]), int32_t(v[6]), int32_t(v[7])};
    return 0;
  });
  return list_done(&ctx, rc, count, list);
}

int32_t svr_users_get_all(SVR_HANDLE* h, int32_t* count, SVR_USER_ENTRY** list) {
  *count = 0;
  *list = nullptr;
  if (!is_admin(h)) return QO_NO_PERMISSIONS;
  // Rows of connections that are gone do not belong in the list.
  SM_pinfo_purge_unused(h->sm_handle);
  ListContext<SVR_USER_ENTRY> ctx{h};
  int32_t rc = process_scan(h, &ctx, [](const SM_PINFO& p, SVR_USER_ENTRY& e) -> int32_t {
    if (!fits32(p.start_time)) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
    e.connection_id = p.connection_id;
    e.pid = p.pid;
    e.start_time = static_cast<int32_t>(p.start_time);
    e.direct_connect = p.direct_connect;
    e.xdr = p.xdr;
    // Display texts: a name longer than its field keeps the characters that fit.
    MUB_wstrfromUTF8(e.sysname, SVR_SYSNAME_LEN, p.sysname, -1);
    MUB_wstrfromUTF8(e.nodename, SVR_NODENAME_LEN, p.nodename, -1);
    svr_wcopy(e.owner, p.owner, SVR_OWNER_LEN);
    return 0;
  });
  return list_done(&ctx, rc, count, list);
}
