// The grants the set-up asks for when the user lacks them, one GRANT line each, from the
// lists the back-end's facts name.
#include "setup_internal.h"
#include "vyr/common/setup_grants.h"
#include "vyr/core/format.h"

namespace vyr::setup {

namespace {

const char* const* list_of(const vyr::common::SetupGrantLists& lists, GrantList list) {
  switch (list) {
    case GrantList::kInstallAdmin: return lists.install_admin;
    case GrantList::kInstallUser: return lists.install_user;
    case GrantList::kUpgradeAdmin: return lists.upgrade_admin;
    case GrantList::kUpgradeUser: return lists.upgrade_user;
    case GrantList::kConvert: return lists.convert;
  }
  return lists.install_user;
}

}  // namespace

std::u16string grant_lines(GrantList list, const std::u16string& user) {
  std::u16string out;
  const vyr::common::SetupGrantLists* lists = vyr::common::backend_facts().setup_grants;
  if (!lists) return out;  // the DBMS's set-up asks for no grants
  const char* const* p = list_of(*lists, list);
  for (; p && *p; ++p) vyr::core::wformat_append(out, "GRANT %s TO %U;\n", *p, user.c_str());
  return out;
}

}  // namespace vyr::setup
