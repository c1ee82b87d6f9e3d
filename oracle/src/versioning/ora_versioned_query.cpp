#include "versioning/ora_versioned_query.h"

#include <cstdlib>
#include <new>

#include "versioning/ora_version_query.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {

int32_t db_query_versioned_table(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const QO_LAYER* layer,
                                 const VYRWCHAR* table, int32_t index, std::u16string* text, int32_t* binds_lineage) {
  if (!inst || !select || !table || !text || !binds_lineage) return QO_INVALID_POINTER;
  *binds_lineage = 0;
  // The state's lineage as a bound subquery, whatever text the caller holds: the
  // statement stays the same when the stream moves to another state.
  DB_STATE_INFO state{};
  state.state_id = select->state_id;
  state.lineage_name = select->lineage_name;
  VYRWCHAR* lineage = nullptr;
  if (int rc = DB_state_lineage_string(inst, &state, nullptr, 0, &lineage, 1, 0, 0)) return rc;
  DB_STATE_SELECT bound = *select;
  bound.lineage_text = lineage;
  // A log file or keyset restricts the query outside the derived table.
  bound.log = nullptr;
  OraVersionedRead read;
  read.layer = layer;
  read.stream = true;
  VYRWCHAR* out = nullptr;
  int rc = db_state_select_generate_sql(inst, &read, &bound, nullptr, table, nullptr, index, 0, &out, 0, nullptr);
  std::free(lineage);
  // Binds the stream has no values for are not asked of it.
  if (rc == 0 && (read.lf_data_id_bound || read.keyset_bound || read.numtab_bound)) rc = QO_OPERATION_NOT_AVAILABLE;
  try {
    if (rc == 0) {
      *text = out ? std::u16string(out) : std::u16string();
      *binds_lineage = text->find(u":source_state_id") != std::u16string::npos ? 1 : 0;
    }
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  std::free(out);
  return rc;
}

}  // namespace vyr::ora
