// Layer, table and object locks of a connection and the instance-wide lock and process
// lists. The locks themselves live in the shared state, which decides conflicts; these
// workers check what the connection may do, translate the client's types and build the
// lists the handlers send.
#include <climits>
#include <cstring>
#include <new>

#include <vyr/common/layer_cache.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/reginfo.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/errors.h>
#include <vyr/sm_locks.h>
#include <vyr/sm_registration.h>

#include "svr_locks.h"

namespace {

// Row counts of the shared state's tables (SM_shared_info).
constexpr int32_t kInfoProcesses = 1;
constexpr int32_t kInfoLayerLocks = 3;
constexpr int32_t kInfoStateLocks = 9;
constexpr int32_t kInfoTableLocks = 13;
constexpr int32_t kInfoObjectLocks = 19;

// Shared-state layer lock kinds.
constexpr int32_t kSharedLayer = 0, kUpdateLayer = 1, kSharedArea = 2, kUpdateArea = 3, kAutoArea = 4;
// Object locks that stand for version locks.
constexpr int32_t kVersionObjectType = 1, kVersionApplication = 999;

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

// The process information of a lock holder. The connection's own record is the one it
// keeps counting in: a fresh read would drop counts not yet written.
const SM_PINFO* holder_of(SVR_HANDLE* h, int32_t connection_id) {
  if (connection_id == h->connection_id && h->pinfo) return h->pinfo;
  return h->sm_handle ? SM_pinfo_find(h->sm_handle, connection_id) : nullptr;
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

// A list built from a shared-state scan: the callback's context.
template <class Entry>
struct ListContext {
  SVR_HANDLE* h;
  std::vector<Entry>* list;
  int32_t error;  // sticky: once set, every further row answers it
  const QO_LAYER* layer;
};

template <class Entry, class Fill>
int32_t list_append(ListContext<Entry>* ctx, Fill fill) {
  if (ctx->error) return ctx->error;
  try {
    Entry e{};
    int32_t rc = fill(e);
    if (rc == 1) return 0;  // left out
    if (rc != 0) return ctx->error = rc;
    ctx->list->push_back(e);
    return 0;
  } catch (const std::bad_alloc&) {
    return ctx->error = QO_OUT_OF_MEMORY;
  }
}

// Room for the rows counted now and two more; rows placed meanwhile still get in.
template <class Entry>
int32_t list_reserve(std::vector<Entry>* out, int64_t rows) {
  try {
    out->reserve(static_cast<size_t>(rows) + 2);
    return 0;
  } catch (const std::exception&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The end of a list worker: a failure empties the list and leaves its error for
// request 0.
template <class Entry>
int32_t list_done(SVR_HANDLE* h, std::vector<Entry>* out, int32_t rc) {
  if (rc != 0) {
    out->clear();
    last_xerr_from_instance(h);
  }
  return rc;
}

int32_t layer_lock_find_entry_add(ListContext<SVR_LAYER_LOCK_ENTRY>* ctx, const SM_LAYER_LOCK* lock) {
  return list_append(ctx, [&](SVR_LAYER_LOCK_ENTRY& e) -> int32_t {
    if (lock->kind == kAutoArea) return 1;  // automatic locks are the server's own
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
    const SM_PINFO* p = holder_of(ctx->h, lock->connection_id);
    if (!p) return QO_FAILURE;
    svr_wcopy(e.owner, p->owner, SM_PINFO_OWNER_LEN);
    return 0;
  });
}

int32_t table_lock_holder_add(void* user, const SM_TABLE_LOCK* lock) {
  auto* ctx = static_cast<ListContext<SVR_TABLE_LOCK_HOLDER>*>(user);
  return list_append(ctx, [&](SVR_TABLE_LOCK_HOLDER& e) -> int32_t {
    const SM_PINFO* p = holder_of(ctx->h, lock->connection_id);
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
    const SM_PINFO* p = holder_of(ctx->h, lock->connection_id);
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
int32_t process_scan(SVR_HANDLE* h, std::vector<Entry>* out, Fill fill) {
  int64_t rows = SM_shared_info(h->sm_handle, kInfoProcesses);
  if (rows <= 0) return 0;
  if (int32_t rc = list_reserve(out, rows)) return rc;
  SM_PINFO row{};
  int32_t rc = 0;
  for (int32_t mode = 1; static_cast<int64_t>(out->size()) < rows; mode = 2) {
    rc = SM_pinfo_scan(h->sm_handle, mode, &row);
    if (rc != 0) break;
    Entry e{};
    if ((rc = fill(row, e)) != 0) break;
    out->push_back(e);
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  SM_pinfo_scan(h->sm_handle, 3, &row);
  return rc;
}

bool is_admin(SVR_HANDLE* h) { return DB_instance_user_is_vyr_admin(h->instance, h->user_name) != 0; }

}  // namespace

// ---- layer locks ----

int32_t layer_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type) {
  QO_LAYER* layer = nullptr;
  bool skip = false;
  int32_t rc = layer_lock_prepare(h, table, column, type, &layer, &skip);
  if (rc != 0 || skip) return rc;
  if ((rc = privilege_check(type, layer->privileges)) != 0) return rc;
  return layer_lock_place(h, layer, type == SVR_LOCK_SHARED ? kSharedLayer : kUpdateLayer, nullptr);
}

int32_t layer_lock_add_area(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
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
int32_t layer_lock_modify_area(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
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

int32_t layer_lock_delete(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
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
int32_t locks_release_all(SVR_HANDLE* h) {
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

int32_t layer_locks_find(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                         std::vector<SVR_LAYER_LOCK_ENTRY>* out) {
  out->clear();
  QO_LAYER* layer = nullptr;
  if (int32_t rc = layer_of(h, table, column, &layer)) return rc;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoLayerLocks);
  if (rows <= 0) return 0;
  if (int32_t rc = list_reserve(out, rows)) return rc;
  ListContext<SVR_LAYER_LOCK_ENTRY> ctx{h, out, 0, layer};
  int32_t rc = SM_locks_find_on_layer(
      h->sm_handle, layer->layer_id, nullptr,
      [](void* u, const SM_LAYER_LOCK* l) {
        return layer_lock_find_entry_add(static_cast<ListContext<SVR_LAYER_LOCK_ENTRY>*>(u), l);
      },
      &ctx);
  if (rc == 0) rc = ctx.error;
  if (rc != 0) out->clear();
  return rc;
}

// ---- table locks ----

int32_t table_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mode) {
  if (!valid_client_type(mode)) return QO_INVALID_PARAM_VALUE;
  if (h->read_only) return mode == 2 ? h->read_only_code : 0;
  if (DB_dbms_get_id() == VYR_DBMS_SQLSERVER && h->schema_lock_disabled == 1) return 0;
  DB_REGINFO reg;
  if (int32_t rc = registration_of(h, table, &reg)) return rc;
  if (int32_t rc = def_start(h)) return rc;
  int32_t bits = 0;
  int32_t rc = DB_registration_get_permissions(h->instance, &reg, &bits);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  // Mode 1 is the shared lock here, mode 2 the exclusive one.
  if ((rc = privilege_check(mode == 1 ? SVR_LOCK_SHARED : SVR_LOCK_UPDATE, bits)) != 0) return rc;
  rc = SM_table_lock_add(h->sm_handle, reg.registration_id, mode);
  if (rc == 0) rc = def_commit(h);
  if (rc == 0) numlocks_add(h, 1);
  return rc;
}

int32_t table_lock_delete(SVR_HANDLE* h, const VYRWCHAR* table) {
  if (h->read_only) return 0;
  DB_REGINFO reg;
  if (int32_t rc = registration_of(h, table, &reg)) return rc;
  if (int32_t rc = def_start(h)) return rc;
  int32_t rc = SM_table_lock_delete(h->sm_handle, reg.registration_id);
  if (rc != 0) return rc;
  numlocks_add(h, -1);
  return def_commit(h);
}

int32_t table_locks_find(SVR_HANDLE* h, const VYRWCHAR* table, std::vector<SVR_TABLE_LOCK_HOLDER>* out) {
  out->clear();
  DB_REGINFO reg;
  if (int32_t rc = registration_of(h, table, &reg)) return rc;
  int64_t rows = SM_shared_info(h->sm_handle, kInfoTableLocks);
  if (rows <= 0) return 0;
  if (int32_t rc = list_reserve(out, rows)) return rc;
  ListContext<SVR_TABLE_LOCK_HOLDER> ctx{h, out, 0, nullptr};
  int32_t rc = SM_locks_find_on_table(h->sm_handle, reg.registration_id, nullptr, table_lock_holder_add, &ctx);
  if (rc == 0) rc = ctx.error;
  if (rc != 0) out->clear();
  return rc;
}

// ---- object locks ----

// Clients place shared (0) and exclusive (1) object locks; the automatic kinds are the
// server's own.
int32_t object_lock_add(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec, int16_t kind) {
  if (kind != 0 && kind != 1) return QO_INVALID_PARAM_VALUE;
  if (h->read_only) return kind == 1 ? h->read_only_code : 0;
  SM_OBJECT_LOCK l = object_lock_of(h, rec, kind);
  return SM_object_lock_add(h->sm_handle, &l, kind);
}

int32_t object_lock_delete(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec) {
  if (h->read_only) return 0;
  SM_OBJECT_LOCK l = object_lock_of(h, rec, 0);
  return SM_object_lock_delete(h->sm_handle, &l, 0);
}

int32_t object_locks_find(SVR_HANDLE* h, const SVR_OBJECT_LOCK* example, std::vector<SVR_OBJECT_LOCK>* out) {
  out->clear();
  int64_t rows = SM_shared_info(h->sm_handle, kInfoObjectLocks);
  if (rows <= 0) return 0;
  if (int32_t rc = list_reserve(out, rows)) return rc;
  SM_OBJECT_LOCK ex = object_lock_of(h, example, 0);
  ListContext<SVR_OBJECT_LOCK> ctx{h, out, 0, nullptr};
  int32_t rc = SM_object_locks_find_by_example(h->sm_handle, &ex, nullptr, object_lock_entry_add, &ctx);
  if (rc == 0) rc = ctx.error;
  if (rc != 0) out->clear();
  return rc;
}

// ---- instance-wide lists ----

int32_t layer_locks_get_all(SVR_HANDLE* h, std::vector<SVR_INSTANCE_LAYER_LOCK>* out) {
  out->clear();
  int64_t rows = SM_shared_info(h->sm_handle, kInfoLayerLocks);
  if (rows <= 0) return 0;
  int32_t rc = list_reserve(out, rows);
  ListContext<SVR_INSTANCE_LAYER_LOCK> ctx{h, out, 0, nullptr};
  if (rc == 0)
    rc = SM_layer_locks_get_all(nullptr, h->sm_handle, &ctx, layer_lock_entry_add);
  return list_done(h, out, rc != 0 ? rc : ctx.error);
}

int32_t object_locks_get_all(SVR_HANDLE* h, std::vector<SVR_OBJECT_LOCK>* out) {
  out->clear();
  int64_t rows = SM_shared_info(h->sm_handle, kInfoObjectLocks);
  if (rows <= 0) return 0;
  int32_t rc = list_reserve(out, rows);
  ListContext<SVR_OBJECT_LOCK> ctx{h, out, 0, nullptr};
  if (rc == 0)
    rc = SM_object_locks_get_all(nullptr, h->sm_handle, &ctx, object_lock_entry_add_all);
  return list_done(h, out, rc != 0 ? rc : ctx.error);
}

int32_t state_locks_get_all(SVR_HANDLE* h, std::vector<SVR_INSTANCE_STATE_LOCK>* out) {
  out->clear();
  int64_t rows = SM_shared_info(h->sm_handle, kInfoStateLocks);
  if (rows <= 0) return 0;
  int32_t rc = list_reserve(out, rows);
  ListContext<SVR_INSTANCE_STATE_LOCK> ctx{h, out, 0, nullptr};
  if (rc == 0)
    rc = SM_state_locks_get_all(nullptr, h->sm_handle, &ctx, state_lock_entry_add);
  return list_done(h, out, rc != 0 ? rc : ctx.error);
}

int32_t table_locks_get_all(SVR_HANDLE* h, std::vector<SVR_INSTANCE_TABLE_LOCK>* out) {
  out->clear();
  int64_t rows = SM_shared_info(h->sm_handle, kInfoTableLocks);
  if (rows <= 0) return 0;
  int32_t rc = list_reserve(out, rows);
  ListContext<SVR_INSTANCE_TABLE_LOCK> ctx{h, out, 0, nullptr};
  if (rc == 0)
    rc = SM_table_locks_get_all(nullptr, h->sm_handle, &ctx, table_lock_entry_add);
  return list_done(h, out, rc != 0 ? rc : ctx.error);
}

int32_t version_locks_get_all(SVR_HANDLE* h, std::vector<SVR_INSTANCE_VERSION_LOCK>* out) {
  out->clear();
  int64_t rows = SM_shared_info(h->sm_handle, kInfoObjectLocks);
  if (rows <= 0) return 0;
  int32_t rc = list_reserve(out, rows);
  SM_OBJECT_LOCK ex{};
  ex.object_type = kVersionObjectType;
  ex.application_id = kVersionApplication;
  ListContext<SVR_INSTANCE_VERSION_LOCK> ctx{h, out, 0, nullptr};
  if (rc == 0)
    rc = SM_object_locks_find_by_example(h->sm_handle, &ex, nullptr, version_lock_entry_add, &ctx);
  return list_done(h, out, rc != 0 ? rc : ctx.error);
}

// Statistics and users of every connection are for the administrator only: other users
// would see who else works where.
int32_t process_stats_get_all(SVR_HANDLE* h, std::vector<SVR_PROCESS_STATS>* out) {
  out->clear();
  if (!is_admin(h)) return QO_NO_PERMISSIONS;
  int32_t rc = process_scan(h, out, [](const SM_PINFO& p, SVR_PROCESS_STATS& e) -> int32_t {
    const int64_t v[8] = {p.rcount, p.wcount, p.opcount, p.numlocks, p.fb_partial, p.fb_count, p.fb_fcount,
                          p.fb_kbytes};
    for (int64_t x : v)
      if (!fits32(x)) return QO_VALUE_TOO_LARGE_FOR_CLIENT;  // the fields are 32-bit: refused, not cut
    e = SVR_PROCESS_STATS{p.connection_id, int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]),
                          int32_t(v[4]),   int32_t(v[5]), int32_t(v[6]), int32_t(v[7])};
    return 0;
  });
  return list_done(h, out, rc);
}

int32_t users_get_all(SVR_HANDLE* h, std::vector<SVR_USER_ENTRY>* out) {
  out->clear();
  if (!is_admin(h)) return QO_NO_PERMISSIONS;
  // Rows of connections that are gone do not belong in the list.
  SM_pinfo_purge_unused(h->sm_handle);
  int32_t rc = process_scan(h, out, [](const SM_PINFO& p, SVR_USER_ENTRY& e) -> int32_t {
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
  return list_done(h, out, rc);
}
