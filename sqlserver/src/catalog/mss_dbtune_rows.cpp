// DBTUNE rows on SQL Server: the keyword and row listings, the built-in keywords with
// the parameters each must carry, the writer that completes a keyword with them, the
// migration of an older table and the system tables' storage record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_names.h"
#include "catalog/mss_primary_calls.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/dbtune_records.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_dbtune_writer_prepare(vyr::cli::DbtuneRowWriter& writer, const char* failure) {
  DB_INSTANCE* inst = writer.instance();
  return writer.prepare(u"{ call " + db_make_systab_name(inst, u"VYR_dbtune_def_insert") + u" (?, ?, ?) }",
                        u"{ call " + db_make_systab_name(inst, u"VYR_dbtune_def_update") + u" (?, ?, ?) }", failure);
}

namespace {

constexpr int32_t kNativeTypesLevel = 4;

using BuiltinKeyword = vyr::cli::DbtuneBuiltinKeyword;

std::vector<int32_t> range(int32_t first, int32_t last) {
  std::vector<int32_t> v;
  for (int32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

std::vector<int32_t> join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

const std::vector<BuiltinKeyword>& builtin_keywords() {
  static const std::vector<BuiltinKeyword> table = [] {
    // DEFAULTS: every live parameter but the session, log-file, XML-column, description
    // and system-table ones; and two obsolete index parameters (never written).
    std::vector<int32_t> defaults{156, 157};
    const std::vector<int32_t> left_out = join({{61, 64, 66}, range(70, 81), range(125, 131), {133, 134, 200},
                                                range(135, 144)});
    for (int32_t id = 0; id < kDbtuneParamCount; ++id) {
      bool out = db_dbtune_param_obsolete(id);
      for (int32_t x : left_out) out |= x == id;
      if (!out) defaults.push_back(id);
    }
    // The feature, spatial-index and delete tables' storage, index and clustering, and the
    // adds and business tables' for the shape, user and row-id indexes.
    const std::vector<int32_t> storage34 = join({range(0, 4), range(6, 10), {12, 13, 14, 15, 19, 20, 22},
                                                 {33, 34, 35, 36, 41, 42, 44}, {54, 55, 56, 59, 60}});
    const std::vector<int32_t> storage19 = {12, 13, 14, 15, 19, 20, 22, 33, 34, 35, 36, 41, 42, 44, 54, 55, 56, 59, 60};
    const std::map<int32_t, const char*> deleted_at_clustered = {{54, "1"}, {55, "0"}};
    std::vector<BuiltinKeyword> t{
        {"DEFAULTS", defaults, {}},
        {"GEOMETRY", {65, 132}, {{65, "GEOMETRY"}}},
        {"GEOGRAPHY", {65, 132}, {{65, "GEOGRAPHY"}}},
        {"VYRBINARY", {65, 132}, {{65, "VYRBINARY"}}},
        {"LOGFILE_DEFAULTS", range(70, 81), {}},
        {"DATA_DICTIONARY", join({{12, 14, 15, 19, 22, 63}, range(135, 144)}), {}},
        {"ZUT_GAZETTEER", {124}, {{124, "VYR_XML"}}},
    };
    auto with = [](std::vector<int32_t> v, std::initializer_list<int32_t> more) {
      v.insert(v.end(), more);
      return v;
    };
    auto own_with = [&](std::initializer_list<std::pair<const int32_t, const char*>> more) {
      std::map<int32_t, const char*> m = deleted_at_clustered;
      m.insert(more);
      return m;
    };
    t.push_back({"NETWORK_DEFAULTS", with(storage34, {131, 133}),
                 own_with({{131, "The base system initialization parameters for NETWORK_DEFAULTS"},
                           {133, "The network default configuration"}})});
    for (const char* k : {"NETWORK_DEFAULTS::NETWORK", "NETWORK_DEFAULTS::DESC"})
      t.push_back({k, storage19, {{19, "1"}, {41, "1"}, {54, "1"}, {55, "0"}}});
    const char* kinds[] = {"GEOMETRY", "GEOGRAPHY", "VYRBINARY"};
    for (const char* suffix : {"::NETWORK", "::DESC"})
      for (const char* kind : kinds) t.push_back({std::string("NETWORK_") + kind + suffix, {65}, {{65, kind}}});
    static const char* const kUiTexts[] = {"User Interface description for SQL Server GEOMETRY",
                                           "User Interface description for SQL Server GEOGRAPHY",
                                           "User Interface description for SQL Server VYRBINARY"};
    for (int i = 0; i < 3; ++i)
      t.push_back({std::string("NETWORK_") + kinds[i], {65, 133}, {{65, kinds[i]}, {133, kUiTexts[i]}}});
    t.push_back({"TOPOLOGY_DEFAULTS", with(storage34, {134}), deleted_at_clustered});
    t.push_back({"TERRAIN_DEFAULTS", with(storage34, {200}),
                 own_with({{200, "The terrains default configuration"}})});
    t.push_back({"TOPOLOGY_DEFAULTS::DIRTYAREAS", storage34, {}});
    t.push_back({"TERRAIN_DEFAULTS::EMBEDDED", storage34, {}});
    for (const char* family : {"TOPOLOGY_", "TERRAIN_"})
      for (const char* kind : kinds)
        t.push_back({std::string(family) + kind + (family[1] == 'O' ? "::DIRTYAREAS" : "::EMBEDDED"),
                     {65},
                     {{65, kind}}});
    for (const char* family : {"TOPOLOGY_", "TERRAIN_"}) {
      const int32_t ui = family[1] == 'O' ? 134 : 200;
      for (int i = 0; i < 3; ++i)
        t.push_back({std::string(family) + kinds[i], {65, ui}, {{65, kinds[i]}, {ui, kUiTexts[i]}}});
    }
    return t;
  }();
  return table;
}

// The keywords that native shapes need, hidden where the server has none.
std::u16string level_filter(const std::u16string& table, int32_t level, bool hide_binary) {
  if (level < kNativeTypesLevel)
    return u" WHERE keyword NOT IN (select keyword from " + table +
           u" WHERE config_string=     'GEOMETRY' OR config_string = 'GEOGRAPHY'" +
           (hide_binary ? u" OR config_string = 'VYRBINARY'" : u"") + u")";
  if (hide_binary)
    return u" WHERE keyword NOT IN (select keyword from " + table + u" WHERE config_string =         N'VYRBINARY')";
  return u"";
}

// Azure SQL Database takes no storage options: the record is usable as it stands.
void azure_storage(DB_INSTANCE* inst, DB_SYSTAB_STORAGE_CONFIG* config) {
  if (!inst->azure) return;
  config->state = DB_SYSTAB_STORAGE_FILLED;
  for (int slot : {DB_SYSTAB_B_INDEX_USER, DB_SYSTAB_B_INDEX_ROWID, DB_SYSTAB_STATES_INDEX,
                   DB_SYSTAB_STATE_LINEAGES_INDEX, DB_SYSTAB_VERSIONS_INDEX, DB_SYSTAB_MVTABLES_MODIFIED_INDEX,
                   DB_SYSTAB_XML_INDEX_TAGS_INDEX})
    vyr::core::wcopy(config->text[slot], DB_SYSTAB_STORAGE_TEXT_LEN, u" ");
}

int migrate(DB_INSTANCE* inst, DBTUNE_ERROR_INFO* error) {
  const std::u16string table = db_make_systab_name(inst, u"VYR_dbtune");
  // Rows of the metadata keywords and XML tag parameters of old releases.
  int64_t old_rows = 0;
  int rc = db_fetch_int64(inst,
                          u"SELECT count(*) FROM " + table +
                              u"  WHERE keyword = 'ZUT_METADATAFEATURES' OR  keyword = 'ZUT_METADATADEFAULTS' OR "
                              u" keyword = 'ZUT_METADATARELATIONSHIPS2' OR  keyword = 'ZUT_METADATAWORDINDEX2' OR "
                              u" parameter_name LIKE 'XML_TAGS_%'",
                          &old_rows);
  if (rc != 0) return rc;
  if (old_rows > 0 &&
      (rc = db_execute_immediate(
           inst, u"DELETE FROM " + table + u" WHERE keyword like 'ZUT_%' OR  parameter_name LIKE 'XML_TAGS_%'", true,
           0)) != 0)
    return rc;
  for (const char16_t* obsolete : {u"%TEXT_IN_ROW", u"%MS_SPINDEX"})
    if ((rc = db_execute_immediate(
             inst, u"DELETE FROM " + table + u" WHERE parameter_name LIKE '" + obsolete + u"'", true, 0)) != 0)
      return rc;
  vyr::cli::DbtuneRowWriter writer(inst, db_primary_calls());
  if ((rc = db_dbtune_writer_prepare(writer, "db_migrate_dbtune_tab_indexes error\n")) != 0) return rc;
  int32_t level = 0;
  if ((rc = db_get_server_version_level(inst, &level)) != 0) return rc;
  std::vector<vyr::cli::DbtuneRow> rows;
  {
    vyr::odbc::CliCursor read;
    rc = db_cursor_prepare(read, inst,
                           u"SELECT keyword, parameter_name, config_string FROM " + table +
                               level_filter(table, level, false) + u" ORDER BY keyword");
    if (rc == 0) rc = vyr::cli::dbtune_read_rows(db_primary_calls(), read, &rows);
    if (rc != 0) return rc;
  }
  return vyr::cli::dbtune_complete_table_keywords(db_dbtune_facts(), writer, rows, error);
}

}  // namespace

const vyr::cli::DbtuneFacts& db_dbtune_facts() {
  static const vyr::cli::DbtuneFacts facts{db_dbtune_param_table, kDbtuneParamCount, db_dbtune_param_obsolete,
                                           builtin_keywords};
  return facts;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_dbtune_get_keywords(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count) {
  if (keywords) *keywords = nullptr;
  if (count) *count = 0;
  if (!inst || !keywords || !count) return QO_INVALID_POINTER;
  int32_t level = 0;
  int rc = db_get_server_version_level(inst, &level);
  if (rc != 0) return rc;
  const std::u16string table = db_make_systab_name(inst, u"VYR_dbtune");
  vyr::odbc::CliCursor stmt;
  if ((rc = db_cursor_prepare(stmt, inst,
                              u"SELECT DISTINCT keyword FROM " + table + level_filter(table, level, false))) != 0)
    return rc;
  return vyr::cli::dbtune_keyword_names(db_primary_calls(), stmt, keywords, count);
}

int DB_dbtune_get_list(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                       DBTUNE_KEYWORD_INFO*** out, int32_t* out_count) {
  if (out) *out = nullptr;
  if (out_count) *out_count = 0;
  if (!inst || !out || !out_count) return QO_INVALID_POINTER;
  const std::u16string table = db_make_systab_name(inst, u"VYR_dbtune");
  const bool by_keyword = keyword && keyword[0];
  const bool by_parameter = by_keyword && parameter && parameter[0];
  std::u16string sql = u"SELECT keyword, parameter_name, config_string FROM " + table;
  int rc = 0;
  if (by_parameter) {
    sql += u"     where keyword = ? AND parameter_name = ?";
  } else if (by_keyword) {
    sql += u"     where keyword = ?";
  } else {
    int32_t level = 0;
    if ((rc = db_get_server_version_level(inst, &level)) != 0) return rc;
    sql += level_filter(table, level, !inst->common.hooks.binary_storage_allowed) + u" ORDER BY keyword";
  }
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, DBTUNE_NAME_LEN}, {DB_CT_NSTRING, DBTUNE_NAME_LEN}};
  vyr::odbc::CliCursor stmt;
  rc = db_cursor_prepare(stmt, inst, sql, std::span(params, by_parameter ? 2 : by_keyword ? 1 : 0));
  if (rc == 0 && by_keyword) rc = db_cursor_set_text(stmt, 1, vyr::common::db_dbtune_keyword_name(keyword));
  if (rc == 0 && by_parameter) rc = db_cursor_set_text(stmt, 2, vyr::common::db_dbtune_keyword_name(parameter));
  if (rc != 0) return rc;
  return vyr::cli::dbtune_keyword_list(db_primary_calls(), stmt, out, out_count);
}

// The migration is one unit of work: committed at its end, rolled back when a step fails.
int DB_dbtune_table_migrate(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, DBTUNE_ERROR_INFO* error) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = migrate(inst, error);
  if (rc != 0) {
    const DB_XERR kept = inst->common.xerr;
    db_trans_rollback(inst);
    inst->common.xerr = kept;
    return rc;
  }
  return db_trans_commit_or_restart(inst);
}

int DB_read_system_tab_storage_config(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_SYSTAB_STORAGE_CONFIG* config) {
  // The parameters of the record's texts, in its slot order.
  static const int32_t kSlots[DB_SYSTAB_STORAGE_TEXTS] = {12, 14, 15, 137, 138, 135, 136, 139, 140, 141, 142, 143, 144};
  return vyr::cli::dbtune_system_storage_read(inst, {kSlots, QO_NO_HOME, azure_storage}, keyword, config);
}

}  // extern "C"
