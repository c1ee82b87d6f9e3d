// The kwexstore utility routines installed: each created or replaced in place and granted
// to PUBLIC, all in one unit of work, so a failed run leaves every routine as an earlier
// installation made it (DB2's DDL is transactional).
#include "catalog/db2_kwx_util.h"

#include <string>
#include <vector>

#include "catalog/db2_install_form.h"
#include "catalog/db2_names.h"
#include "catalog/db2_sql_texts.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

struct KwxRoutine {
  const char* name;  // its file under sql/kwexstore without ".sql"
  bool function;
};

// The creation order (sql/kwexstore/routines.list): six procedures, eleven functions.
const std::vector<KwxRoutine>& kwx_util_routines() {
  static const std::vector<KwxRoutine> all = {
      {"kwx_util_rel_proc", false},   {"next_rowid", false},         {"rowid_name", true},
      {"is_versioned", true},         {"version_view_name", true},   {"is_simple", true},
      {"is_replicated", true},        {"globalid_name", true},       {"next_globalid", true},
      {"is_kwexstore", true},         {"geometry_column_type", true}, {"geometry_columns", false},
      {"geometry_type", false},       {"spatial_ref_info", false},   {"get_extent", false},
      {"archive_view_name", true},    {"is_archive_enabled", true},
  };
  return all;
}

int create_all(DB_INSTANCE* inst) {
  for (const KwxRoutine& r : kwx_util_routines()) {
    const std::u16string text = db_sql_text(r.name);
    if (text.empty()) return QO_INVALID_PARAM_VALUE;
    if (int rc = db_execute_ddlsql(inst, text, true, kDb2KeepOpen)) return rc;
    const std::u16string grant = (r.function ? u"GRANT EXECUTE ON FUNCTION " : u"GRANT EXECUTE ON PROCEDURE ") +
                                 db_make_vyr_object_name(vyr::core::widen(r.name)) + u" TO PUBLIC";
    if (db_execute_ddlsql(inst, grant, true, kDb2KeepOpen) != 0) return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace

std::vector<std::string> db_kwx_util_routine_names() {
  std::vector<std::string> names;
  for (const KwxRoutine& r : kwx_util_routines()) names.push_back(r.name);
  return names;
}

}  // namespace vyr::db2

extern "C" int DB_kwx_util_functions_create(DB_INSTANCE* inst) {
  if (!vyr::db2::kInstallFunctions) return 0;
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr::db2::db_instance_xerr_clear(inst);
    (void)DB_trans_updt_start(inst);
    return vyr::db2::db_ddl_unit_end(inst, vyr::db2::create_all(inst));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
