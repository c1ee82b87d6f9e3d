/*
 * Answers which DBMS the build serves, from one constant record.
 */
#include "catalog/db2_identity.h"

#include "vyr/types.h"

namespace vyr::db2 {

const Db2Identity& db2_build_identity() {
  static const Db2Identity kDb2{VYR_DBMS_DB2, "DB2LUW", 0x140006A, " for DB2", false};
  return kDb2;
}

}  // namespace vyr::db2
