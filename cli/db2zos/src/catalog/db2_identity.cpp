// DB2 for z/OS: id 12, "DB2ZOS", its property bits (no 0x400000) and " for DB2 z/OS".
#include "catalog/db2_identity.h"

#include "vyr/types.h"

namespace vyr::db2 {

const Db2Identity& db2_build_identity() {
  static const Db2Identity kZos{VYR_DBMS_DB2ZOS, "DB2ZOS", 0x100006A, " for DB2 z/OS", true};
  return kZos;
}

}  // namespace vyr::db2
