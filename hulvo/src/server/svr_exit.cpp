// Connection shutdown: the release order of a connection's resources, the process list
// of a server process and the end of the process or thread.
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include <vyr/chan/channel.h>
#include <vyr/common/codepage.h>
#include <vyr/common/read_msg.h>
#include <vyr/common/subprograms.h>
#include <vyr/core/errlog.h>

#include <vyr/core/bitmap.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"
#include "plugin/svr_plugin.h"
#include "registry/svr_registry.h"
#include "server/svr_exit.h"
#include "version/svr_version.h"

namespace {
std::mutex g_list_mutex;
SVR_HANDLE* g_process_list = nullptr;

// The catalogue's blocks come from malloc in read_message; its own free helper is
// internal to the back-end library.
void catalog_release(SVR_HANDLE* h) {
  if (!h->catalog) return;
  std::free(h->catalog->text);
  std::free(h->catalog->errors);
  std::free(h->catalog->warnings);
  std::free(h->catalog);
  h->catalog = nullptr;
}
}  // namespace

void process_list_add(SVR_HANDLE* h) {
  std::lock_guard<std::mutex> lock(g_list_mutex);
  h->next = g_process_list;
  g_process_list = h;
  h->on_process_list = 1;
}

void process_list_remove(SVR_HANDLE* h) {
  std::lock_guard<std::mutex> lock(g_list_mutex);
  for (SVR_HANDLE** p = &g_process_list; *p; p = &(*p)->next) {
    if (*p == h) {
      *p = h->next;
      break;
    }
  }
  h->next = nullptr;
  h->on_process_list = 0;
}

// Frees the record and what is still attached to it without talking to anyone.
void server_handle_free(SVR_HANDLE* h) {
  if (!h) return;
  if (h->on_process_list) process_list_remove(h);
  catalog_release(h);
  state_records_free(h);
  std::free(h->id_list);
  MUB_Bitmap_Destroy(h->modified_tables);
  std::free(h);
}

void rollback_open_transaction(SVR_HANDLE* h) {
  if (!h->instance) return;
  saved_marks_drop(h);
  if (h->user_trans_open) {
    DB_trans_user_rollback(h->instance);
    h->user_trans_open = 0;
  } else {
    DB_trans_updt_rollback(h->instance);
  }
}

int32_t process_exit_status(int32_t status) {
  // A process status is one byte: -99 becomes 157 as the parent sees it.
  return status & 0xFF;
}

void connection_close(SVR_HANDLE* h) {
  if (h->instance_open) DB_log_end(h->instance);
  if (h->client_socket >= 0 && h->conn_kind != SVR_CONN_MEMORY) {
    ::close(static_cast<int>(h->client_socket));
    h->client_socket = -1;
  }
  if (h->streams || h->buffer_pool) stream_free_all(h);
  if (h->sm_handle) {
    // The shared state keeps a server process's row for the purge to find; the
    // connection is over, so its row goes now (a thread's row goes with the close).
    if (!h->direct_connect) SM_pinfo_delete(h->sm_handle, h->connection_id, static_cast<int32_t>(getpid()));
    SM_server_close(h->sm_handle, 1);
    h->sm_handle = nullptr;
    h->pinfo = nullptr;
  }
  if (h->instance) {
    // An instance that never completed its open (password expiring outside
    // direct-connect mode) is still released: its record belongs to this connection.
    DB_instance_close(h->instance);
    h->instance = nullptr;
    h->instance_open = 0;
  }
  if (h->channel) {
    CH_destroy(h->channel);
    h->channel = nullptr;
  }
  registration_cache_free(h->reg_cache);
  h->reg_cache = nullptr;
  if (h->errlog) {
    MUB_errlog_close(h->errlog);
    h->errlog = nullptr;
  }
  if (h->converter) {
    MUB_svr_ucnvClose(h->converter);
    h->converter = nullptr;
  }
  std::free(h->id_list);
  h->id_list = nullptr;
  h->id_list_count = 0;
}

void server_exit(SVR_HANDLE* h, int32_t status) {
  if (h && h->embedded) plugin_thread_exit(h, status);
  if (h) connection_close(h);
  if (h && h->on_process_list) {
    server_handle_free(h);
    std::exit(process_exit_status(status));
  }
  server_handle_free(h);
  SubPrograms_ThreadExit(status);
  std::abort();  // not reached
}

// Stop callback of a server process: the process ends right after it returns. The
// connection's own thread may be inside a request at this moment, so its record, channel
// and socket are not freed here (that would race with it); the process exit releases
// them, and the DBMS sees the session end with the closed connection.
int connection_list_free_all() {
  std::lock_guard<std::mutex> lock(g_list_mutex);
  for (SVR_HANDLE* h = g_process_list; h; h = h->next) h->on_process_list = 0;
  g_process_list = nullptr;
  return 0;
}
