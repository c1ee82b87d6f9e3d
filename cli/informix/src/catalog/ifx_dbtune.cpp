// The DBTUNE table and what the engine reads and writes of it on Informix: the rows go
// through the installed routines, each answering with an integer the caller fetches.
#include "catalog/ifx_dbtune.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_probes.h"
#include "catalog/ifx_routine_result.h"
#include "catalog/ifx_storage_clause.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/dbtune_rows.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/cli/maintenance/dbtune_files.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

constexpr char16_t kDbtuneColumns[] =
    u"keyword VARCHAR(32) NOT NULL, parameter_name VARCHAR(32) NOT NULL, config_string CHAR(2048), UNIQUE "
    u"(keyword,parameter_name) CONSTRAINT dbtune_uk";

// The delete routine reaches one code further down than the family: "no row deleted".
constexpr int32_t kDeleteLowest = -21998;
// What truncate_dbtune answers for a database without the table.
constexpr int32_t kNoDbtuneTable = -20037;
constexpr int32_t kHomeCapacity = 1024;

void print_delete_failure(DB_INSTANCE* inst, const std::u16string& keyword, const std::u16string& parameter) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error deleting following data from DBTUNE table:\n");
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\tConfig keyword: %U\n", keyword.c_str());
  if (!parameter.empty())
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\tParameter name: %U\n", parameter.c_str());
}

std::u16string routine(const DB_INSTANCE* inst, std::u16string_view name) {
  return db_make_vyr_object_name(inst, name, true);
}

// A routine's one-row integer answer of an executed call into *answer: 0, or the
// driver's failure (-51 for no row) with the extended error.
int read_answer(DB_INSTANCE* inst, vyr::odbc::CliCursor& call, int executed, int32_t* answer) {
  int ind = 0;
  int rc = executed;
  if (rc == 0) rc = call.getInt(1, &ind, answer);
  if (rc == 0) return 0;
  db_cli_set_instance_xerr(inst, call.lastError());
  return rc == QO_NO_MORE_ROWS ? QO_DB_IO_ERROR : rc;
}

int row_answer(DB_INSTANCE* inst, vyr::odbc::CliCursor& call, int executed, bool update) {
  const std::u16string name = routine(inst, update ? u"update_dbtune" : u"insert_dbtune");
  int32_t answer = 0;
  if (int rc = read_answer(inst, call, executed, &answer)) return rc;
  return db_routine_result(inst, answer, name);
}

// The table's absence is no failure of an import: it is made and loaded.
int truncate_answer(DB_INSTANCE* inst, vyr::odbc::CliCursor& call, int executed, bool) {
  const std::u16string name = routine(inst, u"truncate_dbtune");
  int32_t answer = 0;
  if (int rc = read_answer(inst, call, executed, &answer)) return rc;
  if (answer == kNoDbtuneTable) return QO_TABLE_NOEXIST;
  if (answer != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error: Could not truncate DBTUNE Table: %d\n",
                                    answer);
  return db_routine_result(inst, answer, name);
}

// The full-text index's parameters go inside the parentheses of its index's USING
// clause: quoted values, and no parenthesis outside them that could close that list.
bool parameter_list_ok(std::u16string_view value) {
  bool quoted = false;
  for (char16_t c : value) {
    if (c == u'\'') quoted = !quoted;
    else if (!quoted && (c == u'(' || c == u')' || c == u';')) return false;
  }
  return !quoted;
}

// The storage and index clauses Informix's DDL takes must be clauses of its words.
bool refuses(const DbtuneParamDef& param, std::u16string_view value) {
  if (param.id == kXML_IDX_FULLTEXT_PARAMS) return !parameter_list_ok(value);
  return vyr::common::db_dbtune_param_in_ddl(param.name, param.numeric) && !db_storage_clause_ok(value);
}

std::u16string call_text(const DB_INSTANCE* inst, std::u16string_view name) {
  return u"{call " + routine(inst, name) + u" (?,?,?)}";
}

// The keyword's own value when a row set it, else the fallback keyword's row, else
// empty: a parameter without a row takes no built-in text here.
std::u16string row_value(const DB_DBTUNE_KEYWORD* k, const std::set<int32_t>& set_by_row, int32_t id) {
  if (!set_by_row.count(id)) return u"";
  const DbtuneEntry& e = k->entries[k->index[id]];
  if (e.own_set && e.own_text) return vyr::core::wstr(e.own_text);
  if (e.default_set && e.default_text) return vyr::core::wstr(e.default_text);
  return u"";
}

struct KeywordRecord {
  DB_DBTUNE_KEYWORD k{};
  ~KeywordRecord() { vyr::common::db_dbtune_keyword_free(&k); }
};

int read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword, const VYRWCHAR* default_keyword,
                 DB_DBTUNE_KEYWORD* out, std::set<int32_t>* set_by_row) {
  const std::u16string table = systab(inst, u"dbtune");
  const vyr::cli::DbtuneReadSql sql{u"SELECT COUNT(*) FROM " + table + u" WHERE keyword = ?",
                                    u"SELECT keyword, parameter_name, config_string FROM " + table +
                                        u" WHERE keyword = ? OR keyword = ? ORDER BY parameter_name"};
  return vyr::cli::dbtune_read_keyword(inst, ifx_primary_calls(), db_dbtune_facts(), sql, object_flags, keyword,
                                       default_keyword, out, set_by_row);
}

int migrate(DB_INSTANCE* inst, DBTUNE_ERROR_INFO* error) {
  // Rows of parameters this release no longer has; what is left of them is no failure.
  db_execute_ddlsql(inst,
                    u"DELETE FROM vyr.dbtune WHERE parameter_name LIKE '%\\_INDEX_SHAPE' ESCAPE '\\' OR parameter_name = "
                    u"'SESSION_TEMP_TABLE'",
                    kRecord, kCommitDdl);
  vyr_xerr_clear(&inst->common.xerr);
  std::vector<vyr::cli::DbtuneRow> rows;
  {
    vyr::odbc::CliCursor read;
    int rc = ifx_primary_calls().prepare(read, inst, u"SELECT keyword, parameter_name FROM vyr.dbtune order by keyword",
                                         {}, false);
    for (rc = rc ? rc : read.execute(); rc == 0; rc = read.fetch()) {
      vyr::cli::DbtuneRow r;
      bool null = false;
      vyr::cli::db_cursor_text(read, 1, &null, &r.keyword);
      vyr::cli::db_cursor_text(read, 2, &null, &r.name);
      rows.push_back(std::move(r));
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  vyr::cli::DbtuneRowWriter writer(inst, ifx_primary_calls());
  writer.set_call_answer(row_answer, 0);
  if (int rc = writer.prepare(call_text(inst, u"insert_dbtune"), call_text(inst, u"update_dbtune"),
                              "DB_dbtune_table_migrate error\n"))
    return rc;
  return vyr::cli::dbtune_complete_table_keywords(db_dbtune_facts(), writer, rows, error);
}

}  // namespace

int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) {
  if (!inst) return QO_INVALID_POINTER;
  std::set<int32_t> set_by_row;
  return read_keyword(inst, object_flags, keyword, default_keyword, out, &set_by_row);
}

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_instance_dbtune_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_printing(inst, st, u"dbtune", kDbtuneColumns,
                         "DB_instance_dbtune_table_create()::\n\t                     Error creating dbtune table: %d\n",
                         "DB_instance_dbtune_table_create()::\n\t          Error GRANT permission on dbtune table to PUBLIC: %d\n");
}

int DB_instance_dbtune_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_check_table_columns(inst, u"keyword, parameter_name, config_string", systab(inst, u"dbtune"));
}

int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter) {
  if (!inst) return QO_INVALID_POINTER;
  if (!keyword || !keyword[0]) return QO_INVALID_PARAM_VALUE;
  const std::u16string key = vyr::common::db_dbtune_keyword_name(keyword);
  const std::u16string name = parameter && parameter[0] ? vyr::common::db_dbtune_keyword_name(parameter) : u"";
  const std::u16string routine = db_make_vyr_object_name(inst, u"delete_dbtune", true);
  vyr::odbc::CliCursor cursor;
  const int32_t pairs[] = {DB_CT_NSTRING, DBTUNE_NAME_LEN, DB_CT_NSTRING, DBTUNE_NAME_LEN};
  int rc = cursor.prepareParamsKind(inst, nullptr, u"{call " + routine + u" (?,?)}", 2, pairs, true,
                                    vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = cursor.setWString(1, 0, key.c_str());
  // An empty parameter name deletes the whole keyword.
  if (rc == 0) rc = cursor.setWString(2, name.empty() ? 1 : 0, name.c_str());
  if (rc == 0) rc = cursor.executeQuery();
  int32_t answer = 0;
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, &answer);
  if (rc != 0) {
    if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
    db_cli_set_instance_xerr(inst, cursor.lastError());
    print_delete_failure(inst, key, name);
    return rc;
  }
  cursor.close();
  if ((rc = db_routine_result(inst, answer, routine, kDeleteLowest)) != 0) {
    print_delete_failure(inst, key, name);
    return rc;
  }
  return SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true)) ? 0 : QO_DB_IO_ERROR;
}

int DB_dbtune_get_parameters(DB_INSTANCE*, VYRWCHAR*** names, int32_t* count) {
  return vyr::cli::dbtune_parameter_names(db_dbtune_facts(), names, count);
}

// The server's requests pass no_templates 1 and write their rows alone; a file load
// passes 0 and also completes the built-in keywords. Committed once at the end; a row
// that fails rolls back all of it.
int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t no_templates,
                     DBTUNE_ERROR_INFO* error) {
  if (!inst || (count > 0 && !records)) return QO_INVALID_POINTER;
  const vyr::cli::DbtuneCallAnswer answer{row_answer, 0};
  int rc = vyr::cli::dbtune_insert(inst, ifx_primary_calls(), db_dbtune_facts(), call_text(inst, u"insert_dbtune"),
                                   call_text(inst, u"update_dbtune"), records, count, no_templates, error, &answer, refuses);
  return rc != 0 ? rc : ifx_primary_calls().commit(inst);
}

int DB_dbtune_table_migrate(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, DBTUNE_ERROR_INFO* error) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = migrate(inst, error)) {
    const DB_XERR kept = inst->common.xerr;
    ifx_primary_calls().rollback(inst);
    inst->common.xerr = kept;
    return rc;
  }
  return ifx_primary_calls().commit(inst);
}

int DB_instance_load_dbtune_table(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  return vyr::cli::dbtune_load_file(inst, file, options);
}

// A table the import makes takes the data dictionary's storage.
int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  if (!inst) return QO_INVALID_POINTER;
  const vyr::cli::DbtuneImportPolicy policy{truncate_answer, u"DATA_DICTIONARY"};
  return vyr::cli::dbtune_import_file(inst, ifx_primary_calls(), u"{ call " + routine(inst, u"truncate_dbtune") + u"( ) }",
                                      file, options, policy);
}

int DB_read_system_tab_storage_config(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_SYSTAB_STORAGE_CONFIG* config) {
  if (config) std::memset(config, 0, sizeof *config);
  if (!inst || !keyword || !config) return QO_INVALID_POINTER;
  int rc = DB_instance_dbtune_table_exists(inst);
  if (rc == QO_TABLE_NOEXIST) {
    // No table yet: the installation's file holds the keyword.
    char home[kHomeCapacity] = {};
    if (get_home_path(home, kHomeCapacity) != 0) {
      std::fprintf(stderr, "WARNING: DIZUVEV environment variable not found.\n");
      return QO_TABLE_NOEXIST;
    }
    const std::u16string path = vyr::core::widen(std::string(home) + "/etc/dbtune.vyr");
    if ((rc = MUB_dbtuneFile_read_sysconfig(keyword, path.c_str(), config)) != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "WARNING: (%d) Unable to read system table storage config from %U\n", rc, path.c_str());
    return rc;
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_read_system_tab_storage_config() ERROR: Reading dbtune table (%d)\n", rc);
    return rc;
  }
  // Read apart from the connection's caches: the record must tell which values rows set.
  KeywordRecord record;
  std::set<int32_t> set_by_row;
  if ((rc = read_keyword(inst, 0, keyword, u"DEFAULTS", &record.k, &set_by_row)) != 0) return rc;
  if (set_by_row.empty()) return 0;
  // The parameters of the record's texts in its slot order; this build has no lineage index.
  static const int32_t kSlots[DB_SYSTAB_STORAGE_TEXTS] = {
      kB_STORAGE,         kB_INDEX_USER,           kB_INDEX_ROWID,          kSTATES_TABLE,
      kSTATES_INDEX,      kSTATE_LINEAGES_TABLE,   -1,                      kVERSIONS_TABLE,
      kVERSIONS_INDEX,    kMVTABLES_MODIFIED_TABLE, kMVTABLES_MODIFIED_INDEX, kXML_INDEX_TAGS_TABLE,
      kXML_INDEX_TAGS_INDEX};
  config->state = DB_SYSTAB_STORAGE_FILLED;
  for (int i = 0; i < DB_SYSTAB_STORAGE_TEXTS; ++i)
    vyr::core::wcopy(config->text[i], DB_SYSTAB_STORAGE_TEXT_LEN,
                     kSlots[i] < 0 ? u"" : row_value(&record.k, set_by_row, kSlots[i]));
  return 0;
}

}  // extern "C"
