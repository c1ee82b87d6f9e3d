/*
 * Answers what shape type, spatial reference and flags a table's column has. The shared part
 * checks the arguments, sets defaults and parses the name, while the probe supplies the build's
 * own parser, property query and number for no spatial reference.
 */
#include "vyr/light/odbc/light_shape_type.h"

#include <new>
#include <string>

#include "vyr/common/backend.h"
#include "vyr/common/shape_type_answers.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/names.h"

namespace vyr::light {

int db_table_shape_type_with(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                             int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                             int32_t* index_dims, double* envelope, double* envelope2, const TableShapeProbe& probe) {
  if (!inst || !table || !column || !shape_type || !srid || !shape_flags) return QO_INVALID_POINTER;
  // Error state and outputs are reset before anything can fail in the DBMS, so a failed probe does
  // not leave the caller's old values standing.
  vyr_xerr_clear(&common_state(inst)->xerr);
  *shape_type = 0, *srid = probe.no_srid, *shape_flags = 0;
  vyr::common::db_shape_type_reserved_answers(cs_kind, index_dims, envelope, envelope2);
  try {
    // A null user means the session's current user, who then owns a table named without an owner.
    const std::u16string default_owner = user ? std::u16string(user) : vyr::common::backend().current_user(inst);
    VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
    if (int rc = probe.parse(inst, table, default_owner.c_str(), nullptr, owner, name)) return rc;
    return probe.properties(inst, owner, name, column, shape_type, srid, shape_flags);
  } catch (const std::bad_alloc&) {
    // The strings above may throw; callers expect a code, not an exception.
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::light
