#include "vyr/common/input_desc_sizes.h"

namespace vyr::common {

void db_input_desc_set_sizes(DB_INPUT_DESC* defs, int32_t count, const InputDescSizes& sizes) {
  for (int32_t i = 0; defs && i < count; ++i) {
    switch (defs[i].type) {
      case DB_CT_SMALLINT: defs[i].size = 2; break;
      case DB_CT_INTEGER:
      case DB_CT_FLOAT: defs[i].size = 4; break;
      case DB_CT_DOUBLE:
      case DB_CT_INT64: defs[i].size = 8; break;
      case DB_CT_STRING: defs[i].type = DB_CT_NSTRING; break;  // narrow texts bind as wide
      case DB_CT_BLOB: defs[i].size = sizes.blob; break;
      case DB_CT_DATE: defs[i].size = sizes.date; break;
      default: break;
    }
  }
}

}  // namespace vyr::common
