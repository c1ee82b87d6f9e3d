#include "vyr/cli/xml/xml_table_grants.h"

#include <string>
#include <vector>

#include "vyr/cli/tables/table_privileges.h"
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
    if (mask & (kPrivUpdate | kPrivInsert | kPrivDelete)) mask |= kPrivSelect;
    const std::u16string table = P.table(reg);
    if (int rc = P.grant(inst, table.c_str(), mask, with_grant_option, grantee)) return rc;
    const int32_t xml_mask = (mask & kPrivUpdate) ? mask | kPrivInsert | kPrivDelete : mask;
    return xg_xml_tables(P, inst, reg, xml_mask, true, with_grant_option, grantee);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_revoke_access(const XmlGrantPolicy& P, DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, const VYRWCHAR* grantee,
                         int32_t held) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  if (mask == 0) return 0;
  try {
    if (int rc = P.in_current_database(inst, reg)) return rc;
    const int32_t kept = held & ~mask;
    if (kept & (kPrivUpdate | kPrivInsert | kPrivDelete)) mask &= ~kPrivSelect;
    if (mask == 0) return QO_NOTHING_TO_REVOKE;
    const std::u16string table = P.table(reg);
    if (int rc = P.revoke(inst, table.c_str(), mask, grantee)) return rc;
    int32_t xml_mask = mask;
    if (mask & kPrivUpdate) {
      // UPDATE brought INSERT and DELETE there, unless they were granted for themselves.
      if (!(held & kPrivInsert)) xml_mask |= kPrivInsert;
      if (!(held & kPrivDelete)) xml_mask |= kPrivDelete;
    } else if (kept & kPrivUpdate) {
      xml_mask &= ~(kPrivInsert | kPrivDelete);
    }
    if (xml_mask == 0) return 0;
    return xg_xml_tables(P, inst, reg, xml_mask, false, false, grantee);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
