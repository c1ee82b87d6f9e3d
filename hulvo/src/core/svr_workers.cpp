// Connection-wide workers: the start of user transactions, errors, proxy sessions,
// process termination, pooling, the id list, the message text of a product code and the
// channel's code-page converter. (The user transaction ends in version/, with the saves'
// deferred marks.)
#include <unistd.h>

#include <climits>

#include <cstdlib>
#include <cstring>
#include <string>
#include <new>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/common/codepage.h>
#include <vyr/common/read_msg.h>
#include <vyr/core/errlog.h>
#include <vyr/core/instance_control.h>
#include <vyr/core/unpack.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/sm_registration.h>

#include "core/svr_workers.h"

void svr_wcopy(VYRWCHAR* dst, const VYRWCHAR* src, int32_t cap) {
  if (cap <= 0) return;
  int32_t i = 0;
  for (; src && src[i] && i < cap - 1; ++i) dst[i] = src[i];
  dst[i] = 0;
}

void last_xerr_clear(SVR_HANDLE* h) { vyr_xerr_clear(&h->last_xerr); }

// The connection's own record is the one it keeps counting in: a fresh read would drop
// counts not yet written.
const SM_PINFO* lock_holder_pinfo(SVR_HANDLE* h, int32_t connection_id) {
  if (connection_id == h->connection_id && h->pinfo) return h->pinfo;
  return h->sm_handle ? SM_pinfo_find(h->sm_handle, connection_id) : nullptr;
}

void last_xerr_from_instance(SVR_HANDLE* h) {
  if (h->instance) DB_instance_get_xerr(&h->last_xerr, h->instance);
}

// ---- user transactions ----

int32_t trans_user_start(SVR_HANDLE* h) {
  if (h->read_only) return h->read_only_code;
  if (h->user_trans_open && !h->proxy_active) return QO_TRANS_IN_PROGRESS;
  int32_t rc = DB_trans_user_start(h->instance);
  if (rc == 0) {
    h->user_trans_open = 1;
  } else {
    h->user_trans_open = 0;
    last_xerr_from_instance(h);
  }
  return rc;
}

int32_t trans_set_autocommit(SVR_HANDLE* h, int32_t interval) {
  if (h->read_only) return h->read_only_code;
  return DB_trans_set_autocommit(h->instance, interval);
}

int32_t trans_get_autocommit(SVR_HANDLE* h, int32_t* interval) {
  return DB_trans_get_autocommit(h->instance, interval);
}

// ---- message text of a product code ----

// The catalogue keeps each entry from its pointer to the next one; '+' lines after a
// line break continue the message. Codes outside both tables answer -1011.
int32_t error_message_get(SVR_HANDLE* h, int32_t code, char* out, int32_t cap) {
  if (cap <= 0) return QO_INVALID_PARAM_VALUE;
  out[0] = 0;
  const MSG_CATALOG* cat = h->catalog;
  if (!cat || !cat->text) return QO_NO_MESSAGE_CATALOGUE;
  char** table;
  int64_t index;
  int32_t count;
  if (code <= kMsgCatalogFirstWarning) {
    table = cat->warnings, index = -static_cast<int64_t>(code) + kMsgCatalogFirstWarning, count = cat->warning_count;
  } else if (code <= 0) {
    table = cat->errors, index = -static_cast<int64_t>(code), count = cat->error_count;
  } else {
    return QO_NO_MESSAGE_CATALOGUE;
  }
  if (!table || index >= count || !table[index] || !table[index + 1]) return QO_NO_MESSAGE_CATALOGUE;
  std::string entry(table[index], table[index + 1]);
  std::string result;
  size_t pos = 0;
  for (;;) {
    size_t cont = entry.find("\n+", pos);
    if (cont == std::string::npos) {
      size_t end = entry.find('\n', pos);
      result.append(entry, pos, end == std::string::npos ? std::string::npos : end - pos);
      break;
    }
    result.append(entry, pos, cont - pos);
    pos = cont + 2;
  }
  // The reply is a display text: a message longer than the buffer is shortened.
  size_t n = std::min(result.size(), static_cast<size_t>(cap - 1));
  std::memcpy(out, result.data(), n);
  out[n] = 0;
  return 0;
}

// ---- proxy sessions ----

static void user_from_session(SVR_HANDLE* h) {
  VYRWCHAR user[SVR_USER_LEN + 32] = {};
  if (DB_instance_get_real_user(h->instance, user) == 0) svr_wcopy(h->user_name, user, SVR_USER_LEN);
}

int32_t connection_switch_to_proxy(SVR_HANDLE* h, const VYRWCHAR* user, const VYRWCHAR* password,
                                   int32_t role_count, VYRWCHAR** roles, const VYRWCHAR* extra) {
  int32_t rc = DB_connection_switch_to_proxy_session(h->instance, user, password, role_count, roles,
                                                     extra);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  user_from_session(h);
  h->proxy_active = 1;
  return 0;
}

// The proxy mark stays set back on the primary session: a request 20 with a user
// transaction open is then passed to the back-end, which keeps the open transaction.
int32_t connection_restore_primary(SVR_HANDLE* h) {
  int32_t rc = DB_connection_restore_primary_session(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  user_from_session(h);
  return 0;
}

// ---- process termination ----

int32_t process_terminate_rights(SVR_HANDLE* h, int32_t* rights) {
  *rights = 0;
  VYRWCHAR user[SVR_USER_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  int32_t bits = 0;
  int32_t rc = DB_connection_user_has_terminate_priv(h->instance, user, &bits);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  *rights = bits & 2;
  bool admin;
  if (server_facts().admin_by_admin_user_name) {
    VYRWCHAR admin_user[SVR_USER_LEN + 32] = {};
    DB_instance_get_admin_user(h->instance, admin_user);
    admin = MUB_wstrcasecmp(admin_user, user) == 0;
  } else {
    admin = DB_instance_user_is_vyr_admin(h->instance, user) != 0;
  }
  if (admin) *rights |= 4;
  return 0;
}

// Whether the rights allow ending the target (see process_terminate).
static bool may_terminate(const SVR_HANDLE* h, const SM_PINFO* target, int32_t rights) {
  if (target->direct_connect) return rights & 2;
  if (!h->direct_connect) return rights & 4;
  return rights & 2;
}

static int32_t terminate_one(SVR_HANDLE* h, const char* password, const SM_PINFO* target) {
  if (target->connection_id == h->connection_id) return 0;
  int32_t rc;
  if (target->direct_connect || h->direct_connect) {
    rc = DB_connection_terminate_process(h->instance, target->connection_id, target->pid);
  } else {
    // A listener-started server is stopped by its listener.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error getting Hostname ...\n");
      return QO_FAILURE;
    }
    VYRWCHAR whost[256] = {}, wservice[SVR_INSTANCE_LEN + 1] = {}, wpassword[SVR_PASSWORD_LEN] = {};
    MUB_wstrfromUTF8(whost, 256, host, -1);
    MUB_wstrfromUTF8(wservice, SVR_INSTANCE_LEN + 1, h->service_name, -1);
    MUB_wstrfromUTF8(wpassword, SVR_PASSWORD_LEN, password ? password : "", -1);
    rc = QO_instance_controlW(whost, wservice, wpassword, QO_CONTROL_STOP_SERVER,
                              target->connection_id);
    volatile VYRWCHAR* p = wpassword;
    for (int32_t i = 0; i < SVR_PASSWORD_LEN; ++i) p[i] = 0;
  }
  if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error: %d Unable to Terminate server %d\n", rc,
                     target->connection_id);
    last_xerr_from_instance(h);
  }
  return rc;
}

static int32_t process_terminate_with(SVR_HANDLE* h, int32_t kind, int32_t connection_id,
                                      const char* password) {
  SM_pinfo_purge_unused(h->sm_handle);
  int32_t rights = 0;
  int32_t rc = process_terminate_rights(h, &rights);
  if (rc != 0) return rc;
  if (kind == 1) {
    SM_PINFO* target = SM_pinfo_find(h->sm_handle, connection_id);
    if (!target) return QO_FAILURE;
    if (target->connection_id == h->connection_id) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error: Trying to Terminate itself (%d).\n",
                       connection_id);
      return QO_NO_PERMISSIONS;
    }
    if (!may_terminate(h, target, rights)) return QO_NO_PERMISSIONS;
    SM_PINFO copy = *target;
    return terminate_one(h, password, &copy);
  }
  if (kind != 2) return 0;
  int64_t announced = SM_shared_info(h->sm_handle, SM_INFO_PINFO_ROWS);
  if (announced < 2) return 0;
  std::vector<SM_PINFO> rows;
  SM_PINFO row{};
  int32_t src = 0;
  for (int32_t mode = 1; static_cast<int64_t>(rows.size()) < announced; mode = 2) {
    src = SM_pinfo_scan(h->sm_handle, mode, &row);
    if (src != 0) break;
    rows.push_back(row);
  }
  if (src != QO_NO_MORE_ROWS) SM_pinfo_scan(h->sm_handle, 3, &row);
  // Every target is checked before any is ended.
  if (!((rights & 2) && (rights & 4))) {
    for (const SM_PINFO& r : rows)
      if (r.pid != static_cast<int32_t>(getpid()) && !may_terminate(h, &r, rights))
        return QO_NO_PERMISSIONS;
  }
  for (const SM_PINFO& r : rows)
    if (int32_t trc = terminate_one(h, password, &r)) return trc;
  return 0;
}

int32_t process_terminate(SVR_HANDLE* h, int32_t kind, int32_t connection_id, const char* packed) {
  // The listener's password goes only to the listener's stop request; it is scrubbed
  // before the call returns.
  char password[SVR_PASSWORD_LEN] = {};
  if (packed && *packed) MUB_string_unpack(packed, h->client_release, password, sizeof password);
  int32_t rc = process_terminate_with(h, kind, connection_id, password);
  volatile char* p = password;
  for (size_t i = 0; i < sizeof password; ++i) p[i] = 0;
  return rc;
}

// ---- pooling and caches ----

int32_t connection_acquire(SVR_HANDLE* h) {
  int32_t rc = DB_connection_acquire(h->instance);
  if (rc == 0) rc = DB_log_init(h->instance);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t connection_release(SVR_HANDLE* h) {
  if (h->instance_open) DB_log_end(h->instance);
  if (h->sm_handle) SM_server_close(h->sm_handle, 0);
  int32_t rc = DB_connection_release(h->instance);
  if (rc != 0) last_xerr_from_instance(h);
  h->modified_state_id = -1;
  return rc;
}

int32_t schema_cache_disable(SVR_HANDLE* h) {
  if (h->layers_cached && server_facts().caches_all_layers) {
    SM_shared_registration_free_table_registry(h->sm_handle);
    DB_connection_disable_schema_cache(h->instance);
  }
  h->layers_cached = 0;
  return 0;
}

int32_t connection_set_id_list(SVR_HANDLE* h, int32_t* ids, int32_t count) {
  std::free(h->id_list);
  h->id_list = count > 0 ? ids : nullptr;
  h->id_list_count = count > 0 ? count : 0;
  if (count <= 0) std::free(ids);
  return 0;
}

int32_t layer_extent_write(SVR_HANDLE* h, const QO_LAYER* layer) {
  if (layer->minx > layer->maxx || layer->miny > layer->maxy) return 0;
  // Outside a user transaction the update transaction carries the write alone.
  int32_t rc = DB_trans_updt_start(h->instance);
  if (rc == 0) {
    const double envelope[4] = {layer->minx, layer->miny, layer->maxx, layer->maxy};
    const double ranges[4] = {layer->minz, layer->minm, layer->maxz, layer->maxm};
    rc = DB_sp_layers_def_update_extent(h->instance, layer->layer_id, envelope, ranges);
  }
  // Other connections' caches of the layer take the new extent.
  if (rc == 0) SM_layer_touch(h->sm_handle, layer->layer_id);
  if (rc == 0) rc = DB_trans_updt_commit(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    DB_trans_updt_rollback(h->instance);
  }
  return rc;
}

int32_t layer_stats_client_fit(const SVR_HANDLE* h, const DB_LAYER_STATS& st) {
  if (h->client_release >= CH_RELEASE_64BIT_IDS) return 0;
  const int64_t counts[] = {st.generic_count,      st.point_count,       st.multipoint_count,
                            st.line_count,         st.multiline_count,   st.simple_line_count,
                            st.multi_simple_line_count, st.polygon_count, st.multipolygon_count,
                            st.total_count,        st.stats_date,        st.min_row_id,
                            st.max_row_id,         st.min_points,        st.max_points};
  for (int64_t v : counts)
    if (v > INT32_MAX) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
  return 0;
}

bool id_list_required(const SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mask) {
  return registration && (registration->object_flags & mask) && h->id_list_count <= 0;
}

// Every registration the user can see goes to the shared state as its registration cache,
// then the back-end caches every layer; a back-end failure drops that cache again.
int32_t layer_cache_all(SVR_HANDLE* h) {
  if (!server_facts().caches_all_layers) return 0;
  std::vector<DB_REGINFO> list;
  int32_t rc = 0;
  try {
    DB_REGINFO r{};
    for (int32_t start = 1; (rc = DB_registration_scan(h->instance, start, &r)) == 0; start = 0) {
      list.push_back(r);
      r = DB_REGINFO{};
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;  // the next scan's start closes this one
  }
  if (rc != QO_NO_MORE_ROWS) {
    last_xerr_from_instance(h);
    return rc;
  }
  if (list.size() > static_cast<size_t>(INT32_MAX)) return QO_INVALID_PARAM_VALUE;
  rc = SM_shared_registration_cache_table_registry(h->sm_handle, static_cast<int32_t>(list.size()),
                                                   list.data());
  if (rc != 0) return rc;
  rc = DB_cache_all_layers(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    SM_shared_registration_free_table_registry(h->sm_handle);
    return rc;
  }
  h->layers_cached = 1;
  return 0;
}

DB_SERVER_FACTS server_facts() {
  DB_SERVER_FACTS facts{};
  if (DB_dbms_get_server_facts(&facts) != 0) facts = DB_SERVER_FACTS{};
  return facts;
}

int32_t dbms_identity_get(int32_t* id, int32_t* properties) {
  *id = DB_dbms_get_id();
  *properties = DB_dbms_get_properties();
  return 0;
}

int32_t table_name_check(SVR_HANDLE* h, const VYRWCHAR* table) {
  if (!table) return QO_INVALID_NAME;  // a null string from the client names nothing
  bool quoted = false, qualified = false;
  for (const VYRWCHAR* p = table; *p; ++p) {
    if (*p == u'"') quoted = !quoted;
    if (*p == u'.' && !quoted) qualified = true;
  }
  if (!qualified) return 0;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
  int32_t rc = DB_table_parse_name(h->instance, table, database, owner, name);
  if (rc == 0) rc = DB_check_identifier(h->instance, name);
  if (rc == 0 && database[0]) rc = DB_check_identifier(h->instance, database);
  if (rc == 0 && owner[0] && owner[0] != u'"') rc = DB_check_identifier(h->instance, owner);
  return rc;
}

bool current_user_is_admin(SVR_HANDLE* h) {
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  return DB_instance_user_is_vyr_admin(h->instance, user) != 0;
}

bool registration_names_equal(SVR_HANDLE* h, const VYRWCHAR* a, const VYRWCHAR* b) {
  return DB_dbms_is_case_sensitive(h->instance) ? MUB_wstrcmp(a, b) == 0 : MUB_wstrcasecmp(a, b) == 0;
}

// The DBMS may keep an owner in another case than the user's session name (SQL Server
// under a case-insensitive collation); where user names are case-sensitive they match
// only exactly. The same text needs no question to the DBMS about its collation.
bool owner_names_equal(SVR_HANDLE* h, const VYRWCHAR* user, const VYRWCHAR* owner) {
  if (MUB_wstrcmp(user, owner) == 0) return true;
  return server_facts().owner_names_by_dbms_case && registration_names_equal(h, user, owner);
}

int32_t owner_or_admin_check(SVR_HANDLE* h, const VYRWCHAR* owner) {
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  if (owner_names_equal(h, user, owner)) return 0;
  return DB_instance_user_is_vyr_admin(h->instance, user) ? 0 : QO_NO_PERMISSIONS;
}

namespace {

// The connection's code-page converter functions in the channel's callback form.
void* conv_open(const char* codepage) {
  int32_t status = 0;
  return MUB_svr_ucnvOpen(codepage, &status);
}
void conv_close(void* c) { MUB_svr_ucnvClose(static_cast<UConverter*>(c)); }
int32_t conv_from(void* c, char* out, int32_t cap, const VYRWCHAR* in, int32_t len) {
  int32_t needed = 0;
  return MUB_svr_ucnvFromWChars(static_cast<UConverter*>(c), out, cap, in, len, &needed);
}
int32_t conv_to(void* c, VYRWCHAR* out, int32_t cap, const char* in, int32_t len) {
  int32_t needed = 0;
  return MUB_svr_ucnvToWChars(static_cast<UConverter*>(c), out, cap, in, len, &needed);
}

}  // namespace

void svr_channel_converter_set(VYR_CHANNEL* ch) { CH_set_converter(ch, conv_open, conv_close, conv_from, conv_to); }
