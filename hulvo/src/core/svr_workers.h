// Connection-wide workers: user transactions, errors, proxy sessions, process
// termination, pooling, the id list, owner and name checks, the DBMS's facts.
#pragma once

#include <cstdint>

#include <vyr/backend/dbms_facts.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "core/svr_handle.h"
#include "core/svr_reduced.h"

struct QO_LAYER;

void last_xerr_clear(SVR_HANDLE* h);
// Copies the instance's extended error into the connection's last error.
void last_xerr_from_instance(SVR_HANDLE* h);
// The process information of a lock's holder; null when the holder is gone.
const SM_PINFO* lock_holder_pinfo(SVR_HANDLE* h, int32_t connection_id);
int32_t trans_user_start(SVR_HANDLE* h);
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
// The reduced server build (the back-end's fact) answers its table's code in place of
// the work of a request it does not serve, once the request's arguments are read.
inline bool reduced_build() { return server_facts().reduced_build != 0; }
template <class Work>
int32_t served(SVR_HANDLE* h, Work work) {
  const SvrReducedAnswer* refused = reduced_answer_now(h);
  return refused ? refused->answer : work();
}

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
// Two names of a registration the same, as the DBMS compares its names.
bool registration_names_equal(SVR_HANDLE* h, const VYRWCHAR* a, const VYRWCHAR* b);

// The connection's code-page converter on a server-side channel.
void svr_channel_converter_set(VYR_CHANNEL* ch);
// Copies a wide text into dst of cap units, always terminated.
void svr_wcopy(VYRWCHAR* dst, const VYRWCHAR* src, int32_t cap);
