/*
 * Writes raster column definitions through stored procedures and reads them back by id, or lists
 * the ids that belong to a base column. Each write passes a body to rc_write, which opens a
 * transaction, lets the body prepare, bind and execute one call, and then commits or rolls back.
 * The policy supplies the call text and the steps that differ between databases. A lookup by id
 * tries the cache before it queries the database.
 */
#include "vyr/cli/raster_store/raster_column_defs.h"

#include <ctime>
#include <string>

#include "vyr/backend/raster_storage.h"
#include "vyr/cli/catalog/lists.h"
#include "vyr/cli/raster_store/raster_column_row.h"
#include "vyr/common/cursor.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

namespace {

using vyr::common::CursorParam;

// The spec arrays below are flat triples of type, size and direction, and this is the direction in
// all of them.
constexpr int32_t kIn = int32_t(vyr::common::ParamDirection::kInput);

// Writes run inside the update transaction: committed on success, rolled back on failure;
// a duplicate key is -194.
template <class Body>
int rc_write(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, Body&& body) {
  // Clears any older error, so the dbms_code tested after a failed body is not left over from an
  // earlier operation.
  common_state(inst)->xerr = DB_XERR{};
  if (int rc = p.trans_start(inst)) return rc;
  int rc = body();
  // A failed commit is returned as it is, without the rollback and the duplicate key test below.
  if (rc == 0) return p.calls->commit(inst);
  const bool duplicate = common_state(inst)->xerr.dbms_code == p.duplicate_key_code;
  // The rollback may overwrite xerr, so the error of the failed body is saved before it and put
  // back after it. The caller then sees why the write failed.
  DB_XERR kept = common_state(inst)->xerr;
  p.calls->rollback(inst);
  common_state(inst)->xerr = kept;
  return duplicate ? QO_RASTER_COLUMN_REGISTERED : rc;
}

// An empty text is NULL where the column allows it.
int rc_set_text_or_null(vyr::odbc::CliCursor& cursor, int16_t index, const VYRWCHAR* text) {
  // A null pointer and a zero-length string are treated alike: the indicator becomes 1 and u"" is
  // passed, so the cursor does not receive a null pointer.
  const bool empty = !text || !text[0];
  return cursor.setWString(index, empty ? 1 : 0, empty ? u"" : text);
}

}  // namespace

// Works like db_sp_rastercolumn_def_update, but also sends the column name as a sixth parameter
// and has no spatial reference step.
int db_sp_rastercolumn_def_update_migrate(const RasterColumnDefPolicy& p, DB_INSTANCE* inst,
                                          const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  const int rc = rc_write(p, inst, [&] {
    // The triples stand in bind order. A new parameter means changing this array, the count passed
    // to prepare and the bind indexes together.
    const int32_t spec[] = {DB_CT_INTEGER, 4,  kIn, DB_CT_NSTRING, 65, kIn, DB_CT_NSTRING, 32, kIn,
                            DB_CT_INTEGER, 4,  kIn, DB_CT_INTEGER, 4,  kIn, DB_CT_NSTRING, 32, kIn};
    vyr::odbc::CliCursor cursor;
    int r = cursor.prepareCallWithDirections(
        inst, nullptr, p.call(inst, RasterColumnCall::update_migrate), 6,
        spec, vyr::odbc::kCursorPrimaryDefault);
    // Each bind runs only while r is 0, so the first failure skips the remaining binds and the
    // execute, and rc_write rolls back with that code.
    if (r == 0) r = cursor.setInt(1, 0, column->rastercolumn_id);
    if (r == 0) r = rc_set_text_or_null(cursor, 2, column->description);
    if (r == 0) r = rc_set_text_or_null(cursor, 3, column->config_keyword);
    if (r == 0) r = cursor.setInt(4, 0, column->minimum_id);
    if (r == 0) r = cursor.setInt(5, 0, column->rastercolumn_mask);
    if (r == 0) r = cursor.setWString(6, 0, column->column_name);
    return r == 0 ? cursor.execute() : r;
  });
  // This is reached on success too, with rc 0, and its result is what the caller gets.
  return p.export_failure(inst, "db_sp_rastercolumn_def_update error %d\n", rc);
}

int db_sp_rastercolumn_def_insert(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // Taken once, before the transaction opens, and bound as parameter 7; the cdate in the caller's
  // struct is not used.
  const int32_t cdate = int32_t(std::time(nullptr));
  const int rc = rc_write(p, inst, [&] {
    int32_t srid = 0;
    // The srid lookup runs inside the transaction, so a failure here also ends in a rollback,
    // before the insert is prepared. Without a coordref srid stays 0, and parameter 12 is bound as
    // null instead of that 0.
    if (column->coordref)
      if (int r = p.find_srid(inst, column->coordref, &srid)) return r;
    const int32_t spec[] = {DB_CT_INTEGER, 4,   kIn, DB_CT_NSTRING, 65, kIn, DB_CT_NSTRING, 32, kIn,
                            DB_CT_NSTRING, 32,  kIn, DB_CT_NSTRING, 160, kIn, DB_CT_NSTRING, 32, kIn,
                            DB_CT_INTEGER, 4,   kIn, DB_CT_NSTRING, 32, kIn, DB_CT_INTEGER, 4,  kIn,
                            DB_CT_INTEGER, 4,   kIn, DB_CT_INTEGER, 4,  kIn, DB_CT_INTEGER, 4,  kIn};
    vyr::odbc::CliCursor cursor;
    int r = cursor.prepareCallWithDirections(
        inst, nullptr,
        p.call(inst, RasterColumnCall::insert), 12, spec,
        vyr::odbc::kCursorPrimaryDefault);
    if (r == 0) r = cursor.setInt(1, 0, column->rastercolumn_id);
    if (r == 0) r = rc_set_text_or_null(cursor, 2, column->description);
    if (r == 0) r = cursor.setWString(3, 0, column->database_name);
    if (r == 0) r = cursor.setWString(4, 0, column->owner);
    if (r == 0) r = cursor.setWString(5, 0, column->table_name);
    if (r == 0) r = cursor.setWString(6, 0, column->column_name);
    if (r == 0) r = cursor.setInt(7, 0, cdate);
    if (r == 0) r = rc_set_text_or_null(cursor, 8, column->config_keyword);
    if (r == 0) r = cursor.setUInt(9, 0, uint32_t(column->minimum_id));
    if (r == 0) r = cursor.setInt(10, 0, column->base_rastercolumn_id);
    if (r == 0) r = cursor.setInt(11, 0, column->rastercolumn_mask);
    if (r == 0) r = cursor.setInt(12, column->coordref ? 0 : 1, srid);
    return r == 0 ? cursor.execute() : r;
  });
  return p.export_failure(inst, "DB_sp_rastercolumn_def_insert error %d\n", rc);
}

int db_sp_rastercolumn_def_delete(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  // The cache entry goes first, so that a later lookup by id is not answered from the entry of a
  // deleted column. If the delete then fails, the next lookup reads the row again and caches it.
  db_rastercolumn_cache_remove(inst, nullptr, rastercolumn_id);
  const int rc = rc_write(p, inst, [&] {
    const int32_t spec[] = {DB_CT_INTEGER, 4, kIn};
    vyr::odbc::CliCursor cursor;
    int r = cursor.prepareCallWithDirections(inst, nullptr,
                                             p.call(inst, RasterColumnCall::remove), 1, spec,
                                             vyr::odbc::kCursorPrimaryDefault);
    if (r == 0) r = cursor.setInt(1, 0, rastercolumn_id);
    return r == 0 ? cursor.execute() : r;
  });
  return p.export_failure(inst, "DB_sp_rastercolumn_def_delete error %d\n", rc);
}

int db_sp_rastercolumn_def_rename(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, const VYRWCHAR* new_name) {
  if (!inst || !new_name) return QO_INVALID_POINTER;
  const int rc = rc_write(p, inst, [&] {
    // The order of the two parameters depends on the policy. With rename_id_first the id is
    // parameter 1 and the name 2; otherwise the name is 1 and the id 2. The spec must be picked by
    // the same flag as these indexes, or text would be bound where an integer is declared.
    const int16_t name_at = p.rename_id_first ? 2 : 1, id_at = p.rename_id_first ? 1 : 2;
    const int32_t name_first[] = {DB_CT_NSTRING, 160, kIn, DB_CT_INTEGER, 4, kIn};
    const int32_t id_first[] = {DB_CT_INTEGER, 4, kIn, DB_CT_NSTRING, 160, kIn};
    vyr::odbc::CliCursor cursor;
    int r = cursor.prepareCallWithDirections(inst, nullptr,
                                             p.call(inst, RasterColumnCall::rename), 2,
                                             p.rename_id_first ? id_first : name_first, vyr::odbc::kCursorPrimaryDefault);
    if (r == 0) r = cursor.setWString(name_at, 0, new_name);
    if (r == 0) r = cursor.setInt(id_at, 0, rastercolumn_id);
    return r == 0 ? cursor.execute() : r;
  });
  return p.export_failure(inst, "DB_sp_rastercolumn_def_rename error %d\n", rc);
}

int db_sp_rastercolumn_def_update(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  const int rc = rc_write(p, inst, [&] {
    const int32_t spec[] = {DB_CT_INTEGER, 4, kIn, DB_CT_NSTRING, 65, kIn, DB_CT_NSTRING, 32, kIn,
                            DB_CT_INTEGER, 4, kIn, DB_CT_INTEGER, 4,  kIn};
    vyr::odbc::CliCursor cursor;
    int r = cursor.prepareCallWithDirections(inst, nullptr,
                                             p.call(inst, RasterColumnCall::update),
                                             5, spec, vyr::odbc::kCursorPrimaryDefault);
    if (r == 0) r = cursor.setInt(1, 0, column->rastercolumn_id);
    if (r == 0) r = rc_set_text_or_null(cursor, 2, column->description);
    if (r == 0) r = rc_set_text_or_null(cursor, 3, column->config_keyword);
    if (r == 0) r = cursor.setInt(4, 0, column->minimum_id);
    if (r == 0) r = cursor.setInt(5, 0, column->rastercolumn_mask);
    if (r == 0) r = cursor.execute();
    // Runs in the same transaction as the update, so a failure here rolls back the row change as
    // well. Without a coordref the step is skipped.
    if (r == 0 && column->coordref) r = p.update_spatial_reference(inst, const_cast<QO_RASTERCOLUMN*>(column));
    return r;
  });
  return p.export_failure(inst, "DB_sp_rastercolumn_def_update error %d\n", rc);
}

// Fills column from the cache or, on a miss, from the database through rastercolumn_read_one,
// which checks privileges and caches the row. An id with no row gives QO_NO_RASTER_COLUMN. On the
// database path a null column->coordref stays null, so a caller that wants the reference must
// supply one beforehand.
int db_rastercolumn_get_info_by_id(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id,
                                   QO_RASTERCOLUMN* column) {
  if (!inst) return QO_INVALID_POINTER;
  // A null inst is returned directly above, but here there is an instance to report the failure
  // on.
  if (!column) return p.export_failure(inst, "DB_rastercolumn_get_info_by_id error %d\n", QO_INVALID_POINTER);
  common_state(inst)->xerr = DB_XERR{};
  int64_t stamp = 0;
  // Only 0 counts as a hit. Other results are not reported and lead to the query below.
  if (db_rastercolumn_cache_find(inst, rastercolumn_id, nullptr, nullptr, nullptr, nullptr, column,
                                              &stamp) == 0)
    return 0;
  vyr::odbc::CliCursor st;
  const CursorParam params[] = {{DB_CT_INTEGER, 4}};
  int rc = p.calls->prepare(st, inst, p.select(inst) + p.by_id_condition, params, false);
  if (rc == 0) rc = st.setInt(1, 0, rastercolumn_id);
  if (rc == 0) rc = rastercolumn_read_one(inst, *p.calls, st, p.check_privileges, column);
  return p.export_failure(inst, "DB_rastercolumn_get_info_by_id error %d\n", rc);
}

// Lists the ids that the policy's view query yields for one base column. Both outputs are reset
// before the query, so a failed prepare or bind leaves a count of 0 and a null list.
int db_view_rastercolumn_get_ids(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, int32_t base_rastercolumn_id, int32_t* count, int32_t** ids) {
  if (!inst) return QO_INVALID_POINTER;
  if (!count || !ids) return QO_INVALID_POINTER;
  *count = 0;
  *ids = nullptr;
  vyr::odbc::CliCursor st;
  const CursorParam params[] = {{DB_CT_INTEGER, 4}};
  int rc = p.calls->prepare(st, inst, p.view_ids_select(inst), params, false);
  if (rc == 0) rc = st.setInt(1, 0, base_rastercolumn_id);
  if (rc != 0) return rc;
  // The statement is handed over prepared and bound, but not yet executed.
  return db_read_int32_list(*p.calls, st, count, ids);
}

}  // namespace vyr::cli
