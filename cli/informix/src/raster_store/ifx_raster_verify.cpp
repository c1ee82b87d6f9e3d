// A new raster column's business table checked on Informix (its names folded to the lower
// case the catalogue keeps), and the raster columns made on a base column's views.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "raster_store/ifx_raster_columns.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_defs.h"
#include "vyr/cli/raster_store/raster_column_verify.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Takes the name by reference and folds a copy, so the caller's text keeps its case: u"GIS.Roads"
// comes back as u"gis.roads".
Text raster_verify_fold(const Text& name) {
  Text s = name;
  for (char16_t& c : s) c = vyr::core::ascii_lower(c);
  return s;
}

// Reads the table's columns from the database itself, not from a registration (the null argument),
// and hands them over as a vector. A failed describe returns its code at once and leaves the
// caller's vector as it was.
int raster_verify_describe(DB_INSTANCE* inst, const Text& qualified, std::vector<DB_COLUMN_DEF>* columns) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = DB_table_describe_from_dbms(inst, qualified.c_str(), nullptr, &count, &defs)) return rc;
  // The definitions are copied before the array is freed, so the vector owns its own elements. A
  // count of 0 gives an empty vector, and freeing a null array does nothing.
  columns->assign(defs, defs + count);
  std::free(defs);
  return 0;
}

// The entries are matched to RasterVerifyPolicy by position, so their order must follow its
// fields; two neighbours of the same signature, such as the user and database readers, could be
// swapped without a compile error.
const vyr::cli::RasterVerifyPolicy kRasterVerifyPolicy{
    [](DB_INSTANCE* inst, const Text& name, Text* owner, Text* table) {
      vyr::common::ObjectName parsed;
      // A name that does not parse returns here, before either output is written.
      if (int rc = db_parse_table_name(inst, name.c_str(), inst->current_user, &parsed)) return rc;
      *owner = parsed.owner;
      *table = parsed.table;
      return 0;
    },
    [](const Text& a, const Text& b) { return vyr::core::wequal_nocase(a, b); },
    raster_verify_fold,
    [](const DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); },
    [](const DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_database); },
    raster_verify_describe,
};

}  // namespace

}  // namespace vyr::informix

extern "C" {

// Both pointers are tested before the guard, which is itself handed the instance; the check of the
// table then runs inside the guard's callback with the policy above.
int DB_rastercolumn_verify_table(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_verify_table error %d\n", [&] {
    return vyr::cli::db_rastercolumn_verify_table(vyr::informix::kRasterVerifyPolicy, inst, column);
  });
}

int DB_view_rastercolumn_get_ids(DB_INSTANCE* inst, int32_t base_rastercolumn_id, int32_t* count, int32_t** ids) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_view_rastercolumn_get_ids error %d\n", [&] {
    return vyr::cli::db_view_rastercolumn_get_ids(vyr::informix::db_raster_column_policy(), inst,
                                                  base_rastercolumn_id, count, ids);
  });
}

}  // extern "C"
