#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sm_internal.h"
#include "vyr/core/env.h"
#include "vyr/errors.h"

namespace vyr::sm {

int32_t current_id(SM_HANDLE* sm) {
  if (sm->instance) {
    int32_t id = store().current_vyr_id(sm->instance);
    if (id > 0) return id;
  }
  return sm->connection_id;
}

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

bool system_tables(SM_HANDLE* sm) { return sm->instance && store().has_system_tables(sm->instance) == 1; }

template <class Node>
static void free_list(Node*& head) {
  while (head) {
    Node* next = head->next;
    delete head;
    head = next;
  }
}

void free_state_locks(SM_HANDLE* sm) { free_list(sm->state_locks); }
void free_layer_locks(SM_HANDLE* sm) { free_list(sm->layer_locks); }
void free_table_locks(SM_HANDLE* sm) { free_list(sm->table_locks); }
void free_lineage_stamps(SM_HANDLE* sm) { free_list(sm->lineage_stamps); }

void handle_free(SM_HANDLE* sm) {
  if (!sm) return;
  close_scans(sm);
  sm_registrations_release(sm);
  free_state_locks(sm);
  free_layer_locks(sm);
  free_table_locks(sm);
  free_lineage_stamps(sm);
  mutex_close(sm, sm->master != 0);
  delete sm;
}

void close_scans(SM_HANDLE* sm) {
  if (!sm->instance) return;
  SM_LAYER_LOCK l;
  SM_STATE_LOCK s;
  SM_TABLE_LOCK t;
  SM_OBJECT_LOCK o;
  SM_PINFO p;
  if (sm->layer_scan) store().layer_locks_scan(sm->instance, 3, SM_FILTER_NONE, 0, &l, &sm->layer_scan);
  if (sm->state_scan) store().state_locks_scan(sm->instance, 3, SM_FILTER_NONE, 0, &s, &sm->state_scan);
  if (sm->table_scan) store().table_locks_scan(sm->instance, 3, SM_FILTER_NONE, 0, &t, &sm->table_scan);
  if (sm->object_scan) store().object_locks_scan(sm->instance, 3, nullptr, &o, &sm->object_scan);
  if (sm->pinfo_scan) store().pinfo_scan(sm->instance, 3, &p, &sm->pinfo_scan);
}

void mutex_name(char* out, size_t cap, const char* service) {
  // The service name becomes part of a file name: only letters, digits, '.', '-' and
  // '_' are kept, everything else turns into '_'.
  std::string safe;
  for (const char* c = service ? service : ""; *c; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
    safe += ok ? static_cast<char>(u) : '_';
  }
  if (safe.size() > 200) safe.resize(200);
  std::snprintf(out, cap, "VYR_%s_%s_dezor_shared_mutex", "10.3", safe.c_str());
}

static std::string mutex_path(const char* name) { return vyr::core::temp_path() + "/" + name; }

struct MutexFile {
  int fd;
};

static int mutex_attach(SM_HANDLE* sm, const char* service, int flags) {
  mutex_name(sm->mutex_name, sizeof sm->mutex_name, service);
  // Owner and group only: the servers of a service run under the listener's account
  // or its group.
  int fd = ::open(mutex_path(sm->mutex_name).c_str(), flags | O_RDWR | O_CLOEXEC, 0660);
  if (fd < 0) return QO_SHARED_MUTEX;
  sm->mutex = new MutexFile{fd};
  return 0;
}

int mutex_create(SM_HANDLE* sm, const char* service) { return mutex_attach(sm, service, O_CREAT); }
int mutex_open(SM_HANDLE* sm, const char* service) { return mutex_attach(sm, service, 0); }

void mutex_close(SM_HANDLE* sm, bool remove) {
  auto* m = static_cast<MutexFile*>(sm->mutex);
  if (!m) return;
  if (remove) ::unlink(mutex_path(sm->mutex_name).c_str());
  ::close(m->fd);
  delete m;
  sm->mutex = nullptr;
}

}  // namespace vyr::sm

using namespace vyr::sm;

extern "C" {

int SM_shared_mutex_lock(SM_HANDLE* sm) {
  if (!sm) return QO_FAILURE;
  auto* m = static_cast<MutexFile*>(sm->mutex);
  if (!m) return 0;  // in-process: the server threads need no cross-process order
  while (::flock(m->fd, LOCK_EX) != 0)
    if (errno != EINTR) return QO_FAILURE;
  return 0;
}

int SM_shared_mutex_unlock(SM_HANDLE* sm) {
  if (!sm) return QO_FAILURE;
  auto* m = static_cast<MutexFile*>(sm->mutex);
  if (!m) return 0;
  return ::flock(m->fd, LOCK_UN) == 0 ? 0 : QO_FAILURE;
}

}  // extern "C"
