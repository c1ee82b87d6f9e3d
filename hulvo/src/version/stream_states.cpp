// The states a stream reads and writes in: the selection of request 119, the automatic
// state locks a stream takes, the check before edits, and the workers that copy and
// restore whole rows of a versioned table between states.
#include <climits>
#include <cstdlib>
#include <cstring>

#include <vyr/backend/locks.h>
#include <vyr/backend/state_rows.h>
#include <vyr/core/bitmap.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/sm_locks.h>

#include "registry/svr_registry.h"
#include "version/svr_version.h"

namespace {

constexpr int64_t kDefaultState = -2;
constexpr int32_t kAsLeft = 0, kFollowDefault = 1, kFixed = 2;
constexpr int32_t kLastDiffKind = 11;
constexpr int32_t kCopyLineageKind = 6;
constexpr int32_t kProtectedRegistration = 0x400;
constexpr int32_t kReleaseClosedStateCode = 89001;

int64_t stream_default_state(SVR_HANDLE* h) { return SM_shared_info64(h->sm_handle, SM_INFO64_DEFAULT_STATE); }

// A state is read only to know it exists and that the caller may read it (another
// user's private states are not for its queries); the stream keeps its id.
int32_t state_exists(SVR_HANDLE* h, int64_t id) {
  DB_STATE_INFO st{};
  int32_t rc = state_get_by_id(h, id, 0, &st);
  if (rc == 0 && state_check_access(h, &st, STATE_ACCESS_READ) != 0) rc = version_refuse_state(h, st);
  std::free(st.lineage_list);
  return rc;
}

// With cached state records a stream that kept the state it was given follows the
// DEFAULT version. At DEFAULT's current state the version is read again by its name,
// which brings the shared DEFAULT state up to date with the stored version; elsewhere
// the stream moves onto DEFAULT's current state, or has no state when there is none.
void follow_default(SVR_HANDLE* h, SVR_STREAM* s) {
  const int64_t current = stream_default_state(h);
  if (s->state_id == current) {
    VYRWCHAR admin[DB_VERSION_OWNER_LEN + 32] = {};
    DB_VERSION_INFO v{};
    if (DB_instance_get_admin_user(h->instance, admin) == 0 &&
        DB_version_get_by_name(h->instance, admin, u"DEFAULT", &v) == 0) {
      version_default_state_sync(h, &v);
      s->state_id = v.state_id;
    }
    s->state_mode = kFollowDefault;
  } else if (current != 0) {
    s->state_id = current;
    s->state_mode = kFollowDefault;
  } else {
    s->state_set = 0;
    s->state_mode = kAsLeft;
  }
}

struct StreamStateRow {
  DB_STATE_INFO s{};
  ~StreamStateRow() { std::free(s.lineage_list); }
};

struct StreamStateText {
  VYRWCHAR* t = nullptr;
  ~StreamStateText() { std::free(t); }
};

}  // namespace

void stream_state_unlock(SVR_STREAM* s) {
  SVR_HANDLE* h = s->server;
  if (s->state_locked && h->sm_handle) SM_state_lock_delete(h->sm_handle, s->state_id, 1);
  if (s->diff_state_locked && h->sm_handle) SM_state_lock_delete(h->sm_handle, s->diff_state_id, 1);
  s->state_locked = s->diff_state_locked = 0;
}

namespace {

// A stream's state locks are its statement's: they end with it and with the stream.
void version_stream_release(SVR_STREAM* s, SvrStreamEnd) { stream_state_unlock(s); }

const SvrStreamReleaseRegistration version_release_registration(SvrStreamFamily::kVersion,
                                                                 version_stream_release);

}  // namespace

int32_t stream_set_query_states(SVR_STREAM* s, int64_t state, int64_t diff_state, int32_t kind) {
  if (kind < 0 || kind > kLastDiffKind) return QO_INVALID_PARAM_VALUE;
  SVR_HANDLE* h = s->server;
  bool with_diff = kind != 0;
  int64_t a = state == kDefaultState ? stream_default_state(h) : state;
  int64_t b = diff_state == kDefaultState ? stream_default_state(h) : diff_state;
  // Both are read before anything changes, so a failure leaves the selection as it was.
  if (int32_t rc = state_exists(h, a)) return rc;
  if (with_diff)
    if (int32_t rc = state_exists(h, b)) return rc;
  stream_state_unlock(s);
  s->state_id = a;
  s->state_set = 1;
  s->state_mode = state == kDefaultState ? kFollowDefault : kFixed;
  s->diff_set = with_diff ? 1 : 0;
  s->diff_state_id = with_diff ? b : -1;
  s->diff_state_mode = with_diff ? (diff_state == kDefaultState ? kFollowDefault : kFixed) : 0;
  s->diff_kind = kind;
  return 0;
}

// States that follow the DEFAULT version move with it; with STATEAUTOLOCKING the stream
// holds automatic shared locks on its states until stream_state_unlock.
int32_t stream_state_refresh(SVR_STREAM* s) {
  if (!s->state_set) return 0;
  SVR_HANDLE* h = s->server;
  if (s->state_mode == kAsLeft && h->statecaching) {
    follow_default(h, s);
    if (!s->state_set) return 0;
  }
  if (s->state_mode == kFollowDefault) s->state_id = stream_default_state(h);
  if (s->diff_set && s->diff_state_mode == kFollowDefault) s->diff_state_id = stream_default_state(h);
  if (!h->stateautolocking) return 0;
  if (!s->state_locked) {
    int32_t rc = SM_state_lock_add(h->sm_handle, s->state_id, STATE_LOCK_AUTO_SHARED);
    if (rc != 0) return rc == QO_LOCK_CONFLICT ? QO_AUTO_STATE_LOCK_CONFLICT : rc;
    s->state_locked = 1;
  }
  if (s->diff_set && !s->diff_state_locked) {
    int32_t rc = SM_state_lock_add(h->sm_handle, s->diff_state_id, STATE_LOCK_AUTO_SHARED);
    if (rc != 0) {
      stream_state_unlock(s);
      return rc == QO_LOCK_CONFLICT ? QO_AUTO_STATE_LOCK_CONFLICT : rc;
    }
    s->diff_state_locked = 1;
  }
  return 0;
}

// Edits go into an open state of the user's (any, for the administrator). Updates and
// deletes (`edit`) of a table whose edits move to the base table may go into a closed
// one as well.
int32_t stream_state_check(SVR_STREAM* s, bool edit, DB_STATE_INFO* out) {
  SVR_HANDLE* h = s->server;
  if (!s->state_set || s->state_id == 0) return QO_NO_DIFFERENCE_STATE;
  if (int32_t rc = state_get_by_id(h, s->state_id, 1, out)) return rc;
  if (state_check_access(h, out, STATE_ACCESS_OWNER) != 0) return QO_NO_PERMISSIONS;
  if (edit && (s->registration.object_flags & DB_REG_EDITS_TO_BASE)) return 0;
  if (out->closing_time != 0)
    return h->client_release > kReleaseClosedStateCode ? QO_STATE_CLOSED : QO_NO_PERMISSIONS;
  return 0;
}

namespace {

enum class RowWork { Copy, Restore, RestoreFromLineage };

// What the three workers share: a write transaction, the table's registration and
// rights, and the stream's state refreshed and checked. Every way out releases the
// stream's automatic state locks; a failure rolls the transaction back, a success marks
// the table modified in the state and commits unless a user transaction is open.
int32_t state_rows_work(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count, RowWork work) {
  SVR_HANDLE* h = s->server;
  if (int32_t rc = version_backend(h, DB_trans_def_start(h->instance))) return rc;
  DB_REGINFO& reg = s->registration;
  if (int32_t rc = registration_get_by_name(h->reg_cache, table, &reg)) return rc;
  int32_t bits = 0;
  if (int32_t rc = registration_permissions(h, reg, &bits)) return rc;
  if (!(bits & QO_PRIV_DELETE)) return QO_NO_PERMISSIONS;
  if (id_list_required(h, &reg, kProtectedRegistration)) return QO_EDIT_NEEDS_ID_LIST;
  if (!(reg.object_flags & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  struct Unlock {
    SVR_STREAM* s;
    ~Unlock() { stream_state_unlock(s); }
  } unlock{s};
  if (int32_t rc = stream_state_refresh(s)) return rc;
  StreamStateRow cur;
  if (int32_t rc = stream_state_check(s, false, &cur.s)) return rc;
  int32_t rc = 0;
  switch (work) {
    case RowWork::Copy: {
      if (!s->diff_set || s->diff_kind == 0) return QO_NO_DIFFERENCE_STATE;
      StreamStateRow diff;
      StreamStateText diff_text, cur_text;
      rc = state_get_by_id(h, s->diff_state_id, 1, &diff.s);
      if (rc == 0) rc = lineage_string_get(h, &diff.s, reg.registration_id, &diff_text.t, 1, kCopyLineageKind);
      if (rc == 0) rc = lineage_string_get(h, &cur.s, reg.registration_id, &cur_text.t, 0, kCopyLineageKind);
      if (rc == 0)
        rc = version_backend(h, DB_registered_table_copy_state_rows(h->instance, &reg, diff.s.state_id, diff_text.t,
                                                            diff.s.lineage_name, cur.s.state_id, cur_text.t,
                                                            cur.s.lineage_name, ids, count));
      break;
    }
    case RowWork::Restore:
      rc = version_backend(h, DB_registered_table_restore_rows(h->instance, &reg, cur.s.state_id, ids,
                                                       static_cast<int32_t>(count)));
      break;
    case RowWork::RestoreFromLineage:
      rc = version_backend(h, DB_registered_table_restore_rows_from_lineage_by_rowid(h->instance, &reg, cur.s.state_id,
                                                                             cur.s.lineage_name, ids, count));
      break;
  }
  if (rc == 0) rc = mark_table_modified(s);
  if (rc == 0 && work != RowWork::Copy && !h->user_trans_open) rc = version_backend(h, DB_trans_def_commit(h->instance));
  if (rc != 0) DB_trans_updt_rollback(h->instance);
  return rc;
}

}  // namespace

int32_t copy_state_rows(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count) {
  return state_rows_work(s, table, ids, count, RowWork::Copy);
}

int32_t restore_rows(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count) {
  if (count > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  return state_rows_work(s, table, ids, count, RowWork::Restore);
}

int32_t restore_rows_from_lineage(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count) {
  return state_rows_work(s, table, ids, count, RowWork::RestoreFromLineage);
}

int32_t mark_table_modified(SVR_STREAM* s) {
  const bool versioned = s->registration.registration_id > 0 && (s->registration.object_flags & DB_REG_MULTIVERSION);
  if (!versioned || !s->state_set || s->state_id == 0) return 0;
  SVR_HANDLE* h = s->server;
  const int32_t id = s->registration.registration_id;
  // Edited after a save of the open transaction: the save's commit leaves its marks.
  saved_marks_keep(h, id);
  DB_STATE_INFO st;
  std::memset(&st, 0, sizeof st);
  st.state_id = s->state_id;
  if (h->modified_state_id != s->state_id || !h->modified_tables) {
    MUB_Bitmap_Destroy(h->modified_tables);
    h->modified_tables = MUB_Bitmap_Create((int64_t(id) + 31) / 32 * 32, 0);
    if (!h->modified_tables) return QO_OUT_OF_MEMORY;
    if (DB_state_get_modified_mvtables(h->instance, &st, h->modified_tables) != 0) {
      MUB_Bitmap_Destroy(h->modified_tables);
      h->modified_tables = nullptr;
      h->modified_state_id = -1;
    } else {
      h->modified_state_id = s->state_id;
    }
  }
  if (h->modified_tables && MUB_Bitmap_ReSize(h->modified_tables, (int64_t(id) + 31) / 32 * 32) != 0)
    return QO_OUT_OF_MEMORY;
  if (h->modified_tables && MUB_Bitmap_Scan(h->modified_tables, id - 1, 1) == id - 1) return 0;
  int32_t rc = DB_registered_table_mark_modified(h->instance, &s->registration, &st);
  if (rc != 0) {
    xerr_from_instance(s, rc);
    return rc;
  }
  if (h->modified_tables) MUB_Bitmap_Set(h->modified_tables, id - 1, 1);
  return 0;
}
