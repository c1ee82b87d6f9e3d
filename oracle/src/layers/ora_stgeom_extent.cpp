// ST_Geometry column extents on Oracle: aggregates over the values' envelope attributes.
#include "layers/ora_stgeom_extent.h"

#include <string>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

int db_stgeom_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, double envelope[4], double zm[4]) {
  if (!inst || !owner || !table || !column || !envelope || !zm) return QO_INVALID_POINTER;
  const std::u16string o = owner, t = table, k = column;
  for (const std::u16string* name : {&o, &t, &k})
    if (int rc = db_ddl_name_check(*name); rc != 0) return rc;
  const std::u16string a = u"a." + k + u".";
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT MIN(" + a + u"minx), MIN(" + a + u"miny), MAX(" + a + u"maxx), MAX(" + a + u"maxy), MIN(" +
                         a + u"minz), MAX(" + a + u"maxz), MIN(" + a + u"minm), MAX(" + a + u"maxm) FROM " + o + u"." +
                         t + u" a WHERE " + a + u"entity != 0 AND (" + a + u"numpts != 0 OR (" + a + u"numpts = 0 AND " +
                         a + u"len != 0))");
  if (rc != 0) return rc;
  rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  // Results in the select's order: the envelope, then z and m as min and max pairs.
  double* out[8] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3], &zm[0], &zm[2], &zm[1], &zm[3]};
  for (int i = 0; i < 8 && rc == 0; ++i) {
    int ind = 0;
    double v = 0;
    rc = c.getDouble(i + 1, &ind, &v);
    if (rc == 0 && ind != vyr::common::kCursorNull) *out[i] = v;
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_stgeom_get_spatial_extent() OCI bind error (%d).\n",
                     inst->common.xerr.dbms_code);
    return rc;
  }
  return 0;
}

}  // namespace vyr::ora
