/*
 * Maps tag data types 1 to 5 to SQL type names, with 1 and 3 sharing one.
 */
#include "xml/db2_xml_value_type.h"

namespace vyr::db2 {

const char16_t* db_xml_value_index_type(int32_t data_type) {
  switch (data_type) {
    case 1:
    case 3: return u"varchar hashed";
    case 2: return u"double";
    case 4: return u"date";
    case 5: return u"timestamp";
    default: return nullptr;
  }
}

}  // namespace vyr::db2
