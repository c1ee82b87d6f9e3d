// The frame every set-up call shares: process state, home and service, connection,
// printing, and the server-settings and lock steps.
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "setup_internal.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/core/config.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::setup {

namespace {

std::mutex g_admin_mutex;
FILE* g_in = nullptr;
FILE* g_out = nullptr;

const char kHomeVar[] = "DIZUVEV";

std::u16string vformat(const char* fmt, va_list ap) {
  std::u16string s;
  vyr::core::vwformat_append(s, fmt, ap);
  return s;
}

// One call of the error log per line, so a two-line message stays two lines.
void print_lines(VYR_ERRLOG* log, int32_t level, const std::u16string& text) {
  std::string all = narrow(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty()) MUB_print_vyrerr(log, level, "%s", line.c_str());
    start = end + 1;
  }
}

bool is_dir(const std::string& path, int mode) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(path.c_str(), mode) == 0;
}

// The server settings from the defaults file, used while the instance has no
// SERVER_CONFIG table yet; a parameter the file lacks keeps the DBMS's built-in default.
void config_from_settings(const VYR_CONFIG* settings, DB_SERVER_CONFIG* cfg) {
  db_server_config_fill_defaults(vyr::common::backend_facts(), cfg);
  int32_t count = 0;
  const SERVER_CONFIG_DEFAULT* table = db_server_config_default_table(&count);
  for (int32_t i = 0; i < count; ++i) {
    const SERVER_CONFIG_DEFAULT& s = table[i];
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<char*>(cfg) + s.offset, sizeof v);
    const char* text = settings ? vyr_config_get(settings, s.name) : nullptr;
    if (text && *text) {
      char* end = nullptr;
      long n = std::strtol(text, &end, 10);
      if (end && *end == 0 && n >= INT32_MIN && n <= INT32_MAX) v = static_cast<int32_t>(n);
    }
    std::memcpy(reinterpret_cast<char*>(cfg) + s.offset, &v, sizeof v);
  }
  const char* temp = settings ? vyr_config_get(settings, "TEMP") : nullptr;
  if (temp) MUB_wstrfromUTF8(cfg->temp, DB_SERVER_CONFIG_TEMP_LEN, temp, -1);
  const char* logs = settings ? vyr_config_get(settings, "LOGS") : "UNUSED";
  MUB_wstrfromUTF8(cfg->logs, DB_SERVER_CONFIG_LOGS_LEN, logs ? logs : "UNUSED", -1);
}

}  // namespace

bool valid_identifier(const std::u16string& name) {
  if (name.empty() || name.size() > 32) return false;
  if (name[0] >= u'0' && name[0] <= u'9') return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$';
  });
}

FILE* console_in() { return g_in ? g_in : stdin; }
FILE* console_out() { return g_out ? g_out : stdout; }

ProcessStateGuard::ProcessStateGuard() : lock_(g_admin_mutex) {
  std::vector<char> buf(4096);
  if (getcwd(buf.data(), buf.size())) cwd_ = buf.data();
  const char* h = std::getenv(kHomeVar);
  had_home_ = h != nullptr;
  if (h) home_ = h;
}

ProcessStateGuard::~ProcessStateGuard() {
  if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) {
    MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "cannot return to %s (errno %d)", cwd_.c_str(),
                     errno);
  }
  if (had_home_)
    setenv(kHomeVar, home_.c_str(), 1);
  else
    unsetenv(kHomeVar);
}

int db_setup_environment(const VYRWCHAR* home_arg, const VYRWCHAR* service_arg,
                         std::string* home_out, std::string* service_out) {
  std::string home;
  if (home_arg && *home_arg) {
    home = narrow(home_arg);
  } else if (const char* h = std::getenv(kHomeVar); h && *h) {
    home = h;
  } else {
    return QO_NO_HOME;
  }
  vyradm_set_home(home.c_str());
  if (!vyradm_home_exists()) return QO_HOME_NOT_FOUND;

  std::string service;
  if (service_arg && *service_arg) {
    service = narrow(service_arg);
  } else {
    char buf[256] = {0};
    service = Etc_service_get(home.c_str(), buf, sizeof buf) == 0 ? buf : "tulo_vyr";
  }
  Etc_dbinit_set(home.c_str(), service.c_str(), 0);
  if (home_out) *home_out = home;
  if (service_out) *service_out = service;
  return 0;
}

// ---- Run ----

Run::~Run() { close(); }

void Run::error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  print_lines(log, VYR_LOG_ERROR, vformat(fmt, ap));
  va_end(ap);
}

void Run::warn(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  print_lines(log, VYR_LOG_DIAG, vformat(fmt, ap));
  va_end(ap);
}

void Run::progress(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = narrow(vformat(fmt, ap));
  va_end(ap);
  std::fputs(s.c_str(), console_out());
  std::fflush(console_out());
}

void Run::report_xerr() {
  if (!inst) return;
  auto x = std::make_unique<DB_XERR>();
  vyr_xerr_clear(x.get());
  DB_instance_get_xerr(x.get(), inst);
  if (x->dbms_code == 0 && x->message[0] == 0) return;
  if (x->message[0])
    error("%U\n%U\n", x->message, x->text);
  else
    error("DBMS error (%d)\n", x->dbms_code);
}

void Run::report_code(int code, const char* text) {
  const char* cat = vyr_error_text(code);
  error("Error: %s (%d).\n", cat ? cat : "unknown error", code);
  error("Error: %s\n", text);
  if (code == QO_DB_IO_ERROR) report_xerr();
}

void Run::set_message(const std::u16string& text) {
  if (!message_out) return;
  size_t n = text.size();
  if (!*message_out) {
    size_t bytes = n > 511 ? 2 * n + 2 : 1024;
    *message_out = static_cast<VYRWCHAR*>(std::calloc(1, bytes));
    if (!*message_out) return;
    std::memcpy(*message_out, text.data(), n * sizeof(VYRWCHAR));
  } else {
    // The caller's own buffer holds 512 characters; a longer text is shortened.
    size_t k = std::min<size_t>(n, 511);
    std::memcpy(*message_out, text.data(), k * sizeof(VYRWCHAR));
    (*message_out)[k] = 0;
  }
}

int Run::step_fail(int result, const std::u16string& name, int code, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  print_lines(log, VYR_LOG_ERROR, vformat(fmt, ap));
  va_end(ap);
  std::u16string shortform = vyr::core::wformat("%U : Error (%d)\n", name.c_str(), code);
  if (inst) {
    auto x = std::make_unique<DB_XERR>();
    vyr_xerr_clear(x.get());
    DB_instance_get_xerr(x.get(), inst);
    if (x->dbms_code != 0 || x->message[0]) {
      error(" DBMS error code: %d\n%U\n%U\n", x->dbms_code, x->message, x->text);
      shortform += u" ";
      shortform += x->message;
    }
  }
  set_message(shortform);
  return result;
}

std::u16string Run::table_label(const char* lower) const {
  return facts().system_table_prefix + widen(lower);
}

std::u16string Run::config_table(bool dbtune) const {
  const vyr::common::BackendFacts& f = facts();
  std::u16string owner = schema;
  if (f.config_tables_owned_by_admin_user) {
    VYRWCHAR admin[64] = {0};
    if (inst) DB_instance_get_admin_user(inst, admin);
    owner = wstr(admin);
  } else if (f.fixed_admin_schema) {
    owner = f.fixed_admin_schema;
  }
  if (f.config_tables_prefixed) return owner + (dbtune ? u".VYR_dbtune" : u".VYR_server_config");
  return owner + (dbtune ? u".DBTUNE" : u".SERVER_CONFIG");
}

void Run::drop_config_tables(bool server_config, bool dbtune) {
  // Only what this run made: a table that existed before holds the site's settings.
  if (dbtune && made_dbtune) {
    DB_table_drop(inst, config_table(true).c_str());
    made_dbtune = false;
  }
  if (server_config && made_server_config) {
    DB_table_drop(inst, config_table(false).c_str());
    made_server_config = false;
  }
}

int Run::alloc_storage() {
  storage.reset(new (std::nothrow) DB_SYSTAB_STORAGE_CONFIG());
  return storage ? 0 : QO_OUT_OF_MEMORY;
}

void Run::read_storage() {
  if (!storage) return;
  *storage = DB_SYSTAB_STORAGE_CONFIG{};
  int rc = DB_read_system_tab_storage_config(inst, u"DATA_DICTIONARY", storage.get());
  if (rc != 0) warn("Warning: Unable to read system storage parameters from dbtune (%d)\n", rc);
}

int Run::connect(OpenRule rule) {
  dbms = DB_dbms_get_id();
  hooks = DB_INSTANCE_HOOKS{};
  hooks.default_database = database.c_str();
  size_t n = std::min<size_t>(hooks_text.size(), DB_HOOKS_SERVER_PART_LEN - 1);
  std::memcpy(hooks.server_part, hooks_text.data(), n * sizeof(VYRWCHAR));
  const char* loc = uloc_getDefault();
  if (loc && (std::strncmp(loc, "tr", 2) == 0 || std::strncmp(loc, "az", 2) == 0))
    hooks.locale = "en_US";
  hooks.admin_mode = 1;

  const vyr::common::BackendFacts& f = facts();
  int flag = rule == OpenRule::kAdminPlain ? f.setup_admin_open_flag : f.setup_open_flag;
  bool os_login = f.setup_dba_login_by_os && (password.empty() || password[0] == u'@');
  int rc;
  if (flag < 0 && !os_login) {
    rc = DB_instance_open_as_dba(nullptr, schema.c_str(), user.c_str(), password.c_str(), &hooks,
                                 &inst, log);
  } else {
    rc = DB_instance_open(nullptr, schema.c_str(), database.c_str(), user.c_str(),
                          password.c_str(), &hooks, flag < 0 ? 1 : flag, &inst, log);
  }
  if (rc == QO_CONNECTED_WITH_WARNING) rc = 0;
  return rc;
}

void Run::close() {
  if (inst) {
    DB_instance_close(inst);
    inst = nullptr;
  }
}

// ---- server settings and lock ----

int db_setup_server_config_read(Run& r, bool quiet) {
  char home[4096] = {0};
  if (get_home_path(home, sizeof home) != 0) {
    if (!quiet) r.error("ERROR, Environment Variable: %s not defined.\n", kHomeVar);
    return QO_FAILURE;
  }
  int rc;
  if (DB_instance_svr_config_table_exists(r.inst) != 0) {
    std::string defs = vyr::core::path_join(vyr::core::path_join(home, "etc"), "pemvar.defs");
    VYR_CONFIG* settings = nullptr;
    rc = read_configuration(&settings, defs.c_str(), r.dbms, quiet ? 1 : 0);
    if (rc != 0 && rc != QO_FILE_OPEN_FAILED) {
      if (!quiet) r.error("ERROR, Cannot Read Defaults from pemvar.def File (%d)\n", rc);
      vyr_config_free(settings);
      return rc;
    }
    config_from_settings(rc == 0 ? settings : nullptr, &r.cfg);
    vyr_config_free(settings);
  } else {
    rc = DB_server_config_read(r.inst, 0, &r.cfg);
    if (rc != 0) {
      if (!quiet) r.error("ERROR, Cannot Read SERVER_CONFIG table (%d)\n", rc);
      return rc;
    }
  }

  // The temporary directory: the TEMP setting, else the usual variables.
  std::string temp = narrow(wstr(r.cfg.temp));
  if (temp.empty() || validate_path(temp.c_str(), 1) != 0) {
    temp.clear();
    for (const char* var : {"VYRTMP", "TEMP", "TMP"}) {
      if (const char* v = std::getenv(var); v && *v) {
        temp = v;
        break;
      }
    }
    if (temp.empty()) temp = "/tmp";
    if (validate_path(temp.c_str(), 1) != 0) {
      if (!quiet) r.error("ERROR, %s: Cannot access %s\n", "VYRTMP", temp.c_str());
      return QO_FAILURE;
    }
  }
  if (!is_dir(home, R_OK | X_OK)) {
    if (!quiet) r.error("ERROR, %s: Cannot access %s\n", kHomeVar, home);
    return QO_FAILURE;
  }
  // Undone when the call ends (ProcessStateGuard).
  if (chdir(home) != 0) {
    int e = errno;
    if (!quiet) {
      r.error("ERROR, %d: Cannot set working directory to %s\n", e, home);
      r.error("%s: errno = %d\n", "chdir", e);
    }
    return QO_FAILURE;
  }
  std::u16string wtemp = widen(temp);
  if (wtemp.size() < DB_SERVER_CONFIG_TEMP_LEN) {
    std::memset(r.cfg.temp, 0, sizeof r.cfg.temp);
    std::memcpy(r.cfg.temp, wtemp.data(), wtemp.size() * sizeof(VYRWCHAR));
  }
  return 0;
}

int db_setup_lock(Run& r, bool upgrade) {
  int rc = DB_instance_lock(r.inst);
  if (rc == 0) return 0;
  if (rc == QO_DB_IO_ERROR) {
    r.error("Underlying DBMS error while attempting to lock database.\n");
    r.set_message(vyr::core::wformat("VERSION : Error (%d)\n", rc));
    return QO_DB_IO_ERROR;
  }
  if (rc == QO_LOCK_CONFLICT) {
    r.error(
        "Lock conflict detected for underlying database.\nEither vyrsetup or another dezor is "
        "running, or someone is updating the VERSION table.\n Error: %d\n",
        rc);
    return QO_SETUP_LOCK_CONFLICT;
  }
  if (rc == QO_FAILURE && upgrade) {
    r.progress("VERSION table not found when locking!\n");
    return 0;
  }
  return upgrade ? rc : 0;
}

void library_release(RELEASE_RECORD* rel) {
  *rel = RELEASE_RECORD{};
  rel->major = VYR_RELEASE_MAJOR;
  rel->minor = VYR_RELEASE_MINOR;
  rel->bugfix = 0;
  rel->release = VYR_RELEASE_NUMBER;
  rel->release_low = 93001;
  char r1[DB_REV_LEN] = {0}, r2[DB_REV_LEN] = {0}, r3[DB_REV_LEN] = {0}, r4[DB_REV_LEN] = {0};
  DB_dbms_get_rev(r1, r2, r3, r4);
  r4[DB_REV_LEN - 1] = 0;
  MUB_wstrfromUTF8(rel->desc, RELEASE_DESC_LEN, r4, -1);
}

bool confirm() {
  std::fputs("Are you sure? (Y/N): ", console_out());
  std::fflush(console_out());
  char line[64] = {0};
  if (!std::fgets(line, 51, console_in())) return false;
  return line[0] == 'Y' || line[0] == 'y';
}

}  // namespace vyr::setup

extern "C" {

VYR_EXPORT void vyradm_set_console(FILE* in, FILE* out) {
  vyr::setup::g_in = in;
  vyr::setup::g_out = out;
}

VYR_EXPORT void vyradm_set_home(const char* path) {
  if (path) setenv(vyr::setup::kHomeVar, path, 1);
}

VYR_EXPORT int vyradm_home_exists(void) {
  const char* h = std::getenv(vyr::setup::kHomeVar);
  return h && *h && access(h, F_OK) == 0 ? 1 : 0;
}

}  // extern "C"
