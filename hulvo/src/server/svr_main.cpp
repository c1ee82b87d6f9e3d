// Start-up of one connection: arguments, the parent hand-shake, the instance, the server
// configuration, the shared state, the client channel, and then the request loop.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include <unicode/uloc.h>

#include <vyr/chan/channel.h>
#include <vyr/chan/records.h>
#include <vyr/common/codepage.h>
#include <vyr/common/read_msg.h>
#include <vyr/common/subprograms.h>
#include <vyr/common/temp_io.h>
#include <vyr/core/env.h>
#include <vyr/core/errlog.h>
#include <vyr/core/unpack.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/hulvo/hulvo.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"
#include "registry/svr_registry.h"
#include "server/svr_comm.h"
#include "server/svr_exit.h"
#include "server/svr_instance.h"
#include "server/svr_loop.h"
#include "server/svr_parent.h"

namespace {

// The accepted range of database releases, encoded as major * 10000 + minor * 1000 + fix: 93001 is
// 9.3.1 and 109999 is 10.9.999.
constexpr int32_t kLowRelease = 93001;
constexpr int32_t kHighRelease = 109999;

// Holds what is needed only until the connection is ready. The destructor overwrites both password
// buffers, through volatile pointers so that the writes are not optimised away. It releases
// neither the record nor the parent channel; those are handled by fail, startup and S_hulvo_main.
struct Startup {
  SVR_HANDLE* h = nullptr;
  SvrParent* parent = nullptr;
  char password_packed[SVR_PASSWORD_LEN * 2] = {};
  VYRWCHAR password[SVR_PASSWORD_LEN] = {};
  int32_t unpack_rc = 0;
  // Remembers that a password was given after its text has been erased; the request-age check
  // depends on it.
  bool has_password = false;
  ~Startup() {
    volatile char* p = password_packed;
    for (size_t i = 0; i < sizeof password_packed; ++i) p[i] = 0;
    volatile VYRWCHAR* w = password;
    for (size_t i = 0; i < SVR_PASSWORD_LEN; ++i) w[i] = 0;
  }
};

// Null is accepted and is no marker, so callers may test an argument before it has been checked.
bool is_marker(const char* a) {
  return a && (std::strcmp(a, HULVO_THREADED_MARKER) == 0 ||
               std::strcmp(a, HULVO_THREADED_SQL_MARKER) == 0);
}

void server_revision(char* rev4) {
  char r1[DB_REV_LEN] = {}, r2[DB_REV_LEN] = {}, r3[DB_REV_LEN] = {};
  // Emptied first, so the text is still a valid string if the back-end writes nothing. The other
  // three parts are read only because the call delivers them together.
  rev4[0] = 0;
  DB_dbms_get_rev(r1, r2, r3, rev4);
}

// Wide text to the client's code page (UTF-8 when no converter is open).
bool to_client_text(SVR_HANDLE* h, const VYRWCHAR* in, std::string* out) {
  if (!h->converter || h->utf8 || h->direct_connect) {
    *out = vyr::core::utf16_to_utf8(in ? in : u"");
    return true;
  }
  // The first call has no buffer and only asks for the length; the second converts into a string
  // of that size. At least one byte is reserved, so data() always has room for a terminator.
  int32_t needed = 0;
  MUB_svr_ucnvFromWChars(h->converter, nullptr, 0, in, -1, &needed);
  out->assign(static_cast<size_t>(needed > 0 ? needed : 1), '\0');
  if (MUB_svr_ucnvFromWChars(h->converter, out->data(), static_cast<int32_t>(out->size()), in, -1,
                             &needed) != 0)
    return false;
  // The size may include the terminator, so the string is cut at its first zero byte.
  out->resize(std::strlen(out->c_str()));
  return true;
}

// Closes the parent channel, if open, before server_exit ends the process or thread. It sends
// nothing itself: an error the parent should see must be written first.
[[noreturn]] void fail(Startup& st, int32_t status) {
  if (st.parent) parent_close(st.parent);
  st.parent = nullptr;
  server_exit(st.h, status);
}

// The parent error reply: the code and, for a DBMS error, its extended error.
void parent_error_reply(Startup& st, int32_t code) {
  SVR_HANDLE* h = st.h;
  if (parent_write_long(st.parent, code) != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error Writing Error Code to Parent\n");
    fail(st, SVR_EXIT_STARTUP);
  }
  if (code != QO_DB_IO_ERROR) return;
  // The record's saved error is the fallback; while an instance exists, its current extended error
  // is used instead.
  DB_XERR x = h->last_xerr;
  if (h->instance) DB_instance_get_xerr(&x, h->instance);
  std::string msg, text;
  if (!to_client_text(h, x.message, &msg) || !to_client_text(h, x.text, &text))
    fail(st, SVR_EXIT_STARTUP);
  // The parent is sent a number and two texts in a fixed order after the code, so empty texts are
  // replaced with readable ones.
  if (msg.empty()) msg = "Unknown error";
  if (text.empty()) text = "No extended error.";
  if (parent_write_long(st.parent, x.dbms_code) != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error Writing Extended Error to Parent\n");
    fail(st, SVR_EXIT_STARTUP);
  }
  if (parent_write_string(st.parent, msg.c_str()) != 0 ||
      parent_write_string(st.parent, text.c_str()) != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error Writing Error Message to Parent\n");
    fail(st, SVR_EXIT_STARTUP);
  }
}

// For failures that have a code for the parent: reply first, then end, because fail closes the
// channel the reply needs.
[[noreturn]] void fail_reply(Startup& st, int32_t code, int32_t status) {
  parent_error_reply(st, code);
  fail(st, status);
}

void write_parent_long(Startup& st, int32_t v) {
  if (parent_write_long(st.parent, v) != 0) {
    MUB_print_vyrerr(st.h->errlog, VYR_LOG_ERROR, "Error Writing Error Code to Parent\n");
    fail(st, SVR_EXIT_STARTUP);
  }
}

void write_parent_text(Startup& st, const char* s) {
  if (parent_write_string(st.parent, s) != 0) {
    MUB_print_vyrerr(st.h->errlog, VYR_LOG_ERROR, "Error Writing Error Message to Parent\n");
    fail(st, SVR_EXIT_STARTUP);
  }
}

// The error-log name comes from the parent; only plain name characters reach the path.
std::string log_name(const char* prefix, const char* name) {
  std::string out = prefix;
  for (const char* p = name; p && *p; ++p) {
    char c = *p;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-';
    // Other characters become underscores, path separators and dots included: prefix "vyr_" with
    // name "a/b.c" gives "vyr_a_b_c.log", which stays within the chosen folder.
    out += plain ? c : '_';
  }
  return out + ".log";
}

// Reads twelve values in the fixed order the parent sends them. They are read one after the other
// without names, so adding or moving one here needs the same change on the sending side. A failed
// read ends start-up; the error log is not open yet, so messages go to stderr.
void read_parameters(Startup& st) {
  SVR_HANDLE* h = st.h;
  auto param_fail = [&](int n) {
    if (n == 4)
      std::fputs("ERROR READING PARAM VYR HOME_PATH\n", stderr);
    else
      std::fprintf(stderr, "ERROR READING PARAM %d\n", n);
    fail(st, SVR_EXIT_STARTUP);
  };
  SvrParent* p = st.parent;
  if (parent_read_string(p, st.password_packed, sizeof st.password_packed) != 0) param_fail(1);
  if (parent_read_long(p, &h->conn_kind) != 0) param_fail(2);
  if (parent_read_long(p, &h->channel_type) != 0) param_fail(3);
  // One UTF-16 unit takes at most three bytes in UTF-8, hence three times the wide path length.
  char home[SVR_PATH_LEN * 3] = {};
  if (parent_read_string(p, home, sizeof home) != 0) param_fail(4);
  if (parent_read_long(p, &h->start_param5) != 0) param_fail(5);
  // The parent sends 32 bits while the record keeps the socket as 64, so the value goes through a
  // local variable. -1 keeps its meaning of "no socket".
  int32_t socket = -1;
  if (parent_read_long(p, &socket) != 0) param_fail(6);
  h->client_socket = socket;
  if (parent_read_nstring(p, h->default_database, SVR_DB_LEN + 1) != 0) param_fail(7);
  if (parent_read_long(p, &h->read_only_code) != 0) param_fail(8);
  if (parent_read_long(p, &h->request_time) != 0) param_fail(9);
  if (parent_read_string(p, h->client_system, sizeof h->client_system) != 0) param_fail(10);
  if (parent_read_string(p, h->client_node, sizeof h->client_node) != 0) param_fail(11);
  if (parent_read_nstring(p, h->instance_text, SVR_DB_LEN + 1) != 0) param_fail(12);

  // Password: packed outside direct-connect mode, as sent in it.
  char plain[SVR_PASSWORD_LEN * 2] = {};
  // The placeholder is recognised before unpacking, because it is literal text and not a packed
  // password.
  if (std::strcmp(st.password_packed, "null=password") == 0) {
    plain[0] = 0;
  } else if (h->direct_connect) {
    std::snprintf(plain, sizeof plain, "%s", st.password_packed);
  } else {
    st.unpack_rc = MUB_string_unpack(st.password_packed, VYR_RELEASE_NUMBER, plain, sizeof plain);
    // A failed unpack continues with an empty password. Its code is kept in unpack_rc and reported
    // by startup once the error log is open.
    if (st.unpack_rc < 0) plain[0] = 0;
  }
  int32_t rc = MUB_wstrfromUTF8(st.password, SVR_PASSWORD_LEN, plain, -1);
  // Noted before the clear text is erased in the next step.
  st.has_password = plain[0] != 0;
  volatile char* v = plain;
  for (size_t i = 0; i < sizeof plain; ++i) v[i] = 0;
  if (rc != 0) {
    std::fputs("ERROR converting password into UTF16\n", stderr);
    fail(st, SVR_EXIT_STARTUP);
  }
  rc = MUB_wstrfromUTF8(h->home, SVR_PATH_LEN, home, -1);
  if (rc != 0) fail(st, rc == QO_CORE_OUT_OF_MEMORY ? SVR_EXIT_MEMORY : SVR_EXIT_STARTUP);
}

// Status of the instance: open to all (1), or reserved for the administrator.
void instance_check_status(Startup& st) {
  SVR_HANDLE* h = st.h;
  int32_t status = 1;
  int32_t rc = DB_instance_get_status(h->instance, &status);
  if (rc != 0) {
    last_xerr_from_instance(h);
    fail_reply(st, rc, SVR_EXIT_STARTUP);
  }
  if (status == 1) return;
  // Ordinary users are turned away here with a code that tells a paused instance (status 4) from
  // one that is not open. An administrator goes on, and with a status other than 4 is let in
  // directly.
  if (!DB_instance_user_is_vyr_admin(h->instance, h->user_name)) {
    write_parent_long(st, status == 4 ? QO_INSTANCE_PAUSED : QO_INSTANCE_NOT_OPEN);
    fail(st, SVR_EXIT_STARTUP);
  }
  if (status != 4) return;
  // Rows of processes that have ended are purged before counting; otherwise they would keep the
  // instance paused.
  DB_pinfo_purge_unused(h->instance);
  int32_t count = 0;
  rc = DB_instance_get_process_count(h->instance, 0, &count);
  if (rc != 0) fail_reply(st, rc, SVR_EXIT_STARTUP);
  // With no process left, the administrator's connection sets the instance back to open to all. If
  // others remain, even the administrator is refused as paused.
  if (count == 0) {
    rc = DB_instance_set_status(h->instance, 1);
    if (rc != 0) fail_reply(st, rc, SVR_EXIT_STARTUP);
    return;
  }
  write_parent_long(st, QO_INSTANCE_PAUSED);
  fail(st, SVR_EXIT_STARTUP);
}

// Takes the number apart: 93001 gives major 9, minor 3 and fix 1, so the text is "9.3.1" in the
// long form and "9.3" in the short one.
void release_text(char* out, size_t cap, int32_t release, int32_t bugfix_form) {
  int32_t major = release / 10000, minor = (release / 1000) % 10, fix = release % 1000;
  if (bugfix_form)
    std::snprintf(out, cap, "%d.%d.%d", major, minor, fix);
  else
    std::snprintf(out, cap, "%d.%d", major, minor);
}

void release_check(Startup& st) {
  SVR_HANDLE* h = st.h;
  RELEASE_RECORD r{};
  // A starting value above any release in use. If it is still there after the read, no lowest
  // release was delivered, and the log then advises running the set-up instead of naming a
  // mismatch.
  r.release_low = 9999999;
  int32_t rc = DB_instance_get_release(h->instance, &r);
  if (rc != 0) {
    last_xerr_from_instance(h);
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "DBMS error code: %d\n%U\n%U\nERROR getting VYR server Release. (%d).\n",
                     h->last_xerr.dbms_code, h->last_xerr.message, h->last_xerr.text, rc);
    fail_reply(st, rc, SVR_EXIT_STARTUP);
  }
  // -1 stands for a database without the registry. The connection is still accepted, and the
  // cleared flag makes startup skip the status check and server_attach_shared keep a private
  // process record.
  if (r.release == -1) {
    h->registry_present = 0;
    return;
  }
  h->registry_present = 1;
  instance_check_status(st);
  // Both sides must agree: the database's release has to lie in the range served here, and its own
  // lowest accepted release must not be above this server's.
  if (r.release >= kLowRelease && r.release <= kHighRelease && r.release_low <= VYR_RELEASE_NUMBER)
    return;
  if (r.release_low != 9999999)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "VYR Server Release %d.%d.%d is not compatible with the current Release "
                     "%d.%d.%d.\n\n",
                     r.major, r.minor, r.bugfix, 10, 3, 0);
  else
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Run vyrsetup* utility to install/upgrade VERSION table.\n");
  // Four values follow in order: the mismatch code, the too-new or too-old code, a message and a
  // detail text. The detail is sent even when it is empty, so the count stays the same.
  write_parent_long(st, QO_RELEASE_MISMATCH);
  write_parent_long(st, r.release > 93000 ? QO_RELEASE_TOO_NEW : QO_RELEASE_TOO_OLD);
  char db[32];
  release_text(db, sizeof db, r.release, r.bugfix >= 1);
  char msg[512];
  std::snprintf(msg, sizeof msg,
                "Connection failed when attempting to connect using a %s Brisko client to a %s "
                "kwexstore. A %s kwexstore is too old to be supported by this Brisko client "
                "release. ",
                "10.3", db, db);
  write_parent_text(st, msg);
  char text[512] = "";
  if (r.release != VYR_RELEASE_NUMBER)
    std::snprintf(text, sizeof text,
                  "vyr Direct Connect driver release -  %d;  vyr database instance release "
                  "- %d; vyr low release for instance - %d",
                  VYR_RELEASE_NUMBER, r.release, kLowRelease);
  write_parent_text(st, text);
  fail(st, SVR_EXIT_STARTUP);
}

void copy_config(SVR_HANDLE* h) {
  const DB_SERVER_CONFIG& c = h->config;
  // The default of 10 seconds applies to zero and negative settings; listen_accept would otherwise
  // run out of time at once.
  h->accept_timeout = c.accept_timeout > 0 ? c.accept_timeout : 10;
  h->maxblobsize = c.maxblobsize;
  h->blobmem = c.blobmem;
  h->autocommit = c.autocommit;
  h->maxdistinct = c.maxdistinct;
  h->maxarraybytes = c.maxarraybytes;
  h->statecaching = c.statecaching;
  h->read_only = c.readonly;
  h->default_precision = c.defaultprecision;
  h->tlminterval = c.tlminterval;
  h->stateautolocking = c.stateautolocking;
  h->layerautolocking = c.layerautolocking;
  h->largeidblock = c.largeidblock;
  h->smallidblock = c.smallidblock;
  h->errlogmode = c.errlogmode;
  svr_wcopy(h->logs, c.logs[0] ? c.logs : u"UNUSED", SVR_PATH_LEN);
  svr_wcopy(h->temp_path, c.temp, SVR_PATH_LEN);
  DB_STREAM_OPTIONS o{};
  o.minbufsize = c.minbufsize;
  o.maxbufsize = c.maxbufsize;
  o.maxbufcount = c.minbufobjects;
  o.maxarraysize = c.maxarraysize;
  o.attrbufsize = c.attrbufsize;
  o.shapeptsbufsize = c.shapeptsbufsize;
  o.streampoolsize = c.streampoolsize;
  o.rasterbufsize = c.rasterbufsize;
  // Current options and limits start out equal.
  h->options = o;
  h->limits = o;
}

void temp_path_check(Startup& st) {
  SVR_HANDLE* h = st.h;
  // The configured path is tried first, then the platform's temporary folder, and only if neither
  // passes the check does start-up end with a code to the parent.
  if (h->temp_path[0] && validate_pathW(h->temp_path, 1) == 0) return;
  char fallback[SVR_PATH_LEN] = {};
  MUB_get_temp_path(fallback, sizeof fallback);
  MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "WARNING: %s: Setting temp path to %s\n", "VYRTMP",
                   fallback);
  MUB_wstrfromUTF8(h->temp_path, SVR_PATH_LEN, fallback, -1);
  if (validate_pathW(h->temp_path, 1) == 0) return;
  MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "ERROR: %s: Cannot Access %U\n", "VYRTMP", h->temp_path);
  write_parent_long(st, QO_TEMP_FILE_ERROR);
  fail(st, SVR_EXIT_STARTUP);
}

// Connection ids a start draws at most when the one it drew is held by another login
// (its process row answers -25); each draw hands out a new id.
constexpr int kConnectionIdDraws = 5;

// Opens the shared state, obtains a connection id and provides the process record that h->pinfo
// points to. On an error the handle may stay attached; connection_close releases it when the
// caller fails the start.
int32_t server_attach_shared(SVR_HANDLE* h) {
  char home[SVR_PATH_LEN * 3] = {};
  if (MUB_wstrtoUTF8(home, sizeof home, h->home, -1) != 0) return QO_OUT_OF_MEMORY;
  for (int draw = 1;; ++draw) {
    int32_t rc = SM_server_open(h->instance, h->service_name, home, h->direct_connect, h->read_only,
                                h->tlminterval, h->locale, &h->sm_handle, h->errlog);
    if (rc != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Couldn't initialize shared memory, error = %d.\n", rc);
      // Only the DBMS error keeps its code, since parent_error_reply adds the extended error for
      // that code alone; other failures are reported as general ones.
      return rc == QO_DB_IO_ERROR ? QO_DB_IO_ERROR : QO_FAILURE;
    }
    h->connection_id = static_cast<int32_t>(SM_shared_info(h->sm_handle, SM_INFO_CONNECTION_ID));
    // Without a registry, or on a read-only instance, no shared row is added; the record embedded
    // in the handle is filled after the loop.
    bool own_record = !h->registry_present || DB_instance_is_read_only(h->instance);
    if (own_record) break;
    rc = SM_pinfo_add(h->sm_handle, h->connection_id, h->client_system, h->client_node,
                      h->channel_type, h->direct_connect);
    // Draws 1 to 4 that meet a held id close the state and open it again for a new one; the fifth
    // refusal is returned as an error. The close is needed because the next open writes its handle
    // into the same field.
    if (rc == QO_NO_PERMISSIONS && draw < kConnectionIdDraws) {
      SM_server_close(h->sm_handle, 1);
      h->sm_handle = nullptr;
      continue;
    }
    if (rc != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot Add Proc Info Record\n");
      return rc;
    }
    h->pinfo = SM_pinfo_find(h->sm_handle, h->connection_id);
    if (!h->pinfo) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot Find Proc Info Record\n");
      return QO_FAILURE;
    }
    return 0;
  }
  SM_PINFO& p = h->own_pinfo;
  std::memset(&p, 0, sizeof p);
  p.connection_id = h->connection_id;
  p.pid = static_cast<int32_t>(getpid());
  DB_dbms_current_time(h->instance, &p.start_time);
  DB_instance_get_real_user(h->instance, p.owner);
  p.direct_connect = h->direct_connect;
  std::snprintf(p.sysname, sizeof p.sysname, "%s", h->client_system);
  std::snprintf(p.nodename, sizeof p.nodename, "%s", h->client_node);
  p.channel_type = h->channel_type;
  // This points into the handle itself, so it must not be freed separately and ends with the
  // handle.
  h->pinfo = &p;
  return 0;
}

void client_nls(SVR_HANDLE* h, const char* arg3) {
  if (arg3 && *arg3 && !h->direct_connect) {
    // The parser gets a writable copy, because startup still reads the same argument afterwards
    // for the database name.
    std::string settings = arg3;
    char charset[VYR_NLS_TEXT_LEN] = {}, lang[VYR_NLS_TEXT_LEN] = {}, icu[VYR_NLS_TEXT_LEN] = {};
    int32_t flag = 0;
    MUB_get_client_nls_info(settings.data(), charset, lang, icu, &flag);
    std::snprintf(h->codepage, sizeof h->codepage, "%s", charset);
    std::snprintf(h->client_language, sizeof h->client_language, "%s", lang);
    std::snprintf(h->locale, sizeof h->locale, "%s", icu);
    // An empty or "none" code page counts as UTF-8, so no converter is opened for it.
    h->utf8 = h->codepage[0] == 0 || std::strcmp(h->codepage, "none") == 0 ||
              strcasecmp(h->codepage, "UTF-8") == 0 || strcasecmp(h->codepage, "UTF8") == 0;
  }
  if (!h->locale[0]) std::snprintf(h->locale, sizeof h->locale, "%s", uloc_getDefault());
  // Turkish and Azeri case rules would change names; they map with the root rules.
  if (std::strncmp(h->locale, "tr", 2) == 0 || std::strncmp(h->locale, "az", 2) == 0)
    std::snprintf(h->locale, sizeof h->locale, "en_US");
}

// The opposite direction of to_client_text; both treat text as UTF-8 when no converter is open.
int32_t to_wide(SVR_HANDLE* h, const char* in, VYRWCHAR* out, int32_t cap) {
  if (h->utf8 || !h->converter) return MUB_wstrfromUTF8(out, cap, in, -1);
  int32_t needed = 0;
  return MUB_svr_ucnvToWChars(h->converter, out, cap, in, -1, &needed);
}

// Start-up runs in a fixed order: record, arguments, parent channel, error log, instance,
// configuration, shared state, client, and last the first data to the client. Failures before the
// ready report go through fail, later ones straight to server_exit. A return means the connection
// can serve requests.
void startup(SVR_MAIN_ARGS* args, Startup& st) {
  char** argv = args->argv;
  // Zeroed memory matters: connection_close takes null pointers and zero flags to mean there is
  // nothing to release, so it can run after a failure at any stage.
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  if (!h) {
    std::fprintf(stderr, "Unable to allocate %d bytes for a server handle!\n",
                 static_cast<int>(sizeof(SVR_HANDLE)));
    server_exit(nullptr, SVR_EXIT_MEMORY);
  }
  st.h = h;
  // 0 is a valid descriptor and connection_close closes every socket from 0 up, so "none" has to
  // be -1.
  h->client_socket = -1;
  h->next_stream_id = 1;
  h->modified_state_id = -1;
  h->chanlsys = args->chanlsys;
  if (is_marker(argv[6])) {
    h->direct_connect = 1;
    h->utf8 = 1;
  }
  // Being on this list is what makes server_exit end the whole process; other connections end only
  // their thread.
  if (!h->direct_connect && !args->chanlsys) process_list_add(h);

  if (!h->direct_connect) {
    // Process-wide dispositions belong to a server process only, never to a client
    // that hosts direct-connect threads.
    signal(SIGINT, SIG_IGN);
    // With SIGPIPE ignored, writing to a client that has gone returns an error instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);
    SubPrograms_OnStop([] { connection_list_free_all(); }, argv[6]);
  }

  char rev[DB_REV_LEN] = {};
  server_revision(rev);
  h->release.major = VYR_RELEASE_MAJOR;
  h->release.minor = VYR_RELEASE_MINOR;
  h->release.bugfix = 0;
  h->release.release = VYR_RELEASE_NUMBER;
  h->release.release_low = VYR_RELEASE_LOW;
  MUB_wstrfromUTF8(h->release.desc, RELEASE_DESC_LEN, rev, -1);
  if (std::strcmp(argv[1], "null=instance") != 0)
    std::snprintf(h->service_name, sizeof h->service_name, "%s", argv[1]);
  std::snprintf(h->start_arg2, sizeof h->start_arg2, "%s", argv[2]);

  client_nls(h, argv[3]);
  if (!h->utf8 && h->codepage[0]) {
    int32_t status = 0;
    h->converter = MUB_svr_ucnvOpen(h->codepage, &status);
    if (!h->converter) fail(st, SVR_EXIT_STARTUP);
  }
  if (to_wide(h, argv[3] ? argv[3] : "", h->database, SVR_DB_LEN + 1) != 0) {
    std::fputs("Error converting database into UTF16 encoding\n", stderr);
    fail(st, SVR_EXIT_STARTUP);
  }
  if (std::strcmp(argv[4], "null=user") != 0 && to_wide(h, argv[4], h->user_name, SVR_USER_LEN) != 0) {
    std::fputs("error converting username into UTF16!\n", stderr);
    fail(st, SVR_EXIT_STARTUP);
  }

  // Until this succeeds st.parent is null, so earlier failures can only be reported on stderr.
  if (parent_open(argv[7], argv[8], h->direct_connect, &st.parent) != 0) {
    std::fputs("Unable to open local communication channels!\n", stderr);
    fail(st, SVR_EXIT_STARTUP);
  }
  sched_yield();
  read_parameters(st);

  // Error log.
  std::string name;
  if (h->direct_connect) {
    char dbms[64] = {};
    if (DB_dbms_get_name(dbms) != 0) std::snprintf(dbms, sizeof dbms, "unidentified_db");
    name = log_name("vyrdc_", dbms);
  } else {
    name = log_name("vyr_", h->service_name);
  }
  char home[SVR_PATH_LEN * 3] = {};
  MUB_wstrtoUTF8(home, sizeof home, h->home, -1);
  // Logs go to the home's log folder where it has one, beside the set-up's and the demo's.
  std::error_code no_dir;
  const std::string logs = vyr::core::path_join(home, "log");
  std::string log_path = vyr::core::path_join(std::filesystem::is_directory(logs, no_dir) ? logs : home, name);
  int32_t rc = MUB_errlog_open_path(log_path.c_str(), "a+", &h->errlog);
  // A log that cannot be opened does not stop the start. In a server process stderr is then joined
  // to the opened file; in direct-connect mode it belongs to the host and stays as it is.
  if (rc != 0) {
    std::fprintf(stderr, "ERROR: Unable to open error log file, Error = %d\n", rc);
  } else if (!h->direct_connect) {
    std::freopen(log_path.c_str(), "a+", stderr);
  }

  if (st.unpack_rc < 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error reading password from pemvar(%d).\n", st.unpack_rc);
    write_parent_long(st, st.unpack_rc);
  }

  rc = server_connect_dbms(h, st.password, 0);
  if (rc == QO_PASSWORD_EXPIRES) {
    h->password_expiring = 1;
  } else if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Quorlane Connection Failed (%d).\nCannot Get Access to Instance %s\n", rc,
                     h->service_name);
    fail_reply(st, rc, SVR_EXIT_INSTANCE);
  }
  // The instance is open and the password is not needed again, so it is erased now rather than
  // when the structure ends.
  volatile VYRWCHAR* pw = st.password;
  for (int32_t i = 0; i < SVR_PASSWORD_LEN; ++i) pw[i] = 0;

  if (h->direct_connect) {
    release_check(st);
  } else {
    h->registry_present = 1;
  }
  // Asked again here because release_check clears the flag for a database without a registry.
  if (h->registry_present) instance_check_status(st);

  rc = DB_server_config_read(h->instance, h->direct_connect, &h->config);
  if (rc != 0) {
    last_xerr_from_instance(h);
    fail_reply(st, rc, SVR_EXIT_INSTANCE);
  }
  copy_config(h);
  temp_path_check(st);

  // A negative setting turns the check off, and so does a start without a password. The difference
  // counts both ways: with a limit of 60, a request stamped 90 seconds before or after this
  // machine's clock is refused.
  if (h->config.maxtimediff >= 0 && st.has_password) {
    int64_t age = static_cast<int64_t>(std::time(nullptr)) - h->request_time;
    if (age < 0) age = -age;
    if (age > h->config.maxtimediff) {
      write_parent_long(st, QO_REQUEST_TOO_OLD);
      fail(st, SVR_EXIT_TOO_OLD);
    }
  }

  rc = DB_instance_init(h->instance, &h->config);
  if (rc != 0) {
    last_xerr_from_instance(h);
    fail_reply(st, rc, SVR_EXIT_INSTANCE);
  }
  // A back-end that cannot tell its DBMS's facts cannot serve this server.
  DB_SERVER_FACTS facts{};
  rc = DB_dbms_get_server_facts(&facts);
  if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "The back-end cannot serve this server (%d)\n", rc);
    fail_reply(st, rc, SVR_EXIT_STARTUP);
  }
  rc = server_attach_shared(h);
  if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot Attach to Shared Memory %d\n", rc);
    fail_reply(st, rc, SVR_EXIT_SHARED);
  }
  // The DBMS's own name for the user replaces the one given at start, before client_connect sends
  // it to the parent.
  VYRWCHAR real_user[SVR_USER_LEN + 32] = {};
  if (DB_instance_get_real_user(h->instance, real_user) == 0 && real_user[0]) {
    svr_wcopy(h->user_name, real_user, SVR_USER_LEN);
    if (h->pinfo) svr_wcopy(h->pinfo->owner, real_user, SM_PINFO_OWNER_LEN);
  }
  char dbms[64] = {};
  if (DB_dbms_get_name(dbms) != 0 || !dbms[0]) std::snprintf(dbms, sizeof dbms, "unidentified database");
  char desc[RELEASE_DESC_LEN * 3];
  std::snprintf(desc, sizeof desc, "%s(%s)", rev, dbms);
  MUB_wstrfromUTF8(h->release.desc, RELEASE_DESC_LEN, desc, -1);
  std::fflush(stderr);

  // Kind 4: the shared channel is the inherited descriptor numbered before the last
  // underscore of argument 5.
  int32_t shared_n = -1;
  if (h->conn_kind == SVR_CONN_SHARED) {
    std::string a5 = argv[5] ? argv[5] : "";
    size_t us = a5.rfind('_');
    // The number is parsed from a string that outlives the check of where it ended.
    std::string number = us == std::string::npos ? "" : a5.substr(0, us);
    char* end = nullptr;
    long n = us == std::string::npos ? -1 : std::strtol(number.c_str(), &end, 10);
    // The test for a missing underscore comes first because end is null in that case. "12_x" gives
    // 12, while "_x", "12a_x" and "1_2_x" are refused: the number must fill everything before the
    // last underscore.
    if (us == std::string::npos || us == 0 || *end || n < 0 || n > INT32_MAX) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot create shared channel IO.\n");
      fail(st, SVR_EXIT_CHANNEL);
    }
    shared_n = static_cast<int32_t>(n);
  }
  // The in-memory channel is made before client_connect, so it exists by the time the parent is
  // told that the server is ready.
  if (h->conn_kind == SVR_CONN_MEMORY) {
    if (CH_create(CH_KIND_MEMORY, -1, &h->channel) != 0 ||
        CH_CMEM_readjust_chanlsys(h->channel, h->chanlsys) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot create shared channel IO.\n");
      fail(st, SVR_EXIT_CHANNEL);
    }
  }
  // The lambda captures nothing, so it converts to a plain function pointer; the start-up state
  // reaches it as ctx and must live until client_connect has returned.
  ParentReport report{st.parent, [](void* ctx) { fail(*static_cast<Startup*>(ctx), SVR_EXIT_STARTUP); }, &st};
  rc = client_connect(h, report);
  if (rc != 0) {
    // A client that never came is not logged, but it ends the start like the other failures.
    if (rc != QO_NET_TIMEOUT)
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "VYR SERVER CAN'T CONNECT TO CLIENT (%d).\n", rc);
    fail(st, SVR_EXIT_CHANNEL);
  }
  // The ready report is out, so the parent's part is over. Errors from here on go to the error log
  // only.
  parent_close(st.parent);
  st.parent = nullptr;

  if (h->conn_kind == SVR_CONN_SHARED) {
    if (CH_create(CH_KIND_SHARED, -1, &h->channel) != 0 ||
        CH_reset_shared_chanl_io(h->channel, shared_n) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot create shared channel IO.\n");
      server_exit(h, SVR_EXIT_CHANNEL);
    }
    h->client_socket = shared_n;  // closed with the connection
  } else if (h->conn_kind != SVR_CONN_MEMORY) {
    if (CH_create(h->channel_type, h->client_socket, &h->channel) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot create channel IO.\n");
      server_exit(h, SVR_EXIT_CHANNEL);
    }
  }
  CH_set_clntcharset(h->channel, h->codepage);

  h->streams = nullptr;
  h->next_stream_id = 1;
  h->stream_count = 0;
  rc = registration_cache_init(h, &h->reg_cache);
  if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Can not init shared table registry (%d)\n", rc);
    server_exit(h, SVR_EXIT_REGISTRY);
  }
  if (DB_log_init(h->instance) != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot init log file system.\n");
    server_exit(h, SVR_EXIT_LOGFILES);
  }
  // A failed commit is logged and the start continues.
  rc = DB_trans_def_commit(h->instance);
  if (rc != 0)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error %d in commiting logfile deletes, continuing.\n", rc);
  // The temporary-file service keeps a pointer to this for the life of the process.
  static int32_t temp_errno = 0;
  initialize_temporary_files(h->temp_path, &temp_errno);

  // The client gets the release first, then the largest blob size and the stream pool size. The
  // flush sends them before the server begins to wait for a request.
  rc = CH_write_release(h->channel, &h->release);
  if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot Write Release Info %d\n", rc);
    server_exit(h, SVR_EXIT_CLIENT_IO);
  }
  rc = CH_write_long(h->channel, h->maxblobsize);
  if (rc == 0) rc = CH_write_long(h->channel, h->options.streampoolsize);
  if (rc == 0) rc = CH_flush(h->channel);
  if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Cannot Write Max Blob Size %d\n", rc);
    server_exit(h, SVR_EXIT_CLIENT_IO);
  }

  if (h->client_language[0]) {
    std::string lang = h->client_language, codeset = h->codepage;
    // The part after the dot replaces the code page: "de_DE.UTF-8" gives language "de_DE" and code
    // set "UTF-8".
    size_t dot = lang.find('.');
    if (dot != std::string::npos) {
      codeset = lang.substr(dot + 1);
      lang.resize(dot);
    }
    MSG_CATALOG* cat = static_cast<MSG_CATALOG*>(std::calloc(1, sizeof(MSG_CATALOG)));
    if (!cat) server_exit(h, SVR_EXIT_CATALOGUE);
    rc = read_message(home, lang.c_str(), codeset.c_str(), cat, h->errlog);
    if (rc == 0) {
      // The record owns the catalogue from here, and server_handle_free releases it. A language
      // without a catalogue is accepted, while other read errors end the connection.
      h->catalog = cat;
    } else {
      std::free(cat);
      if (rc != QO_NO_MESSAGE_CATALOGUE) server_exit(h, SVR_EXIT_CATALOGUE);
    }
  }
  std::fflush(stderr);
}

}  // namespace

// Entry point for both a server process and a direct-connect thread. It checks the arguments,
// starts the connection and serves it. When the loop returns, it releases everything and returns
// to the host, whereas start-up failures do not come back here.
extern "C" VYR_EXPORT void S_hulvo_main(SVR_MAIN_ARGS* args) {
  if (!args || args->argc != 9 || !args->argv) {
    char rev[DB_REV_LEN] = {};
    server_revision(rev);
    std::fprintf(stderr, "TULO vyr Server - Release (%s) \n", rev);
    std::fprintf(stderr, "Invalid Number of Arguments: %d\n", args ? args->argc : 0);
    // No record yet: a server process ends the process, a direct-connect thread itself.
    bool thread = args && (args->chanlsys ||
                           (args->argv && args->argc > 6 && is_marker(args->argv[6])));
    if (!thread) std::exit(SVR_EXIT_ARGS);
    server_exit(nullptr, SVR_EXIT_ARGS);
  }
  // The later code compares and copies these arguments without testing each one, so a null among
  // the nine is refused here. The printed number is the index of the first null one.
  for (int i = 0; i < 9; ++i) {
    if (!args->argv[i]) {
      std::fprintf(stderr, "Invalid Number of Arguments: %d\n", i);
      if (!args->chanlsys && !is_marker(args->argv[6])) std::exit(SVR_EXIT_ARGS);
      server_exit(nullptr, SVR_EXIT_ARGS);
    }
  }
  SVR_HANDLE* h = nullptr;
  {
    // The inner block ends the start-up state, and with it the password buffers, before the first
    // request is served; only the record is carried out.
    Startup st;
    startup(args, st);
    h = st.h;
  }
  request_loop(h);
  // The loop ended on a network failure: the client is gone, so the session is ended
  // here (rollback, streams, shared state, instance) before returning to the host.
  rollback_open_transaction(h);
  // Closing the connection leaves the record, its catalogue and its state records in place;
  // server_handle_free then releases them, so it has to come last.
  connection_close(h);
  server_handle_free(h);
}

// With a null chanlsys the marker in argument 6 alone decides between process and thread. The
// argument block lives on this stack frame, which lasts for the whole call.
extern "C" VYR_EXPORT void S_hulvo_main_argv(int32_t argc, char** argv) {
  SVR_MAIN_ARGS args{argc, argv, nullptr};
  S_hulvo_main(&args);
}
