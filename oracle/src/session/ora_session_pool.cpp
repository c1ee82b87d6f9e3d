/*
 * Lends cursors extra sessions, each with its own environment, server attachment and service
 * context. A cursor takes a free entry of the instance's session_pool or has a new one begun, and
 * is tied to it by its service context, which the release later uses to find the entry. The in_use
 * flag and release_time decide whether an entry can be lent, kept or ended. Failures travel as
 * exceptions, either VyrOCIError or a plain int32_t status.
 */
#include "session/ora_session_pool.h"

#include <ctime>
#include <memory>
#include <new>

#include "session/ora_connect.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

// The order matters: the session ends while its server is attached, and the handles go last
// because both calls use them. Their results are ignored, so a lost connection is still cleaned
// up.
void end_session(OraPooledSession* p) {
  OraSession& s = p->session;
  OCISessionEnd(s.service, s.error, s.session, OCI_DEFAULT);
  OCIServerDetach(s.server, s.error, OCI_DEFAULT);
  db_oci_handles_free(&s);
  wipe(&s.password);
}

// Reads the message from the error handle, so it must run before the handles are freed. The two
// bytes held back keep the zero that ends the text.
[[noreturn]] void session_failed(DB_INSTANCE* inst, OraSession& s) {
  DB_OCI_ERROR e{};
  sb4 code = 0;
  if (s.error)
    OCIErrorGet(s.error, 1, nullptr, &code, reinterpret_cast<OraText*>(e.message), sizeof e.message - 2,
                OCI_HTYPE_ERROR);
  e.code = code;
  throw VyrOCIError(QO_DB_IO_ERROR, inst, e);
}

// A session of the connection's own user, over the connection's connect string.
std::unique_ptr<OraPooledSession> createSession(DB_INSTANCE* inst) {
  auto p = std::make_unique<OraPooledSession>();
  OraSession& s = p->session;
  if (int32_t rc = db_oci_env_create(&s)) {
    db_oci_handles_free(&s);
    throw rc;
  }
  const OraSession& own = inst->own;
  s.credentials = own.credentials;
  s.user = own.user;
  s.connect_string = own.connect_string;
  if (OCIServerAttach(s.server, s.error, reinterpret_cast<const OraText*>(s.connect_string.data()),
                      sb4(s.connect_string.size() * 2), OCI_DEFAULT) != OCI_SUCCESS) {
    // The exception is built while the error handle still exists; only then are the handles freed
    // and the same exception passed on.
    try {
      session_failed(inst, s);
    } catch (...) {
      db_oci_handles_free(&s);
      throw;
    }
  }
  OCIAttrSet(s.service, OCI_HTYPE_SVCCTX, s.server, 0, OCI_ATTR_SERVER, s.error);
  // With other credentials no name or password is set. The password goes through a local copy that
  // is wiped, and the pooled record does not keep it.
  if (s.credentials == OCI_CRED_RDBMS) {
    std::u16string user = own.user, password = own.password;
    OCIAttrSet(s.session, OCI_HTYPE_SESSION, user.data(), ub4(user.size() * 2), OCI_ATTR_USERNAME, s.error);
    OCIAttrSet(s.session, OCI_HTYPE_SESSION, password.data(), ub4(password.size() * 2), OCI_ATTR_PASSWORD, s.error);
    wipe(&password);
  }
  if (OCISessionBegin(s.service, s.error, s.session, s.credentials, OCI_DEFAULT) != OCI_SUCCESS) {
    try {
      session_failed(inst, s);
    } catch (...) {
      // Unlike the failed attach above, the server is attached by now and must be detached first.
      OCIServerDetach(s.server, s.error, OCI_DEFAULT);
      db_oci_handles_free(&s);
      throw;
    }
  }
  OCIAttrSet(s.service, OCI_HTYPE_SVCCTX, s.session, 0, OCI_ATTR_SESSION, s.error);
  return p;
}

}  // namespace

void db_cursor_use_own_session(OraThrowingStatement& cursor) {
  DB_VYA* vya = cursor.statement();
  DB_INSTANCE* inst = cursor.instance();
  if (!vya || !inst) return;
  // The transaction's statements stay in its session.
  if (inst->own_trans.user_transaction) return;
  // Under a proxy the end user's session runs it: an extra session would be the
  // application account's.
  if (inst->current_proxy_id >= 0) return;
  // Already on an extra session: it stays there.
  for (auto& p : inst->session_pool)
    if (p->session.service == vya->service && p->in_use) return;
  OraPooledSession* taken = nullptr;
  for (auto& p : inst->session_pool)
    if (!p->in_use) {
      taken = p.get();
      break;
    }
  if (!taken) {
    std::unique_ptr<OraPooledSession> made;
    try {
      made = createSession(inst);
    } catch (const std::bad_alloc&) {
      throw int32_t(QO_OUT_OF_MEMORY);
    }
    inst->session_pool.push_back(std::move(made));
    taken = inst->session_pool.back().get();
  }
  taken->in_use = 1;
  taken->release_time = 0;
  // The old statement belongs to another session, so it is dropped and an empty one is pointed at
  // the taken session.
  db_vya_free(vya);
  db_vya_init(inst, vya);
  vya->environment = taken->session.environment;
  vya->service = taken->session.service;
}

void db_session_pool_release(DB_INSTANCE* inst, OCISvcCtx* service, int64_t now) {
  if (!inst) return;
  for (auto& p : inst->session_pool)
    if (p->in_use && p->session.service == service) {
      p->in_use = 0;
      p->release_time = now;
    }
  for (auto it = inst->session_pool.begin(); it != inst->session_pool.end();) {
    OraPooledSession* p = it->get();
    // Idle sessions are looked at only during a release call. One released at 1000 is kept at
    // 73000, exactly the limit, and ended by a call at 73001.
    if (!p->in_use && now - p->release_time > kPooledSessionIdleSeconds) {
      end_session(p);
      it = inst->session_pool.erase(it);
    } else {
      ++it;
    }
  }
}

void db_session_pool_end(DB_INSTANCE* inst) {
  if (!inst) return;
  // Entries still in use are ended too, so no cursor may use its extra session afterwards.
  for (auto& p : inst->session_pool) end_session(p.get());
  inst->session_pool.clear();
}

}  // namespace vyr::ora
