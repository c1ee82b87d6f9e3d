// DB2 for z/OS declares a temporary table without a replace option: a create while the
// connection's table is there drops it first and declares it again, so the caller always
// gets the name of a table just declared.
#include "tables/db2_keyset_declare.h"

namespace vyr::db2 {

const KeysetDeclaration& db_keyset_declaration() {
  static const KeysetDeclaration kZos{u"", true};
  return kZos;
}

}  // namespace vyr::db2
