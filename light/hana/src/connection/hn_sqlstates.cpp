// The SQLSTATE rules HANA answers otherwise than the common table: its "invalid table
// name" under any state, and a view that is not there.
#include <iterator>

#include "connection/hn_instance.h"
#include "vyr/errors.h"

namespace vyr::hana {

namespace {

// The DBMS's native errors: an unknown table or view, an unknown view definition.
constexpr int32_t kHanaInvalidTableName = 259;
constexpr int32_t kHanaInvalidViewName = 321;

const LightSqlstateRule kHanaRules[] = {
    {nullptr, false, kHanaInvalidTableName, QO_TABLE_NOEXIST},
    {"S1000", false, kHanaInvalidViewName, QO_VIEW_NOEXIST},
};

}  // namespace

const LightSqlstateMap& sqlstate_rules() {
  static const LightSqlstateMap map{kHanaRules, std::size(kHanaRules)};
  return map;
}

}  // namespace vyr::hana
