// The raster of the row a stream's update selects: the update's checked condition (never
// the client's text as such) or its row's key, the stream's parameters bound, one row
// expected. Block-table storage keeps the raster id in the column itself.
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_change_stream.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_stream.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_tile_stream.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/common/raster_id_answer.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

constexpr int32_t kRidNoData = 1403;

bool rid_same_name(const VYRWCHAR* a, const VYRWCHAR* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// An ST_Raster value keeps its raster's bands and a GeoRaster value describes them: they
// come with its id.
int32_t rid_query(DB_STREAM* s, const DB_REGINFO* registration, const DB_STATE_SELECT* state, const VYRWCHAR* column,
                  const int64_t* row_value, bool use_row_value, int32_t* raster_id,
                  std::vector<QO_RASTERBAND>* bands) {
  if (s->raster.column_id <= 0) return QO_NO_RASTER_COLUMN;
  // The stream's raster column asked by name: the id the caller or the tile query holds.
  if (column && rid_same_name(column, s->raster.column)) {
    if (use_row_value) {
      if (!row_value) return QO_INVALID_POINTER;
      *raster_id = int32_t(*row_value);
    } else {
      *raster_id = s->tiles ? s->tiles->current_raster_id : 0;
    }
    return 0;
  }
  QO_RASTERCOLUMN c{};
  if (int32_t rc = DB_rastercolumn_get_info_by_id(s->common.instance, s, s->raster.column_id, &c)) return rc;
  const int32_t kind = db_raster_storage_kind(c);
  // A versioned table's update in a state sees its row through the state; edits that go
  // straight to the table read it as it is.
  if (registration && (registration->object_flags & DB_REG_MULTIVERSION)) {
    const int32_t rc = db_state_update_raster_id(s, c, state, row_value, use_row_value, raster_id, bands);
    if (rc != QO_NOT_SET_UP) return rc;
  }
  OraRasterUpdateRow row;
  if (int32_t rc = db_raster_update_row(s, c, use_row_value, use_row_value ? row_value : nullptr, &row)) return rc;
  // An ST_Raster or GeoRaster value carries its raster's id: the condition may name the
  // table "t".
  const bool object = kind == kRasterStRaster || kind == kRasterGeoRaster;
  const bool aliased = object && row.where.size() >= 2 && (row.where[0] == u't' || row.where[0] == u'T') &&
                       row.where[1] == u'.';
  const std::u16string sql = u"SELECT " + std::u16string(c.column_name) + u" FROM " + row.table +
                             (aliased ? u" t" : u"") + u" WHERE " + row.where;
  DB_VYA vya;
  db_vya_init(s->common.instance, &vya);
  vya.bind_count = s->sql_text.param_count + 1;
  vya.define_count = 1;
  int32_t value = 0;
  int16_t ind = 0;
  OraStRasterFetch values;
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc > 0) rc = db_map_execute_error(s->common.instance, rc);
  if (rc == 0 && object)
    rc = kind == kRasterGeoRaster ? db_init_georaster_array(s, &vya, 1, 1, &values)
                                  : db_init_st_raster_array(s, &vya, 1, 1, &values);
  else if (rc == 0 && db_vya_define_by_pos(&vya, 1, &value, sizeof value, SQLT_INT, &ind, nullptr, nullptr) != 0)
    rc = db_stream_statement_error(s, &vya, QO_DB_IO_ERROR);
  if (rc == 0) rc = db_raster_bind_update_row(s, &vya, &row);
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    if (rc == kRidNoData) rc = QO_RASTER_NOEXIST;
    else if (rc != 0) rc = db_stream_statement_error(s, &vya, rc);
  }
  std::u16string data_table;
  if (rc == 0 && object) {
    bool none = true;
    rc = kind == kRasterGeoRaster ? db_geor_fetched_id(s, values, 0, &value, &none, &data_table)
                                  : db_st_raster_fetched_id(s, values, 0, &value, &none);
    if (none) ind = OCI_IND_NULL;
    if (rc == 0 && kind == kRasterStRaster) rc = db_st_raster_fetched_bands(s, values, 0, c.rastercolumn_id, bands);
  }
  if (rc == 0) {
    *raster_id = ind == OCI_IND_NULL ? 0 : value;
    // A second row: the condition does not name one raster.
    if (db_vya_fetch(&vya, 1) == 0) {
      *raster_id = 0;
      bands->clear();
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "DB_stream_query_raster_id(): %s\n",
                       "selection not unique");
      rc = QO_FUNCTION_NOT_SUPPORTED;
    }
  }
  // A GeoRaster value's bands are in its metadata document.
  if (rc == 0 && kind == kRasterGeoRaster && *raster_id > 0) rc = db_geor_query_bands(s, c, *raster_id, bands);
  // The stream's GeoRaster tile writes and pixel reads go to the raster read here.
  if (kind == kRasterGeoRaster)
    if (int32_t kept = db_stream_keep_geor_value(s, rc == 0 ? *raster_id : 0, data_table); kept && rc == 0) rc = kept;
  db_vya_free(&vya);
  return rc;
}

}  // namespace

int32_t db_raster_update_row(DB_STREAM* s, const QO_RASTERCOLUMN& column, bool by_id, const int64_t* id_value,
                             OraRasterUpdateRow* out) {
  const OraChangeStream* c = s->change;
  if (!c || c->update_kind == OraChangeStream::kNone) return QO_NOT_SET_UP;
  out->table = c->owner + u"." + c->table;
  if (!by_id) {
    out->where = c->where;
  } else {
    if (c->update_kind == OraChangeStream::kWhere) return QO_NOT_SET_UP;
    out->where = c->key;
    if (c->key_in_values) {
      if (!id_value) return QO_INVALID_POINTER;
      out->id_bind = ":a" + std::to_string(c->columns.size());
      out->id_name = out->id_bind.c_str();
      out->id = int32_t(*id_value);
    }
  }
  // Without a condition every row would be selected: a raster operation is one row's.
  if (out->where.empty()) return QO_NOT_SET_UP;
  return db_ddl_name_check(column.column_name);
}

int32_t db_raster_bind_update_row(DB_STREAM* s, DB_VYA* vya, OraRasterUpdateRow* row) {
  if (s->sql_text.param_count > 0)
    if (int32_t rc = db_stream_set_parameter_values(s, vya)) return rc;
  if (row->id_name &&
      db_vya_bind_by_name(vya, row->id_name, &row->id, sizeof row->id, SQLT_INT, nullptr, nullptr) != 0)
    return db_stream_statement_error(s, vya, QO_DB_IO_ERROR);
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_query_raster_id(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* state,
                              const VYRWCHAR* column, const int64_t* row_value, int32_t use_row_value,
                              int32_t* raster_id, int32_t* band_count, QO_RASTERBAND** bands) {
  const int rc = vyr::common::db_stream_raster_id_answer(
      stream, raster_id, band_count, bands, [&](std::vector<QO_RASTERBAND>* found) {
        return rid_query(stream, registration, state, column, row_value, use_row_value != 0, raster_id, found);
      });
  if (rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR, "DB_stream_query_raster_id(): \n%U\n%U.\n",
                     stream->common.xerr.message, stream->common.xerr.text);
  return rc;
}

}  // extern "C"
