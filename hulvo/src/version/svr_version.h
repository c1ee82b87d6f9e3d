// Versions and states through the server: the workers of the version and state requests,
// the connection's state records (a slot that answers reads of a state while its
// lineage is unchanged, the state-0 record and the states the connection created) and
// the state-id list formatters handed to the back-end. Handlers carry the names of their
// requests, workers the same names with "svr_" where both exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/backend/registry.h>
#include <vyr/backend/state_tree.h>
#include <vyr/backend/version_sql.h>
#include <vyr/hulvo/lock_records.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// Version access levels.
#define VERSION_ACCESS_OWNER 0
#define VERSION_ACCESS_CHANGE 1
#define VERSION_ACCESS_READ 2

// Version status bits.
#define VERSION_STATUS_PUBLIC 0x1
#define VERSION_STATUS_PROTECTED 0x2

// State lock kinds of the shared state.
enum StateLockKind : int32_t {
  STATE_LOCK_SHARED_TREE = 0,
  STATE_LOCK_EXCLUSIVE_TREE = 1,
  STATE_LOCK_SHARED_STATE = 2,
  STATE_LOCK_EXCLUSIVE_STATE = 3,
  STATE_LOCK_AUTO_SHARED = 4,
  STATE_LOCK_AUTO_EXCLUSIVE = 5,
};

// ---- version locks (version_locks.cpp): object locks on the version id; mode 0 shared,
// 1 exclusive, 2 automatic exclusive ----
// The object locks that stand for version locks.
constexpr int32_t kVersionLockObjectType = 1, kVersionLockApplication = 999;
int32_t version_lock_by_name(SVR_HANDLE* h, const VYRWCHAR* version, int16_t mode);
int32_t version_unlock_by_name(SVR_HANDLE* h, const VYRWCHAR* version);
int32_t svr_version_locks_find(SVR_HANDLE* h, const VYRWCHAR* version, int32_t* count,
                               SVR_VERSION_LOCK_HOLDER** list);
void version_lock_list_free(int32_t count, SVR_VERSION_LOCK_HOLDER* list);
// The object lock of a version itself (kind 2 is the server's automatic exclusive one),
// and its release (automatic: 1 for that one, 0 for the user's).
int32_t version_lock_place(SVR_HANDLE* h, int32_t version_id, int16_t kind);
int32_t version_lock_release(SVR_HANDLE* h, int32_t version_id, int32_t automatic);

// ---- versions ----
// 0 when the connection's user has the level on the version, else -25.
// Shared by the version and state workers: a refusal for rights (-25 with its text in the
// connection's last error), the one for a state the caller neither owns nor administers,
// a back-end code with its error kept, and the DBMS error written to the error log.
std::u16string version_wide_num(int64_t v);
int32_t version_refuse(SVR_HANDLE* h, const std::u16string& text);
int32_t version_refuse_state(SVR_HANDLE* h, const DB_STATE_INFO& s);
int32_t version_backend(SVR_HANDLE* h, int32_t rc);
void version_log_dbms(SVR_HANDLE* h);

int32_t version_check_access(SVR_HANDLE* h, const DB_VERSION_INFO* v, int32_t level);
// The administrator's "DEFAULT" version moves the shared DEFAULT state with it.
int32_t version_default_state_sync(SVR_HANDLE* h, const DB_VERSION_INFO* v);
int32_t svr_version_alter(SVR_HANDLE* h, const DB_VERSION_INFO* request);
int32_t svr_version_change_state(SVR_HANDLE* h, const DB_VERSION_INFO* request, int64_t state_id, int32_t in_trans);
// The record comes back as the back-end stored it.
int32_t svr_version_create(SVR_HANDLE* h, DB_VERSION_INFO* request, int16_t name_rule, int32_t in_trans);
int32_t svr_version_delete(SVR_HANDLE* h, const VYRWCHAR* name);
int32_t svr_version_rename(SVR_HANDLE* h, const VYRWCHAR* old_name, const VYRWCHAR* new_name);
int32_t svr_version_get_by_name(SVR_HANDLE* h, const VYRWCHAR* name, DB_VERSION_INFO* out);
int32_t svr_version_get_by_id(SVR_HANDLE* h, int32_t id, DB_VERSION_INFO* out);
// Versions the user may read; the list is freed with version_list_free.
int32_t svr_version_get_list(SVR_HANDLE* h, const VYRWCHAR* where, int32_t* count, DB_VERSION_INFO** list);
void version_list_free(int32_t count, DB_VERSION_INFO* list);

// ---- states ----
// Reads a state (its ancestor list too when asked; the caller frees it), from the
// connection's records while the lineage is unchanged.
int32_t state_get_by_id(SVR_HANDLE* h, int64_t id, int32_t with_lineage, DB_STATE_INFO* out);
// The same, with the lineage's stamp the answer is valid for.
int32_t state_get_by_id_stamped(SVR_HANDLE* h, int64_t id, int32_t with_lineage, DB_STATE_INFO* out,
                                int64_t* stamp);
int32_t svr_state_close(SVR_HANDLE* h, int64_t id);
int32_t svr_state_open(SVR_HANDLE* h, int64_t id);
int32_t svr_state_lock(SVR_HANDLE* h, int64_t id, int32_t kind);
int32_t svr_state_unlock(SVR_HANDLE* h, int64_t id);
int32_t svr_state_create(SVR_HANDLE* h, int64_t parent, DB_STATE_INFO* record);
// A new open state under the parent, held exclusively by this connection.
int32_t state_new_edit(SVR_HANDLE* h, int64_t parent, DB_STATE_INFO* record);
int32_t svr_state_create_edit(SVR_HANDLE* h, int64_t parent, DB_STATE_INFO* record);
int32_t svr_state_delete(SVR_HANDLE* h, int64_t id, bool checks);
int32_t svr_state_delete_range(SVR_HANDLE* h, int64_t first, int64_t last);
int32_t svr_state_get_list(SVR_HANDLE* h, const VYRWCHAR* where, int32_t* count, DB_STATE_INFO** list);
void state_list_free(int32_t count, DB_STATE_INFO* list);
int32_t svr_state_save_to_base(SVR_HANDLE* h, int64_t state, int32_t commit_per_table);

// ---- state-tree compression, trim and merge ----
// A node of the compress tree; nodes sit in ascending state-id order, node 0 is state 0.
struct SVR_COMPRESS_NODE {
  int64_t state_id;      // -1 once deleted or trimmed away
  int32_t deletable;
  int32_t trimmable;     // may be the high end of a trim
  int32_t base_capable;  // its rows may move into the base tables
  int32_t parent;        // index of the parent's node
  int32_t children;
};
int32_t state_compress_tree(SVR_HANDLE* h);
int32_t svr_state_trim(SVR_HANDLE* h, int64_t low, int64_t high);
// The compress trims with its checks off.
int32_t state_trim(SVR_HANDLE* h, int64_t low, int64_t high, bool checks);
// A new child of the target carrying the source's changes since their common ancestor.
int32_t svr_state_merge(SVR_HANDLE* h, int64_t target, int64_t source, DB_STATE_INFO* merged);
// The tree of a running compress answers lineage reads while it is lent (null ends it).
void compress_tree_lend(SVR_HANDLE* h, const SVR_COMPRESS_NODE* tree, int32_t count);
bool compress_tree_lent(const SVR_HANDLE* h);
// The record's ancestor list as the tree has it; -172 for a state not in the tree.
int32_t compress_tree_lineage(const SVR_COMPRESS_NODE* tree, int32_t count, DB_STATE_INFO* s);
// One of this connection's states on the lineage, from low up to below high, has more
// than one child.
bool created_state_branch_between(const SVR_HANDLE* h, int64_t low, int64_t high, int64_t lineage);
// Drops the records of every state whose lineage holds the state, and of those that keep
// no lineage.
void state_cache_invalidate_lineage(SVR_HANDLE* h, int64_t id);
// A child of a closed parent, owned by the current user, written to the catalogue.
int32_t state_create_child(SVR_HANDLE* h, const DB_STATE_INFO* parent, DB_STATE_INFO* record);
// The state's ancestor list, root first (a vector for the callers that scan it).
int32_t state_lineage_ids(const DB_STATE_INFO* s, std::vector<int64_t>* out);

// ---- the connection's state records ----
int32_t state_cache_store_new(SVR_HANDLE* h, const DB_STATE_INFO* s, int64_t stamp);
// The state's records take its new closing time, valid under the stamp.
void state_cache_set_closing(SVR_HANDLE* h, int64_t id, int64_t closing_time, int64_t stamp);
int32_t created_state_add(SVR_HANDLE* h, int64_t id, int64_t parent, int64_t lineage);
void created_state_remove(SVR_HANDLE* h, int64_t id);
// Every record of the state is dropped.
void state_cache_invalidate(SVR_HANDLE* h, int64_t id);
// States this connection created and has not deleted, newest first.
int32_t created_state_count(const SVR_HANDLE* h);
// This connection holds a lock of any kind on the state.
bool state_locked_locally(SVR_HANDLE* h, int64_t id);
// The lineage's time-last-modified (the base state's cached one for lineage 0).
int32_t lineage_last_modified(SVR_HANDLE* h, int64_t lineage, int64_t* stamp);

// ---- state-id lists for the back-end ----
// "0,7,12": -181 for a negative id, -12 without memory; *out is malloc'ed.
int32_t state_id_list_format(const int64_t* ids, int32_t count, VYRWCHAR** out);
// The ancestors from start_id on (and the state itself with with_self); -190 when the
// start is not an ancestor.
int32_t lineage_ids_from(const DB_STATE_INFO* state, int64_t start_id, bool with_self, VYRWCHAR** out);
// a's ancestors and a after the point where a's lineage leaves b's (b included); null
// and 0 when there is none.
int32_t sublineage_ids(const DB_STATE_INFO* a, const DB_STATE_INFO* b, VYRWCHAR** out);
// The ancestor ids of a state, root first.
int32_t state_ancestors(const DB_STATE_INFO* s, int64_t** ids, int32_t* count);
// Lineage texts of the back-end for a state and a registration.
int32_t lineage_string_get(SVR_HANDLE* h, const DB_STATE_INFO* state, int32_t registration_id, VYRWCHAR** out,
                           int32_t difference, int32_t kind);
int32_t lineage_subquery_get(SVR_HANDLE* h, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out);
int32_t partial_lineage_subquery_get(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t start,
                                     DB_LINEAGE_SUBQUERY* out);
int32_t state_list_subquery_get(SVR_HANDLE* h, const int64_t* ids, int32_t count, int64_t lineage_name,
                                DB_LINEAGE_SUBQUERY* out);
// Id-list texts of the back-end (malloc'ed; state_list_string_release frees them): the
// lineage from start on with the state itself, a's part after (or up to) where it leaves
// b's lineage (null when there is none), and a list of ids.
int32_t partial_lineage_string_get(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t start, VYRWCHAR** out);
int32_t sublineage_string_get(SVR_HANDLE* h, const DB_STATE_INFO* a, const DB_STATE_INFO* b, int32_t registration_id,
                              int64_t* common_ancestor, VYRWCHAR** out, int32_t kind);
int32_t past_sublineage_string_get(SVR_HANDLE* h, const DB_STATE_INFO* a, const DB_STATE_INFO* b,
                                   int32_t registration_id, int64_t* common_ancestor, VYRWCHAR** out);
int32_t state_list_string_get(SVR_HANDLE* h, const int64_t* ids, int32_t count, VYRWCHAR** out);
void state_list_string_release(SVR_HANDLE* h, VYRWCHAR* text);

// The connection's state records (version/state_slots.cpp).
void state_records_free(SVR_HANDLE* h);
// A save to the base table made inside the user's transaction clears the saved tables'
// modified-table marks only once that transaction has committed: a save rolled back, or
// whose commit fails, keeps them, so that the next save still finds its edits.
int32_t saved_marks_defer(SVR_HANDLE* h, const int32_t* ids, int32_t count, int64_t high, int64_t lineage);
// The table is edited again in the transaction: its marks stay.
void saved_marks_keep(SVR_HANDLE* h, int32_t registration_id);
// After the user's commit: the deferred marks go (the first failure is returned).
int32_t saved_marks_delete(SVR_HANDLE* h);
// After a rollback: nothing was saved, the marks stay.
void saved_marks_drop(SVR_HANDLE* h);

// ---- the user's transaction (user_transaction.cpp) ----
// Commits or rolls back the user's transaction; a commit settles the deferred marks of
// its saves, a rollback drops them.
int32_t trans_user_commit(SVR_HANDLE* h);
int32_t trans_user_rollback(SVR_HANDLE* h);

// ---- the states of a stream ----
// Request 119: the state a stream reads (-2 the DEFAULT version's) and, for difference
// kinds 1 to 11, the difference state; a failure leaves the selection unchanged.
int32_t stream_set_query_states(SVR_STREAM* s, int64_t state, int64_t diff_state, int32_t kind);
int32_t stream_state_refresh(SVR_STREAM* s);
// The stream's state, fit for edits (the record's ancestor list is the caller's); `edit`
// for updates and deletes, whose registration may let a closed state through.
int32_t stream_state_check(SVR_STREAM* s, bool edit, DB_STATE_INFO* out);
void stream_state_unlock(SVR_STREAM* s);
// Marks the stream's registered table modified in the stream's state (once per state and
// table), after an edit of a versioned table in a state.
int32_t mark_table_modified(SVR_STREAM* s);
// Whole rows of a versioned table by id: copied from the difference state into the
// stream's state (the write transaction stays open for the caller), restored in it, or
// restored from its lineage.
int32_t copy_state_rows(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count);
int32_t restore_rows(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count);
int32_t restore_rows_from_lineage(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count);

// The administrator and the state's owner read a state; anyone else a state on the
// lineage of a version that user may read, at or below that version's state, so the
// states of a private version are its owner's and the administrator's. A version
// planted where its owner could not read counts for nothing. 0 when the state may be
// read, -25 when not, or the failure of the versions' read. Registered with the
// registry's state checks.
int32_t state_readable(SVR_HANDLE* h, const DB_STATE_INFO* state);

// The version and state requests (version/version_requests.cpp).
extern const SvrRequestEntry svr_version_requests[];
extern const int32_t svr_version_request_count;
