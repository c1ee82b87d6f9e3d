// What the instance says of itself: whether its installed procedures are current, its
// release row, its status in SERVER_CONFIG, counts and highest ids of the catalogue and
// the bitmaps of the layer and raster-column numbers in use.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_names.h"
#include "catalog/mss_primary_calls.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_version_tables.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/instance_counts.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The installed set answers one number that packs two: the server level it was made for times this
// factor, plus the release of the set. An answer of 15000123 reads as level 15 and release 123.
constexpr int32_t kLevelFactor = 1000000;

std::u16string systab(const DB_INSTANCE* inst, std::u16string_view name) { return db_make_systab_name(inst, name); }

// The shared vyr::cli functions hold the logic of the status, count, highest-id and bitmap calls;
// this policy gives them the table names for the connection at hand. It is built once, at the
// first call, and can be shared by connections because the lambda captures nothing and takes the
// instance as an argument.
const vyr::cli::InstanceCountsPolicy& counts_policy() {
  static const vyr::cli::InstanceCountsPolicy policy{
      &db_primary_calls(), [](const DB_INSTANCE* inst, vyr::cli::CatalogTable which) {
        using vyr::cli::CatalogTable;
        switch (which) {
          case CatalogTable::metadata: return systab(inst, u"VYR_metadata");
          case CatalogTable::raster_columns: return systab(inst, u"VYR_raster_columns");
          case CatalogTable::states: return systab(inst, u"VYR_states");
          case CatalogTable::locators: return systab(inst, u"VYR_locators");
          case CatalogTable::versions: return systab(inst, u"VYR_versions");
          case CatalogTable::layers: return systab(inst, u"VYR_layers");
          // Leaves the switch for the return below it, so a value outside the listed ones also
          // gets a table name. Without a default label a compiler can still warn about an
          // enumerator that has no case.
          case CatalogTable::server_config: break;
        }
        return systab(inst, u"VYR_server_config");
      }};
  return policy;
}

}  // namespace

// 1 when the installed set must be made again: an older set, one made for another server
// level, or none that answers.
int db_stored_procedures_answer(int32_t value, int32_t level) {
  // Zero, a negative number or a bare release without a level ends here, so the split below works
  // on a level of at least 1.
  if (value <= kLevelFactor) return 1;
  const int32_t release = value % kLevelFactor, made_for = value / kLevelFactor;
  // A newer set is kept whatever level it was made for. The level counts only when the releases
  // are equal: a current set made for level 13 must be made again on level 15.
  if (release > kProcedureSetRelease) return 0;
  if (release < kProcedureSetRelease) return 1;
  return made_for == level ? 0 : 1;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The answer 1 means the set must be made again, 0 that it can stay. check points to an int32_t
// switch; null or 0 answers 0 without asking the server. A level or a release that cannot be read
// also answers 1, so database errors do not reach the caller as codes.
int DB_instance_stored_procedures_exists(DB_INSTANCE* inst, void* check) {
  if (!inst) return QO_INVALID_POINTER;
  if (!check || *static_cast<const int32_t*>(check) == 0) return 0;
  int32_t level = 0, value = 0;
  if (db_get_server_version_level(inst, &level) != 0) return 1;
  if (db_fetch_int(inst, u"{ call " + systab(inst, u"VYR_procedure_release") + u" }", &value) != 0) return 1;
  return db_stored_procedures_answer(value, level);
}

// Asks three questions in turn and stops at the first that calls for an upgrade. The procedure
// check turns its own failures into a yes, while an error from the index or generator check is
// returned as a code.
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
  // The true is check_only: without it the call would alter an older VYR_get_primary_oid, and a
  // question must change nothing.
  return db_generator_check_release(inst, true, answer);
}

// Besides filling the record this sets admin_release on the connection, so it has to run before
// DDL that depends on that release. An instance that is not installed is no error: it answers 0
// with release -1.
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
  // Result columns count from 1 and the array from 0, so RELEASE, at index 3, is column 4. The rc
  // test in the condition ends the loop at the first failed read.
  for (int16_t i = 0; i < 4 && rc == 0; ++i) rc = cursor.getInt(int16_t(i + 1), &null, numbers[i]);
  if (rc == 0) rc = cursor.getWString(5, &null, release->desc, RELEASE_DESC_LEN);
  if (rc == 0) rc = cursor.getInt(6, &null, &release->release_low);
  if (rc != 0) return rc;
  // The administrative schema's release decides the id widths and the CAD storage the
  // connection's later DDL takes.
  inst->admin_release = release->release;
  // Only the presence of the variable counts, not its value. The flag is set here and not cleared
  // when the variable is missing.
  if (release->release >= kInlineCadRelease && std::getenv("VYRSQLSERVERINLINECAD")) inst->inline_cad = 1;
  return 0;
}

// The old release in the WHERE clause guards the row: if it already holds another release, the
// statement matches nothing.
int DB_instance_update_release(DB_INSTANCE* inst, int32_t old_release, const RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  return db_execute_immediate(
      inst,
      u"UPDATE " + systab(inst, u"VYR_version") + u" SET MAJOR = " + vyr::common::db_decimal(rel->major) +
          u", MINOR = " + vyr::common::db_decimal(rel->minor) + u", BUGFIX = " + vyr::common::db_decimal(rel->bugfix) +
          u", DESCRIPTION = '" + db_sql_literal(vyr::core::wstr(rel->desc)) + u"',    RELEASE = " +
          vyr::common::db_decimal(rel->release) + u", VYRSVR_REL_LOW = " + vyr::common::db_decimal(rel->release_low) +
          u" WHERE RELEASE = " + vyr::common::db_decimal(old_release),
      true, 1);
}

int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status) {
  return vyr::cli::db_instance_get_status(counts_policy(), inst, status);
}

int DB_instance_set_status(DB_INSTANCE* inst, int32_t status) {
  return vyr::cli::db_instance_set_status(counts_policy(), inst, status);
}

// SELECT 1 reads no table, so its result speaks for the connection and the server, not for the
// catalogue. Only an I/O error is logged; other codes just go back to the caller.
int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_execute_on(inst, inst->primary, u"SELECT 1", false);
  if (rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in testing server status (%d)\nError: << %U >>\n",
                     inst->common.xerr.dbms_code, inst->common.xerr.message);
  return rc;
}

int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count) {
  return vyr::cli::db_instance_get_metadata_count(counts_policy(), inst, where, count);
}

int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count) {
  return vyr::cli::db_instance_get_metadata_count_by_table(counts_policy(), inst, table, count);
}

int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count) {
  return vyr::cli::db_instance_get_rascol_count(counts_policy(), inst, count);
}

int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count) {
  return vyr::cli::db_instance_get_state_count(counts_policy(), inst, count);
}

int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id) {
  return vyr::cli::db_instance_get_max_state_id(counts_policy(), inst, id);
}

int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id) {
  return vyr::cli::db_instance_get_max_metadata_id(counts_policy(), inst, id);
}

int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id) {
  return vyr::cli::db_instance_get_max_locator_id(counts_policy(), inst, id);
}

// Version ids come back in 32 bits, unlike the state, metadata and locator ids above, so the
// output variables are not interchangeable.
int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id) {
  return vyr::cli::db_instance_get_max_version_id(counts_policy(), inst, id);
}

int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  return vyr::cli::db_instance_get_layer_number_bitmap(counts_policy(), inst, n, bitmap);
}

int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  return vyr::cli::db_instance_get_rascol_number_bitmap(counts_policy(), inst, n, bitmap);
}

}  // extern "C"
