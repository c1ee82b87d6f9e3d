// Helpers the shared-state manager's exports share; not exported.
#pragma once

#include <cstdint>

#include "sm_handle.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"

namespace vyr::sm {

// The store of the back-end linked into this library.
inline SharedStateStore& store() { return vyr::common::backend().shared_state_store(); }
// The DBMS keeps the manager's rows (see BackendFacts::shared_state_in_dbms).
inline bool shared_state_in_dbms() { return vyr::common::backend_facts().shared_state_in_dbms; }

// The connection id in effect: the back-end's (a proxy session's id while one is
// active), else the handle's own.
int32_t current_id(SM_HANDLE* sm);
int64_t now_seconds();
// True when locks and shared state are off for this handle.
inline bool locks_off(const SM_HANDLE* sm) { return sm->no_shared_state != 0; }
bool system_tables(SM_HANDLE* sm);
// Takes what the connection's open read of the stamps and DEFAULT's state as reads of
// this handle made at that time, once, before the handle's first read or write of them.
void take_opening_reads(SM_HANDLE* sm);

// Freeing the local lists.
void free_state_locks(SM_HANDLE* sm);
void free_layer_locks(SM_HANDLE* sm);
void free_table_locks(SM_HANDLE* sm);
void free_lineage_stamps(SM_HANDLE* sm);
// Releases everything the handle holds (lists, scans, mutex) and frees it.
void handle_free(SM_HANDLE* sm);
// Closes every open lock and process scan of the handle.
void close_scans(SM_HANDLE* sm);

// The instance service's mutex: a lock file under the temporary directory, locked with
// flock so that a holder that dies releases it. 0 or -109.
int mutex_create(SM_HANDLE* sm, const char* service);
int mutex_open(SM_HANDLE* sm, const char* service);
void mutex_close(SM_HANDLE* sm, bool remove);
// The lock file's path for a service (the name is made safe for a file name).
void mutex_name(char* out, size_t cap, const char* service);

}  // namespace vyr::sm
