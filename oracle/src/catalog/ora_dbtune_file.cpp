// The dbtune file and the DBTUNE table: loading a file into the table, replacing the
// table's rows with a file's (the whole file read and checked before the table is
// touched, the old rows deleted in the same transaction as the new ones are written),
// and the upgrade of an older table. A file is named by its bare name and read from the
// installation's etc folder (or DatabaseSupport/Oracle under it).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {


// A bare file name: no folder part, no "..", no control character.
bool bare_name(const VYRWCHAR* file) {
  if (!file || !file[0]) return false;
  const std::u16string name(file);
  if (name == u"." || name == u".." || name.find(u"..") != std::u16string::npos) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c < 0x20) return false;
  return true;
}

// The file's place: etc under DIZUVEV, else DatabaseSupport/Oracle under it when only
// that one opens; the real path must stay inside the folder it was looked up in.
int file_path(const VYRWCHAR* file, std::u16string* out) {
  if (!bare_name(file)) return QO_INVALID_PARAM_VALUE;
  const char* home = std::getenv("DIZUVEV");
  if (!home || !home[0]) return QO_NO_HOME;
  const std::string name = vyr::core::narrow(std::u16string(file));
  const std::string folders[] = {std::string(home) + "/etc", std::string(home) + "/DatabaseSupport/Oracle"};
  for (const std::string& folder : folders) {
    const std::string path = folder + "/" + name;
    char real_folder[PATH_MAX], real_path[PATH_MAX];
    if (!realpath(folder.c_str(), real_folder) || !realpath(path.c_str(), real_path)) continue;
    const std::string inside = std::string(real_folder) + "/";
    if (std::string(real_path).compare(0, inside.size(), inside) != 0) return QO_INVALID_PARAM_VALUE;
    *out = vyr::core::widen(path);
    return 0;
  }
  *out = vyr::core::widen(folders[0] + "/" + name);
  return 0;
}

struct KeywordList {
  DBTUNE_KEYWORD_INFO** records = nullptr;
  int32_t count = 0;
  ~KeywordList() { MUB_dbtunekeywordinfo_free_list(records, count); }
};

// Every parameter of the file is one the back-end knows.
int check_names(DB_INSTANCE* inst, const KeywordList& list, DBTUNE_ERROR_INFO* error) {
  DB_DBTUNE_KEYWORD scratch{};
  int rc = db_dbtune_keyword_init(&scratch);
  for (int32_t k = 0; rc == 0 && k < list.count; ++k) {
    const DBTUNE_KEYWORD_INFO* rec = list.records[k];
    for (int32_t p = 0; rec && p < rec->num_parameters; ++p) {
      DbtuneEntry* e = nullptr;
      if (vyr::common::db_dbtune_find_param(&scratch, rec->parameters[p].parameter_name, &e) == 0) continue;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Error Invalid dbtune Parameter found in dbtune file:\n\tConfig keyword: %U\n\tParameter "
                       "name: %U\n",
                       rec->keyword, rec->parameters[p].parameter_name);
      if (error) {
        *error = DBTUNE_ERROR_INFO{};
        vyr::core::wcopy(error->keyword, DBTUNE_NAME_LEN, std::u16string(rec->keyword));
        vyr::core::wcopy(error->parameter_name, DBTUNE_NAME_LEN, std::u16string(rec->parameters[p].parameter_name));
        if (rec->parameters[p].config_string)
          vyr::core::wcopy(error->config_string, DBTUNE_ERROR_CONFIG_LEN,
                           std::u16string(rec->parameters[p].config_string));
      }
      rc = QO_UNKNOWN_DBTUNE_PARAMETER;
      break;
    }
  }
  vyr::common::db_dbtune_keyword_free(&scratch);
  return rc;
}

void keep_error_rollback(DB_INSTANCE* inst) {
  const DB_XERR kept = inst->common.xerr;
  db_rollback(inst);
  inst->common.xerr = kept;
}

// The keywords read so far of the table, by name, with the parameters each holds.
struct SeenKeyword {
  std::u16string name;
  std::vector<std::u16string> params;
};

// A special keyword's template parameters that the table lacks, as one record to insert.
int write_missing(DB_INSTANCE* inst, const SeenKeyword& seen, DBTUNE_ERROR_INFO* error) {
  const OraSpecialKeyword* special = db_dbtune_find_special(seen.name);
  if (!special) return 0;
  std::vector<DBTUNE_PARAM_INFO> params;
  std::vector<std::u16string> values;
  const DbtuneParamDef* table = db_dbtune_param_table();
  values.reserve(special->params.size());
  for (const OraSpecialParam& p : special->params) {
    const std::u16string name = vyr::core::widen(table[p.id].name);
    bool present = false;
    for (const std::u16string& have : seen.params) present |= have == name;
    if (present) continue;
    DBTUNE_PARAM_INFO info{};
    vyr::core::wcopy(info.parameter_name, DBTUNE_NAME_LEN, name);
    values.push_back(vyr::core::widen(p.value ? p.value : table[p.id].fallback));
    info.config_string = values.back().data();
    params.push_back(info);
  }
  if (params.empty()) return 0;
  DBTUNE_KEYWORD_INFO rec{};
  vyr::core::wcopy(rec.keyword, DBTUNE_NAME_LEN, seen.name);
  rec.num_parameters = int32_t(params.size());
  rec.parameters = params.data();
  DBTUNE_KEYWORD_INFO* records[] = {&rec};
  return DB_dbtune_insert(inst, records, 1, 1, error);
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// An unreadable file loads the built-in keywords instead, with a warning.
int DB_instance_load_dbtune_table(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string path;
  if (int rc = file_path(file, &path)) return rc;
  KeywordList list;
  int rc = MUB_dbtuneinfo_read_file(&list.records, &list.count, path.c_str(), 0);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO,
                     "Warning: Unable to read dbtune data file \"%U\" for insert. Inserting default values (ret = "
                     "%d)\n",
                     file, rc);
    list.records = nullptr;
    list.count = 0;
  }
  DBTUNE_ERROR_INFO error{};
  return DB_dbtune_insert(inst, list.count ? list.records : nullptr, list.count, 0, &error);
}

// A file that cannot be read or holds a parameter the back-end does not know leaves the
// table as it was; a dropped table is made again.
int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string path;
  if (int rc = file_path(file, &path)) return rc;
  KeywordList list;
  if (int rc = MUB_dbtuneinfo_read_file(&list.records, &list.count, path.c_str(), 0)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error: Unable to read dbtune data file \"%U\" (%d)\n", file,
                     rc);
    return rc;
  }
  DBTUNE_ERROR_INFO error{};
  if (int rc = check_names(inst, list, &error)) return rc;
  int32_t rc = db_dbtune_table_check(inst);
  if (rc == QO_TABLE_NOEXIST) {
    // A dropped table is made again with the system tables' storage; then there is
    // nothing to delete.
    DB_SYSTAB_STORAGE_CONFIG st{};
    if (int read = DB_read_system_tab_storage_config(inst, u"DATA_DICTIONARY", &st))
      MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, " DB_read_system_tab_storage_config ERROR: %d\n", read);
    if ((rc = DB_instance_dbtune_table_create(inst, &st)) != 0) return rc;
  } else if (rc != 0) {
    return rc;
  } else {
    const std::u16string sql = u"DELETE FROM " + inst->admin_schema + u".dbtune";
    if ((rc = db_execute_immediate(inst, sql.c_str(), 1, kExecDefault)) != 0) {
      keep_error_rollback(inst);
      return rc > 0 ? QO_DB_IO_ERROR : rc;
    }
  }
  if ((rc = DB_dbtune_insert(inst, list.records, list.count, 0, &error)) != 0) keep_error_rollback(inst);
  return rc;
}

int DB_dbtune_table_migrate(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, DBTUNE_ERROR_INFO* error) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = db_dbtune_table_check(inst)) return rc;
  const std::u16string t = inst->admin_schema + u".dbtune";
  // Parameters of older releases; a failure leaves them.
  db_execute_immediate(inst,
                       (u"DELETE FROM " + t +
                        u" WHERE parameter_name LIKE 'XML_TAGS_%' OR parameter_name = 'SDO_VERIFY' OR parameter_name "
                        u"= 'SDO_LAYER_GTYPE' OR keyword LIKE  'ZUT_METADATA%'")
                           .c_str(),
                       0, kExecCommit);
  std::vector<SeenKeyword> seen;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT keyword, parameter_name FROM " + t + u" order by keyword");
    if (rc == 0) rc = c.execute();
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR keyword[DBTUNE_NAME_LEN] = {}, name[DBTUNE_NAME_LEN] = {};
      int ind = 0;
      c.getWString(1, &ind, keyword, DBTUNE_NAME_LEN);
      c.getWString(2, &ind, name, DBTUNE_NAME_LEN);
      const std::u16string k = vyr::common::db_dbtune_keyword_name(keyword);
      if (seen.empty() || seen.back().name != k) seen.push_back({k, {}});
      seen.back().params.push_back(vyr::common::db_dbtune_keyword_name(name));
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (const SeenKeyword& s : seen)
    if (int rc = write_missing(inst, s, error)) return rc;
  for (const OraSpecialKeyword& special : db_dbtune_special_keywords()) {
    bool there = false;
    for (const SeenKeyword& s : seen) there |= s.name == vyr::core::widen(special.name);
    if (!there)
      if (int rc = write_missing(inst, SeenKeyword{vyr::core::widen(special.name), {}}, error)) return rc;
  }
  const int32_t rc = db_execute_immediate(
      inst,
      (u"UPDATE " + t +
       u" SET config_string = 'BLOB' WHERE keyword = 'DATA_DICTIONARY' and parameter_name = 'ATTRIBUTE_BINARY'")
          .c_str(),
      0, kExecCommit);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_dbtune_table_migrate ()::\n\t Warning: Unable to update ATTRIBUTE_BINARY value for "
                     "'DATA_DICTIONARY' to BLOB: %d\n",
                     int(rc));
  db_commit(inst);
  return rc > 0 ? QO_DB_IO_ERROR : rc;
}

}  // extern "C"
