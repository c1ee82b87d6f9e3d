// The pyramid of a GeoRaster value after a stream's update wrote its row: deleted for
// level 0, generated to the level asked for, or to as many levels as the raster's size
// in blocks allows. The row is the one the update's condition (or its row id) selects.
// The block commits nothing itself: the caller's transaction decides, and outside one
// the pyramid is committed on success as every raster write is.
#include <cstdint>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "raster_store/ora_geor_query.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_change_stream.h"
#include "stream/ora_insert_rows.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_tile_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

constexpr int32_t kOraNoData = 1403;

// Halvings of a size before it fits one block: the whole part of log2(size / block).
int32_t halvings(int32_t size, int32_t block) {
  int32_t n = 0;
  if (block <= 0) return 0;
  while ((int64_t(block) << (n + 1)) <= int64_t(size)) ++n;
  return n;
}

const char16_t* resampling_name(int32_t kind) {
  switch (kind) {
    case 1: return u"NN";
    case 2: return u"BILINEAR";
    case 3: return u"CUBIC";
    default: return nullptr;
  }
}

using PyramidRow = OraRasterUpdateRow;

int32_t pyramid_row(DB_STREAM* s, const QO_RASTERCOLUMN& column, void* const* values, bool by_id, PyramidRow* out) {
  const OraChangeStream* c = s->change;
  int64_t id = 0;
  const int64_t* id_value = nullptr;
  if (by_id && c && c->update_kind != OraChangeStream::kWhere && c->update_kind != OraChangeStream::kNone &&
      c->key_in_values) {
    if (!values || c->defs.empty()) return QO_INVALID_POINTER;
    const size_t last = c->columns.size() - 1;
    if (last >= c->defs.size() || !values[last]) return QO_INVALID_POINTER;
    id = db_insert_row_id(c->defs[last], values[last]);
    id_value = &id;
  }
  return db_raster_update_row(s, column, by_id, id_value, out);
}

int32_t bind_row(DB_STREAM* s, DB_VYA* vya, PyramidRow* row) { return db_raster_bind_update_row(s, vya, row); }

int32_t update_pyramid(DB_STREAM* s, const DB_REGINFO* registration, void* const* values,
                       const QO_RASTERCOLUMN* column, const QO_RASTERATTRIBUTE* attribute, bool by_id) {
  if (!s || !s->common.instance || !column || !attribute) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  if (registration && registration->registration_id > 0 && (registration->object_flags & DB_REG_MULTIVERSION))
    return QO_VERSIONED_ROWID_RENAME;
  int32_t level = attribute->pyramid_level;
  if (level < -1) return QO_INVALID_PARAM_VALUE;
  PyramidRow row;
  if (int32_t rc = pyramid_row(s, *column, values, by_id, &row)) return rc;
  if (level == -1) {
    int32_t d[4] = {};
    if (int32_t rc = GeoRasterQuery(s).getDimension(*column, &row, by_id, d)) return rc;
    const int32_t across = halvings(d[0], d[2]), down = halvings(d[1], d[3]);
    level = across < down ? across : down;
  }
  Text call;
  if (level == 0) {
    // Also a raster of one block or less: it has no pyramid to generate.
    call = u"sdo_geor.deletePyramid (gr);";
  } else {
    const char16_t* resampling = resampling_name(attribute->interpolation);
    if (!resampling) return QO_INVALID_PARAM_VALUE;
    call = u"sdo_geor.generatePyramid (gr, 'rLevel=" + db_raster_number(level) + u", resampling=" + resampling +
           u"');";
  }
  const Text alias = !by_id && row.where.compare(0, 2, u"t.") == 0 ? u"t " : u"";
  const Text col = column->column_name;
  const Text sql = u"DECLARE gr mdsys.sdo_georaster; BEGIN SELECT " + col + u" INTO gr FROM " + row.table + u" " +
                   alias + u"WHERE " + row.where + u" FOR UPDATE; " + call + u" UPDATE " + row.table + u" " + alias +
                   u"SET " + col + u" = gr WHERE " + row.where + u" ; END;";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = s->sql_text.param_count + 1;
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc > 0) rc = db_map_execute_error(inst, rc);
  if (rc == 0) rc = bind_row(s, &vya, &row);
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    if (rc == kOraNoData) rc = QO_RASTER_NOEXIST;
    else if (rc != 0) rc = db_stream_statement_error(s, &vya, rc);
  }
  db_vya_free(&vya);
  if (rc == 0 && db_trans_in_user_trans(inst) == 0 && db_commit(inst) != OCI_SUCCESS) {
    DB_OCI_ERROR e{};
    db_instance_get_oci_error(&e, inst);
    db_stream_set_dbms_error(s, &e);
    rc = QO_DB_IO_ERROR;
  }
  return rc;
}

}  // namespace

}  // namespace vyr::ora

VYR_EXPORT int DB_geor_update_pyramid(DB_STREAM* stream, const DB_REGINFO* registration, void* const* values,
                                      const QO_RASTERCOLUMN* column, const QO_RASTERATTRIBUTE* attribute,
                                      int32_t by_id) {
  const int32_t rc = vyr::ora::update_pyramid(stream, registration, values, column, attribute, by_id != 0);
  if (rc == QO_DB_IO_ERROR && stream && stream->common.instance)
    MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR, "DB_geor_update_pyramid(): %U\n",
                     stream->common.xerr.message);
  return rc;
}
