// Change stamps and registry reads on DB2: TABLES_MODIFIED and LINEAGES_MODIFIED read by
// the CLI family's stamp reads over DB2's tables and written by the engine's procedures
// on the autonomous connection; registry rows read with their names bound.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "shared_state/db2_store.h"
#include "shared_state/db2_time.h"
#include "vyr/cli/shared_state/registration_by_binds.h"
#include "vyr/cli/shared_state/registration_reads.h"
#include "vyr/cli/shared_state/stamps.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using std::u16string;

// The stamped tables by their rows' names, in SmStampIndex order.
constexpr const char16_t* kStampTables[SM_STAMP_COUNT] = {u"LAYERS", u"TABLE_REGISTRY", u"VYR_XML_COLUMNS",
                                                          u"RASTER_COLUMNS", u"VYR_ARCHIVES"};

u16string stamp_table(const DB_INSTANCE* inst, std::u16string_view name) {
  if (name == u"VYR_lineages_modified") return db_make_system_table_name(inst, SystemTable::kLineagesModified);
  return db_make_system_table_name(inst, SystemTable::kTablesModified);
}

int compare(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); }
int32_t primary_reads(const DB_INSTANCE*) { return vyr::odbc::kCursorPrimary; }
int32_t autonomous_reads(const DB_INSTANCE*) { return vyr::odbc::kCursorAutonomous; }

// The catalogue stamps are read on the primary connection, the lineages' on the
// autonomous one.
const vyr::cli::StampPolicy kTableStamps{kStampTables, stamp_table, db_timestamp_seconds, db_seconds_timestamp, compare,
                                         primary_reads};
const vyr::cli::StampPolicy kLineageStamps{kStampTables, stamp_table, db_timestamp_seconds, db_seconds_timestamp, compare,
                                           autonomous_reads};

// A stamp procedure's code as the extended error with the stamp's own message.
int stamp_failed(DB_INSTANCE* inst, const char* procedure, const u16string& what, int32_t code,
                 const u16string& message) {
  DB_XERR& x = inst->common.xerr;
  vyr_xerr_clear(&x);
  DB_CLI_ERROR record{};
  (void)db_cli_set_proc_error(inst, &record, code, message.c_str(), vyr::core::widen(procedure).c_str());
  const std::string text = "Error executing stored procedure(" + std::string(procedure) + ") to set time last modified for ";
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, (vyr::core::widen(text) + what + u".").c_str());
  vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, message.c_str());
  const DB_XERR kept = x;
  (void)db_autonomous_rollback(inst);
  inst->common.xerr = kept;
  return kept.code;
}

constexpr char16_t kRegistrySelect[] =
    u"SELECT registration_id,table_name,owner,database_name,       rowid_column,description,object_flags,       "
    u"registration_date,config_keyword,       minimum_id,imv_view_name FROM  VYR.table_registry WHERE ";

// Whether the registration's view exists in the owner's schema.
bool view_exists(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  int rc = st.prepareWithParams(inst, nullptr, kViewExistsQuery, params);
  if (rc == 0) rc = st.setWString(1, 0, reg.owner);
  if (rc == 0) rc = st.setWString(2, 0, reg.imv_view_name);
  if (rc == 0) rc = st.execute();
  return rc == 0;
}

// The registry reads with every value bound (vyr/cli/shared_state/registration_by_binds.h):
// a failed read answers its code; the name of a view that is gone is forgotten.
const vyr::cli::RegistrationByBinds kRegistrationReads{
    [](DB_INSTANCE*) { return u16string(kRegistrySelect); },
    [](DB_INSTANCE*, const vyr::common::CursorError&, int rc) { return rc; },
    [](DB_INSTANCE* inst, const DB_REGINFO& reg) { return !view_exists(inst, reg); }};

u16string xml_columns_table(const DB_INSTANCE* inst) {
  return db_make_system_table_name(inst, SystemTable::kXmlColumns);
}
u16string registry_table(const DB_INSTANCE* inst, std::u16string_view) {
  return db_make_system_table_name(inst, SystemTable::kTableRegistry);
}
void no_preparation(DB_INSTANCE*) {}
int no_reconnect(DB_INSTANCE*) { return QO_DB_CONNECTION_LOST; }
bool view_kept(DB_INSTANCE*, const u16string&) { return false; }

// The XML column read of the CLI family over DB2's table.
const vyr::cli::RegistrationReadPolicy kXmlColumnRead{registry_table, xml_columns_table, no_preparation, no_reconnect,
                                                      view_kept};

}  // namespace

int Db2SharedStateStore::xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                                       int32_t* column_id) {
  return vyr::cli::db_registration_xml_column_id(kXmlColumnRead, inst, registration_id, column, column_id);
}

int Db2SharedStateStore::layer_table(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner,
                                     VYRWCHAR* table) {
  if (!inst || !database || !owner || !table) return QO_INVALID_POINTER;
  database[0] = owner[0] = table[0] = 0;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}};
  int rc = st.prepareWithParams(
      inst, nullptr,
      u"SELECT database_name, owner, table_name FROM " + db_make_system_table_name(inst, SystemTable::kLayers) +
          u" WHERE layer_id = ?",
      params);
  if (rc == 0) rc = st.setInt(1, 0, layer_id);
  if (rc == 0) rc = st.execute();
  int null = 0;
  if (rc == 0) rc = st.getWString(1, &null, database, DB_REGINFO_NAME_LEN);
  if (rc == 0) rc = st.getWString(2, &null, owner, DB_REGINFO_NAME_LEN);
  if (rc == 0) rc = st.getWString(3, &null, table, DB_REGINFO_TABLE_LEN);
  return rc == QO_NO_MORE_ROWS ? QO_LAYER_NOEXIST : rc;
}

int Db2SharedStateStore::tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) {
  if (!inst || !stamps) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return vyr::cli::db_tables_get_last_modified(kTableStamps, inst, stamps);
}

int Db2SharedStateStore::table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) {
  if (!inst || !when) return QO_INVALID_POINTER;
  if (which < 0 || which >= SM_STAMP_COUNT) return QO_INVALID_PARAM_VALUE;
  // Each touch moves the row its readers read (the archives' too, never the historical
  // row the reads leave aside).
  const u16string table = kStampTables[which];
  Db2ProcCall call{u"vyr_upd_lastMod", db_call_text(u"vyr_upd_lastMod", 5) + u" ",
                   {proc_wide(table), proc_timestamp(*when)}};
  call.text_output = 27;
  call.message_len = 512;
  call.on_code = [&](DB_INSTANCE* in, const Db2ProcAnswer& a) {
    return stamp_failed(in, "vyr_upd_lastMod", u"table " + table, a.code, a.message);
  };
  Db2ProcAnswer answer;
  if (int rc = db_call_procedure(inst, call, &answer)) return rc;
  int64_t stored = 0;
  if (db_stamp_text_seconds(answer.text, &stored)) *when = stored;
  return 0;
}

int Db2SharedStateStore::lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                                        int64_t* tree_stamp) {
  if (!inst || !stamp || !tree_stamp) return QO_INVALID_POINTER;
  *stamp = 1;
  *tree_stamp = 0;
  if (!inst->has_system_tables) return 0;
  return vyr::cli::db_lineage_time_last_modified_get(kLineageStamps, inst, lineage, stamp, tree_stamp);
}

int Db2SharedStateStore::lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) {
  if (!inst) return QO_INVALID_POINTER;
  const SQL_TIMESTAMP_STRUCT ts = db_seconds_timestamp(when);
  char text[32];
  std::snprintf(text, sizeof text, "%4d-%02d-%02d-%02d.%02d.%02d.%06d", ts.year, ts.month, ts.day, ts.hour,
                ts.minute, ts.second, 0);
  Db2ProcCall call{u"vyr_ins_lastLnMod", u"call " + db_make_vyr_object_name(u"vyr_ins_lastLnMod") + u"(?,?,?,?) ",
                   {proc_bigint(lineage), proc_narrow(vyr::core::widen(text))}};
  call.message_len = 512;
  call.on_code = [lineage](DB_INSTANCE* in, const Db2ProcAnswer& a) {
    return stamp_failed(in, "vyr_ins_lastLnMod", u"lineage " + vyr::core::widen(std::to_string(lineage)), a.code,
                        a.message);
  };
  return db_call_procedure(inst, call);
}

int Db2SharedStateStore::registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  return vyr::cli::db_registration_get_by_id(kRegistrationReads, inst, registration_id, out);
}

int Db2SharedStateStore::registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                                   const VYRWCHAR* table, DB_REGINFO* out) {
  return vyr::cli::db_registration_get_by_parts(kRegistrationReads, inst, database, owner, table, out);
}

}  // namespace vyr::db2
