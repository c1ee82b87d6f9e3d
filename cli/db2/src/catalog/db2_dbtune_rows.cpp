// DBTUNE's table and rows on DB2: made and probed, its parameters, keywords and rows
// listed, rows written and deleted through the engine's procedures (the administrator's
// alone), the table brought forward, a dbtune file of the installation's etc folder
// imported or loaded, and the system tables' storage record read.
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_dbtune.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_probes.h"
#include "catalog/db2_row_organisation.h"
#include "catalog/db2_system_ddl.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/dbtune_reads.h"
#include "vyr/cli/maintenance/dbtune_files.h"
#include "vyr/column_def.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using std::u16string;

// The truncate procedure's answer for a missing table.
constexpr int32_t kNoDbtuneTable = -20037;

u16string dbtune_table(DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kDbtune); }

int rollback_keeping_error(DB_INSTANCE* inst, int rc) {
  const DB_XERR kept = inst->common.xerr;
  (void)db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

// A call of one of the procedures on the primary connection: its inputs (null: NULL),
// then the result code and a message of `message_len` characters.
int call_with_code(DB_INSTANCE* inst, const char16_t* procedure, const std::vector<const char16_t*>& inputs,
                   int32_t* code, u16string* message) {
  std::vector<vyr::common::CursorParam> params(inputs.size(), {DB_CT_NSTRING, DBTUNE_NAME_LEN});
  params.push_back({DB_CT_INTEGER, 4, vyr::common::ParamDirection::kOutput});
  params.push_back({DB_CT_NSTRING, 512, vyr::common::ParamDirection::kOutput});
  u16string sql = u"call " + db_make_vyr_object_name(procedure) + u" (";
  for (size_t i = 0; i < params.size(); ++i) sql += i ? u",?" : u"?";
  sql += u")";
  vyr::odbc::CliCursor call;
  int rc = call.prepareCall(inst, nullptr, sql, params, false);
  for (size_t i = 0; i < inputs.size() && rc == 0; ++i)
    rc = call.setWString(int(i + 1), inputs[i] ? 0 : 1, inputs[i] ? inputs[i] : u"");
  if (rc == 0) rc = call.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, call.lastError());
    return rc;
  }
  bool null = false;
  *code = 0;
  (void)call.getParamInt(int(inputs.size() + 1), code, &null);
  if (null) *code = 0;
  VYRWCHAR text[513] = {};
  (void)call.getParamWString(int(inputs.size() + 2), text, sizeof text / sizeof *text);
  *message = text;
  return 0;
}

// The migration's work: the obsolete parameters' rows removed, then every built-in
// keyword completed with the parameters it must carry.
int migrate(DB_INSTANCE* inst, DBTUNE_ERROR_INFO* error) {
  const u16string table = dbtune_table(inst);
  int rc = db_execute_ddlsql(inst,
                             u"DELETE FROM " + table +
                                 u" WHERE parameter_name = 'XML_IDX_FULLTEXT_UPD_COMMIT' OR parameter_name = "
                                 u"'SESSION_TEMP_TABLE'",
                             true, kDb2KeepOpen);
  if (rc != 0 && rc != kDb2NoRow) return rc;
  std::vector<vyr::cli::DbtuneRow> rows;
  {
    vyr::odbc::CliCursor read;
    rc = db2_primary_calls().prepare(
        read, inst, u"SELECT keyword, parameter_name, config_string FROM " + table + u" ORDER BY keyword", {}, false);
    if (rc == 0) rc = vyr::cli::dbtune_read_rows(db2_primary_calls(), read, &rows);
    if (rc != 0) return rc;
  }
  vyr::cli::DbtuneRowWriter writer(inst, db2_primary_calls());
  writer.set_call_answer(db_dbtune_call_answer().answer, db_dbtune_call_answer().message_len);
  if ((rc = writer.prepare(u"call " + db_make_vyr_object_name(u"vyr_insert_dbtune") + u" (?,?,?,?,?)",
                           u"call " + db_make_vyr_object_name(u"vyr_update_dbtune") + u" (?,?,?,?,?)",
                           "DB_dbtune_table_migrate: preparing the DBTUNE procedures failed\n")) != 0)
    return rc;
  return vyr::cli::dbtune_complete_table_keywords(db_dbtune_facts(), writer, rows, error);
}

// DB2 10.5 and later make column-organized tables unless told otherwise.
void organize_by_row(DB_INSTANCE* inst, DB_SYSTAB_STORAGE_CONFIG* config) {
  if (!db_tables_organised_by_row(inst)) return;
  config->state = DB_SYSTAB_STORAGE_FILLED;
  for (int slot : {DB_SYSTAB_B_STORAGE, DB_SYSTAB_STATES_TABLE, DB_SYSTAB_STATE_LINEAGES_TABLE,
                   DB_SYSTAB_VERSIONS_TABLE, DB_SYSTAB_MVTABLES_MODIFIED_TABLE, DB_SYSTAB_XML_INDEX_TAGS_TABLE}) {
    const std::u16string text = vyr::core::wstr(config->text[slot]) + u" ORGANIZE BY ROW ";
    vyr::core::wcopy(config->text[slot], DB_SYSTAB_STORAGE_TEXT_LEN, text);
  }
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

// Left in the installation's unit of work, which the procedures' step commits. A failure
// rolls the unit back: the closing connection would commit a half-made table otherwise.
int DB_instance_dbtune_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = dbtune_table(inst);
  int rc = db_system_table_create(inst, st, table,
                                  u"keyword VARCHAR(32) NOT NULL, parameter_name VARCHAR(32) NOT NULL, config_string "
                                  u"VARCHAR(2048), CONSTRAINT dbtune_uk UNIQUE (keyword, parameter_name)");
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_dbtune_table_create()::\n\t                     Error creating dbtune table: %d\n",
                     rc);
    return rollback_keeping_error(inst, rc);
  }
  if ((rc = db_grant_select_to_public(inst, table)) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_dbtune_table_create()::\n\t          Error GRANT permission on dbtune table to "
                     "PUBLIC: %d\n",
                     rc);
    return rollback_keeping_error(inst, rc);
  }
  return 0;
}

// A probe only: the installation's unit of work stays as it is.
int DB_instance_dbtune_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_table_check_columns(inst, u"keyword", dbtune_table(inst));
}

int DB_dbtune_get_parameters(DB_INSTANCE*, VYRWCHAR*** names, int32_t* count) {
  if (names) *names = nullptr;
  if (count) *count = 0;
  if (!names || !count) return QO_INVALID_POINTER;
  return vyr::cli::dbtune_parameter_names(db_dbtune_facts(), names, count);
}

int DB_dbtune_get_keywords(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count) {
  return vyr::cli::dbtune_get_keywords(inst, db2_primary_calls(), inst ? dbtune_table(inst) : u"", keywords, count);
}

int DB_dbtune_get_keyword_list(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count) {
  return DB_dbtune_get_keywords(inst, keywords, count);
}

int DB_dbtune_get_list(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                       DBTUNE_KEYWORD_INFO*** out, int32_t* out_count) {
  return vyr::cli::dbtune_get_list(inst, db2_primary_calls(), inst ? dbtune_table(inst) : u"", keyword, parameter,
                                   out, out_count);
}

// The procedures are the administrator's alone: they refuse any other session user.
int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t no_templates,
                     DBTUNE_ERROR_INFO* error) {
  if (!inst || (count > 0 && !records)) return QO_INVALID_POINTER;
  const int rc = vyr::cli::dbtune_insert(
      inst, db2_primary_calls(), db_dbtune_facts(),
      u"call " + db_make_vyr_object_name(u"vyr_insert_dbtune") + u" (?,?,?,?,?)",
      u"call " + db_make_vyr_object_name(u"vyr_update_dbtune") + u" (?,?,?,?,?)", records, count, no_templates, error,
      &db_dbtune_call_answer());
  return rc != 0 ? rc : db_commit_ddlsql(inst);
}

int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter) {
  if (!inst) return QO_INVALID_POINTER;
  if (!keyword || !keyword[0]) return QO_INVALID_PARAM_VALUE;
  const std::u16string k = vyr::common::db_dbtune_keyword_name(keyword);
  const std::u16string p = parameter && parameter[0] ? vyr::common::db_dbtune_keyword_name(parameter) : u"";
  db_instance_xerr_clear(inst);
  int32_t code = 0;
  std::u16string message;
  int rc = call_with_code(inst, u"vyr_delete_dbtune", {k.c_str(), p.empty() ? nullptr : p.c_str()}, &code, &message);
  if (rc == 0 && code == 0) return db_commit_ddlsql(inst);
  // No row of the keyword answers -21002: the engine's -1002.
  if (rc == 0) rc = db_dbtune_procedure_code(inst, code, message, u"vyr_delete_dbtune", -21998);
  VYR_ERRLOG* log = inst->common.log;
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error deleting following data from DBTUNE table:\n");
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "\tConfig keyword: %U\n", k.c_str());
  if (!p.empty()) MUB_print_vyrerr(log, VYR_LOG_ERROR, "\tParameter name: %U\n", p.c_str());
  return rc;
}

// One unit of work: committed at its end, rolled back when a step fails.
int DB_dbtune_table_migrate(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, DBTUNE_ERROR_INFO* error) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = migrate(inst, error)) return rollback_keeping_error(inst, rc);
  return db_commit_ddlsql(inst);
}

int DB_instance_load_dbtune_table(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  return vyr::cli::dbtune_load_file(inst, file, options);
}

// The file is read and checked before the table is emptied: an unreadable file or a
// refused storage text changes nothing.
int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  if (!inst || !file) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  std::string path;
  if (int rc = vyr::cli::dbtune_etc_file(file, &path)) return rc;
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  int rc = MUB_dbtuneinfo_read_file(&list, &count, vyr::core::widen(path).c_str(), 0);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to read dbtune data file \"%s\" (ret = %d)\n",
                     path.c_str(), rc);
    return rc;
  }
  DBTUNE_ERROR_INFO error = {};
  rc = vyr::cli::dbtune_refuse_ddl_ending(inst, db_dbtune_facts(), list, count, &error);
  if (rc == 0) {
    int32_t code = 0;
    std::u16string message;
    rc = call_with_code(inst, u"vyr_trunc_dbtune", {}, &code, &message);
    if (rc == 0 && code == kNoDbtuneTable) {
      DB_SYSTAB_STORAGE_CONFIG storage = {};
      rc = DB_read_system_tab_storage_config(inst, u"DATA_DICTIONARY", &storage);
      if (rc == 0 || rc == QO_TABLE_NOEXIST) rc = DB_instance_dbtune_table_create(inst, &storage);
    } else if (rc == 0 && code != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error: Could not truncate DBTUNE Table: %d\n", code);
      rc = db_dbtune_procedure_code(inst, code, message, u"vyr_trunc_dbtune", -20998);
    }
  }
  if (rc == 0) rc = DB_dbtune_insert(inst, list, count, options, &error);
  MUB_dbtunekeywordinfo_free_list(list, count);
  return rc != 0 ? rollback_keeping_error(inst, rc) : 0;
}

int DB_read_system_tab_storage_config(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_SYSTAB_STORAGE_CONFIG* config) {
  // The parameters of the record's texts by slot (-1: a slot DBTUNE does not fill).
  static const int32_t kSlots[DB_SYSTAB_STORAGE_TEXTS] = {
      kB_STORAGE,         kB_INDEX_USER,           kB_INDEX_ROWID,           kSTATES_TABLE,
      kSTATES_INDEX,      kSTATE_LINEAGES_TABLE,   -1,                       kVERSIONS_TABLE,
      kVERSIONS_INDEX,    kMVTABLES_MODIFIED_TABLE, kMVTABLES_MODIFIED_INDEX, kXML_INDEX_TAGS_TABLE,
      kXML_INDEX_TAGS_INDEX};
  // Without a table and without a home the answer stays the missing table's.
  return vyr::cli::dbtune_system_storage_read(inst, {kSlots, QO_TABLE_NOEXIST, organize_by_row}, keyword, config);
}

}  // extern "C"
