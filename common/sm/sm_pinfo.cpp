// Process rows of the connections.
#include <unistd.h>

#include "sm_internal.h"
#include "vyr/errors.h"

using namespace vyr::sm;

namespace {

// The rows are only written and read where the engine's tables exist and the session
// may write.
bool rows_in_use(SM_HANDLE* sm) { return system_tables(sm) && store().is_read_only(sm->instance) != 1; }

}  // namespace

extern "C" {

int SM_pinfo_add(SM_HANDLE* sm, int32_t connection_id, const char* sysname, const char* nodename, int32_t xdr,
                 int32_t direct_connect) {
  if (!sm) return QO_INVALID_POINTER;
  if (!rows_in_use(sm)) return 0;
  try {
    int rc = store().pinfo_insert(sm->instance, connection_id, static_cast<int32_t>(::getpid()), direct_connect,
                                  sysname ? sysname : "", nodename ? nodename : "", xdr);
    // Another login's row holds the id: the close that follows must leave that row and
    // its locks alone.
    if (rc == QO_NO_PERMISSIONS && connection_id == sm->connection_id) sm->foreign_connection_id = 1;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

SM_PINFO* SM_pinfo_find(SM_HANDLE* sm, int32_t connection_id) {
  if (!sm) return nullptr;
  SM_PINFO* rec = connection_id == sm->connection_id ? &sm->own_pinfo : &sm->scratch_pinfo;
  if (!rows_in_use(sm)) return rec;
  try {
    SM_PINFO row{};
    if (store().pinfo_get_by_id(sm->instance, connection_id, &row) != 0) return nullptr;
    *rec = row;
    return rec;
  } catch (...) {
    return nullptr;
  }
}

SM_PINFO* SM_pinfo_find_by_server(SM_HANDLE* sm, int32_t server_id) {
  if (!sm || !system_tables(sm)) return nullptr;
  try {
    SM_PINFO row{};
    if (store().pinfo_get_by_server(sm->instance, server_id, &row) != 0) return nullptr;
    sm->scratch_pinfo = row;
    return &sm->scratch_pinfo;
  } catch (...) {
    return nullptr;
  }
}

// Counter writes are throttled: PROCSTATS -1 never writes, 0 writes every time, n at
// most once in n seconds.
int SM_pinfo_update(SM_HANDLE* sm, SM_PINFO* rec) {
  if (!sm || !rec) return QO_INVALID_POINTER;
  if (sm->pinfo_interval == -1) return 0;
  int64_t now = now_seconds();
  if (now - sm->pinfo_written < sm->pinfo_interval) return 0;
  sm->pinfo_written = now;
  if (!rows_in_use(sm)) return 0;
  try {
    return store().pinfo_update(sm->instance, rec);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_pinfo_delete(SM_HANDLE* sm, int32_t connection_id, int32_t) {
  if (!sm) return QO_INVALID_POINTER;
  if (!rows_in_use(sm)) return 0;
  try {
    return store().pinfo_delete(sm->instance, connection_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_pinfo_scan(SM_HANDLE* sm, int32_t mode, SM_PINFO* row) {
  if (!sm || !row) return QO_INVALID_POINTER;
  if (mode < 1 || mode > 3) return QO_INVALID_PARAM_VALUE;
  if (!system_tables(sm)) return mode == 3 ? 0 : QO_NO_MORE_ROWS;
  try {
    return store().pinfo_scan(sm->instance, mode, row, &sm->pinfo_scan);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_pinfo_purge_unused(SM_HANDLE* sm) {
  if (!sm) return QO_INVALID_POINTER;
  if (!system_tables(sm)) return 0;
  try {
    return store().lock_and_process_tables_purge(sm->instance);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
