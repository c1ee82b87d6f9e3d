// The raster calls of DB2's streams, registered by the raster part's maker, and the
// raster-id lookup of an update, which the server asks before it rewrites a raster.
#include "stream/db2_stream_rasters.h"

#include <atomic>
#include <cstring>

#include "stream/db2_column_defs.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_state_edits.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/common/raster_id_answer.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// A function-local static, so that a registration running during another file's static
// initialisation can store its calls here. Only the pointer is kept: the registered struct must
// outlive its use.
std::atomic<const Db2StreamRasterCalls*>& slot() {
  static std::atomic<const Db2StreamRasterCalls*> calls{nullptr};
  return calls;
}

}  // namespace

const Db2StreamRasterCalls* db_stream_raster_calls_set(const Db2StreamRasterCalls* calls) {
  return slot().exchange(calls);
}

int db_stream_row_raster(DB_STREAM* s, int64_t raster_id, void* value, int16_t* indicator) {
  const Db2StreamRasterCalls* calls = slot().load();
  if (!calls) return QO_FUNCTION_NOT_SUPPORTED;
  return calls->row_value(s, raster_id, value, indicator);
}

int db_stream_rasters_after_delete(DB_STREAM* s, const DB_REGINFO* reg, int rc) {
  // A failed delete keeps its own code and starts no raster clean-up. With rc 0, a table without
  // the raster flag or without a positive registration id passes through as success.
  if (rc != 0 || !reg || !(reg->object_flags & DB_REG_RASTER) || reg->registration_id <= 0) return rc;
  const Db2StreamRasterCalls* calls = slot().load();
  if (!calls) return QO_FUNCTION_NOT_SUPPORTED;
  DB_INSTANCE* inst = s->common.instance;
  rc = calls->orphans(inst, *reg);
  // The clean-up gets the connection, not the stream, so its error record is copied over from
  // there. A stream that already carries an error keeps it.
  if (rc != 0 && s->common.xerr.code == 0) s->common.xerr = inst->common.xerr;
  return rc;
}

int db_state_raster_edit_refused(const DB_REGINFO& r) {
  return (r.object_flags & DB_REG_RASTER) && !slot().load() ? QO_FUNCTION_NOT_SUPPORTED : 0;
}

void db_state_edit_raster_calls(vyr::cli::StateEditPolicy* p) {
  // Answers true without looking at the column, so the policy gets the same answer for every
  // raster column.
  p->rasters_by_id = [](const QO_RASTERCOLUMN&) { return true; };
  p->raster_multiply_used = [](DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                               const VYRWCHAR* rowid, const VYRWCHAR* column, int32_t id, bool prepare,
                               vyr::odbc::CliCursor* statement, bool* used) {
    // Looked up at each call rather than when the policy is filled, so calls registered or
    // replaced later still take effect.
    const Db2StreamRasterCalls* calls = slot().load();
    if (!calls) return int(QO_FUNCTION_NOT_SUPPORTED);
    return calls->multiply_used(inst, business, adds, rowid, column, id, prepare, statement, used);
  };
  // With the removed rows' unit of work: nothing committed of its own.
  p->raster_delete = [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& raster, int32_t id) {
    return DB_raster_def_delete(inst, raster.rastercolumn_id, id, 0);
  };
}

int db_edit_find_raster_column(DB_STREAM* s, const DB_REGINFO* reg, const std::vector<std::u16string>& columns,
                               int32_t required) {
  // A name another set-up of the stream found is not this edit's.
  s->raster_column_name[0] = 0;
  // The name is cleared before this test, so a table without a raster column also drops a name
  // left from earlier.
  if (!reg || !(reg->object_flags & DB_REG_RASTER)) return 0;
  std::vector<const VYRWCHAR*> names;
  // These pointers borrow from the caller's strings, as tables borrows from the local name: they
  // are good only during the finder call below.
  for (const std::u16string& c : columns) names.push_back(c.c_str());
  // Owner GIS and table ROADS give GIS.ROADS; the database name is left out.
  const std::u16string table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  const VYRWCHAR* tables[] = {table.c_str()};
  return db_stream_raster_find(s, int32_t(names.size()), names.data(), 1, tables, required);
}

// Needs db_edit_find_raster_column to have run first for this edit. Only integer columns are
// retyped, since a raster column holds a raster id; a column of another type stays as described.
void db_edit_type_raster_column(DB_STREAM* s, std::vector<DB_COLUMN_DEF>* defs) {
  for (DB_COLUMN_DEF& d : *defs)
    if (d.type == DB_CT_INTEGER && db_stream_is_raster_column(s, d.name)) d.type = DB_CT_RASTER;
}

// For example, id 7 writes its four bytes and an indicator of 4; id 0 writes four zero bytes and
// SQL_NULL_DATA; id -1 is refused with buffer and indicator untouched.
int db_edit_copy_raster_id(const void* value, unsigned char* buffer, SQLLEN* indicator) {
  const int32_t id = static_cast<const QO_RASTERATTR*>(value)->raster_id;
  if (id < 0) return QO_INVALID_PARAM_VALUE;
  // Copied bytewise because a plain byte buffer need not be aligned for an int32_t.
  std::memcpy(buffer, &id, sizeof id);
  *indicator = id == 0 ? SQL_NULL_DATA : SQLLEN(sizeof id);
  return 0;
}

}  // namespace vyr::db2

extern "C" {

int DB_stream_query_raster_id(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* state_select,
                              const VYRWCHAR* column, const int64_t* row_value, int32_t use_row_value,
                              int32_t* raster_id, int32_t* band_count, QO_RASTERBAND** bands) {
  return vyr::common::db_stream_raster_id_answer(stream, raster_id, band_count, bands,
                                                 [&](std::vector<QO_RASTERBAND>*) {
                                                   const vyr::db2::Db2StreamRasterCalls* calls =
                                                       vyr::db2::slot().load();
                                                   if (!calls) return int(QO_FUNCTION_NOT_SUPPORTED);
                                                   // The id goes straight into the caller's raster_id,
                                                   // and the band list handed to this lambda is left
                                                   // unfilled.
                                                   return calls->raster_id(stream, registration, state_select, column,
                                                                           row_value, use_row_value, raster_id);
                                                 });
}

}  // extern "C"
