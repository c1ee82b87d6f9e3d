// Functions shared between the server's source files.
#pragma once

#include <cstdint>

#include <vyr/backend/dbms_facts.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "svr_handle.h"

struct QO_LAYER;

typedef int32_t (*SVR_REQUEST_FN)(SVR_HANDLE* h, int32_t code);

// ---- request loop and table (svr_loop.cpp) ----
// Handler of a request code (0..361), or null outside the table.
SVR_REQUEST_FN svr_request_handler(int32_t code);
// True for every code of the table: each handler answers and keeps the session (the
// requests of areas not built yet read their arguments and answer "not available").
bool svr_request_is_served(int32_t code);
// Serves requests until the client leaves; returns only after a network failure.
void request_loop(SVR_HANDLE* h);

// ---- replies (svr_reply.cpp): below the table, called by every handler ----
// The next request code; -10 when the channel failed.
int32_t request_read_code(SVR_HANDLE* h, int32_t* code);
// Return code to the client; a lost connection ends the server with status 2.
void send_return_code(SVR_HANDLE* h, int32_t code);
// The same for the 64-bit results of the log-file requests.
void send_return_code64(SVR_HANDLE* h, int64_t code);

// ---- shutdown (svr_exit.cpp) ----
// Rolls back whatever transaction is open (request loop ends).
void rollback_open_transaction(SVR_HANDLE* h);
[[noreturn]] void server_exit(SVR_HANDLE* h, int32_t status);
void connection_close(SVR_HANDLE* h);
void process_list_add(SVR_HANDLE* h);
void process_list_remove(SVR_HANDLE* h);
void server_handle_free(SVR_HANDLE* h);
int connection_list_free_all();
int32_t process_exit_status(int32_t status);

// ---- start-up (svr_main.cpp, svr_comm.cpp) ----
int32_t server_connect_dbms(SVR_HANDLE* h, const VYRWCHAR* password, int32_t admin_mode);
// The configuration property DISABLE_SCHEMA_LOCK into schema_lock_disabled (read at start-up
// on SQL Server in place of the default transaction); the back-end's code.
int32_t schema_lock_property_read(SVR_HANDLE* h);
void fill_instance_hooks(SVR_HANDLE* h, DB_INSTANCE_HOOKS* hooks);
// Splits "server^database;..." as the DBMS's facts say it carries a server part.
void split_server_part(const DB_SERVER_FACTS& facts, VYRWCHAR* database, VYRWCHAR* server_part,
                       int32_t server_part_cap);

// ---- stream list (svr_buf.cpp) ----
int32_t stream_create(SVR_HANDLE* h, SVR_STREAM** out);
int32_t stream_find(int32_t id, SVR_HANDLE* h, SVR_STREAM** out);
int32_t stream_free(SVR_HANDLE* h, int32_t id);
int32_t stream_close(SVR_STREAM* s, int32_t free_state);
void stream_free_all(SVR_HANDLE* h);
void stream_errors_reset(SVR_STREAM* s);
// What a request family keeps on a stream ends with the stream's statement (close) or
// with the stream itself (free). Each family registers its release once, at namespace
// scope of the file that keeps it; the stream list calls them in the order of the
// families here and calls nothing else of theirs.
enum class SvrStreamFamily : int32_t { kRaster, kEdit, kQuery, kVersion, kPlugin, kCount };
enum class SvrStreamEnd : int32_t { kClose, kFree };
typedef void (*SVR_STREAM_RELEASE_FN)(SVR_STREAM* s, SvrStreamEnd end);
struct SvrStreamReleaseRegistration {
  SvrStreamReleaseRegistration(SvrStreamFamily family, SVR_STREAM_RELEASE_FN release);
};
// The family's registered release, null when none is.
SVR_STREAM_RELEASE_FN stream_release_of(SvrStreamFamily family);
// Records the layer of the stream's first shape column (none: 0) when its columns are
// set up; stream_layer_in_use answers -21 for that layer until the stream is closed.
void stream_layer_note(SVR_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs, QO_LAYER* const* layers);
int32_t stream_layer_in_use(SVR_HANDLE* h, int32_t layer_id);
// -329 when an open stream works on the registration (checked before deleting it).
int32_t stream_registration_in_use(SVR_HANDLE* h, const DB_REGINFO* registration);
// Gives the stream a stream buffer of type 1 or 2 (changing the one it has) and a raster
// buffer when it has none.
int32_t stream_buffers_setup(SVR_STREAM* s, int32_t type);
// Returns the stream's stream and raster buffers to the connection's pool.
void stream_buffers_release(SVR_STREAM* s);
// Counts a buffer just sent into the connection's process information.
void stream_buffer_account(SVR_STREAM* s);
// The new extent of the layer an insert or update stream wrote, written to the layers
// table; -1010 when that fails (the caller's free or close goes on).
int32_t stream_extent_update(SVR_STREAM* s, const char* who);
int32_t connection_stream_options_set(SVR_HANDLE* h, const int32_t values[DB_STREAM_OPTION_COUNT]);
void buffer_pool_free(SVR_HANDLE* h);
// Idle buffers of kind 0 (stream) or 1 (raster) in the pool, for tests and statistics.
int32_t buffer_pool_idle_count(const SVR_HANDLE* h, int32_t kind);

// ---- workers (svr_workers.cpp) ----
void last_xerr_clear(SVR_HANDLE* h);
// Copies the instance's extended error into the connection's last error.
void last_xerr_from_instance(SVR_HANDLE* h);
// The process information of a lock's holder; null when the holder is gone.
const SM_PINFO* lock_holder_pinfo(SVR_HANDLE* h, int32_t connection_id);
int32_t trans_user_start(SVR_HANDLE* h);
int32_t trans_user_commit(SVR_HANDLE* h);
int32_t trans_user_rollback(SVR_HANDLE* h);
int32_t trans_set_autocommit(SVR_HANDLE* h, int32_t interval);
int32_t trans_get_autocommit(SVR_HANDLE* h, int32_t* interval);
int32_t error_message_get(SVR_HANDLE* h, int32_t code, char* out, int32_t cap);
int32_t connection_switch_to_proxy(SVR_HANDLE* h, const VYRWCHAR* user, const VYRWCHAR* password,
                                   int32_t role_count, VYRWCHAR** roles, const VYRWCHAR* extra);
int32_t connection_restore_primary(SVR_HANDLE* h);
int32_t process_terminate(SVR_HANDLE* h, int32_t kind, int32_t connection_id, const char* packed);
int32_t process_terminate_rights(SVR_HANDLE* h, int32_t* rights);
int32_t connection_acquire(SVR_HANDLE* h);
int32_t connection_release(SVR_HANDLE* h);
int32_t schema_cache_disable(SVR_HANDLE* h);
int32_t connection_set_id_list(SVR_HANDLE* h, int32_t* ids, int32_t count);
// True when the registration has one of the mask's flags and no id list is set.
bool id_list_required(const SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mask);
int32_t layer_cache_all(SVR_HANDLE* h);
// Writes a grown layer extent (nothing for an empty one) in its own update transaction
// unless a user transaction is open.
int32_t layer_extent_write(SVR_HANDLE* h, const QO_LAYER* layer);
// 0, or -410 when one of the record's fifteen counts does not fit a client below the
// release of 64-bit ids.
int32_t layer_stats_client_fit(const SVR_HANDLE* h, const DB_LAYER_STATS& stats);
int32_t dbms_identity_get(int32_t* id, int32_t* properties);
// The back-end's facts of its DBMS; all cleared when it has none (start-up refuses that).
DB_SERVER_FACTS server_facts();
// The reduced server build (the back-end's fact) answers -210 in place of the work of a
// request it does not serve, once the request's arguments are read.
inline bool reduced_build() { return server_facts().reduced_build != 0; }
template <class Work>
int32_t served(Work work) {
  return reduced_build() ? int32_t(QO_REDUCED_BUILD) : work();
}
int32_t registration_cache_init(SVR_HANDLE* h, REG_CACHE** out);
void registration_cache_free(REG_CACHE* cache);

// A client's table name: each part of a qualified name must be an identifier (a quoted
// owner excepted); the back-end's code otherwise.
int32_t table_name_check(SVR_HANDLE* h, const VYRWCHAR* table);
// The connection's user is the engine's administrator.
bool current_user_is_admin(SVR_HANDLE* h);
// A user name and a stored owner name the same user, as the DBMS compares its users.
bool owner_names_equal(SVR_HANDLE* h, const VYRWCHAR* user, const VYRWCHAR* owner);
// 0 when the connection's user is the owner (as the DBMS gives both names) or the
// administrator, else -25.
int32_t owner_or_admin_check(SVR_HANDLE* h, const VYRWCHAR* owner);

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

// The connection's code-page converter on a server-side channel.
void svr_channel_converter_set(VYR_CHANNEL* ch);
// Copies a wide text into dst of cap units, always terminated.
void svr_wcopy(VYRWCHAR* dst, const VYRWCHAR* src, int32_t cap);
