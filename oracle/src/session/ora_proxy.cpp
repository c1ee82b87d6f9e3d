/*
 * Lets one connection act for several database users by putting further sessions on its single
 * service context. A switch looks among the proxies kept in the instance for the same identity and
 * roles, begins a new one through the own session when none fits, then points the service context
 * at it and rereads the user name from the database. Inside, results are 0, a positive Oracle code
 * or a QO code; the two exported functions turn them into the caller's result and the extended
 * error. Kept proxies stay begun until db_proxy_sessions_end.
 */
#include "session/ora_proxy.h"

#include <cstdio>
#include <cstring>

#include "session/ora_connect.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/common/codepage.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr uint32_t kByUser = 22;
constexpr uint32_t kByDistinguishedName = 300;
constexpr size_t kMaxQuotedName = 29;  // characters of a name that needs quoting

bool same_text(std::u16string_view a, std::u16string_view b) {
  return vyr::core::wequal_nocase(a, b);
}

// Oracle codes that the switch answers with QO_PROXY_AUTHENTICATION_FAILED. The ranges have gaps:
// 28157 matches and 28158 does not.
bool proxy_auth_error(int32_t code) {
  return code == 28150 || (code >= 28152 && code <= 28157) || code == 28165 || code == 28166 ||
         (code >= 28169 && code <= 28183);
}

// OCI takes the length in bytes, so the count of UTF-16 units is doubled: the 10 characters of
// "HulvoProxy" are passed as 20.
sword set_text(void* handle, const std::u16string& v, ub4 attr, OCIError* err) {
  return OCIAttrSet(handle, OCI_HTYPE_SESSION, const_cast<char16_t*>(v.data()), ub4(v.size() * 2), attr, err);
}

// The connection's current error; its message loses a closing line feed.
DB_OCI_ERROR connection_error(DB_INSTANCE* inst) {
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  const size_t n = vyr::core::wlen(e.message);
  if (n > 0 && e.message[n - 1] == u'\n') e.message[n - 1] = 0;
  return e;
}

// Begins a proxy session through the own session: Oracle's code, 0 on success.
int32_t begin_proxy(DB_INSTANCE* inst, OraProxySession* p) {
  OraSession& own = inst->own;
  // On failure the handle stays in p, so the caller must run free_proxy after a nonzero result.
  if (OCIHandleAlloc(own.environment, reinterpret_cast<void**>(&p->session), OCI_HTYPE_SESSION, 0, nullptr) !=
      OCI_SUCCESS)
    return QO_OUT_OF_MEMORY;
  // With identification 0 neither a user name nor a distinguished name is set.
  if (p->identification == kByUser) set_text(p->session, p->user, OCI_ATTR_USERNAME, own.error);
  if (p->identification == kByDistinguishedName)
    set_text(p->session, p->distinguished, OCI_ATTR_DISTINGUISHED_NAME, own.error);
  if (!p->password.empty()) set_text(p->session, p->password, OCI_ATTR_PASSWORD, own.error);
  // OCI_CRED_PROXY below relies on this link to the own session, which must therefore be begun
  // already.
  OCIAttrSet(p->session, OCI_HTYPE_SESSION, own.session, 0, OCI_ATTR_PROXY_CREDENTIALS, own.error);
  set_text(p->session, u"HulvoProxy", OCI_ATTR_CLIENT_IDENTIFIER, own.error);
  if (!p->roles.empty()) {
    std::vector<const char16_t*> roles;
    for (const auto& r : p->roles) roles.push_back(r.c_str());
    OCIAttrSet(p->session, OCI_HTYPE_SESSION, roles.data(), ub4(roles.size()), OCI_ATTR_INITIAL_CLIENT_ROLES,
               own.error);
  }
  if (OCISessionBegin(own.service, own.error, p->session, OCI_CRED_PROXY, OCI_DEFAULT) == OCI_SUCCESS) return 0;
  const DB_OCI_ERROR e = connection_error(inst);
  std::fprintf(stderr, "\tOCISessionBegin by proxy Error (%d)\n", e.code);
  // A failure whose code reads as 0 must still come back nonzero, since 0 means a begun session.
  return e.code ? e.code : QO_DB_IO_ERROR;
}

// Frees only the client handle, so a begun session needs OCISessionEnd first. The cleared pointer
// keeps a second call from freeing the handle twice.
void free_proxy(OraProxySession* p) {
  if (p->session) OCIHandleFree(p->session, OCI_HTYPE_SESSION);
  p->session = nullptr;
  wipe(&p->password);
}

// Makes a session the one in effect and reads its user.
int32_t make_current(DB_INSTANCE* inst, OCISession* session) {
  // Only the context's session attribute changes. The session that was in effect stays begun and
  // can be made current again later.
  if (OCIAttrSet(inst->own.service, OCI_HTYPE_SVCCTX, session, 0, OCI_ATTR_SESSION, inst->own.error) != OCI_SUCCESS)
    return QO_DB_IO_ERROR;
  return db_instance_reread_user(inst);
}

}  // namespace

int32_t db_instance_reread_user(DB_INSTANCE* inst) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 1;
  char16_t user[32] = {};
  sb2 ind = 0;
  int32_t rc = db_vya_prepare_stmt(&vya, u"SELECT USER FROM DUAL");
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, user, sizeof user, SQLT_STR, &ind, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  // The statement is freed before rc is examined, so success and failure both pass through here.
  db_vya_free(&vya);
  // A positive Oracle code is folded into QO_DB_IO_ERROR, and current_user keeps its former value
  // on a failure.
  if (rc != 0) return rc < 0 ? rc : QO_DB_IO_ERROR;
  const std::u16string name(user);
  if (db_name_needs_quotes(name)) {
    // The two quotes count as well: 29 characters become 31, while 30 would become 32 and are
    // refused.
    if (name.size() == 30) return QO_FAILURE;
    inst->current_user = u"\"" + name + u"\"";
  } else {
    inst->current_user = name;
  }
  return 0;
}

// Needs the own service context and error handle, so it must run before they are freed. A session
// that cannot be ended is logged and its handle freed all the same. The id returns to -1, which
// db_cursor_use_own_session reads as "no proxy in effect".
void db_proxy_sessions_end(DB_INSTANCE* inst) {
  for (auto& p : inst->proxies) {
    if (p->session && OCISessionEnd(inst->own.service, inst->own.error, p->session, OCI_DEFAULT) != OCI_SUCCESS) {
      const DB_OCI_ERROR e = connection_error(inst);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_disconnect::Error ending session: %d\n%U\n", e.code,
                       e.message);
    }
    free_proxy(p.get());
  }
  inst->proxies.clear();
  inst->current_proxy_id = -1;
  inst->proxy_active = 0;
}

int32_t db_proxy_vyr_id_get(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // An instance without a backend is treated like a store that does not support ids; both lead to
  // the local counter below.
  const int32_t rc = inst->common.backend ? inst->common.backend->shared_state_store().vyr_id_get(inst)
                                          : int32_t(QO_FUNCTION_NOT_SUPPORTED);
  // Until the shared state keeps its process rows on Oracle, the connection numbers its
  // proxy sessions itself, from 1.
  if (rc == QO_FUNCTION_NOT_SUPPORTED) return inst->next_proxy_id++;
  if (rc < 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "ERROR in obtaining connection id for proxy.\nError: %d\nDBMS error code: %d\n%U\n%U\n", rc,
                     inst->common.xerr.dbms_code, inst->common.xerr.message, inst->common.xerr.text);
  return rc;
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

int32_t switch_to_proxy(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* password, int32_t role_count,
                        VYRWCHAR** roles, const VYRWCHAR* distinguished) {
  const std::u16string_view u = user ? std::u16string_view(user) : std::u16string_view();
  const std::u16string_view dn = distinguished ? std::u16string_view(distinguished) : std::u16string_view();
  // The user name wins when both names are given; the distinguished name identifies the session
  // only without one.
  const uint32_t ident = !u.empty() ? kByUser : !dn.empty() ? kByDistinguishedName : 0;
  if (role_count < 0 || (role_count > 0 && !roles)) return QO_INVALID_PARAM_VALUE;
  std::vector<std::u16string> wanted;
  for (int32_t i = 0; i < role_count; ++i) wanted.emplace_back(roles[i] ? roles[i] : u"");
  // The name as the session keeps it: a domain user (DOMAIN\user) quoted.
  std::u16string name(u);
  if (!name.empty() && name.front() != u'"' && name.find(u'\\') != std::u16string::npos &&
      db_name_needs_quotes(name)) {
    if (name.size() > kMaxQuotedName) return QO_INVALID_USER;
    name = u"\"" + name + u"\"";
  }
  OraProxySession* found = nullptr;
  for (auto& p : inst->proxies) {
    if (p->identification != ident || p->roles.size() != wanted.size()) continue;
    if (!same_text(ident == kByUser ? p->user : p->distinguished, ident == kByUser ? name : std::u16string(dn)))
      continue;
    bool same = true;
    // Roles are compared by position and without regard to case: A,B matches a,b but not B,A,
    // which gets a session of its own.
    for (size_t i = 0; i < wanted.size() && same; ++i) same = same_text(p->roles[i], wanted[i]);
    if (same) found = p.get();
  }
  bool created = false;
  if (!found) {
    auto p = std::make_unique<OraProxySession>();
    p->identification = ident;
    p->user = name;
    p->distinguished.assign(dn);
    p->roles = wanted;
    if (password && password[0]) p->password = password;
    const int32_t rc = begin_proxy(inst, p.get());
    if (rc != 0) {
      // For this code the session is ended on the server before free_proxy drops its handle, which
      // OCISessionEnd still needs.
      if (rc == 28181) OCISessionEnd(inst->own.service, inst->own.error, p->session, OCI_DEFAULT);
      free_proxy(p.get());
      return rc;
    }
    // The pointer stays valid after the move, because the list takes over ownership of the record
    // without relocating it.
    found = p.get();
    inst->proxies.push_back(std::move(p));
    created = true;
  }
  if (int32_t rc = make_current(inst, found->session); rc != 0) return rc;
  inst->proxy_active = 1;
  // An id is drawn once, when the session is new; a session found in the list keeps the one it
  // has.
  if (created) {
    const int32_t id = db_proxy_vyr_id_get(inst);
    found->vyr_id = id > 0 ? id : 0;  // the session keeps 0 when the shared state gives none
  }
  // An id of 0 still differs from the -1 of the own session, so tests for "at least 0" see a proxy
  // in effect.
  inst->current_proxy_id = found->vyr_id;
  inst->vyr_id_in_effect = found->vyr_id;
  return 0;
}

}  // namespace

extern "C" {

int DB_connection_switch_to_proxy_session(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* password,
                                          int32_t role_count, VYRWCHAR** roles, const VYRWCHAR* distinguished) {
  if (!inst || !inst->connected) return QO_INVALID_POINTER;
  const int32_t rc = switch_to_proxy(inst, user, password, role_count, roles, distinguished);
  if (rc == 0) return 0;
  // The default for whatever the branches below do not single out. A negative role_count, for
  // example, gives QO_INVALID_PARAM_VALUE inside, is logged, and reaches the caller as
  // QO_DB_IO_ERROR.
  int32_t result = QO_DB_IO_ERROR;
  if (rc == 1005 || rc == 1017 || rc == QO_INVALID_USER) {
    // A name too long to quote is refused as a user is, not as a DBMS failure.
    result = QO_INVALID_USER;
  } else if (proxy_auth_error(rc)) {
    result = QO_PROXY_AUTHENTICATION_FAILED;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_connect_proxy_session OCI error: %d\n", rc);
  } else if (rc == QO_CONNECT_STRING_TOO_LONG) {
    return rc;
  } else {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_connect_proxy_session OCI error: %d\n", rc);
  }
  // Positive values are Oracle's, so the details are read from the connection's error. For the
  // others Oracle reported nothing of use, and the extended error is filled by hand. Code 1017
  // thus keeps Oracle's message, while an overlong name gets the fixed text.
  if (rc > 0) {
    DB_OCI_ERROR e = connection_error(inst);
    db_instance_set_dbms_error(inst, &e);
  } else {
    inst->common.xerr.code = result;
    inst->common.xerr.dbms_code = 0;
    vyr::core::wcopy_utf8(inst->common.xerr.message, DB_XERR_MSG_LEN, "proxy session refused");
    inst->common.xerr.text[0] = 0;
  }
  return result;
}

// Ends no proxy: the sessions stay in the list, ready for the next switch to the same user.
int DB_connection_restore_primary_session(DB_INSTANCE* inst) {
  if (!inst || !inst->connected) return QO_INVALID_POINTER;
  const int32_t rc = make_current(inst, inst->own.session);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_restore_primary_session OCI error: %d\n", rc);
    DB_OCI_ERROR e = connection_error(inst);
    db_instance_set_dbms_error(inst, &e);
    return QO_DB_IO_ERROR;
  }
  // The ids change only after the own session is back in effect, so a failed restore leaves the
  // proxy's ids standing.
  inst->current_proxy_id = -1;
  inst->vyr_id_in_effect = inst->own_vyr_id;
  return 0;
}

}  // extern "C"
