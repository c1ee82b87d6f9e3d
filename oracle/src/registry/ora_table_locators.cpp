// The locators a registered table is linked to: rows of class "VYR internal", property
// "Locator ID" of the metadata table, the table's name and owner bound.
#include <cstdlib>
#include <string>

#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "tables/ora_locators.h"
#include "vyr/backend/registry.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::ora;

extern "C" {

// Gathers the ids in a malloc'ed array that the caller frees. A table without locators gives 0
// with a null array and count 0; a failure past the pointer checks leaves the same empty outputs
// with an error code.
int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count) {
  if (!inst || !reg || !ids || !count) return QO_INVALID_POINTER;
  *ids = nullptr;
  *count = 0;
  vyr_xerr_clear(&inst->common.xerr);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT TO_NUMBER(prop_value) FROM " + db_make_metadata_table_name(inst) +
                         u" WHERE object_name = :object_name AND object_owner = :object_owner AND object_type = 1 AND "
                         u"class_name = 'VYR internal' AND property = 'Locator ID'");
  if (rc == 0) rc = c.setWString(1, 0, reg->table_name);
  if (rc == 0) rc = c.setWString(2, 0, reg->owner);
  // execute() already stands on the first row, so the body reads before the first fetch(). Any
  // nonzero code ends the loop, the normal end of rows included.
  for (rc = rc == 0 ? c.execute() : rc; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int32_t id = 0;
    if ((rc = c.getInt(1, &ind, &id)) != 0) break;
    // The result goes to a separate pointer because a failed realloc leaves the old array
    // allocated, and the cleanup below must still free it.
    auto* grown = static_cast<int32_t*>(std::realloc(*ids, size_t(*count + 1) * sizeof(int32_t)));
    if (!grown) {
      rc = QO_OUT_OF_MEMORY;
      break;
    }
    *ids = grown;
    (*ids)[(*count)++] = id;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  std::free(*ids);
  *ids = nullptr;
  *count = 0;
  if (rc == QO_OUT_OF_MEMORY) return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_get_locator() Fetch Error(%d)\n",
                   c.lastError().native);
  return QO_DB_IO_ERROR;
}

// Deletes the link first and then queries the table's locators; *last stays 0 unless both steps
// succeed.
int DB_registered_table_delete_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t locator_id, int32_t* last) {
  if (!inst || !reg || !last) return QO_INVALID_POINTER;
  *last = 0;
  try {
    // The table's name and owner are bound by the delete; the rest are the engine's own.
    const std::u16string where = u"class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value = '" +
                                 vyr::core::widen(std::to_string(locator_id)) + u"'";
    // The id is compared as text, so 42 becomes prop_value = '42'; built from an integer, it
    // cannot break the quoting.
    if (int rc = DB_sp_metadata_def_delete_by_where(inst, reg, where.c_str())) return rc;
    int32_t only = 0;
    // An I/O error here is returned although the delete has already been carried out.
    if (db_table_has_any_locator(inst, vyr::core::wstr(reg->table_name), vyr::core::wstr(reg->owner), locator_id,
                                 &only) == QO_DB_IO_ERROR)
      return QO_DB_IO_ERROR;
    *last = only;
    return 0;
  } catch (const std::bad_alloc&) {
    // Building the strings can throw, and the exception must not leave an extern "C" function.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
