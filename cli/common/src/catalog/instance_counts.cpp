/*
 * Answers questions about one instance from its catalog tables (status, row counts, highest ids,
 * bitmaps of ids in use) and writes the status. Table names come from the policy's table() and
 * much of the SQL runs through its calls, so the statements here are put together around both.
 * Pointers are checked first, then the output is zeroed or nulled and the connection's shared
 * error record cleared before a read goes out. 64-bit figures go through count_into and the
 * bitmaps through bitmap_of; the status functions drive a cursor of their own.
 */
#include "vyr/cli/catalog/instance_counts.h"

#include <string>

#include "vyr/backend/table_catalog.h"
#include "vyr/common/instance_status.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

// The record lives in the connection's common state and outlasts a call, so without this a caller
// could read the details of an earlier failure after a later success.
void clear_xerr(DB_INSTANCE* inst) { vyr_xerr_clear(&common_state(inst)->xerr); }

// The statement has to give a single number in its first row. *out is zeroed first so that a
// failing fetch does not leave the caller's old value there.
int count_into(const InstanceCountsPolicy& p, DB_INSTANCE* inst, const std::u16string& sql, int64_t* out) {
  *out = 0;
  clear_xerr(inst);
  return p.calls->fetch_int64(inst, sql, out);
}

// The ids are read on the secondary connection, whose unit of work the read ends. A
// DBMS failure is -51 with the diagnostics kept, rolled back and printed under the
// export's name.
int bitmap_of(DB_INSTANCE* inst, const char* name, const std::u16string& sql, int32_t highest, int out_of_range,
              MUB_BITMAP** out) {
  *out = nullptr;
  clear_xerr(inst);
  // Bit positions run from 0 to highest - 1, one per permitted id. A negative highest is sized as
  // 0, and then any id found is refused below, while an empty table still succeeds.
  MUB_BITMAP* bits = MUB_Bitmap_Create(highest > 0 ? highest : 0, 0);
  if (!bits) return QO_OUT_OF_MEMORY;
  vyr::odbc::CliCursor cursor;
  bool refused = false;
  int rc = cursor.prepareAndExecuteRowset(inst, nullptr, sql, vyr::odbc::kCursorAutonomous, 100);
  // The execute already stands on the first row, so the body runs before the first fetch. An empty
  // result arrives as QO_NO_MORE_ROWS and skips the loop.
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    int32_t id = 0;
    // Leaving by break keeps this rc; going round again would overwrite it with the answer of the
    // next fetch.
    if ((rc = cursor.getInt(1, &null, &id)) != 0) break;
    // A null id or one outside 1..highest fails the whole call instead of being skipped. With
    // highest 5, id 5 sets bit 4 and id 6 is refused.
    if (null || id < 1 || id > highest) {
      refused = true;
      break;
    }
    MUB_Bitmap_Set(bits, id - 1, 1);
  }
  // The secondary's cursor ends its unit with a commit when it closes.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // Either kind of failure gives the bitmap up here, and *out is still null, so the caller has
  // nothing to destroy. On success the bitmap passes to the caller.
  if (refused || rc != 0) MUB_Bitmap_Destroy(bits);
  if (refused) return out_of_range;
  if (rc != 0) {
    // The diagnostics are copied out before the rollback, which works on the same cursor and could
    // replace them.
    const vyr::common::CursorError e = cursor.lastError();
    cursor.rollback();
    DB_XERR* x = &common_state(inst)->xerr;
    x->code = QO_DB_IO_ERROR;
    x->dbms_code = e.native;
    vyr::core::wcopy(x->message, DB_XERR_MSG_LEN, e.message);
    const std::u16string state = vyr::core::widen(e.sqlstate);
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "%s: %d, %U\n%s: %U\n", name, e.native, state.c_str(),
                     name, e.message.c_str());
    return QO_DB_IO_ERROR;
  }
  *out = bits;
  return 0;
}

}  // namespace

// The result of the execute is not tested here: it goes with the cursor to
// db_instance_status_answer, which turns both into the status and the return code.
int db_instance_get_status(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t* status) {
  if (!inst || !status) return QO_INVALID_POINTER;
  clear_xerr(inst);
  *status = 0;
  vyr::odbc::CliCursor cursor;
  const int rc = cursor.prepareAndExecute(
      inst, nullptr, vyr::common::db_instance_status_sql(p.table(inst, CatalogTable::server_config)),
      p.status_read_role);
  return vyr::common::db_instance_status_answer(cursor, rc, status);
}

int db_instance_set_status(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t status) {
  if (!inst) return QO_INVALID_POINTER;
  // Describes the one parameter marker in the update: its type and its length.
  const int32_t pair[2] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(
      inst, nullptr,
      u"UPDATE " + p.table(inst, CatalogTable::server_config) + u" SET num_prop_value = ? WHERE prop_name = 'STATUS'", 1,
      pair, false, vyr::odbc::kCursorPrimary);
  // The update runs only if both the prepare and the bind succeeded; the first failing step
  // supplies the code returned at the end.
  if (rc == 0 && (rc = cursor.setInt(1, 0, status)) == 0) rc = cursor.execute();
  // The unit of work ends whatever the update answered.
  p.calls->commit_or_restart(inst);
  return rc;
}

// The condition is trimmed, loses one leading "where " in any case, and is trimmed again, because
// more blanks may follow the keyword. "  WHERE   a = 1" becomes "where a = 1" without its keyword,
// that is "a = 1", and is put behind the function's own WHERE.
int db_instance_get_metadata_count(const InstanceCountsPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* where,
                                   int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  // The caller's condition without its leading blanks and "where"; nothing left is none.
  std::u16string condition = vyr::core::wstr(where);
  size_t at = condition.find_first_not_of(u" \t\r\n");
  condition = at == std::u16string::npos ? u"" : condition.substr(at);
  if (condition.size() >= 6 && vyr::core::wequal_nocase(condition.substr(0, 6), u"where ")) condition = condition.substr(6);
  at = condition.find_first_not_of(u" \t\r\n");
  condition = at == std::u16string::npos ? u"" : condition.substr(at);
  std::u16string sql = u"SELECT count(*) FROM " + p.table(inst, CatalogTable::metadata);
  // A blank condition, or a bare "where ", ends up empty here and counts the whole table; adding
  // WHERE regardless would make the statement invalid.
  if (!condition.empty()) sql += u" WHERE " + condition;
  return count_into(p, inst, sql, count);
}

int db_instance_get_metadata_count_by_table(const InstanceCountsPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table,
                                            int32_t* count) {
  if (!inst || !table || !count) return QO_INVALID_POINTER;
  *count = 0;
  clear_xerr(inst);
  // Each buffer has one unit for the terminator: 161 for the name matches the 160 declared for its
  // parameter below.
  VYRWCHAR database[130] = {}, owner[130] = {}, name[161] = {};
  if (int rc = DB_table_parse_name(inst, table, database, owner, name)) return rc;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
  int rc = p.calls->prepare(
      st, inst,
      u"SELECT count(*) FROM " + p.table(inst, CatalogTable::metadata) + u" WHERE object_name = ? AND object_owner = ?",
      params, false);
  // The markers take the name first and the owner second, the reverse of the order in which the
  // parser fills them.
  if (rc == 0) rc = p.calls->set_text(st, 1, vyr::core::wstr(name));
  if (rc == 0) rc = p.calls->set_text(st, 2, vyr::core::wstr(owner));
  if (rc == 0) rc = st.execute();
  if (rc != 0) return rc;
  int64_t n = 0;
  bool null = false;
  // count(*) gives one row even when nothing matches, so a table without metadata is answered with
  // 0 and not with an error.
  if ((rc = p.calls->int64(st, 1, &null, &n)) != 0) return rc;
  *count = static_cast<int32_t>(n);
  return 0;
}

int db_instance_get_rascol_count(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  return count_into(p, inst, u"SELECT count(*) FROM " + p.table(inst, CatalogTable::raster_columns), count);
}

int db_instance_get_state_count(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  return count_into(p, inst, u"SELECT count(*) FROM " + p.table(inst, CatalogTable::states), count);
}

// MAX over an empty table gives one row holding NULL, not an empty result, so fetch_int64 meets a
// null here. The same holds for the other highest-id queries.
int db_instance_get_max_state_id(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  return count_into(p, inst, u"SELECT MAX(state_id) FROM " + p.table(inst, CatalogTable::states), id);
}

int db_instance_get_max_metadata_id(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  return count_into(p, inst, u"SELECT MAX(record_id) FROM " + p.table(inst, CatalogTable::metadata), id);
}

int db_instance_get_max_locator_id(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  return count_into(p, inst, u"SELECT MAX(locator_id) FROM " + p.table(inst, CatalogTable::locators), id);
}

// The result is 32 bits wide, so this goes through fetch_int and repeats the zeroing and clearing
// that count_into does for 64-bit results.
int db_instance_get_max_version_id(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  *id = 0;
  clear_xerr(inst);
  return p.calls->fetch_int(inst, u"SELECT MAX(version_id) FROM " + p.table(inst, CatalogTable::versions), id);
}

// Here n is the highest layer id the caller allows; an id beyond it gives
// QO_LAYER_NUMBER_OUT_OF_RANGE and no bitmap.
int db_instance_get_layer_number_bitmap(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t n,
                                        MUB_BITMAP** bitmap) {
  if (!inst || !bitmap) return QO_INVALID_POINTER;
  return bitmap_of(inst, "DB_instance_get_layer_number_bitmap", u"SELECT layer_id FROM " + p.table(inst, CatalogTable::layers), n,
                   QO_LAYER_NUMBER_OUT_OF_RANGE, bitmap);
}

int db_instance_get_rascol_number_bitmap(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t n,
                                         MUB_BITMAP** bitmap) {
  if (!inst || !bitmap) return QO_INVALID_POINTER;
  return bitmap_of(inst, "DB_instance_get_rascol_number_bitmap", u"SELECT rastercolumn_id FROM " + p.table(inst, CatalogTable::raster_columns), n,
                   QO_RASTERCOLUMN_NUMBER_OUT_OF_RANGE, bitmap);
}

}  // namespace vyr::cli
