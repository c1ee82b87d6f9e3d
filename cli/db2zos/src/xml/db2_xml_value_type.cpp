// DB2 for z/OS generates XML value index keys as VARCHAR(100) or DECFLOAT only: dates
// and timestamps have no value index there.
#include "xml/db2_xml_value_type.h"

namespace vyr::db2 {

const char16_t* db_xml_value_index_type(int32_t data_type) {
  switch (data_type) {
    case 1:
    case 3: return u"varchar(100)";
    case 2: return u"decfloat";
    default: return nullptr;
  }
}

}  // namespace vyr::db2
