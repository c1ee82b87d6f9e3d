// A layer's grid index on its adds table, "A<layer id>_IX1_a", with the layer's grid sizes
// and its keyword's storage (a file of its own: the z/OS build asks the Spatial
// Extender's procedure for it).
#include <string>

#include "catalog/db2_dbtune.h"
#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "layers/db2_layer_index_parts.h"
#include "tables/db2_layer_index_metadata.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kAIndexShape = 7;

}  // namespace

// Builds one CREATE INDEX text from the registration, the layer's grid sizes and its keyword, then
// runs it. A first grid size of 0 or less returns 0 with nothing created, so success doesn't prove
// the index exists.
int db_layer_enable_adds_index(DB_INSTANCE* inst, const QO_LAYER& layer, int64_t registration_id) {
  if (layer.gsize1 <= 0) return 0;
  DB_REGINFO reg{};
  if (int rc = db_layer_registration_by_id(inst, registration_id, &reg)) return rc;
  // reg starts zeroed, so an id still 0 after a successful lookup means no registration was filled
  // in, and the layer's own names stand in.
  const Text database = reg.registration_id ? vyr::core::wstr(reg.database_name) : vyr::core::wstr(layer.database_name);
  const Text owner = reg.registration_id ? vyr::core::wstr(reg.owner) : vyr::core::wstr(layer.owner);
  const Text index = db_make_adds_index_name(db_layer_index_name(layer.layer_id));
  const Text column = db_delimited_identifier(vyr::core::wstr(layer.spatial_column));
  if (column.empty()) return QO_INVALID_NAME;
  // Layer 12 gets index A12_IX1_a. The closing blank keeps the storage text appended below apart
  // from the grid list.
  Text sql = u"CREATE INDEX " + index + u" ON " + db_make_adds_table_name(inst, registration_id, database, owner) +
             u" (" + column + u") EXTEND USING db2gse.spatial_index (" + db_grid_size_text(layer.gsize1) + u"," +
             db_grid_size_text(layer.gsize2) + u"," + db_grid_size_text(layer.gsize3) + u") ";
  // Without a keyword the statement ends at the grid sizes.
  if (layer.layer_config[0]) {
    Text storage;
    if (int rc = db_layer_keyword_param(inst, layer.layer_config, reg.object_flags, kAIndexShape, &storage)) return rc;
    sql += storage;
  }
  const int rc = db_execute_ddlsql(inst, sql, true, 3);
  if (rc == 0) return 0;
  // The log shows the extended error's code, while the caller gets what db_xerr_append_index_name
  // returns for rc.
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_enable_adds_indices Execute Error (%d) creating index %U\n",
                   int(inst->common.xerr.code), index.c_str());
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL stmt <%U>\n", sql.c_str());
  return db_xerr_append_index_name(inst, rc, index);
}

}  // namespace vyr::db2
