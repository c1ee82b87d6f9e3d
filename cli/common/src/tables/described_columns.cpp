#include "vyr/cli/tables/described_columns.h"

#include <cstdlib>
#include <cstring>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_hand_out_column_defs(const std::vector<DB_COLUMN_DEF>& defs, DB_COLUMN_DEF** out, int16_t* count,
                            const DB_COLUMN_DEF** spatial, int* spatial_count) {
  *spatial = nullptr;
  *spatial_count = 0;
  const size_t n = defs.size();
  // One element at least: an empty list is still the caller's to free.
  auto* copy = static_cast<DB_COLUMN_DEF*>(std::calloc(n ? n : 1, sizeof(DB_COLUMN_DEF)));
  if (!copy) return QO_OUT_OF_MEMORY;
  if (n) std::memcpy(copy, defs.data(), n * sizeof(DB_COLUMN_DEF));
  *out = copy;
  *count = int16_t(n);
  for (const DB_COLUMN_DEF& d : defs)
    if (d.type == DB_CT_SHAPE) {
      *spatial = &d;
      ++*spatial_count;
    }
  return 0;
}

int db_metadata_columns_from_defs(DB_TABLE_METADATA* md, const std::vector<DB_COLUMN_DEF>& defs,
                                  const std::function<int(size_t index, DB_COLUMN_METADATA& column)>& spatial) {
  const size_t n = defs.size();
  md->columns = static_cast<DB_COLUMN_METADATA*>(std::calloc(n ? n : 1, sizeof(DB_COLUMN_METADATA)));
  if (!md->columns) return QO_OUT_OF_MEMORY;
  md->column_count = int32_t(n);
  for (size_t i = 0; i < n; ++i) {
    const DB_COLUMN_DEF& d = defs[i];
    DB_COLUMN_METADATA& c = md->columns[i];
    vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, vyr::core::wstr(d.name));
    c.column_type = d.type;
    c.size = d.size;
    c.decimal_digits = d.decimal_digits;
    c.has_decimals = d.decimal_digits > 0 ? 1 : 0;
    c.nullable = d.nullable ? 1 : 0;
    if (int rc = spatial(i, c)) return rc;
  }
  return 0;
}

}  // namespace vyr::cli
