#include "catalog/db2_dbtune.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// Every parameter is a text; the last two are read only to be removed.
constexpr DbtuneParamDef kParams[kDbtuneParamCount] = {
    {0, "B_STORAGE", false, ""},
    {1, "B_INDEX_SHAPE", false, ""},
    {2, "B_INDEX_USER", false, ""},
    {3, "B_INDEX_ROWID", false, ""},
    {4, "B_INDEX_TO_DATE", false, ""},
    {5, "B_RUNSTATS", false, "YES"},
    {6, "A_STORAGE", false, ""},
    {7, "A_INDEX_SHAPE", false, ""},
    {8, "A_INDEX_USER", false, ""},
    {9, "A_INDEX_ROWID", false, ""},
    {10, "A_INDEX_STATEID", false, ""},
    {11, "D_STORAGE", false, ""},
    {12, "D_INDEX_DELETED_AT", false, ""},
    {13, "D_INDEX_STATE_ROWID", false, ""},
    {14, "LD_STORAGE", false, ""},
    {15, "LD_INDEX_DATA_ID", false, ""},
    {16, "LD_INDEX_ROWID", false, ""},
    {17, "LF_STORAGE", false, ""},
    {18, "SESSION_INDEX", false, ""},
    {19, "SESSION_STORAGE", false, ""},
    {20, "BLOB_OPTION", false, "LOGGED NOT COMPACT"},
    {21, "BLOB_SIZE", false, "1M"},
    {22, "CLOB_OPTION", false, "LOGGED NOT COMPACT"},
    {23, "CLOB_SIZE", false, "32K"},
    {24, "ST_GEOM_STORAGE_INLINE", false, ""},
    {25, "MAX_CACHED_CURSORS", false, "80"},
    {26, "RAS_STORAGE", false, ""},
    {27, "RAS_INDEX_ID", false, ""},
    {28, "BND_STORAGE", false, ""},
    {29, "BND_INDEX_ID", false, ""},
    {30, "BND_INDEX_COMPOSITE", false, ""},
    {31, "AUX_STORAGE", false, ""},
    {32, "AUX_INDEX_COMPOSITE", false, ""},
    {33, "BLK_STORAGE", false, ""},
    {34, "BLK_INDEX_COMPOSITE", false, ""},
    {35, "BLK_BLOB_OPTION", false, "LOGGED NOT COMPACT"},
    {36, "XML_DOC_STORAGE", false, ""},
    {37, "XML_DOC_LOB_SIZE", false, "1M"},
    {38, "XML_DOC_VAL_LOB_SIZE", false, "1M"},
    {39, "XML_DOC_UNCOMPRESSED_TYPE", false, ""},
    {40, "XML_IDX_STORAGE", false, ""},
    {41, "XML_IDX_INDEX_ID", false, ""},
    {42, "XML_IDX_INDEX_TAG", false, ""},
    {43, "XML_IDX_INDEX_DOUBLE", false, ""},
    {44, "XML_IDX_INDEX_STRING", false, ""},
    {45, "XML_IDX_FULLTEXT_UPD_FREQUENCY", false, ""},
    {46, "XML_IDX_FULLTEXT_UPD_MINIMUM", false, ""},
    {47, "XML_IDX_FULLTEXT_IDXDIRECTORY", false, ""},
    {48, "XML_IDX_FULLTEXT_WKDIRECTORY", false, ""},
    {49, "XML_IDX_FULLTEXT_LANGUAGE", false, ""},
    {50, "XML_IDX_FULLTEXT_CCSID", false, ""},
    {51, "XML_COLUMN_STORAGE", false, "DB_XML"},
    {52, "XMLDB_DOC_STORAGE_INLINE", false, ""},
    {53, "XMLDB_DOC_STORAGE_TABLESPACE", false, ""},
    {54, "XMLDB_DOC_COMPRESSED", false, "NO"},
    {55, "XMLDB_IDX_TAG_INVALID_VALUES", false, "IGNORE INVALID VALUES"},
    {56, "XMLDB_INDEX_FULLTEXT", false, "NO"},
    {57, "XMLDB_INDEX_TAG", false, "YES"},
    {58, "COMMENT", false, "The network default configuration"},
    {59, "UI_TEXT", false, ""},
    {60, "UI_NETWORK_TEXT", false, "The base system initialization parameters for NETWORK_DEFAULTS"},
    {61, "UI_TOPOLOGY_TEXT", false, "The topology default configuration"},
    {62, "STATE_LINEAGES_TABLE", false, ""},
    {63, "STATES_TABLE", false, ""},
    {64, "STATES_INDEX", false, ""},
    {65, "VERSIONS_TABLE", false, ""},
    {66, "VERSIONS_INDEX", false, ""},
    {67, "MVTABLES_MODIFIED_TABLE", false, ""},
    {68, "MVTABLES_MODIFIED_INDEX", false, ""},
    {69, "XML_INDEX_TAGS_TABLE", false, ""},
    {70, "XML_INDEX_TAGS_INDEX", false, ""},
    {71, "UI_TERRAIN_TEXT", false, "The terrains default configuration"},
    {72, "XML_IDX_FULLTEXT_UPD_COMMIT", false, ""},
    {73, "SESSION_TEMP_TABLE", false, ""},
};

const DbtuneParamDef* params() { return kParams; }
bool obsolete(int32_t id) { return id == 72 || id == 73; }

std::vector<int32_t> ids(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
  std::vector<int32_t> v;
  for (const auto& [first, last] : ranges)
    for (int32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

const std::vector<vyr::cli::DbtuneBuiltinKeyword>& builtins() {
  static const std::vector<vyr::cli::DbtuneBuiltinKeyword> table = {
      {"DEFAULTS", ids({{0, 13}, {20, 26}, {28, 28}, {31, 31}, {33, 57}, {59, 59}}), {}},
      {"LOGFILE_DEFAULTS", ids({{14, 19}}), {}},
      {"DATA_DICTIONARY", ids({{0, 0}, {2, 3}, {62, 70}}), {}},
      {"NETWORK_DEFAULTS",
       ids({{0, 3}, {6, 13}, {58, 58}, {60, 60}}),
       {{58, "The base system initialization parameters for NETWORK_DEFAULTS"},
        {60, "The network default configuration"}}},
      {"NETWORK_DEFAULTS::NETWORK", ids({{0, 0}, {2, 3}, {6, 6}, {8, 13}}), {}},
      {"NETWORK_DEFAULTS::DESC", ids({{0, 0}, {2, 3}, {6, 6}, {8, 13}}), {}},
      {"TOPOLOGY_DEFAULTS", ids({{0, 3}, {6, 13}, {61, 61}}), {{61, "The topology default configuration"}}},
      {"TOPOLOGY_DEFAULTS::DIRTYAREAS", ids({{0, 3}, {6, 13}}), {}},
      {"ZUT_GAZETTEER", ids({{37, 38}}), {}},
      {"TERRAIN_DEFAULTS", ids({{1, 3}, {7, 10}, {12, 13}, {71, 71}}), {}},
      {"TERRAIN_DEFAULTS::EMBEDDED", ids({{1, 3}, {7, 10}, {12, 13}}), {}},
  };
  return table;
}

int call_answer(DB_INSTANCE* inst, vyr::odbc::CliCursor& call, int executed, bool update) {
  if (executed != 0 && executed != QO_NO_MORE_ROWS) return executed;
  int32_t code = 0;
  bool null = false;
  (void)call.getParamInt(4, &code, &null);
  if (null || code == 0) return 0;
  VYRWCHAR message[513] = {};
  (void)call.getParamWString(5, message, sizeof message / sizeof *message);
  return db_dbtune_procedure_code(inst, code, message, update ? u"vyr_update_dbtune" : u"vyr_insert_dbtune",
                                  -20998);
}

}  // namespace

const vyr::cli::DbtuneFacts& db_dbtune_facts() {
  static const vyr::cli::DbtuneFacts facts{params, kDbtuneParamCount, obsolete, builtins};
  return facts;
}

const vyr::cli::DbtuneCallAnswer& db_dbtune_call_answer() {
  static const vyr::cli::DbtuneCallAnswer answer{call_answer, 512};
  return answer;
}

int db_dbtune_procedure_code(DB_INSTANCE* inst, int32_t code, const std::u16string& message,
                             const char16_t* procedure, int32_t lowest) {
  if (code == 0) return 0;
  const std::u16string name = db_make_vyr_object_name(procedure);
  DB_CLI_ERROR record{};
  (void)db_cli_set_proc_error(inst, &record, code, message.c_str(), name.c_str());
  DB_XERR& x = inst->common.xerr;
  x.code = code >= lowest && code <= -20001 ? code + 20000 : QO_DB_IO_ERROR;
  x.dbms_code = code;
  vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, u"Error executing stored procedure " + name);
  return x.code;
}

int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) {
  if (!inst || !out || !default_keyword) return QO_INVALID_POINTER;
  const std::u16string table = db_make_system_table_name(inst, SystemTable::kDbtune);
  const vyr::cli::DbtuneReadSql sql{
      u"SELECT COUNT(*) FROM " + table + u" WHERE keyword = ?",
      u"SELECT keyword, parameter_name, config_string FROM " + table +
          u" WHERE keyword = ? OR keyword = ? ORDER BY parameter_name"};
  std::set<int32_t> set_by_row;
  return vyr::cli::dbtune_read_keyword(inst, db2_primary_calls(), db_dbtune_facts(), sql, object_flags, keyword,
                                       default_keyword, out, &set_by_row);
}

}  // namespace vyr::db2
