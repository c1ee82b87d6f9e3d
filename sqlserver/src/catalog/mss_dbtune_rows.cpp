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

// A row that is there already takes the new value; a row that can be neither added nor
// changed ends the write, and the unit of work is rolled back.
int DbtuneRowWriter::prepare(const char* failure) {
  const vyr::common::CursorParam params[] = {
      {DB_CT_NSTRING, DBTUNE_NAME_LEN}, {DB_CT_NSTRING, DBTUNE_NAME_LEN}, {DB_CT_NSTRING, DBTUNE_ERROR_CONFIG_LEN}};
  int rc = db_cursor_prepare(
      insert_, inst_, u"{ call " + db_make_systab_name(inst_, u"VYR_dbtune_def_insert") + u" (?, ?, ?) }", params);
  if (rc == 0)
    rc = db_cursor_prepare(update_, inst_,
                           u"{ call " + db_make_systab_name(inst_, u"VYR_dbtune_def_update") + u" (?, ?, ?) }", params);
  if (rc != 0) MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, failure);
  return rc;
}

int DbtuneRowWriter::write(const std::u16string& keyword, const std::u16string& name, const std::u16string& value,
                           DBTUNE_ERROR_INFO* error) {
  for (vyr::odbc::CliCursor* call : {&insert_, &update_}) {
    db_cursor_set_text(*call, 1, keyword);
    db_cursor_set_text(*call, 2, name);
    db_cursor_set_text(*call, 3, value);
  }
  int rc = insert_.execute();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    vyr_xerr_clear(&inst_->common.xerr);
    rc = update_.execute();
  }
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return 0;
  if (error) {
    *error = DBTUNE_ERROR_INFO{};
    vyr::core::wcopy(error->keyword, DBTUNE_NAME_LEN, keyword);
    vyr::core::wcopy(error->parameter_name, DBTUNE_NAME_LEN, name);
    vyr::core::wcopy(error->config_string, DBTUNE_ERROR_CONFIG_LEN, value);
  }
  MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR,
                   "Error insert/update following data into DBTUNE table:\n\tConfig keyword: %U\n\tParameter "
                   "name: %U\n\tConfig String : %U\n",
                   keyword.c_str(), name.c_str(), value.c_str());
  const DB_XERR kept = inst_->common.xerr;
  db_trans_rollback(inst_);
  inst_->common.xerr = kept;
  return rc;
}

namespace {

constexpr int32_t kNativeTypesLevel = 4;

// A built-in keyword: the parameters it must carry and the defaults of its own.
struct BuiltinKeyword {
  std::string name;
  std::vector<int32_t> ids;
  std::map<int32_t, const char*> own;
};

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

const BuiltinKeyword* find_builtin(const std::u16string& name) {
  for (const BuiltinKeyword& k : builtin_keywords())
    if (vyr::core::widen(k.name) == name) return &k;
  return nullptr;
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

struct Row {
  std::u16string keyword, name, value;
};

// Every row of the statement's three columns.
int read_rows(vyr::odbc::CliCursor& stmt, std::vector<Row>* rows) {
  int rc = stmt.execute();
  for (; rc == 0; rc = stmt.fetch()) {
    Row r;
    bool null = false;
    db_cursor_text(stmt, 1, &null, &r.keyword);
    db_cursor_text(stmt, 2, &null, &r.name);
    db_cursor_text(stmt, 3, &null, &r.value);
    if (null) r.value.clear();
    rows->push_back(std::move(r));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

VYRWCHAR* copy_text(const std::u16string& s) {
  auto* p = static_cast<VYRWCHAR*>(std::malloc((s.size() + 1) * sizeof(VYRWCHAR)));
  if (p) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
  return p;
}

// One keyword of a write: each parameter's own value and default, as read or given.
struct WorkEntry {
  bool own_set = false;
  std::u16string own;
  bool default_set = false;
  std::u16string def;
};
struct WorkKeyword {
  std::u16string name;
  WorkEntry entries[kDbtuneParamCount];
};

// Writes one keyword: its values (unless only what is missing is asked for) and, unless
// completion is off, the built-in defaults of the parameters a built-in keyword must carry
// and has no value for.
int S_insert_dbtuneTab_data(DbtuneRowWriter& writer, const WorkKeyword& k, bool missing_only, bool no_completion,
                            bool warn, DBTUNE_ERROR_INFO* error) {
  const BuiltinKeyword* builtin = find_builtin(k.name);
  const DbtuneParamDef* params = db_dbtune_param_table();
  for (int32_t id = 0; id < kDbtuneParamCount; ++id) {
    if (db_dbtune_param_obsolete(id)) continue;
    const WorkEntry& e = k.entries[id];
    const std::u16string name = vyr::core::widen(params[id].name);
    std::u16string value;
    if (e.own_set || e.default_set) {
      if (missing_only) continue;
      value = e.own_set ? e.own : e.def;
    } else {
      if (no_completion || !builtin) continue;
      bool required = false;
      for (int32_t x : builtin->ids) required |= x == id;
      if (!required) continue;
      auto own = builtin->own.find(id);
      value = vyr::core::widen(own != builtin->own.end() ? own->second : params[id].fallback);
      if (warn)
        MUB_print_vyrerr(writer.instance()->common.log, VYR_LOG_ERROR,
                         "WARNING: Config parameter \"%U\" not found in keyword \"%U\". \n\t Inserting the default "
                         "values.\n",
                         name.c_str(), k.name.c_str());
    }
    if (int rc = writer.write(k.name, name, value, error)) return rc;
  }
  return 0;
}

// The keyword list of the migration: built-in keywords met in the table, each with the
// parameters it has there.
WorkKeyword& keyword_of(std::vector<WorkKeyword>& list, const std::u16string& name) {
  for (WorkKeyword& k : list)
    if (k.name == name) return k;
  list.emplace_back();
  list.back().name = name;
  return list.back();
}

int param_id(const std::u16string& name) {
  const DbtuneParamDef* params = db_dbtune_param_table();
  const std::u16string upper = vyr::common::db_dbtune_keyword_name(name.c_str());
  for (int32_t id = 0; id < kDbtuneParamCount; ++id)
    if (vyr::core::widen(params[id].name) == upper) return id;
  return -1;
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
  DbtuneRowWriter writer(inst);
  if ((rc = writer.prepare("db_migrate_dbtune_tab_indexes error\n")) != 0) return rc;
  int32_t level = 0;
  if ((rc = db_get_server_version_level(inst, &level)) != 0) return rc;
  std::vector<Row> rows;
  {
    vyr::odbc::CliCursor read;
    rc = db_cursor_prepare(read, inst,
                           u"SELECT keyword, parameter_name, config_string FROM " + table +
                               level_filter(table, level, false) + u" ORDER BY keyword");
    if (rc == 0) rc = read_rows(read, &rows);
    if (rc != 0) return rc;
  }
  // A built-in keyword met gets only its missing parameters, when the next keyword starts.
  std::vector<WorkKeyword> met;
  met.reserve(builtin_keywords().size());
  WorkKeyword* open = nullptr;
  for (const Row& r : rows) {
    const std::u16string keyword = vyr::common::db_dbtune_keyword_name(r.keyword.c_str());
    if (open && open->name != keyword) {
      if ((rc = S_insert_dbtuneTab_data(writer, *open, true, false, true, error)) != 0) return rc;
      open = nullptr;
    }
    if (!find_builtin(keyword)) continue;
    open = &keyword_of(met, keyword);
    if (int id = param_id(r.name); id >= 0) open->entries[id].own_set = true;
  }
  if (open && (rc = S_insert_dbtuneTab_data(writer, *open, true, false, true, error)) != 0) return rc;
  // A built-in keyword without any row is written in full.
  for (const BuiltinKeyword& b : builtin_keywords()) {
    const std::u16string name = vyr::core::widen(b.name);
    bool seen = false;
    for (const WorkKeyword& k : met) seen |= k.name == name;
    if (seen) continue;
    WorkKeyword fresh;
    fresh.name = name;
    if ((rc = S_insert_dbtuneTab_data(writer, fresh, true, false, true, error)) != 0) return rc;
  }
  return 0;
}

}  // namespace

int db_dbtune_complete_builtin_keywords(DbtuneRowWriter& writer, DBTUNE_KEYWORD_INFO* const* records, int32_t count,
                                        DBTUNE_ERROR_INFO* error) {
  std::vector<WorkKeyword> listed;
  listed.reserve(size_t(count > 0 ? count : 0));
  for (int32_t r = 0; r < count; ++r) {
    const DBTUNE_KEYWORD_INFO* rec = records[r];
    if (!rec) continue;
    WorkKeyword& k = keyword_of(listed, vyr::common::db_dbtune_keyword_name(rec->keyword));
    for (int32_t p = 0; p < rec->num_parameters; ++p)
      if (int id = param_id(std::u16string(rec->parameters[p].parameter_name)); id >= 0) k.entries[id].own_set = true;
  }
  for (const WorkKeyword& k : listed)
    if (find_builtin(k.name))
      if (int rc = S_insert_dbtuneTab_data(writer, k, true, false, true, error)) return rc;
  for (const BuiltinKeyword& b : builtin_keywords()) {
    const std::u16string name = vyr::core::widen(b.name);
    bool seen = false;
    for (const WorkKeyword& k : listed) seen |= k.name == name;
    if (seen) continue;
    WorkKeyword fresh;
    fresh.name = name;
    // A keyword the file does not hold at all is no omission of the file's: no warnings.
    if (int rc = S_insert_dbtuneTab_data(writer, fresh, true, false, false, error)) return rc;
  }
  return 0;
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
  std::vector<std::u16string> names;
  for (rc = stmt.execute(); rc == 0; rc = stmt.fetch()) {
    std::u16string k;
    bool null = false;
    db_cursor_text(stmt, 1, &null, &k);
    names.push_back(std::move(k));
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (names.empty()) return 0;
  auto** list = static_cast<VYRWCHAR**>(std::calloc(names.size(), sizeof(VYRWCHAR*)));
  if (!list) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < names.size(); ++i)
    if (!(list[i] = copy_text(names[i]))) {
      MUB_dbtune_free_keyword_list(list, int32_t(i));
      return QO_OUT_OF_MEMORY;
    }
  *keywords = list;
  *count = int32_t(names.size());
  return 0;
}

// The records are sized by the keywords the rows hold, so a keyword added between two
// reads can never overrun the list.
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
  std::vector<Row> rows;
  if (rc == 0) rc = read_rows(stmt, &rows);
  if (rc != 0) return rc;
  // Consecutive rows of one keyword (any case) make one record.
  std::vector<std::pair<size_t, size_t>> groups;
  for (size_t i = 0; i < rows.size(); ++i)
    if (groups.empty() || !vyr::core::wequal_nocase(rows[i].keyword, rows[groups.back().first].keyword))
      groups.push_back({i, 1});
    else
      ++groups.back().second;
  if (groups.empty()) return 0;
  const size_t n = groups.size();
  char* block = static_cast<char*>(std::calloc(1, n * sizeof(void*) + n * sizeof(DBTUNE_KEYWORD_INFO)));
  if (!block) return QO_NO_CONVERTER;
  auto** list = reinterpret_cast<DBTUNE_KEYWORD_INFO**>(block);
  auto* records = reinterpret_cast<DBTUNE_KEYWORD_INFO*>(block + n * sizeof(void*));
  for (size_t g = 0; g < n; ++g) {
    list[g] = &records[g];
    DBTUNE_KEYWORD_INFO& rec = records[g];
    const auto [first, m] = groups[g];
    vyr::core::wcopy(rec.keyword, DBTUNE_NAME_LEN, rows[first].keyword);
    rec.parameters = static_cast<DBTUNE_PARAM_INFO*>(std::calloc(m, sizeof(DBTUNE_PARAM_INFO)));
    if (!rec.parameters) {
      MUB_dbtunekeywordinfo_free_list(list, int32_t(n));
      return QO_OUT_OF_MEMORY;
    }
    for (size_t j = 0; j < m; ++j) {
      DBTUNE_PARAM_INFO& p = rec.parameters[j];
      vyr::core::wcopy(p.parameter_name, DBTUNE_NAME_LEN, rows[first + j].name);
      if (!(p.config_string = copy_text(rows[first + j].value))) {
        MUB_dbtunekeywordinfo_free_list(list, int32_t(n));
        return QO_OUT_OF_MEMORY;
      }
      ++rec.num_parameters;
    }
  }
  *out = list;
  *out_count = int32_t(n);
  return 0;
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
  if (config) std::memset(config, 0, sizeof *config);
  if (!inst || !keyword || !config) return QO_INVALID_POINTER;
  // The parameters of the record's texts, in its slot order.
  static const int32_t kSlots[DB_SYSTAB_STORAGE_TEXTS] = {12, 14, 15, 137, 138, 135, 136, 139, 140, 141, 142, 143, 144};
  int rc = DB_instance_dbtune_table_exists(inst);
  if (rc == 0) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if ((rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword, &k)) != 0) return rc;
    if (k && k->own_rows) {
      config->state = DB_SYSTAB_STORAGE_FILLED;
      for (int i = 0; i < DB_SYSTAB_STORAGE_TEXTS; ++i)
        vyr::core::wcopy(config->text[i], DB_SYSTAB_STORAGE_TEXT_LEN,
                         vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kSlots[i])));
    }
  } else if (rc == QO_TABLE_NOEXIST) {
    vyr_xerr_clear(&inst->common.xerr);
    char home[4096] = {};
    if (get_home_path(home, int32_t(sizeof home)) != 0) {
      std::fprintf(stderr, "WARNING: DIZUVEV environment variable not found.\n");
      rc = QO_NO_HOME;
    } else {
      const std::u16string path = vyr::core::widen(std::string(home) + "/etc/dbtune.vyr");
      rc = MUB_dbtuneFile_read_sysconfig(keyword, path.c_str(), config);
      if (rc != 0)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                         "WARNING: (%d) Unable to read system table storage config from %U\n", rc, path.c_str());
    }
  } else {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_read_system_tab_storage_config() ERROR: Reading dbtune table (%d)\n", rc);
    return rc;
  }
  if (inst->azure) {
    // Azure SQL Database takes no storage options: the record is usable as it stands.
    config->state = DB_SYSTAB_STORAGE_FILLED;
    for (int slot : {DB_SYSTAB_B_INDEX_USER, DB_SYSTAB_B_INDEX_ROWID, DB_SYSTAB_STATES_INDEX,
                     DB_SYSTAB_STATE_LINEAGES_INDEX, DB_SYSTAB_VERSIONS_INDEX, DB_SYSTAB_MVTABLES_MODIFIED_INDEX,
                     DB_SYSTAB_XML_INDEX_TAGS_INDEX})
      vyr::core::wcopy(config->text[slot], DB_SYSTAB_STORAGE_TEXT_LEN, u" ");
  }
  return rc;
}

}  // extern "C"
