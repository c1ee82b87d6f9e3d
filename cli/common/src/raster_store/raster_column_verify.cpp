#include "vyr/cli/raster_store/raster_column_verify.h"

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// Storage kinds 0 and 1 are the side tables; from this one on the rasters live elsewhere.
constexpr int32_t kRasterStorageGeoRaster = 2;

// A name into a record field of N characters; -66 when it does not fit.
template <size_t N>
int set_field(VYRWCHAR (&field)[N], const Text& value) {
  if (value.size() >= N) return QO_INVALID_PARAM_VALUE;
  value.copy(field, value.size());
  field[value.size()] = 0;
  return 0;
}

}  // namespace

int db_rastercolumn_verify_table(const RasterVerifyPolicy& p, DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  // These builds keep a column's rasters in its side tables: a column asked to keep them
  // in GeoRaster objects or ST_Raster values would be made as side tables all the same.
  if (((column->rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) >> 16) >= kRasterStorageGeoRaster)
    return QO_OPERATION_NOT_AVAILABLE;
  const Text user = p.current_user(inst);
  Text owner_of_name, table;
  if (int rc = p.split(inst, vyr::core::wstr(column->table_name), &owner_of_name, &table)) return rc;
  if (!p.same_name(owner_of_name, user)) return QO_NOT_OWNER;
  Text owner = vyr::core::wstr(column->owner);
  if (owner.empty()) {
    owner = user;
  } else {
    if (owner[0] != u'"') owner = p.fold(owner);
    if (!p.same_name(owner, user)) return QO_NOT_OWNER;
  }
  const Text raster = p.fold(vyr::core::wstr(column->column_name));
  if (MUB_wstrcasecmp(table.c_str(), raster.c_str()) == 0) return QO_TABLE_NAMED_LIKE_COLUMN;
  if (int rc = set_field(column->owner, owner)) return rc;
  // A record without a database is the current database's, as reads by name find it.
  if (!column->database_name[0])
    if (int rc = set_field(column->database_name, p.current_database(inst))) return rc;
  if (int rc = set_field(column->column_name, raster)) return rc;
  if (int rc = set_field(column->table_name, p.fold(table))) return rc;
  std::vector<DB_COLUMN_DEF> defs;
  if (int rc = p.describe(inst, owner + u"." + vyr::core::wstr(column->table_name), &defs)) return rc;
  for (const DB_COLUMN_DEF& def : defs) {
    if (MUB_wstrcasecmp(def.name, column->column_name) != 0) continue;
    if (def.type != DB_CT_INTEGER) return QO_INVALID_COLUMN_KIND;
    return def.nullable ? 0 : QO_COLUMN_NOT_NULLABLE;
  }
  return 0;
}

}  // namespace vyr::cli
