#include "tables/db2_keyset_declare.h"

namespace vyr::db2 {

const KeysetDeclaration& db_keyset_declaration() {
  static const KeysetDeclaration kDb2{u" WITH REPLACE", false};
  return kDb2;
}

}  // namespace vyr::db2
