// Handlers of the error, server, instance, connection, transaction and stream-list
// requests. Each reads all of its arguments before it answers, so a refusal never
// leaves bytes of the request on the channel.
#include "core/svr_request_io.h"
#include "locks/svr_locks.h"
#include "server/svr_exit.h"
#include "server/svr_requests.h"
#include "version/svr_version.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/records.h>
#include <vyr/common/codepage.h>
#include <vyr/core/errlog.h>
#include <vyr/core/unpack.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include <vyr/hulvo/records.h>

namespace {

// Scrubs a secret before its buffer goes away.
void scrub(void* p, size_t n) {
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  while (n--) *b++ = 0;
}

int32_t write_xerr_tail(SVR_HANDLE* h, const DB_XERR& x) {
  WRITE_RESULT(CH_write_long(h->channel, x.dbms_code));
  WRITE_RESULT(CH_write_nstring(h->channel, x.message));
  WRITE_RESULT(CH_write_nstring(h->channel, x.text));
  return 0;
}

// ---- errors ----

int32_t req_ext_error_get(SVR_HANDLE* h, int32_t) {
  DB_XERR x = h->last_xerr;
  send_return_code(h, x.code);
  if (x.code != 0) return write_xerr_tail(h, x);
  return 0;
}

int32_t req_error_message_get(SVR_HANDLE* h, int32_t) {
  int32_t code = 0;
  READ_ARG(CH_read_long(h->channel, &code));
  char text[SVR_MSG_LEN];
  int32_t rc = error_message_get(h, code, text, sizeof text);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_astring(h->channel, text));
  return rc;
}

int32_t req_stream_ext_error_get(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  if (stream_find(id, h, &s) != 0) return reply(h, QO_INVALID_STREAM);
  DB_XERR x = s->xerr;
  send_return_code(h, x.code);
  if (x.code != 0) return write_xerr_tail(h, x);
  return 0;
}

// ---- transactions ----

int32_t req_trans_user_start(SVR_HANDLE* h, int32_t) { return reply(h, trans_user_start(h)); }
int32_t req_trans_user_commit(SVR_HANDLE* h, int32_t) { return reply(h, trans_user_commit(h)); }
int32_t req_trans_user_rollback(SVR_HANDLE* h, int32_t) { return reply(h, trans_user_rollback(h)); }

int32_t req_trans_set_autocommit(SVR_HANDLE* h, int32_t) {
  int32_t value = 0;
  READ_ARG(CH_read_long(h->channel, &value));
  return reply(h, trans_set_autocommit(h, value));
}

int32_t req_trans_get_autocommit(SVR_HANDLE* h, int32_t) {
  int32_t value = 0;
  int32_t rc = trans_get_autocommit(h, &value);
  send_return_code(h, rc);
  WRITE_RESULT(CH_write_long(h->channel, value));
  return rc;
}

int32_t req_isolation_level_get(SVR_HANDLE* h, int32_t) {
  int32_t level = 0;
  int32_t rc = DB_instance_get_current_isolation_level(h->instance, &level);
  send_return_code(h, rc);
  WRITE_RESULT(CH_write_long(h->channel, level));
  return rc;
}

int32_t req_isolation_level_set(SVR_HANDLE* h, int32_t) {
  int32_t level = 0;
  READ_ARG(CH_read_long(h->channel, &level));
  return reply(h, DB_instance_set_isolation_level(h->instance, level));
}

int32_t req_isolation_is_allowed(SVR_HANDLE* h, int32_t) {
  int32_t level = 0, answer = 0;
  READ_ARG(CH_read_long(h->channel, &level));
  int32_t rc = DB_instance_is_isolation_allowed(h->instance, level, &answer);
  send_return_code(h, rc);
  WRITE_RESULT(CH_write_long(h->channel, answer));
  return rc;
}

// ---- server, DBMS and instance information ----

int32_t req_server_release_get(SVR_HANDLE* h, int32_t) {
  WRITE_RESULT(CH_write_release(h->channel, &h->release));
  return 0;
}

int32_t req_server_time_get(SVR_HANDLE* h, int32_t) {
  // The field is 32-bit: past its range the time is refused (-1), never wrapped.
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  WRITE_RESULT(CH_write_long(h->channel, now > INT32_MAX ? -1 : static_cast<int32_t>(now)));
  return 0;
}

int32_t write_current_user(SVR_HANDLE* h, int (*get)(DB_INSTANCE*, VYRWCHAR*)) {
  VYRWCHAR user[SVR_USER_LEN + 32] = {};
  if (get(h->instance, user) != 0) user[0] = 0;
  WRITE_RESULT(CH_write_nstring(h->channel, user));
  return 0;
}

int32_t req_current_user_get(SVR_HANDLE* h, int32_t) {
  return write_current_user(h, DB_instance_get_current_user);
}

int32_t req_admin_user_get(SVR_HANDLE* h, int32_t) {
  return write_current_user(h, DB_instance_get_admin_user);
}

int32_t req_instance_get_status(SVR_HANDLE* h, int32_t) {
  SVR_INSTANCE_STATUS st;
  int32_t rc = instance_get_status(h, &st);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(svr_write_instance_status(h->channel, &st));
  return rc;
}

int32_t req_instance_set_status(SVR_HANDLE* h, int32_t) {
  int32_t status = 0;
  READ_ARG(CH_read_long(h->channel, &status));
  return reply(h, instance_set_status(h, status));
}

int32_t req_instance_test_server(SVR_HANDLE* h, int32_t) {
  return reply(h, DB_instance_test_server(h->instance));
}

// The count follows the return code in every case.
int32_t req_instance_list(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  DB_INSTANCE_INFO* list = nullptr;
  int32_t rc = instance_list(h, &count, &list);
  send_return_code(h, rc);
  int32_t out = rc;
  if (CH_write_long(h->channel, count) != 0 ||
      (count > 0 && svr_write_instance_list(h->channel, list, count) != 0))
    out = QO_NET_FAILURE;
  instance_list_free(count, list);
  return out;
}

int32_t req_dbms_current_time(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  int64_t now = 0;
  int32_t rc = DB_dbms_current_time(h->instance, &now);
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  WRITE_RESULT(CH_write_int64(h->channel, now));
  return rc;
}

int32_t req_instance_update_table_stats(SVR_HANDLE* h, int32_t) {
  VYRWCHAR* table = nullptr;
  READ_ARG(CH_read_dynamic_string(h->channel, &table));
  int32_t rc = DB_instance_update_table_stats(h->instance, table);
  std::free(table);
  if (rc != 0) last_xerr_from_instance(h);
  return reply(h, rc);
}

int32_t req_user_is_admin(SVR_HANDLE* h, int32_t) {
  int32_t admin = DB_instance_user_is_vyr_admin(h->instance, h->user_name) ? 1 : 0;
  WRITE_RESULT(CH_write_long(h->channel, admin));
  return 0;
}

int32_t req_instance_release_get(SVR_HANDLE* h, int32_t) {
  RELEASE_RECORD r{};
  int32_t rc = DB_instance_get_release(h->instance, &r);
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_release(h->channel, &r));
  return rc;
}

int32_t req_server_info_get(SVR_HANDLE* h, int32_t) {
  WRITE_RESULT(CH_write_serverInfo(h->channel, &h->config));
  return 0;
}

// The record replaces the connection's copy for what the client reads back; READONLY,
// its refusal code, TEMP and the stream-option limits stay as start-up set them.
int32_t req_server_info_set(SVR_HANDLE* h, int32_t) {
  DB_SERVER_CONFIG* c = new (std::nothrow) DB_SERVER_CONFIG;
  if (!c) {
    // Read into the connection's own copy is not allowed, so the bytes must still go.
    DB_SERVER_CONFIG scratch;
    READ_ARG(CH_read_serverInfo(h->channel, &scratch));
    return reply(h, QO_OUT_OF_MEMORY);
  }
  int32_t rc = CH_read_serverInfo(h->channel, c);
  if (rc == 0) {
    std::memcpy(c->temp, h->config.temp, sizeof c->temp);
    c->readonly = h->config.readonly;
    h->config = *c;
  }
  delete c;
  READ_ARG(rc);
  return reply(h, 0);
}

int32_t req_pagination_support_get(SVR_HANDLE* h, int32_t) {
  int32_t value = 0;
  int32_t rc = DB_connection_get_pagination_support(h->instance, &value);
  send_return_code(h, rc);
  WRITE_RESULT(CH_write_long(h->channel, value));
  return rc;
}

void free_list(VYRWCHAR** list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}

int32_t req_dbms_shape_attr_name(SVR_HANDLE* h, int32_t) {
  int32_t flag = 0, count = 0;
  VYRWCHAR names[DB_SHAPE_ATTR_SLOTS][33] = {};
  int32_t rc = DB_dbms_shape_attr_name(&flag, &count, names);
  send_return_code(h, rc);
  WRITE_RESULT(CH_write_long(h->channel, flag));
  if (flag != 1) {
    // Never more names than the slots that exist.
    if (count < 0 || count > DB_SHAPE_ATTR_SLOTS) count = 0;
    WRITE_RESULT(CH_write_long(h->channel, count));
    for (int32_t i = 0; i < count; ++i) WRITE_RESULT(CH_write_dynamic_string(h->channel, names[i]));
  }
  return rc;
}

int32_t req_dbms_shape_attr_name_resolve(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[227], column[33];
  int32_t attribute = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, 227));
  READ_ARG(CH_read_safe_string(h->channel, column, 33));
  READ_ARG(CH_read_long(h->channel, &attribute));
  std::vector<VYRWCHAR> out(DB_TEXT_OUT_LEN, 0);
  int32_t rc = DB_dbms_shape_attr_name_resolve(h->instance, table, column, attribute, out.data());
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_nstring(h->channel, out.data()));
  return rc;
}

// 167 and 203: a code, then the count and each text, whatever the code.
int32_t req_dbms_text_list(SVR_HANDLE* h, int32_t code) {
  int32_t count = 0;
  VYRWCHAR** list = nullptr;
  int32_t rc = code == SVR_REQ_DBMS_GET_FUNCTION_NAME ? DB_dbms_get_function_name(&count, &list)
                           : DB_dbms_get_reserved_keyword_list(&count, &list);
  if (count < 0 || !list) count = 0;
  int32_t wrc = CH_write_long(h->channel, rc);
  if (wrc == 0) wrc = CH_write_long(h->channel, count);
  for (int32_t i = 0; wrc == 0 && i < count; ++i) wrc = CH_write_nstring(h->channel, list[i]);
  free_list(list, count);
  return wrc == 0 ? rc : QO_NET_FAILURE;
}

int32_t req_dbms_get_qualify_rules(SVR_HANDLE* h, int32_t) {
  int32_t rules = 0;
  std::vector<VYRWCHAR> text(DB_TEXT_OUT_LEN, 0);
  int32_t rc = DB_dbms_get_qualify_rules(&rules, text.data());
  WRITE_RESULT(CH_write_long(h->channel, rc));
  WRITE_RESULT(CH_write_long(h->channel, rules));
  WRITE_RESULT(CH_write_nstring(h->channel, text.data()));
  return rc;
}

// 299 and 322: whether the engine schema (or its utility functions) can be upgraded.
int32_t req_is_upgradeable(SVR_HANDLE* h, int32_t code) {
  if (server_facts().upgrade_checks_dbms_version) {
    int32_t rc = DB_connection_is_dbms_ver_supported(h->instance);
    if (rc != 0) return reply(h, rc);
  }
  RELEASE_RECORD r{};
  int32_t answer = 0;
  int32_t rc = DB_instance_get_release(h->instance, &r);
  if (rc == 0) {
    if (r.release < VYR_RELEASE_NUMBER)
      answer = 1;
    else if (r.release == VYR_RELEASE_NUMBER)
      rc = code == SVR_REQ_INSTANCE_IS_UPGRADEABLE ? DB_connection_is_instance_upgradeable(h->instance, &answer)
                       : DB_connection_is_kwx_util_upgradeable(h->instance, &answer);
  }
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  WRITE_RESULT(CH_write_long(h->channel, answer));
  return rc;
}

int32_t req_spatial_filter_sql_get(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR column[260], matrix[11] = {};
  int32_t kind = 0, relation = 0;
  READ_ARG(CH_read_safe_string(h->channel, column, 260));
  READ_ARG(CH_read_long(h->channel, &kind));
  READ_ARG(CH_read_long(h->channel, &relation));
  if (relation == 8) READ_ARG(CH_read_safe_string(h->channel, matrix, 11));
  std::vector<VYRWCHAR> sql(DB_TEXT_OUT_LEN, 0);
  int32_t rc = DB_connection_get_spatial_filter_sql(h->instance, column, kind, relation, matrix,
                                                    sql.data());
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_nstring(h->channel, sql.data()));
  return rc;
}

int32_t req_kwx_util_functions_create(SVR_HANDLE* h, int32_t) {
  int32_t rc = DB_kwx_util_functions_create(h->instance);
  if (rc != 0) last_xerr_from_instance(h);
  return reply(h, rc);
}

int32_t req_pagination_clause_get(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR query[270];
  READ_ARG(CH_read_safe_string(h->channel, query, 270));
  std::vector<VYRWCHAR> out(DB_TEXT_OUT_LEN, 0);
  int32_t rc = DB_connection_get_pagination_clause(h->instance, query, out.data(), 0);
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_nstring(h->channel, out.data()));
  return rc;
}

// ---- connection settings and processes ----

int32_t req_connection_get_properties(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, props = 0, conn_props = 0;
  int32_t case_sensitive = DB_dbms_is_case_sensitive(h->instance);
  dbms_identity_get(&id, &props);
  if (case_sensitive) props |= 0x10;
  int32_t rc = DB_connection_get_properties(h->instance, &conn_props);
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  if (rc == 0) {
    WRITE_RESULT(CH_write_long(h->channel, id));
    WRITE_RESULT(CH_write_long(h->channel, props | conn_props));
  }
  return rc;
}

// Most ids one id-list request may carry: the count comes from the client, so it never
// sizes an allocation by itself; the list grows as the ids arrive.
constexpr int32_t kIdListMax = 1 << 24;
constexpr int32_t kIdListChunk = 4096;

int32_t req_connection_set_id_list(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  READ_ARG(CH_read_long(h->channel, &count));
  if (count <= 0) return reply(h, connection_set_id_list(h, nullptr, 0));
  // Past the bound the ids are still read, a chunk at a time, so the next request starts
  // where the client's does; then the request is refused.
  std::vector<int32_t> ids;
  int32_t chunk[kIdListChunk];
  bool keep = count <= kIdListMax, no_memory = false;
  for (int32_t done = 0; done < count;) {
    int32_t n = count - done < kIdListChunk ? count - done : kIdListChunk;
    READ_ARG(CH_read_long_array(h->channel, chunk, n));
    done += n;
    if (!keep || no_memory) continue;
    try {
      ids.insert(ids.end(), chunk, chunk + n);
    } catch (...) {
      no_memory = true;
      ids.clear();
      ids.shrink_to_fit();
    }
  }
  if (!keep) return reply(h, QO_INVALID_PARAM_VALUE);
  if (no_memory) return reply(h, QO_OUT_OF_MEMORY);
  // The connection keeps the list as one array of its own.
  auto* list = static_cast<int32_t*>(std::malloc(ids.size() * sizeof(int32_t)));
  if (!list) return reply(h, QO_OUT_OF_MEMORY);
  std::memcpy(list, ids.data(), ids.size() * sizeof(int32_t));
  return reply(h, connection_set_id_list(h, list, count));
}

int32_t req_client_release_set(SVR_HANDLE* h, int32_t) {
  int32_t release = 0;
  if (CH_read_long(h->channel, &release) != 0) return QO_NET_FAILURE;  // no reply
  CH_set_release(h->channel, release);
  CH_set_client_or_server(h->channel, CH_SIDE_SERVER);
  h->client_release = release;
  svr_channel_converter_set(h->channel);
  return 0;
}

int32_t req_tlm_check(SVR_HANDLE* h, int32_t code) {
  int32_t rc = code == SVR_REQ_TLM_CHECK_DISABLE ? SM_disable_tlm_check(h->sm_handle) : SM_enable_tlm_check(h->sm_handle);
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  return 0;
}

int32_t req_connection_set_property(SVR_HANDLE* h, int32_t) {
  VYRWCHAR* name = nullptr;
  VYRWCHAR* value = nullptr;
  if (CH_read_dynamic_string(h->channel, &name) != 0) return QO_NET_FAILURE;
  if (CH_read_dynamic_string(h->channel, &value) != 0) {
    std::free(name);
    return QO_NET_FAILURE;
  }
  if (name && MUB_wa_strcasecmp(name, "QO_CLIENT_RELEASE", -1) == 0) {
    SM_PINFO* p = h->sm_handle ? SM_pinfo_find(h->sm_handle, h->connection_id) : nullptr;
    if (!p) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot Find Proc Info Record vyr_id = %d\n",
                       h->connection_id);
    } else {
      char narrow[SM_PINFO_NAME_LEN] = {};
      MUB_wstrtoUTF8(narrow, sizeof narrow, value ? value : u"", -1);
      size_t used = std::strlen(p->nodename);
      std::snprintf(p->nodename + used, sizeof p->nodename - used, ":%s", narrow);
      if (SM_pinfo_delete(h->sm_handle, h->connection_id, p->pid) != 0)
        MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot Delete Proc Info Record\n");
      else if (SM_pinfo_add(h->sm_handle, h->connection_id, p->sysname, p->nodename,
                            h->channel_type, h->direct_connect) != 0)
        MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot Add Proc Info Record\n");
    }
  } else {
    DB_instance_set_property(h->instance, name, value);
  }
  std::free(name);
  std::free(value);
  return 0;
}

int32_t req_connection_switch_to_proxy(SVR_HANDLE* h, int32_t) {
  VYRWCHAR user[SVR_USER_LEN] = {};
  VYRWCHAR password[SVR_PASSWORD_LEN] = {};
  std::vector<VYRWCHAR*> roles;
  VYRWCHAR* extra = nullptr;
  int32_t rc = 0;
  auto cleanup = [&] {
    scrub(password, sizeof password);
    for (VYRWCHAR* r : roles) std::free(r);
    if (extra) {
      scrub(extra, static_cast<size_t>(MUB_wstrlen(extra)) * sizeof(VYRWCHAR));
      std::free(extra);
    }
  };
  auto fail_read = [&] {
    cleanup();
    send_return_code(h, QO_NET_FAILURE);
    return QO_NET_FAILURE;
  };
  int32_t kind = 0;
  if (CH_read_long(h->channel, &kind) != 0) return fail_read();
  if (kind == 2 && CH_read_safe_string(h->channel, user, SVR_USER_LEN) != 0) return fail_read();
  if (CH_read_long(h->channel, &kind) != 0) return fail_read();
  if (kind == 2) {
    if (h->client_release > 89304) {
      char packed[129] = {};
      char plain[SVR_PASSWORD_LEN] = {};
      if (CH_read_string(h->channel, packed, sizeof packed) != 0) return fail_read();
      rc = MUB_string_unpack(packed, h->client_release, plain, sizeof plain);
      if (rc == 0) rc = MUB_wstrfromUTF8(password, SVR_PASSWORD_LEN, plain, -1);
      scrub(packed, sizeof packed);
      scrub(plain, sizeof plain);
    } else if (CH_read_safe_string(h->channel, password, 33) != 0) {
      return fail_read();
    }
  }
  int32_t role_count = 0;
  if (CH_read_long(h->channel, &role_count) != 0 || role_count < 0) return fail_read();
  for (int32_t i = 0; i < role_count; ++i) {
    VYRWCHAR* role = static_cast<VYRWCHAR*>(std::calloc(34, sizeof(VYRWCHAR)));
    if (!role) {
      VYRWCHAR scratch[34];
      if (CH_read_safe_string(h->channel, scratch, 34) != 0) return fail_read();
      rc = QO_OUT_OF_MEMORY;
      continue;
    }
    roles.push_back(role);
    if (CH_read_safe_string(h->channel, role, 34) != 0) return fail_read();
  }
  if (CH_read_long(h->channel, &kind) != 0) return fail_read();
  if (kind == 2) {
    int32_t len = 0;
    if (CH_read_long(h->channel, &len) != 0 || len < 1) return fail_read();
    if (CH_read_dynamic_string(h->channel, &extra) != 0) return fail_read();
  }
  if (rc == 0)
    rc = connection_switch_to_proxy(h, user, password, static_cast<int32_t>(roles.size()),
                                    roles.data(), extra);
  cleanup();
  return reply(h, rc);
}

int32_t req_connection_restore_primary(SVR_HANDLE* h, int32_t) {
  return reply(h, connection_restore_primary(h));
}

int32_t req_process_terminate(SVR_HANDLE* h, int32_t) {
  int32_t kind = 0, id = 0;
  char packed[513] = {};
  READ_ARG(CH_read_long(h->channel, &kind));
  if (kind == 1) READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_string(h->channel, packed, sizeof packed));
  int32_t rc = process_terminate(h, kind, id, packed);
  scrub(packed, sizeof packed);
  return reply(h, rc);
}

int32_t req_user_has_terminate_priv(SVR_HANDLE* h, int32_t) {
  int32_t rights = 0;
  int32_t rc = process_terminate_rights(h, &rights);
  send_return_code(h, rc);
  WRITE_RESULT(CH_write_long(h->channel, rights));
  return rc;
}

int32_t req_connection_id_get(SVR_HANDLE* h, int32_t) {
  WRITE_RESULT(CH_write_long(h->channel, h->connection_id));
  return 0;
}

int32_t req_process_purge_unused(SVR_HANDLE* h, int32_t) {
  return reply(h, SM_pinfo_purge_unused(h->sm_handle));
}

int32_t req_connection_acquire(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  return reply(h, connection_acquire(h));
}

int32_t req_connection_release(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  return reply(h, connection_release(h));
}

int32_t req_layer_cache_all(SVR_HANDLE* h, int32_t) { return reply(h, layer_cache_all(h)); }

int32_t req_schema_cache_disable(SVR_HANDLE* h, int32_t) {
  return reply(h, schema_cache_disable(h));
}

int32_t req_connection_set_inline_cad(SVR_HANDLE* h, int32_t) {
  int32_t value = 0;
  READ_ARG(CH_read_long(h->channel, &value));
  return reply(h, DB_connection_set_inline_cad(h->instance, value));
}

// ---- requests without an effect ----

int32_t req_noop(SVR_HANDLE*, int32_t) { return 0; }
int32_t req_reserved(SVR_HANDLE*, int32_t) { return QO_FAILURE; }

int32_t req_unsupported_166(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  VYRWCHAR* text = nullptr;
  READ_ARG(CH_read_long(h->channel, &id));
  int32_t rc = CH_read_dynamic_string(h->channel, &text);
  std::free(text);
  if (rc != 0) {
    int32_t answer = rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : QO_NET_FAILURE;
    send_return_code(h, answer);
    return answer;
  }
  return reply(h, QO_REDUCED_BUILD);
}

int32_t req_obsolete_216(SVR_HANDLE* h, int32_t) {
  VYRWCHAR text[513];
  READ_ARG(CH_read_safe_string(h->channel, text, 513));
  return reply(h, QO_UNSUPPORTED);
}

// ---- disconnect and the stream list ----

int32_t req_disconnect(SVR_HANDLE* h, int32_t) { server_exit(h, SVR_EXIT_OK); }

int32_t req_stream_create(SVR_HANDLE* h, int32_t) {
  SVR_STREAM* s = nullptr;
  int32_t rc = stream_create(h, &s);
  if (rc != 0) {
    send_return_code(h, rc);
    return rc;
  }
  const int32_t out[5] = {static_cast<int32_t>(s->id), h->options.minbufsize,
                          h->options.maxbufsize, h->options.maxbufcount, h->options.rasterbufsize};
  for (int32_t v : out) {
    if (CH_write_long(h->channel, v) != 0) {
      stream_free(h, static_cast<int32_t>(s->id));
      return QO_NET_FAILURE;
    }
  }
  return 0;
}

int32_t req_stream_free(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  return reply(h, stream_free(h, id));
}

int32_t req_stream_close(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, free_state = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &free_state));
  SVR_STREAM* s = nullptr;
  stream_find(id, h, &s);
  return reply(h, stream_close(s, free_state));
}

int32_t req_connection_set_option(SVR_HANDLE* h, int32_t) {
  int32_t values[DB_STREAM_OPTION_COUNT];
  for (int32_t& v : values) READ_ARG(CH_read_long(h->channel, &v));
  return reply(h, connection_stream_options_set(h, values));
}

int32_t req_stream_settings_get(SVR_HANDLE* h, int32_t) {
  const int32_t* v = &h->options.minbufsize;
  for (int32_t i = 0; i < DB_STREAM_OPTION_COUNT; ++i) WRITE_RESULT(CH_write_long(h->channel, v[i]));
  return 0;
}

}  // namespace

const SvrRequestEntry svr_served_requests[] = {
    {SVR_REQ_EXT_ERROR_GET, req_ext_error_get},
    {SVR_REQ_ERROR_MESSAGE_GET, req_error_message_get},
    {SVR_REQ_STREAM_EXT_ERROR_GET, req_stream_ext_error_get},
    {SVR_REQ_TRANS_USER_START, req_trans_user_start},
    {SVR_REQ_TRANS_USER_COMMIT, req_trans_user_commit},
    {SVR_REQ_TRANS_USER_ROLLBACK, req_trans_user_rollback},
    {SVR_REQ_DISCONNECT, req_disconnect},
    {SVR_REQ_TRANS_SET_AUTOCOMMIT, req_trans_set_autocommit},
    {SVR_REQ_SERVER_RELEASE_GET, req_server_release_get},
    {SVR_REQ_SERVER_TIME_GET, req_server_time_get},
    {SVR_REQ_DBMS_SHAPE_ATTR_NAME, req_dbms_shape_attr_name},
    {SVR_REQ_STREAM_CREATE, req_stream_create},
    {SVR_REQ_STREAM_FREE, req_stream_free},
    {SVR_REQ_STREAM_CLOSE, req_stream_close},
    {SVR_REQ_CONNECTION_SET_OPTION, req_connection_set_option},
    {SVR_REQ_STREAM_SETTINGS_GET, req_stream_settings_get},
    {SVR_REQ_NOOP_123, req_noop},
    {SVR_REQ_NOOP_124, req_noop},
    {SVR_REQ_CONNECTION_GET_PROPERTIES, req_connection_get_properties},
    {SVR_REQ_NOOP_148, req_noop},
    {SVR_REQ_DBMS_SHAPE_ATTR_NAME_RESOLVE, req_dbms_shape_attr_name_resolve},
    {SVR_REQ_UNSUPPORTED_166, req_unsupported_166},
    {SVR_REQ_DBMS_GET_FUNCTION_NAME, req_dbms_text_list},
    {SVR_REQ_DBMS_GET_QUALIFY_RULES, req_dbms_get_qualify_rules},
    {SVR_REQ_CONNECTION_SET_ID_LIST, req_connection_set_id_list},
    {SVR_REQ_DBMS_GET_RESERVED_KEYWORDS, req_dbms_text_list},
    {SVR_REQ_RESERVED_209, req_reserved},
    {SVR_REQ_RESERVED_210, req_reserved},
    {SVR_REQ_CURRENT_USER_GET, req_current_user_get},
    {SVR_REQ_ADMIN_USER_GET, req_admin_user_get},
    {SVR_REQ_OBSOLETE_216, req_obsolete_216},
    {SVR_REQ_CLIENT_RELEASE_SET, req_client_release_set},
    {SVR_REQ_INSTANCE_GET_STATUS, req_instance_get_status},
    {SVR_REQ_INSTANCE_SET_STATUS, req_instance_set_status},
    {SVR_REQ_TRANS_GET_AUTOCOMMIT, req_trans_get_autocommit},
    {SVR_REQ_TLM_CHECK_DISABLE, req_tlm_check},
    {SVR_REQ_TLM_CHECK_ENABLE, req_tlm_check},
    {SVR_REQ_INSTANCE_TEST_SERVER, req_instance_test_server},
    {SVR_REQ_INSTANCE_LIST, req_instance_list},
    {SVR_REQ_CONNECTION_SET_PROPERTY, req_connection_set_property},
    {SVR_REQ_DBMS_CURRENT_TIME, req_dbms_current_time},
    {SVR_REQ_INSTANCE_UPDATE_TABLE_STATS, req_instance_update_table_stats},
    {SVR_REQ_USER_IS_ADMIN, req_user_is_admin},
    {SVR_REQ_CONNECTION_SWITCH_TO_PROXY, req_connection_switch_to_proxy},
    {SVR_REQ_CONNECTION_RESTORE_PRIMARY, req_connection_restore_primary},
    {SVR_REQ_PROCESS_TERMINATE, req_process_terminate},
    {SVR_REQ_USER_HAS_TERMINATE_PRIV, req_user_has_terminate_priv},
    {SVR_REQ_INSTANCE_IS_UPGRADEABLE, req_is_upgradeable},
    {SVR_REQ_SPATIAL_FILTER_SQL_GET, req_spatial_filter_sql_get},
    {SVR_REQ_CONNECTION_ID_GET, req_connection_id_get},
    {SVR_REQ_PROCESS_PURGE_UNUSED, req_process_purge_unused},
    {SVR_REQ_INSTANCE_RELEASE_GET, req_instance_release_get},
    {SVR_REQ_KWX_UTIL_IS_UPGRADEABLE, req_is_upgradeable},
    {SVR_REQ_KWX_UTIL_FUNCTIONS_CREATE, req_kwx_util_functions_create},
    {SVR_REQ_ISOLATION_LEVEL_GET, req_isolation_level_get},
    {SVR_REQ_ISOLATION_LEVEL_SET, req_isolation_level_set},
    {SVR_REQ_ISOLATION_IS_ALLOWED, req_isolation_is_allowed},
    {SVR_REQ_SERVER_INFO_GET, req_server_info_get},
    {SVR_REQ_SERVER_INFO_SET, req_server_info_set},
    {SVR_REQ_CONNECTION_ACQUIRE, req_connection_acquire},
    {SVR_REQ_CONNECTION_RELEASE, req_connection_release},
    {SVR_REQ_PAGINATION_SUPPORT_GET, req_pagination_support_get},
    {SVR_REQ_PAGINATION_CLAUSE_GET, req_pagination_clause_get},
    {SVR_REQ_LAYER_CACHE_ALL, req_layer_cache_all},
    {SVR_REQ_SCHEMA_CACHE_DISABLE, req_schema_cache_disable},
    {SVR_REQ_CONNECTION_SET_INLINE_CAD, req_connection_set_inline_cad},
};
const int32_t svr_served_request_count =
    static_cast<int32_t>(sizeof svr_served_requests / sizeof svr_served_requests[0]);
