/*
 * Fills in the buffer sizes of input descriptors by column type, with number types sized first and
 * blobs and dates taken from the caller's InputDescSizes.
 */
#include "vyr/common/input_desc_sizes.h"

#include "vyr/common/number_type_bytes.h"

namespace vyr::common {

int32_t db_input_desc_size(int32_t type, const InputDescSizes& sizes) {
  if (int32_t bytes = db_number_type_bytes(type)) return bytes;
  switch (type) {
    case DB_CT_BLOB: return sizes.blob;
    case DB_CT_DATE: return sizes.date;
    default: return 0;
  }
}

// An entry whose type yields size 0 keeps the size it came with, as does a string.
void db_input_desc_set_sizes(DB_INPUT_DESC* defs, int32_t count, const InputDescSizes& sizes) {
  for (int32_t i = 0; defs && i < count; ++i) {
    if (defs[i].type == DB_CT_STRING)
      defs[i].type = DB_CT_NSTRING;  // narrow texts bind as wide
    else if (int32_t size = db_input_desc_size(defs[i].type, sizes))
      defs[i].size = size;
  }
}

}  // namespace vyr::common
