// Connection shutdown: the release order of a connection's resources, the process list
// of a server process and the end of the process or thread.
#pragma once

#include <cstdint>

#include "core/svr_handle.h"

// Rolls back whatever transaction is open (request loop ends).
void rollback_open_transaction(SVR_HANDLE* h);
[[noreturn]] void server_exit(SVR_HANDLE* h, int32_t status);
void connection_close(SVR_HANDLE* h);
void process_list_add(SVR_HANDLE* h);
void process_list_remove(SVR_HANDLE* h);
void server_handle_free(SVR_HANDLE* h);
int connection_list_free_all();
int32_t process_exit_status(int32_t status);
