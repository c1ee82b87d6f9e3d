#include "catalog/ifx_routine_texts.h"

#include <iterator>

#include "vyr/common/sql_resources.h"

namespace vyr::informix {

namespace {

const vyr::common::SqlResource kSqlResources[] = {
#include "ifx_sql_resources.inc"
};

}  // namespace

const std::map<std::string, std::string>& db_routine_texts() {
  static const std::map<std::string, std::string> texts =
      vyr::common::sql_resource_lines(kSqlResources, std::size(kSqlResources));
  return texts;
}

}  // namespace vyr::informix
