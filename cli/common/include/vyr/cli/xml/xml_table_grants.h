// The privileges of a registered table with XML columns on a CLI build: the grant or
// revoke on the table, then on each column's document and index-values tables, which
// follow their registered table's (SELECT with any other privilege; INSERT and DELETE
// there with UPDATE). The build's grant statements and names are handed in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct XmlGrantPolicy {
  // 0 when the registration's table is in the connection's current database, else -162.
  int (*in_current_database)(DB_INSTANCE* inst, const DB_REGINFO& registration);
  // The registration's table, and a column's document or index-values table, as the
  // grant statements name them.
  std::u16string (*table)(const DB_REGINFO& registration);
  std::u16string (*xml_table)(const DB_REGINFO& registration, int32_t column_id, bool index_values);
  // The registration's XML column ids.
  int (*column_ids)(DB_INSTANCE* inst, const DB_REGINFO& registration, std::vector<int32_t>* ids);
  int (*grant)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
               const VYRWCHAR* grantee);
  int (*revoke)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
};

// Grants on the registered table and on each XML column's document and index-values
// tables. -162 for a table of another database.
int db_xml_grant_access(const XmlGrantPolicy& policy, DB_INSTANCE* inst, const DB_REGINFO& registration,
                        int32_t mask, bool with_grant_option, const VYRWCHAR* grantee);
// The reverse; `held` is what the grantee holds before. -441 when nothing is left to
// revoke (SELECT stays while the grantee keeps another privilege).
int db_xml_revoke_access(const XmlGrantPolicy& policy, DB_INSTANCE* inst, const DB_REGINFO& registration,
                         int32_t mask, const VYRWCHAR* grantee, int32_t held);

}  // namespace vyr::cli
