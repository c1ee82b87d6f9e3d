// The SQLSTATE rules Teradata answers otherwise than the common table: a syntax-error
// state that carries a missing access right or privilege.
#include <iterator>

#include "connection/td_instance.h"
#include "vyr/errors.h"

namespace vyr::teradata {

namespace {

// The DBMS's native errors for missing access rights and missing privileges.
constexpr int32_t kTdNoAccessRight = -3523;
constexpr int32_t kTdNoPrivilege = -5315;

const LightSqlstateRule kTeradataRules[] = {
    {"42000", false, kTdNoAccessRight, QO_NO_PERMISSIONS},
    {"42000", false, kTdNoPrivilege, QO_NO_PERMISSIONS},
};

}  // namespace

const LightSqlstateMap& sqlstate_rules() {
  static const LightSqlstateMap map{kTeradataRules, std::size(kTeradataRules)};
  return map;
}

}  // namespace vyr::teradata
