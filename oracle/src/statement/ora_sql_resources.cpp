#include "statement/ora_sql_resources.h"

#include <iterator>
#include <map>

#include "vyr/common/sql_resources.h"
#include "vyr/core/wstring.h"

namespace vyr::ora {
namespace {

const vyr::common::SqlResource kSqlResources[] = {
#include "ora_sql_resources.inc"
};

const std::map<std::string, std::string>& resources() {
  static const std::map<std::string, std::string> all =
      vyr::common::sql_resource_lines(kSqlResources, std::size(kSqlResources));
  return all;
}

}  // namespace

const std::string* db_sql_resource(const char* name) { return vyr::common::sql_resource_find(resources(), name); }

std::vector<std::string> db_sql_resource_names() { return vyr::common::sql_resource_names(resources()); }

std::u16string db_sql_object_text(const DB_INSTANCE* inst, const char* name) {
  return db_sql_object_text(inst, name, {});
}

std::u16string db_sql_object_text(
    const DB_INSTANCE* inst, const char* name,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> fills) {
  const std::string* text = db_sql_resource(name);
  if (!text) return u"";
  std::u16string out = vyr::core::widen(*text);
  vyr::common::sql_resource_fill(&out, u"owner", inst->admin_schema);
  for (const auto& [key, value] : fills) vyr::common::sql_resource_fill(&out, key, value);
  return out;
}

}  // namespace vyr::ora
