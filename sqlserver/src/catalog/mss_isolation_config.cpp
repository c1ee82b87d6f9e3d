// The isolation setting and the schema-lock switch, read from the installation's
// kwx_config.properties (etc under DIZUVEV): "ISOLATION_LEVEL=READ_COMMITTED" makes
// isolation model 1, "DISABLE_SCHEMA_LOCK=1" turns the switch on.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "catalog/mss_dbms.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool starts_nocase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

void db_read_isolation_config(DB_INSTANCE* inst) {
  inst->isolation_setting = 2;
  inst->schema_lock_disabled = 0;
  const char* home = std::getenv("DIZUVEV");
  std::string path = std::string(home ? home : ".") + "/etc/kwx_config.properties";
  std::ifstream in(path);
  if (!in) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "Error opening kwx_config.properties. Error: %d. Check dbtune setting instead \n", errno);
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    if (strcasecmp(name.c_str(), "ISOLATION_LEVEL") == 0 && starts_nocase(value, "READ_COMMITTED"))
      inst->isolation_setting = 1;
    if (strcasecmp(name.c_str(), "DISABLE_SCHEMA_LOCK") == 0 && value == "1") inst->schema_lock_disabled = 1;
  }
}

}  // namespace vyr::sqlserver

extern "C" {

// "READ_COMMITTED" answers the isolation setting, "DISABLE_SCHEMA_LOCK" the switch; any
// other name leaves the output alone and answers non-zero.
int DB_get_kwxconfig_property(DB_INSTANCE* inst, const VYRWCHAR* name, int32_t* value) {
  if (!inst || !name || !value) return QO_INVALID_POINTER;
  std::u16string n = vyr::core::wstr(name);
  if (vyr::core::wequal_nocase(n, u"READ_COMMITTED")) return *value = inst->isolation_setting;
  if (vyr::core::wequal_nocase(n, u"DISABLE_SCHEMA_LOCK")) return *value = inst->schema_lock_disabled;
  return QO_INVALID_PARAM_VALUE;
}

}  // extern "C"
