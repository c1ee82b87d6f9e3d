#include "registry/db2_registered_xml_grants.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_xml_column_ids.h"
#include "vyr/cli/xml/xml_table_grants.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The columns' tables live beside the registered table, in its owner's schema.
const vyr::cli::XmlGrantPolicy& xml_grant_policy() {
  static const vyr::cli::XmlGrantPolicy p = {
      [](DB_INSTANCE* inst, const DB_REGINFO& reg) {
        VYRWCHAR current[DB_REGINFO_NAME_LEN] = {};
        DB_database_get_current(inst, current);
        return reg.database_name[0] && db_compare_names(reg.database_name, current) != 0 ? int(QO_INVALID_DATABASE)
                                                                                          : 0;
      },
      [](const DB_REGINFO& reg) { return vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name); },
      [](const DB_REGINFO& reg, int32_t id, bool index_values) {
        const Text owner = vyr::core::wstr(reg.owner);
        return index_values ? db_make_xml_idx_table_name(id, u"", owner) : db_make_xml_doc_table_name(id, u"", owner);
      },
      [](DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<int32_t>* ids) {
        return db_registration_xml_column_ids(inst, reg.registration_id, ids);
      },
      db_table_grant_access,
      db_table_revoke,
  };
  return p;
}

}  // namespace

int db_registered_xml_grant(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, bool with_grant_option,
                            const VYRWCHAR* grantee) {
  return vyr::cli::db_xml_grant_access(xml_grant_policy(), inst, reg, mask, with_grant_option, grantee);
}

int db_registered_xml_revoke(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, const VYRWCHAR* grantee,
                             int32_t held) {
  return vyr::cli::db_xml_revoke_access(xml_grant_policy(), inst, reg, mask, grantee, held);
}

}  // namespace vyr::db2
