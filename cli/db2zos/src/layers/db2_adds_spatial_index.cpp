// A layer's grid index on its adds table on DB2 for z/OS, "A<layer id>_IX1_a": built by
// the Spatial Extender's ST_create_index in the adds table's schema with the layer's
// grid sizes; a failure names the index in the extended error.
#include <string>

#include "catalog/db2_gse.h"
#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "layers/db2_layer_index_parts.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

int db_layer_enable_adds_index(DB_INSTANCE* inst, const QO_LAYER& layer, int64_t registration_id) {
  if (layer.gsize1 <= 0) return 0;
  DB_REGINFO reg{};
  if (int rc = db_layer_registration_by_id(inst, registration_id, &reg)) return rc;
  const std::u16string database =
      reg.registration_id ? vyr::core::wstr(reg.database_name) : vyr::core::wstr(layer.database_name);
  const std::u16string owner = reg.registration_id ? vyr::core::wstr(reg.owner) : vyr::core::wstr(layer.owner);
  const std::u16string index = db_make_adds_index_name(db_layer_index_name(layer.layer_id));
  TableName adds;
  if (int rc = db_parse_table_name(inst, db_make_adds_table_name(inst, registration_id, database, owner), owner, false,
                                   &adds))
    return rc;
  const int rc = db_sp_gsespatialindex_def_create(inst, &layer, db_unquote_identifier(adds.table).c_str(), index.c_str());
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sqltype_create_index Execute Error (%d) creating index %U\n", rc,
                   index.c_str());
  inst->common.xerr.code = rc;
  return db_xerr_append_index_name(inst, rc, index);
}

}  // namespace vyr::db2
