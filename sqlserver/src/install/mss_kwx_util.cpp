// The kwx_util routines (the SQL users' questions about the kwexstore): whether they must
// be installed or upgraded, which their release procedure answers, and their installation.
#include <iterator>
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kKwxUtilRelease = 3;

struct Routine {
  const char* name;
  bool function;
};
// In creation order; the release procedure first.
constexpr Routine kRoutines[] = {
    {"kwx_util_release", false},     {"next_rowid", false},           {"is_simple", true},
    {"rowid_name", true},            {"is_versioned", true},          {"version_view_name", true},
    {"is_replicated", true},         {"globalid_name", true},         {"next_globalid", false},
    {"geometry_type", false},        {"spatial_ref_info", false},     {"get_extent", false},
    {"geometry_columns", false},     {"geometry_column_type", true},  {"isKwexstore", false},
    {"get_filtered_table_names", false}, {"is_archive_enabled", true}, {"archive_view_name", true},
};

}  // namespace

extern "C" {

// 1: (re)install; 0: current. A call that fails (the procedure is missing) means 1.
int DB_kwx_util_functions_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t release = 0;
  const std::u16string call = u"{ call " + vyr::sqlserver::db_make_systab_name(inst, u"kwx_util_release") + u" }";
  if (vyr::sqlserver::db_fetch_int(inst, call, &release) != 0) return 1;
  return release < kKwxUtilRelease ? 1 : 0;
}

int DB_kwx_util_functions_create(DB_INSTANCE* inst) {
  using namespace vyr::sqlserver;
  if (!inst) return QO_INVALID_POINTER;
  MssObjectList list;
  try {
    list.names.reserve(kObjectListSlots);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  // Old routines go first; a missing one is no failure.
  for (const Routine& r : kRoutines) {
    const std::u16string name = db_make_vyr_object_name(inst, vyr::core::widen(r.name));
    db_execute_on(inst, inst->primary, (r.function ? u"DROP FUNCTION " : u"DROP PROCEDURE ") + name, false);
  }
  // The release procedure is neither granted nor listed: only the engine asks it.
  const std::u16string release =
      db_sql_object_text(inst, kRoutines[0].name, {{"release", vyr::core::widen(std::to_string(kKwxUtilRelease))}});
  int rc = db_execute_create_w(inst, release, db_make_vyr_object_name(inst, vyr::core::widen(kRoutines[0].name)));
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Failed SQL:'%U'\n", release.c_str());
    return rc;
  }
  for (size_t i = 1; i < std::size(kRoutines); ++i) {
    rc = db_create_listed_object(inst, &list, kRoutines[i].name, {}, true);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // extern "C"
