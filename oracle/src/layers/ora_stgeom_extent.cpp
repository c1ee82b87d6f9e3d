// ST_Geometry column extents on Oracle: aggregates over the values' envelope attributes.
#include "layers/ora_stgeom_extent.h"

#include <string>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_cursor.h"
#include "stream/ora_grid_layer.h"
#include "vyr/common/grid_stats.h"
#include "vyr/core/errlog.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// The eight aggregates over the values the condition keeps: 0 with the non-NULL ones
// written; no row writes nothing. The failure as the statement layer mapped it.
int read_aggregates(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                    const char16_t* condition, double envelope[4], double zm[4]) {
  // Identifiers cannot be bound, so owner, table and column are joined into the SQL text, and each
  // must pass the name check before that happens.
  const std::u16string o = owner, t = table, k = column;
  for (const std::u16string* name : {&o, &t, &k})
    if (int rc = db_ddl_name_check(*name); rc != 0) return rc;
  // Oracle reaches an object column's attributes only through a table alias, hence the prefix:
  // column SHAPE gives "a.SHAPE.", and the first aggregate becomes MIN(a.SHAPE.minx).
  const std::u16string a = u"a." + k + u".";
  std::u16string where = condition;
  // Each %A in the condition becomes the prefix, so "%Aentity != 0" turns into "a.SHAPE.entity !=
  // 0". The search resumes behind the inserted text, so a column name that itself contains %A
  // cannot make the loop run forever.
  for (size_t at = where.find(u"%A"); at != std::u16string::npos; at = where.find(u"%A", at + a.size()))
    where.replace(at, 2, a);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT MIN(" + a + u"minx), MIN(" + a + u"miny), MAX(" + a + u"maxx), MAX(" + a + u"maxy), MIN(" +
                         a + u"minz), MAX(" + a + u"maxz), MIN(" + a + u"minm), MAX(" + a + u"maxm) FROM " + o + u"." +
                         t + u" a WHERE " + where);
  if (rc != 0) return rc;
  rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  // Results in the select's order: the envelope, then z and m as min and max pairs.
  double* out[8] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3], &zm[0], &zm[2], &zm[1], &zm[3]};
  // Aggregates over no values still give one row, of NULLs, and the indicator test then keeps the
  // caller's numbers. A failure stops the loop with the earlier results already written, so the
  // arrays may be partly updated.
  for (int i = 0; i < 8 && rc == 0; ++i) {
    int ind = 0;
    double v = 0;
    rc = c.getDouble(i + 1, &ind, &v);
    if (rc == 0 && ind != vyr::common::kCursorNull) *out[i] = v;
  }
  return rc;
}

}  // namespace

int db_stgeom_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, double envelope[4], double zm[4]) {
  if (!inst || !owner || !table || !column || !envelope || !zm) return QO_INVALID_POINTER;
  // Wider than the condition in db_stgeom_get_extents: a value with numpts 0 but a non-zero len
  // counts here and is left out there.
  const int rc = read_aggregates(inst, owner, table, column,
                                 u"%Aentity != 0 AND (%Anumpts != 0 OR (%Anumpts = 0 AND %Alen != 0))", envelope, zm);
  // Names refused before anything was sent are not logged, as there is no database code to report
  // for them.
  if (rc != 0 && rc != QO_INVALID_NAME && rc != QO_NAME_TOO_LONG)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_stgeom_get_spatial_extent() OCI bind error (%d).\n",
                     inst->common.xerr.dbms_code);
  return rc;
}

int db_stgeom_get_extents(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  // Seeded from the record so that a NULL aggregate keeps the present bound: a column without z
  // values leaves minz and maxz as they were. Working on copies also keeps the record whole when
  // the read fails halfway.
  double envelope[4] = {layer->minx, layer->miny, layer->maxx, layer->maxy};
  double zm[4] = {layer->minz, layer->minm, layer->maxz, layer->maxm};
  const int rc = read_aggregates(inst, layer->owner, layer->table_name, layer->spatial_column,
                                 u"%Aentity != 0 and %Anumpts != 0", envelope, zm);
  if (rc != 0) {
    // An unknown column or attribute is reported by its code alone.
    if (rc != QO_COLUMN_NOEXIST && rc != QO_INVALID_NAME && rc != QO_NAME_TOO_LONG)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_get_extents() Fetch Error (%d)\n",
                       inst->common.xerr.dbms_code);
    return rc;
  }
  layer->minx = envelope[0], layer->miny = envelope[1], layer->maxx = envelope[2], layer->maxy = envelope[3];
  layer->minz = zm[0], layer->minm = zm[1], layer->maxz = zm[2], layer->maxm = zm[3];
  // Runs last, with the record already changed; an error from here comes back with the new extent
  // standing in the record.
  return DB_sp_layers_def_update_extent(inst, layer->layer_id, envelope, zm);
}

int db_stgeom_calculate_grid_sizes(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                   const VYRWCHAR* column, const double extent[4], const KxCoordRef* ref,
                                   int32_t entity_flags, int64_t count, double* grid1, double* grid2,
                                   double* grid3) {
  if (!inst || !owner || !table || !column || !extent || !ref || !grid1 || !grid2 || !grid3)
    return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *grid1 = *grid2 = *grid3 = 0;
  // None of these bits set means points only, and the density shortcut is tried before any query
  // is sent.
  if (!(entity_flags & 0x4001c)) {
    const double w = extent[2] - extent[0], h = extent[3] - extent[1];
    // Written as !(w > 0) so that NaN is caught along with zero and negative sizes. Points all on
    // one vertical line give w = 0 and return 0 with all three grids at 0.
    if (!(w > 0) || !(h > 0)) return 0;
    // Without a count the estimator decides: no size from a division by nothing.
    if (count > 0) {
      if (int rc = vyr::common::db_spix_point_density_grid(w, h, count, ref->xyunits, grid1); rc != 0) return rc;
      // A non-zero grid1 settles it with one level; zero means the shortcut found no usable size,
      // and the envelopes are queried instead.
      if (*grid1 != 0) return 0;
    }
  }
  const std::u16string o = owner, t = table, k = column;
  for (const std::u16string* name : {&o, &t, &k})
    if (int rc = db_ddl_name_check(*name); rc != 0) return rc;
  const std::u16string b = u"b." + k + u".";
  // Both forms select the same four columns in the same order, so the estimator reads either one:
  // a single row for the whole column with flag 0x2, otherwise a row for each non-NULL value.
  const std::u16string sql =
      (entity_flags & 0x2)
          ? u"SELECT MIN(" + b + u"minx),MIN(" + b + u"miny),MAX(" + b + u"maxx),MAX(" + b + u"maxy) FROM " + o + u"." +
                t + u" b WHERE b." + k + u" IS NOT NULL"
          : u"SELECT " + b + u"minx," + b + u"miny," + b + u"maxx," + b + u"maxy FROM " + o + u"." + t + u" b WHERE b." +
                k + u" IS NOT NULL";
  return db_grid_estimate_from_envelopes(inst, ref, sql, "db_stgeom_calculate_grid_sizes Error (%d)\n", grid1, grid2,
                                         grid3);
}

}  // namespace vyr::ora
