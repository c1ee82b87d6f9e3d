#include "vyr/cli/maintenance/dbtune_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {
constexpr int32_t kHomeCapacity = 1024;
}  // namespace

int dbtune_etc_file(const VYRWCHAR* file, std::string* path) {
  char home[kHomeCapacity] = {};
  if (get_home_path(home, kHomeCapacity) != 0) {
    std::fprintf(stderr, "WARNING: DIZUVEV environment variable not found.\n");
    return QO_NO_HOME;
  }
  // A bare file name of letters, digits, '.', '_' and '-', never "..": it cannot name a
  // file outside the folder.
  const std::string name = vyr::core::narrow(file);
  const bool bare = !name.empty() && name.find("..") == std::string::npos &&
                    name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                        std::string::npos;
  if (!bare) return QO_INVALID_PARAM_VALUE;
  *path = std::string(home) + "/etc/" + name;
  return 0;
}

int dbtune_load_file(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  if (!inst || !file) return QO_INVALID_POINTER;
  std::string path;
  if (int rc = dbtune_etc_file(file, &path)) return rc;
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  int rc = MUB_dbtuneinfo_read_file(&list, &count, vyr::core::widen(path).c_str(), 0);
  if (rc != 0)
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_DIAG,
                     "Warning: Unable to read dbtune data file \"%s\" for insert. Inserting default values (ret = "
                     "%d)\n",
                     path.c_str(), rc);
  DBTUNE_ERROR_INFO error = {};
  rc = DB_dbtune_insert(inst, list, count, options, &error);
  MUB_dbtunekeywordinfo_free_list(list, count);
  return rc;
}

int dbtune_export_file(DB_INSTANCE* inst, const VYRWCHAR* file) {
  if (!inst || !file) return QO_INVALID_POINTER;
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  int rc = DB_dbtune_get_list(inst, nullptr, nullptr, &list, &count);
  if (rc != 0) return rc;
  if (count == 0) {
    MUB_dbtunekeywordinfo_free_list(list, count);
    return 0;
  }
  std::string path;
  rc = dbtune_etc_file(file, &path);
  if (rc == 0) rc = MUB_dbtuneinfo_write_file(list, count, vyr::core::widen(path).c_str());
  MUB_dbtunekeywordinfo_free_list(list, count);
  return rc;
}

int dbtune_import_file(DB_INSTANCE* inst, const PrimaryCalls& calls, std::u16string_view truncate_call,
                       const VYRWCHAR* file, int32_t options, const DbtuneImportPolicy& policy) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&common_state(inst)->xerr);
  DB_trans_updt_start(inst);
  int rc = 0;
  {
    vyr::odbc::CliCursor truncate;
    rc = truncate.prepare(inst, nullptr, truncate_call, vyr::common::CursorRole::kPrimary);
    if (rc != 0) {
      calls.rollback(inst);
      return rc;
    }
    rc = truncate.execute();
    if (policy.answer) rc = policy.answer(inst, truncate, rc, false);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  if (rc == QO_TABLE_NOEXIST) {
    // No table, so no stored storage texts either: the table takes the defaults, or the
    // storage the build reads for the keyword elsewhere when it can.
    DB_SYSTAB_STORAGE_CONFIG storage = {};
    if (policy.storage_keyword && DB_read_system_tab_storage_config(inst, policy.storage_keyword, &storage) != 0) {
      std::memset(&storage, 0, sizeof storage);
      vyr_xerr_clear(&common_state(inst)->xerr);
    }
    rc = DB_instance_dbtune_table_create(inst, &storage);
  }
  if (rc == 0) rc = DB_instance_load_dbtune_table(inst, file, options);
  if (rc == 0) rc = calls.commit(inst);
  if (rc != 0) calls.rollback(inst);
  return rc;
}

}  // namespace vyr::cli
