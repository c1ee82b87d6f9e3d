// What the instance says of itself: whether its installed procedures are current, its
// release row, its status in SERVER_CONFIG, counts and highest ids of the catalogue and
// the bitmaps of the layer and raster-column numbers in use.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_version_tables.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kLevelFactor = 1000000;

std::u16string systab(const DB_INSTANCE* inst, std::u16string_view name) { return db_make_systab_name(inst, name); }
std::u16string decimal(int64_t n) { return vyr::core::widen(std::to_string(n)); }

int count_into(DB_INSTANCE* inst, const std::u16string& sql, int64_t* out) {
  *out = 0;
  vyr_xerr_clear(&inst->common.xerr);
  return db_fetch_int64(inst, sql, out);
}

int bitmap_of(DB_INSTANCE* inst, const std::u16string& sql, int32_t highest, int out_of_range, MUB_BITMAP** out) {
  *out = nullptr;
  vyr_xerr_clear(&inst->common.xerr);
  MUB_BITMAP* bits = MUB_Bitmap_Create(highest > 0 ? highest : 0, 0);
  if (!bits) return QO_OUT_OF_MEMORY;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteRowset(inst, nullptr, sql, kCursorDefault, 100);
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    int32_t id = 0;
    if ((rc = cursor.getInt(1, &null, &id)) != 0) break;
    if (null || id < 1 || id > highest) {
      rc = out_of_range;
      break;
    }
    MUB_Bitmap_Set(bits, id - 1, 1);
  }
  if (rc != QO_NO_MORE_ROWS) {
    MUB_Bitmap_Destroy(bits);
    return rc;
  }
  *out = bits;
  return 0;
}

}  // namespace

// 1 when the installed set must be made again: an older set, one made for another server
// level, or none that answers.
int db_stored_procedures_answer(int32_t value, int32_t level) {
  if (value <= kLevelFactor) return 1;
  const int32_t release = value % kLevelFactor, made_for = value / kLevelFactor;
  if (release > kProcedureSetRelease) return 0;
  if (release < kProcedureSetRelease) return 1;
  return made_for == level ? 0 : 1;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_stored_procedures_exists(DB_INSTANCE* inst, void* check) {
  if (!inst) return QO_INVALID_POINTER;
  if (!check || *static_cast<const int32_t*>(check) == 0) return 0;
  int32_t level = 0, value = 0;
  if (db_get_server_version_level(inst, &level) != 0) return 1;
  if (db_fetch_int(inst, u"{ call " + systab(inst, u"VYR_procedure_release") + u" }", &value) != 0) return 1;
  return db_stored_procedures_answer(value, level);
}

int DB_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  *answer = 0;
  int32_t check = 1;
  if (DB_instance_stored_procedures_exists(inst, &check) == 1) {
    *answer = 1;
    return 0;
  }
  int32_t lacks = 0;
  if (int rc = db_versions_lacks_state_index(inst, &lacks)) return rc;
  if (lacks) {
    *answer = 1;
    return 0;
  }
  return db_generator_check_release(inst, true, answer);
}

int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  std::memset(release, 0, sizeof *release);
  if (!inst->installed) {
    release->release = -1;
    inst->admin_release = -1;
    return 0;
  }
  vyr_xerr_clear(&inst->common.xerr);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteDefault(
      inst, nullptr,
      u"SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM " + systab(inst, u"VYR_version"));
  if (rc == QO_TABLE_NOEXIST) return QO_RELEASE_TABLE_INVALID;
  if (rc != 0) return rc;
  int null = 0;
  int32_t* numbers[] = {&release->major, &release->minor, &release->bugfix, &release->release};
  for (int16_t i = 0; i < 4 && rc == 0; ++i) rc = cursor.getInt(int16_t(i + 1), &null, numbers[i]);
  if (rc == 0) rc = cursor.getWString(5, &null, release->desc, RELEASE_DESC_LEN);
  if (rc == 0) rc = cursor.getInt(6, &null, &release->release_low);
  if (rc != 0) return rc;
  // The administrative schema's release decides the id widths and the CAD storage the
  // connection's later DDL takes.
  inst->admin_release = release->release;
  if (release->release >= kInlineCadRelease && std::getenv("VYRSQLSERVERINLINECAD")) inst->inline_cad = 1;
  return 0;
}

int DB_instance_update_release(DB_INSTANCE* inst, int32_t old_release, const RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  return db_execute_immediate(inst,
                              u"UPDATE " + systab(inst, u"VYR_version") + u" SET MAJOR = " + decimal(rel->major) +
                                  u", MINOR = " + decimal(rel->minor) + u", BUGFIX = " + decimal(rel->bugfix) +
                                  u", DESCRIPTION = '" + db_sql_literal(vyr::core::wstr(rel->desc)) +
                                  u"',    RELEASE = " + decimal(rel->release) + u", VYRSVR_REL_LOW = " +
                                  decimal(rel->release_low) + u" WHERE RELEASE = " + decimal(old_release),
                              true, 1);
}

int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status) {
  if (!inst || !status) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *status = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteDefault(
      inst, nullptr, u"SELECT num_prop_value FROM " + systab(inst, u"VYR_server_config") + u" WHERE prop_name = 'STATUS' ");
  if (rc == QO_NO_MORE_ROWS) {
    *status = 1;
    return 0;
  }
  if (rc == QO_DB_CONNECTION_LOST || rc == QO_INVALID_DATABASE) {
    *status = 3;
    return QO_DB_CONNECTION_LOST;
  }
  if (rc != 0) return rc;
  int null = 0;
  int32_t value = 0;
  if ((rc = cursor.getInt(1, &null, &value)) != 0) return rc;
  *status = null ? 1 : value;
  return 0;
}

int DB_instance_set_status(DB_INSTANCE* inst, int32_t status) {
  if (!inst) return QO_INVALID_POINTER;
  const int32_t pair[2] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(
      inst, nullptr, u"UPDATE " + systab(inst, u"VYR_server_config") + u" SET num_prop_value = ? WHERE prop_name = 'STATUS'",
      1, pair, false, kCursorPrimary);
  if (rc == 0 && (rc = cursor.setInt(1, 0, status)) == 0) rc = cursor.execute();
  // The unit of work ends whatever the update answered.
  db_trans_commit_or_restart(inst);
  return rc;
}

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_execute_on(inst, inst->primary, u"SELECT 1", false);
  if (rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in testing server status (%d)\nError: << %U >>\n",
                     inst->common.xerr.dbms_code, inst->common.xerr.message);
  return rc;
}

int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  // The caller's condition without its leading blanks and "where"; nothing left is none.
  std::u16string condition = vyr::core::wstr(where);
  size_t at = condition.find_first_not_of(u" \t\r\n");
  condition = at == std::u16string::npos ? u"" : condition.substr(at);
  if (condition.size() >= 6 && vyr::core::wequal_nocase(condition.substr(0, 6), u"where ")) condition = condition.substr(6);
  at = condition.find_first_not_of(u" \t\r\n");
  condition = at == std::u16string::npos ? u"" : condition.substr(at);
  std::u16string sql = u"SELECT count(*) FROM " + systab(inst, u"VYR_metadata");
  if (!condition.empty()) sql += u" WHERE " + condition;
  return count_into(inst, sql, count);
}

int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count) {
  if (!inst || !table || !count) return QO_INVALID_POINTER;
  *count = 0;
  vyr_xerr_clear(&inst->common.xerr);
  VYRWCHAR database[MSS_NAME_LEN], owner[MSS_NAME_LEN], name[161];
  if (int rc = DB_table_parse_name(inst, table, database, owner, name)) return rc;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
  int rc = db_cursor_prepare(
      st, inst,
      u"SELECT count(*) FROM " + systab(inst, u"VYR_metadata") + u" WHERE object_name = ? AND object_owner = ?",
      params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::wstr(name));
  if (rc == 0) rc = db_cursor_set_text(st, 2, vyr::core::wstr(owner));
  if (rc == 0) rc = st.execute();
  if (rc != 0) return rc;
  int64_t n = 0;
  bool null = false;
  if ((rc = db_cursor_int64(st, 1, &null, &n)) != 0) return rc;
  *count = static_cast<int32_t>(n);
  return 0;
}

int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  return count_into(inst, u"SELECT count(*) FROM " + systab(inst, u"VYR_raster_columns"), count);
}

int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  return count_into(inst, u"SELECT count(*) FROM " + systab(inst, u"VYR_states"), count);
}

int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  return count_into(inst, u"SELECT MAX(state_id) FROM " + systab(inst, u"VYR_states"), id);
}

int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  return count_into(inst, u"SELECT MAX(record_id) FROM " + systab(inst, u"VYR_metadata"), id);
}

int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  return count_into(inst, u"SELECT MAX(locator_id) FROM " + systab(inst, u"VYR_locators"), id);
}

int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  *id = 0;
  vyr_xerr_clear(&inst->common.xerr);
  return db_fetch_int(inst, u"SELECT MAX(version_id) FROM " + systab(inst, u"VYR_versions"), id);
}

int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  if (!inst || !bitmap) return QO_INVALID_POINTER;
  return bitmap_of(inst, u"SELECT layer_id FROM " + systab(inst, u"VYR_layers"), n, QO_LAYER_NUMBER_OUT_OF_RANGE,
                   bitmap);
}

int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  if (!inst || !bitmap) return QO_INVALID_POINTER;
  return bitmap_of(inst, u"SELECT rastercolumn_id FROM " + systab(inst, u"VYR_raster_columns"), n,
                   QO_RASTERCOLUMN_NUMBER_OUT_OF_RANGE, bitmap);
}

}  // extern "C"
