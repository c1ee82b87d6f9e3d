/*
 * Carries a grant or revoke on a table with XML columns over to the side tables that hold the
 * documents and their index values. The requested mask is split in two: the business part goes to
 * the table itself, then the storage part to each XML column's tables. The first failure ends the
 * call, and nothing here takes back the statements that already ran.
 */
#include "vyr/cli/xml/xml_table_grants.h"

#include <string>
#include <vector>

#include "vyr/common/grant_masks.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// Each column's document table, then its index-values table (none without an index:
// -37 there is no failure).
int xg_xml_tables(const XmlGrantPolicy& P, DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, bool grant, bool with_grant_option,
                  const VYRWCHAR* grantee) {
  std::vector<int32_t> ids;
  if (int rc = P.column_ids(inst, reg, &ids)) return rc;
  for (int32_t id : ids) {
    for (const bool index_values : {false, true}) {
      const std::u16string table = P.xml_table(reg, id, index_values);
      int rc = grant ? P.grant(inst, table.c_str(), mask, with_grant_option, grantee)
                     : P.revoke(inst, table.c_str(), mask, grantee);
      // Only the index-values table may be absent; a missing document table still fails the call.
      if (rc == QO_TABLE_NOEXIST && index_values) rc = 0;
      if (rc) return rc;
    }
  }
  return 0;
}

}  // namespace

int db_xml_grant_access(const XmlGrantPolicy& P, DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, bool with_grant_option,
                        const VYRWCHAR* grantee) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  try {
    if (int rc = P.in_current_database(inst, reg)) return rc;
    const vyr::common::GrantMasks m = vyr::common::db_grant_masks(mask);
    const std::u16string table = P.table(reg);
    if (int rc = P.grant(inst, table.c_str(), m.business, with_grant_option, grantee)) return rc;
    return xg_xml_tables(P, inst, reg, m.storage, true, with_grant_option, grantee);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_revoke_access(const XmlGrantPolicy& P, DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, const VYRWCHAR* grantee,
                         int32_t held) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  // An empty mask succeeds before the database check, so no statement is run for it.
  if (mask == 0) return 0;
  try {
    if (int rc = P.in_current_database(inst, reg)) return rc;
    vyr::common::GrantMasks m;
    // The split also depends on what the grantee holds, so the storage part can come out empty
    // while the business part does not.
    if (int rc = vyr::common::db_revoke_masks(mask, held, &m)) return rc;
    const std::u16string table = P.table(reg);
    if (int rc = P.revoke(inst, table.c_str(), m.business, grantee)) return rc;
    // The table's own revoke has already run here; with no storage rights to take, the column ids
    // are not even read.
    if (m.storage == 0) return 0;
    // The grant option is passed as false only to fill the parameter, as the revoke branch ignores
    // it.
    return xg_xml_tables(P, inst, reg, m.storage, false, false, grantee);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
