// Fake exports of table grants, locators, metadata rows and spatial references. Each call
// is logged with its arguments; its result is the setting of its name.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend/registry.h>
#include <vyr/backend/table_catalog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/reginfo.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

std::string u8(const VYRWCHAR* s) {
  if (!s) return "";
  char out[1024] = {};
  MUB_wstrtoUTF8(out, sizeof out, s, -1);
  return out;
}

int logged(DB_INSTANCE* i, const char* fn, const std::string& args) {
  record(std::string(fn) + " " + args);
  int rc = static_cast<int>(num(fn, 0));
  if (rc != 0 && i) {
    i->common.xerr.code = rc;
    i->common.xerr.dbms_code = static_cast<int32_t>(num("xerr_dbms_code", 0));
  }
  return rc;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (!s.empty()) {
    size_t end = s.find(sep, pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

}  // namespace

extern "C" {

// Grants of owner.table from the setting "grants_<owner>.<table>": entries
// "grantee:with:without" separated by commas.
VYR_EXPORT int DB_table_get_grantinfo_list(DB_INSTANCE* i, const VYRWCHAR* owner, const VYRWCHAR* table,
                                           DB_GRANTINFO** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  std::string name = u8(owner) + "." + u8(table);
  if (int rc = logged(i, "DB_table_get_grantinfo_list", name)) return rc;
  if (num("DB_table_get_grantinfo_list_fail_" + name, 0) != 0) return QO_TABLE_NOEXIST;
  std::vector<std::string> entries = split(text("grants_" + name), ',');
  if (entries.empty()) return 0;
  *list = static_cast<DB_GRANTINFO*>(std::calloc(entries.size(), sizeof(DB_GRANTINFO)));
  for (const std::string& e : entries) {
    std::vector<std::string> f = split(e, ':');
    DB_GRANTINFO& g = (*list)[(*count)++];
    set_wide(g.grantee, DB_GRANTEE_NAME_LEN, f[0]);
    g.with_grant_option = f.size() > 1 ? std::atoi(f[1].c_str()) : 0;
    g.without_grant_option = f.size() > 2 ? std::atoi(f[2].c_str()) : 0;
  }
  return 0;
}

// A grant or revoke on "<table>" fails when the setting "<function>_fail_<table>" is set.
VYR_EXPORT int DB_table_grant_access(DB_INSTANCE* i, const VYRWCHAR* table, int32_t mask, int32_t option,
                                     const VYRWCHAR* grantee) {
  std::string t = u8(table);
  int rc = logged(i, "DB_table_grant_access", t + " " + std::to_string(mask) + " " + std::to_string(option) + " " +
                                                  u8(grantee));
  if (rc == 0 && !text("DB_table_grant_access_fail_" + t).empty()) rc = QO_NO_PERMISSIONS;
  return rc;
}
VYR_EXPORT int DB_table_revoke_access(DB_INSTANCE* i, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  std::string t = u8(table);
  int rc = logged(i, "DB_table_revoke_access", t + " " + std::to_string(mask) + " " + u8(grantee));
  if (rc == 0 && !text("DB_table_revoke_access_fail_" + t).empty()) rc = QO_NO_PERMISSIONS;
  return rc;
}
VYR_EXPORT int DB_registered_table_grant_access(DB_INSTANCE* i, const DB_REGINFO* r, int32_t mask, int32_t option,
                                                const VYRWCHAR* grantee) {
  return logged(i, "DB_registered_table_grant_access", std::to_string(r->registration_id) + " " +
                                                           std::to_string(mask) + " " + std::to_string(option) + " " +
                                                           u8(grantee));
}
VYR_EXPORT int DB_registered_table_revoke_access(DB_INSTANCE* i, const DB_REGINFO* r, int32_t mask,
                                                 const VYRWCHAR* grantee) {
  return logged(i, "DB_registered_table_revoke_access",
                std::to_string(r->registration_id) + " " + std::to_string(mask) + " " + u8(grantee));
}

}  // extern "C"
