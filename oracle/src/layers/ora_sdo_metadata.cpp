// Oracle Spatial metadata rows without their DIMINFO collection.
#include "layers/ora_sdo_metadata.h"

#include <string>

#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

int db_sqltype_create_sdo_geom_metadata_table(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string sql = std::u16string(u"CREATE TABLE sdo_geom_metadata ") + u"(table_name NVARCHAR2(32), " +
                             u"column_name NVARCHAR2(32), " + u"diminfo MDSYS.SDO_DIM_ARRAY)";
  const int32_t rc = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (rc == 0 || rc == 955) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error creating SDO_GEOM_METATADATA table\n");
  return rc;
}

int db_sqltype_delete_sdo_geom_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                        int32_t release) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  const std::u16string target = release >= kSdoViewsRelease ? u"USER_SDO_GEOM_METADATA" : u"SDO_GEOM_METADATA";
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"DELETE FROM " + target + u" WHERE table_name = :table_name AND column_name = :column_name");
  if (rc == 0) rc = c.setWString(1, 0, table);
  if (rc == 0) rc = c.setWString(2, 0, column);
  if (rc == 0) rc = c.execute();
  if (rc == 0 || rc == QO_TABLE_NOEXIST) return 0;
  return c.lastError().native ? int(c.lastError().native) : rc;
}

int db_is_object_view(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name) {
  if (!inst || !owner || !name) return 0;
  std::u16string o(owner), n(name);
  if (o.size() >= 2 && o.front() == u'"' && o.back() == u'"') o = o.substr(1, o.size() - 2);
  if (n.size() > 159) n.resize(159);
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table");
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, n.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == 0) return 1;
  if (rc != QO_NO_MORE_ROWS)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_is_object_view::OCI Exec/Fetch error (%d).\n", rc);
  return 0;
}

}  // namespace vyr::ora
