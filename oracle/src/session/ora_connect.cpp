/*
 * Opens and closes an instance's own Oracle session through OCI. The password text is first split
 * into password, new password, connect string and SYSDBA request; then come the environment and
 * handles, the server attach and the session begin, all kept in inst->own. A failed step undoes
 * the earlier ones in reverse before its code is returned. Code 28002, a password about to expire,
 * counts as connected throughout. db_open_connect adds the retries and turns Oracle's codes into
 * the product's.
 */
#include "session/ora_connect.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

#include "session/ora_proxy.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// The process's one environment lock: made once and never destroyed, so that no open
// (a client-side one included) can take it from a thread that is creating an
// environment.
std::mutex& environment_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::u16string upper(std::u16string_view s) {
  std::u16string u(s);
  for (auto& c : u)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return u;
}

size_t find_upper(std::u16string_view text, std::u16string_view what) { return upper(text).find(what); }

// The text up to its first white space.
void cut_at_blank(std::u16string* s) {
  const size_t at = s->find_first_of(u" \t\r\n");
  if (at != std::u16string::npos) {
    std::fill(s->begin() + std::ptrdiff_t(at), s->end(), u'\0');  // the cut part may hold secrets
    s->resize(at);
  }
}

sword set_text(void* handle, ub4 type, std::u16string_view v, ub4 attr, OCIError* err) {
  // The environment is created for UTF-16 text, but OCI takes lengths in bytes, hence twice the
  // number of characters.
  return OCIAttrSet(handle, type, const_cast<char16_t*>(v.data()), ub4(v.size() * 2), attr, err);
}

}  // namespace

void wipe(std::u16string* s) {
  if (!s) return;
  // Writing through a volatile pointer keeps the compiler from dropping stores to a buffer that is
  // about to be cleared.
  volatile char16_t* p = s->data();
  for (size_t i = 0; i < s->size(); ++i) p[i] = 0;
  s->clear();
}

ConnectText::~ConnectText() {
  wipe(&password);
  wipe(&new_password);
}

int32_t db_parse_connect_text(std::u16string_view text, bool admin, const char16_t* local, ConnectText* out) {
  out->password.assign(text);
  out->new_password.clear();
  out->connect_string.clear();
  out->sysdba = false;
  // The first @ divides the text: "pw@orcl" gives the password "pw" and the connect string "ORCL".
  const size_t at = out->password.find(u'@');
  if (at != std::u16string::npos) {
    out->connect_string = out->password.substr(at + 1);
    // resize() only moves the end of the string, so the characters behind it are zeroed
    // beforehand.
    std::fill(out->password.begin() + std::ptrdiff_t(at), out->password.end(), u'\0');
    out->password.resize(at);
    if (out->connect_string.size() >= kMaxConnectString) return QO_CONNECT_STRING_TOO_LONG;
    for (std::u16string_view prefix : {u"VYR:ORACLE11G:", u"VYR:ORACLE10G:"}) {
      const size_t p = find_upper(out->connect_string, prefix);
      // Everything up to and including the prefix is removed, whatever its letter case:
      // "vyr:oracle11g:orcl" leaves "orcl", which is upper-cased below.
      if (p != std::u16string::npos) out->connect_string.erase(0, p + prefix.size());
    }
    out->connect_string = upper(out->connect_string);
    if (out->connect_string.find(u"AS SYSDBA") != std::u16string::npos) {
      // "pw@orcl as sysdba" is "ORCL AS SYSDBA" by now and is cut to "ORCL". The request may also
      // stand on the password's side of the @, which the next branch handles.
      cut_at_blank(&out->connect_string);
      out->sysdba = true;
    } else if (find_upper(out->password, u"AS SYSDBA") != std::u16string::npos) {
      cut_at_blank(&out->password);
      out->sysdba = true;
    }
  } else if (find_upper(out->password, u"AS SYSDBA") != std::u16string::npos) {
    cut_at_blank(&out->password);
    out->sysdba = true;
  } else if (local) {
    // The default applies only when the text has neither an @ nor a SYSDBA request. Unlike a typed
    // connect string it keeps its letter case.
    out->connect_string = local;
    if (out->connect_string.size() >= kMaxConnectString) return QO_CONNECT_STRING_TOO_LONG;
  }
  const size_t comma = out->connect_string.find(u',');
  // Only what follows the first comma is used as the connect string, for the default as well.
  if (comma != std::u16string::npos) out->connect_string.erase(0, comma + 1);
  const size_t change = out->password.find(u"^ ^");
  if (change != std::u16string::npos) {
    // "old^ ^new" asks for a password change: three characters of separator are skipped, so
    // new_password becomes "new" and password is cut to "old".
    out->new_password = out->password.substr(change + 3);
    std::fill(out->password.begin() + std::ptrdiff_t(change), out->password.end(), u'\0');
    out->password.resize(change);
  }
  // A server process never logs in as SYSDBA: only the administration entry points may.
  if (out->sysdba && !admin) return QO_INVALID_USER;
  return 0;
}

int32_t db_oci_env_create(OraSession* s) {
  {
    // The lock covers only the creation of the environment; the handles below belong to this
    // session alone.
    std::lock_guard<std::mutex> lock(environment_lock());
    const sword rc = OCIEnvNlsCreate(&s->environment, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0,
                                     nullptr, OCI_UTF16ID, OCI_UTF16ID);
    if (rc != OCI_SUCCESS) return rc;
  }
  // Each allocation runs only if the one before it succeeded. On a failure the handles made so far
  // stay in the session, and the caller has to release them with db_oci_handles_free.
  sword rc = OCIHandleAlloc(s->environment, reinterpret_cast<void**>(&s->error), OCI_HTYPE_ERROR, 0, nullptr);
  if (rc == OCI_SUCCESS)
    rc = OCIHandleAlloc(s->environment, reinterpret_cast<void**>(&s->server), OCI_HTYPE_SERVER, 0, nullptr);
  if (rc == OCI_SUCCESS)
    rc = OCIHandleAlloc(s->environment, reinterpret_cast<void**>(&s->service), OCI_HTYPE_SVCCTX, 0, nullptr);
  if (rc == OCI_SUCCESS)
    rc = OCIHandleAlloc(s->environment, reinterpret_cast<void**>(&s->session), OCI_HTYPE_SESSION, 0, nullptr);
  return rc;
}

void db_oci_handles_free(OraSession* s) {
  // The environment goes last because the other handles were allocated from it. Null handles are
  // skipped and all are reset at the end, so the call suits a half-built session and may be
  // repeated.
  if (s->session) OCIHandleFree(s->session, OCI_HTYPE_SESSION);
  if (s->server) OCIHandleFree(s->server, OCI_HTYPE_SERVER);
  if (s->service) OCIHandleFree(s->service, OCI_HTYPE_SVCCTX);
  if (s->error) OCIHandleFree(s->error, OCI_HTYPE_ERROR);
  if (s->environment) OCIHandleFree(s->environment, OCI_HTYPE_ENV);
  s->session = nullptr;
  s->server = nullptr;
  s->service = nullptr;
  s->error = nullptr;
  s->environment = nullptr;
}

namespace {

// The connection's current error as the record.
DB_OCI_ERROR* connection_error(DB_OCI_ERROR* err, DB_INSTANCE* inst) {
  db_instance_get_oci_error(err, inst);
  const size_t n = vyr::core::wlen(err->message);
  // Oracle ends its messages with a newline, which would break up the caller's log line.
  if (n > 0 && err->message[n - 1] == u'\n') err->message[n - 1] = 0;
  return err;
}

// "... will expire within 7 days": the number one character after " within"; 1 when
// none can be read.
int32_t expiry_days(const VYRWCHAR* message) {
  const std::u16string_view m(message);
  const size_t at = m.find(u" within");
  if (at == std::u16string_view::npos) return 1;
  int32_t days = 0;
  // " within" has seven characters and the blank after it makes eight, so i points at the first
  // digit. "within 12 days" gives 12; with no digit there, the result is 1.
  size_t i = at + 8;
  bool any = false;
  for (; i < m.size() && m[i] >= u'0' && m[i] <= u'9'; ++i) {
    days = days * 10 + (m[i] - u'0');
    any = true;
  }
  return any ? days : 1;
}

}  // namespace

int32_t db_server_attach(DB_OCI_ERROR* err, OCISvcCtx* service, OCIError* error, OCIServer* server,
                         std::u16string_view connect_string) {
  err->code = 0;
  err->message[0] = 0;
  const sword rc = OCIServerAttach(server, error, reinterpret_cast<const OraText*>(connect_string.data()),
                                   sb4(connect_string.size() * 2), OCI_DEFAULT);
  if (rc == OCI_SUCCESS) {
    // The service context has to know its server before a session can begin on it, so the link is
    // made as soon as the attach succeeds.
    OCIAttrSet(service, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, error);
    return 0;
  }
  sb4 code = 0;
  if (OCIErrorGet(error, 1, nullptr, &code, reinterpret_cast<OraText*>(err->message), sizeof err->message,
                  OCI_HTYPE_ERROR) != OCI_SUCCESS) {
    // When Oracle's own error can't be read, a product code takes its place, so the caller still
    // sees a failure.
    err->code = QO_DB_IO_ERROR;
    err->message[0] = 0;
    return err->code;
  }
  const size_t n = vyr::core::wlen(err->message);
  if (n > 0 && err->message[n - 1] == u'\n') err->message[n - 1] = 0;
  return err->code = code;
}

int32_t db_session_begin(DB_OCI_ERROR* err, std::u16string_view user, std::u16string_view password,
                         std::u16string_view new_password, DB_INSTANCE* inst) {
  OraSession& s = inst->own;
  // A server process always logs in with a password; only a client-side open may use
  // the operating system's authentication.
  s.credentials = (inst->server_process || (!user.empty() && user != u"/")) ? OCI_CRED_RDBMS : OCI_CRED_EXT;
  OCIAttrSet(s.service, OCI_HTYPE_SVCCTX, s.session, 0, OCI_ATTR_SESSION, s.error);
  const bool database = s.credentials == OCI_CRED_RDBMS;
  // After a change the old password is no longer valid, so the session has to begin with the new
  // one.
  const std::u16string_view in_effect = new_password.empty() ? password : new_password;
  if (!new_password.empty()) {
    const sword rc = OCIPasswordChange(
        s.service, s.error, reinterpret_cast<const OraText*>(user.data()), ub4(user.size() * 2),
        reinterpret_cast<const OraText*>(password.data()), ub4(password.size() * 2),
        reinterpret_cast<const OraText*>(new_password.data()), ub4(new_password.size() * 2), OCI_DEFAULT);
    if (rc != OCI_SUCCESS) {
      connection_error(err, inst);
      std::fprintf(stderr, "\tOCISessionBegin Error (%d)\n", err->code);
      return err->code;
    }
  }
  // With the operating system's authentication no name or password is set on the session handle.
  if (database) {
    set_text(s.session, OCI_HTYPE_SESSION, user, OCI_ATTR_USERNAME, s.error);
    set_text(s.session, OCI_HTYPE_SESSION, in_effect, OCI_ATTR_PASSWORD, s.error);
  }
  const sword rc = OCISessionBegin(s.service, s.error, s.session, s.credentials, ub4(inst->session_mode));
  err->code = 0;
  err->message[0] = 0;
  if (rc == OCI_SUCCESS) return 0;
  connection_error(err, inst);
  // 28002 arrives as a result other than OCI_SUCCESS although the login went through, so the days
  // left are noted and the code is returned for db_connect to accept.
  if (err->code == 28002) inst->password_days = expiry_days(err->message);
  std::fprintf(stderr, "\tOCISessionBegin Error (%d)\n", err->code);
  return err->code;
}

int32_t db_connect(DB_OCI_ERROR* err, DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* password_text,
                   bool admin) {
  err->code = 0;
  err->message[0] = 0;
  inst->session_mode = OCI_DEFAULT;
  // Read once per process: a later change of the variable has no effect. The string is never
  // freed, so it stays valid for each later connection.
  static const std::u16string* local = [] {
    const char* v = std::getenv("LOCAL");
    return v ? new std::u16string(vyr::core::widen(v)) : nullptr;
  }();
  ConnectText text;
  int32_t rc = db_parse_connect_text(password_text ? std::u16string_view(password_text) : std::u16string_view(),
                                     admin, local ? local->c_str() : nullptr, &text);
  if (rc != 0) return err->code = rc;
  if (text.sysdba) inst->session_mode = OCI_SYSDBA;
  if ((rc = db_oci_env_create(&inst->own)) != 0) {
    db_oci_handles_free(&inst->own);
    // This may be an OCI status rather than an ORA number, as no error handle need exist yet to
    // ask for details.
    return err->code = rc;
  }
  OraSession& s = inst->own;
  if (db_server_attach(err, s.service, s.error, s.server, text.connect_string) != 0) {
    db_oci_handles_free(&s);
    return err->code;
  }
  const std::u16string login = user ? std::u16string(user) : std::u16string();
  rc = db_session_begin(err, login, text.password, text.new_password, inst);
  if (rc != 0 && rc != 28002) {
    // The server is attached at this point, and the detach needs the handles, so it comes before
    // they are freed.
    OCIServerDetach(s.server, s.error, OCI_DEFAULT);
    db_oci_handles_free(&s);
    return rc;
  }
  s.connect_string = text.connect_string;
  if (s.credentials == OCI_CRED_RDBMS) {
    s.user = login;
    // The old password is overwritten first, since the assignment alone could leave its characters
    // in memory. Credentials are kept only for a database login.
    wipe(&s.password);
    s.password = text.new_password.empty() ? text.password : text.new_password;
  }
  inst->connected = 1;
  return rc;
}

void db_disconnect(DB_INSTANCE* inst) {
  OraSession& s = inst->own;
  if (inst->connected) {
    // The order matters: proxy sessions end before the main session, the session before its server
    // connection, and the handles go last because each step and its error text need them. Failures
    // are logged and the teardown carries on.
    db_proxy_sessions_end(inst);
    if (OCISessionEnd(s.service, s.error, s.session, OCI_DEFAULT) != OCI_SUCCESS) {
      DB_OCI_ERROR e;
      connection_error(&e, inst);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_disconnect::Error ending session: %d\n%U\n", e.code,
                       e.message);
    }
    if (OCIServerDetach(s.server, s.error, OCI_DEFAULT) != OCI_SUCCESS) {
      DB_OCI_ERROR e;
      connection_error(&e, inst);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_disconnect::Error detaching server session: %d\n%U\n",
                       e.code, e.message);
    }
  }
  // Runs even when the instance was never connected, which is harmless as null handles are
  // skipped.
  db_oci_handles_free(&s);
  wipe(&s.password);
  inst->connected = 0;
}

namespace {
// Atomic so that one thread may set it while another reads it. The wait in db_open_connect comes
// from the instance's connect_retry_ms instead.
std::atomic<int32_t> retry_delay_ms{3000};
}

void db_set_connect_retry_delay(int32_t ms) { retry_delay_ms = ms; }
int32_t db_connect_retry_delay() { return retry_delay_ms; }

int32_t db_open_connect(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* password_text, bool admin) {
  DB_OCI_ERROR err{};
  int32_t rc = 0;
  for (int32_t attempt = 1;; ++attempt) {
    rc = db_connect(&err, inst, user, password_text, admin);
    // Only 1033 and 1034, a database starting, stopping or not up, are worth another try. With
    // connect_tries of 3 there are at most three attempts and two waits; with 0 there is still one
    // attempt.
    if ((rc != 1033 && rc != 1034) || attempt >= inst->connect_tries) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(inst->connect_retry_ms));
  }
  // 28002 is passed through unchanged, so a caller that tests only for 0 would take a live
  // connection for a failure.
  if (rc == 0 || rc == 28002) return rc;
  // Found while parsing the text, before Oracle was reached, so no database error is recorded for
  // it.
  if (rc == QO_CONNECT_STRING_TOO_LONG) return rc;
  int32_t result;
  switch (rc) {
    case 1005: case 1017: case QO_INVALID_USER: result = QO_INVALID_USER; break;
    case 1089: case 12514: result = QO_DB_CONNECTION_LOST; break;
    case 28001: result = QO_PASSWORD_EXPIRED; break;
    default:
      result = QO_DB_IO_ERROR;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_open_instance()::db_connect (OCI8) error: %d\n", rc);
      break;
  }
  // The recorded error should never carry code 0 after a failure. The caller gets the product
  // code, while the instance keeps the original one.
  if (err.code == 0) err.code = rc;
  db_instance_set_dbms_error(inst, &err);
  return result;
}

}  // namespace vyr::ora
