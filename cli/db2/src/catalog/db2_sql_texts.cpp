/*
 * Serves the embedded routine texts by name, filling in the admin schema on a copy so that the
 * shared map stays as shipped.
 */
#include "catalog/db2_sql_texts.h"

#include "catalog/db2_names.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/wstring.h"

namespace vyr::db2 {

namespace {

const vyr::common::SqlResource kSqlResources[] = {
#include "db2_sql_resources.inc"
};

}  // namespace

const std::map<std::string, std::string>& db_sql_texts() {
  // Built once, on the first call; the reference stays valid until the program's static objects
  // are destroyed.
  static const std::map<std::string, std::string> all =
      vyr::common::sql_resource_lines(kSqlResources, sizeof kSqlResources / sizeof kSqlResources[0]);
  return all;
}

std::u16string db_sql_text(const char* name) {
  auto it = db_sql_texts().find(name);
  if (it == db_sql_texts().end()) return u"";
  std::u16string text = vyr::core::widen(it->second);
  vyr::common::sql_resource_fill(&text, u"schema", kAdminSchema);
  return text;
}

}  // namespace vyr::db2
