// A registered table's metadata rows deleted under a client's condition, which is checked
// as one expression and kept to the table's own rows by the bound conditions before it.
#include "tables/ifx_metadata_calls.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/metadata_writes.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace ifx = vyr::informix;

extern "C" {

int DB_sp_metadata_def_delete_by_where(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* where) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // QO_NO_STATISTICS when no row of the table's matched, as the other back-ends answer.
  return ifx::db_metadata_unit(
      inst, [&] { return vyr::cli::db_metadata_def_delete_by_where(ifx::db_metadata_write_policy(), inst, reg, where); });
}

}  // extern "C"
