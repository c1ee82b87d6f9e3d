// The installation's configuration files (syntax in docs/core-formats.md).
#include "vyr/core/config.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

struct VYR_CONFIG {
  std::vector<std::pair<std::string, std::string>> items;
};

namespace {

const std::pair<const char*, int32_t> kDbmsSections[] = {
    {"ORACLE", VYR_DBMS_ORACLE},       {"INFORMIX", VYR_DBMS_INFORMIX}, {"SQLSERVER", VYR_DBMS_SQLSERVER},
    {"DB2", VYR_DBMS_DB2},             {"POSTGRESQL", VYR_DBMS_POSTGRESQL}, {"DB2ZOS", VYR_DBMS_DB2ZOS},
    {"NETEZZA", VYR_DBMS_NETEZZA},     {"TERADATA", VYR_DBMS_TERADATA}, {"HANA", VYR_DBMS_HANA},
    {"ALTIBASE", VYR_DBMS_ALTIBASE},
};
constexpr int32_t kAllDbms = 0;

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool valid_name(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void put(VYR_CONFIG* cfg, std::string_view name, std::string_view value) {
  for (auto& [n, v] : cfg->items)
    if (iequal(n, name)) {
      v = value;
      return;
    }
  cfg->items.emplace_back(name, value);
}

// Parses the text into cfg; 0 or QO_INVALID_PARAM_VALUE with the line in *why.
int32_t parse(const std::string& text, int32_t dbms_id, VYR_CONFIG* cfg, std::string* why) {
  std::vector<std::pair<std::string, std::string>> specific;
  int32_t section = kAllDbms;
  int line_no = 0;
  auto bad = [&](const std::string& what) {
    *why = "line " + std::to_string(line_no) + ": " + what;
    return QO_INVALID_PARAM_VALUE;
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + pos, nl - pos);
    pos = nl + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return bad("section without ']'");
      std::string_view name = trim(line.substr(1, line.size() - 2));
      section = -1;
      if (iequal(name, "ALL")) section = kAllDbms;
      for (const auto& [n, id] : kDbmsSections)
        if (iequal(name, n)) section = id;
      if (section < 0) return bad("unknown section " + std::string(name));
      continue;
    }
    size_t blank = line.find_first_of(" \t");
    std::string_view name = line.substr(0, blank);
    std::string_view value = blank == std::string_view::npos ? std::string_view() : trim(line.substr(blank));
    if (!valid_name(name) || value.empty()) return bad("expected NAME VALUE");
    if (section == kAllDbms)
      put(cfg, name, value);
    else if (section == dbms_id)
      specific.emplace_back(name, value);
  }
  // Settings of the DBMS's own section win over the general ones wherever they stand.
  for (const auto& [n, v] : specific) put(cfg, n, v);
  return QO_SUCCESS;
}

// Services given to Etc_dbinit_set, by home directory.
std::mutex g_services_mutex;
std::map<std::string, std::string>& services() {
  static std::map<std::string, std::string> m;
  return m;
}

std::string normal_home(std::string_view home) {
  std::string h(home);
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return h;
}

}  // namespace

extern "C" {

int32_t read_configuration(VYR_CONFIG** settings, const char* defaults_file, int32_t dbms_id, int32_t quiet) {
  if (settings) *settings = nullptr;
  if (!settings || !defaults_file) return QO_INVALID_POINTER;
  try {
    std::ifstream in(defaults_file, std::ios::binary);
    if (!in) return QO_FILE_OPEN_FAILED;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto cfg = std::make_unique<VYR_CONFIG>();
    std::string why;
    if (int32_t rc = parse(text, dbms_id, cfg.get(), &why)) {
      if (!quiet) MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "%s: %s\n", defaults_file, why.c_str());
      return rc;
    }
    *settings = cfg.release();
    return QO_SUCCESS;
  } catch (const std::bad_alloc&) {
    return QO_CORE_OUT_OF_MEMORY;
  } catch (...) {
    return QO_FAILURE;
  }
}

const char* vyr_config_get(const VYR_CONFIG* settings, const char* name) {
  if (!settings || !name) return nullptr;
  for (const auto& [n, v] : settings->items)
    if (iequal(n, name)) return v.c_str();
  return nullptr;
}

int32_t vyr_config_count(const VYR_CONFIG* settings) {
  return settings ? static_cast<int32_t>(settings->items.size()) : 0;
}

const char* vyr_config_name(const VYR_CONFIG* settings, int32_t i) {
  if (!settings || i < 0 || i >= vyr_config_count(settings)) return nullptr;
  return settings->items[static_cast<size_t>(i)].first.c_str();
}

const char* vyr_config_value(const VYR_CONFIG* settings, int32_t i) {
  if (!settings || i < 0 || i >= vyr_config_count(settings)) return nullptr;
  return settings->items[static_cast<size_t>(i)].second.c_str();
}

void vyr_config_free(VYR_CONFIG* settings) { delete settings; }

int32_t Etc_service_get(const char* home, char* service, int32_t capacity) {
  if (!home || !service || capacity <= 0) return QO_INVALID_POINTER;
  try {
    std::string found;
    {
      std::lock_guard<std::mutex> lock(g_services_mutex);
      auto it = services().find(normal_home(home));
      if (it != services().end()) found = it->second;
    }
    if (found.empty()) {
      VYR_CONFIG* cfg = nullptr;
      std::string file = vyr::core::path_join(vyr::core::path_join(home, "etc"), "dbinit.vyr");
      if (read_configuration(&cfg, file.c_str(), kAllDbms, 1) == QO_SUCCESS) {
        if (const char* s = vyr_config_get(cfg, "SERVICE")) found = s;
        vyr_config_free(cfg);
      }
    }
    if (found.empty()) return QO_ROW_NOEXIST;
    if (found.size() >= static_cast<size_t>(capacity)) return QO_ICU_CAPACITY;
    std::memcpy(service, found.c_str(), found.size() + 1);
    return QO_SUCCESS;
  } catch (...) {
    return QO_CORE_OUT_OF_MEMORY;
  }
}

int32_t Etc_dbinit_set(const char* home, const char* service, int32_t flags) {
  if (!home || !service) return QO_INVALID_POINTER;
  if (flags != 0 || !*home || !*service) return QO_INVALID_PARAM_VALUE;
  try {
    std::lock_guard<std::mutex> lock(g_services_mutex);
    services()[normal_home(home)] = service;
    return QO_SUCCESS;
  } catch (...) {
    return QO_CORE_OUT_OF_MEMORY;
  }
}

}  // extern "C"
