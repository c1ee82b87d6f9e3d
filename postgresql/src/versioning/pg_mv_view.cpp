// Creating the multiversioned view of a registered table, with its edit functions and
// rules, and re-creating the functions and rules of an existing view. Each text runs on
// the bookkeeping session and is committed at once; a failure undoes what was made by
// dropping the view with its functions.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_dbms.h"
#include "versioning/pg_archive_view.h"
#include "versioning/pg_delta_sql.h"
#include "connection/pg_instance.h"
#include "tables/pg_mv_edit_grants.h"
#include "versioning/pg_mv_view.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "versioning/pg_version_sql.h"
#include "shared_state/pg_pinfo.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {
namespace {

constexpr size_t kViewNameMax = 63;
constexpr int32_t kStampRegistry = 1;  // the stamp of the registry table
const char* const kKindNames[] = {"insert", "delete", "update"};

std::string narrow_view_text(const VYRWCHAR* w) {
  std::string s;
  if (w) s = vyr::core::narrow(w);
  return s;
}

// One text on the bookkeeping session, committed; rolled back when it fails.
int run_committed(DB_INSTANCE* inst, const VYRWCHAR* text) {
  int rc = db_execute_direct_secondary(inst, text, 1, 1);
  if (rc != 0) db_trans_rollback_secondary(inst);
  return rc;
}

// The adds table's column names in catalogue order, as the catalogue keeps them.
int adds_columns(DB_INSTANCE* inst, const DB_REGINFO* r, std::vector<std::string>* out) {
  DeltaNames n;
  if (int rc = db_delta_names(r, &n)) return rc;
  DeltaNames adds = n;
  adds.base = n.adds;
  if (int rc = db_delta_column_names(inst, adds, out)) return rc;
  return out->empty() ? QO_TABLE_NOEXIST : 0;
}

// Keeps the extended error of the failing step across the clean-up.
void drop_keeping_error(DB_INSTANCE* inst, DB_REGINFO* r) {
  const DB_XERR saved = inst->common.xerr;
  DB_registered_table_delete_imv_view(inst, r);
  inst->common.xerr = saved;
}

bool xerr_has_state(DB_INSTANCE* inst, const char16_t* state) {
  return std::u16string(inst->common.xerr.text).find(state) != std::u16string::npos ||
         std::u16string(inst->common.xerr.message).find(state) != std::u16string::npos;
}

int db_registered_table_make_imv_view(DB_INSTANCE* inst, DB_REGINFO* r, bool rules_only) {
  vyr_xerr_clear(&inst->common.xerr);
  if (r->database_name[0] && !db_is_current_database(inst, nullptr, r->database_name)) return QO_INVALID_DATABASE;
  if (!(r->object_flags & DB_REG_MULTIVERSION)) {
    if (!(r->object_flags & DB_REG_ARCHIVING) || rules_only) return QO_TABLE_NOT_VERSIONED;
    // A table archived in place gets its edit view, named after the table as it is now.
    DB_REGINFO copy = *r;
    if (int rc = db_archive_edit_view_create(inst, r, copy.imv_view_name)) return rc;
    if (int rc = DB_sp_registry_def_update(inst, &copy)) return rc;
    std::memcpy(r->imv_view_name, copy.imv_view_name, sizeof copy.imv_view_name);
    int64_t now = 0;
    int rc = DB_dbms_current_time(inst, &now);
    if (rc == 0) rc = db_stamp_touch(inst, kStampRegistry, &now);
    return rc;
  }
  if (std::u16string(r->imv_view_name).size() > kViewNameMax) return QO_INVALID_PARAM_VALUE;
  DB_REGINFO copy = *r;
  if (!copy.imv_view_name[0]) db_make_edit_view_name(copy.table_name, copy.imv_view_name);
  for (VYRWCHAR* p = copy.imv_view_name; *p; ++p)
    if (*p >= u'A' && *p <= u'Z') *p = VYRWCHAR(*p - u'A' + u'a');
  const std::string view = narrow_view_text(copy.imv_view_name), owner = narrow_view_text(copy.owner), table = narrow_view_text(copy.table_name);

  std::vector<std::string> columns;
  if (int rc = adds_columns(inst, &copy, &columns)) return rc;

  if (!rules_only) {
    std::vector<std::u16string> wide;
    for (const std::string& c : columns) wide.push_back(from_utf8(c));
    std::vector<const VYRWCHAR*> names;
    for (const std::u16string& w : wide) names.push_back(w.c_str());
    VYRWCHAR* text = nullptr;
    int rc = S_make_imv_view_sql(inst, &copy, names.data(), int16_t(names.size()), 0, &text);
    if (rc != 0) return rc;
    rc = run_committed(inst, text);
    std::free(text);
    if (rc != 0) {
      log_print(inst, 0, "Unable to create IMV view %s for table %s.%s\n", view.c_str(), owner.c_str(), table.c_str());
      return xerr_has_state(inst, u"42809") ? QO_OBJECT_EXISTS : rc;
    }
  }

  for (int kind = kMvEditInsert; kind <= kMvEditUpdate; ++kind) {
    SQL_STRING rule, function, drop;
    int rc = db_make_mv_edit_sql(inst, &copy, nullptr, columns, kind, 0, &rule, &function, &drop);
    if (rc != 0) {
      if (kind == kMvEditInsert) drop_keeping_error(inst, &copy);
    } else if ((rc = run_committed(inst, function.text)) != 0) {
      log_print(inst, 0, "Unable to create IMV %s rule function for view %s for table %s.%s\n", kKindNames[kind],
                view.c_str(), owner.c_str(), table.c_str());
      drop_keeping_error(inst, &copy);
    } else if ((rc = run_committed(inst, rule.text)) != 0) {
      log_print(inst, 0, "Unable to create IMV %s rule for view %s for table %s.%s\n", kKindNames[kind], view.c_str(),
                owner.c_str(), table.c_str());
      drop_keeping_error(inst, &copy);
    }
    db_sql_string_free(&rule);
    db_sql_string_free(&function);
    db_sql_string_free(&drop);
    if (rc != 0) return rc;
  }

  // The functions run with the owner's rights: only the view's editors may call them.
  const std::u16string qualified = from_utf8(owner + "." + view);
  if (int rc = db_mv_view_restrict_functions(inst, qualified.c_str())) {
    log_print(inst, 0, "Unable to restrict the IMV rule functions of view %s for table %s.%s\n", view.c_str(),
              owner.c_str(), table.c_str());
    if (!rules_only) drop_keeping_error(inst, &copy);
    return rc;
  }
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.copy_grants_hook && h.server_context) {
    if (int rc = h.copy_grants_hook(h.server_context, &copy)) return rc;
  }
  DB_sp_registry_def_update(inst, &copy);
  std::memcpy(r->imv_view_name, copy.imv_view_name, sizeof copy.imv_view_name);
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  if (rc == 0) rc = db_stamp_touch(inst, kStampRegistry, &now);
  return rc;
}

}  // namespace

int db_registered_table_upgrade_imv_view(DB_INSTANCE* inst, DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    return db_registered_table_make_imv_view(inst, r, true);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_registered_table_create_imv_view(DB_INSTANCE* inst, DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    return db_registered_table_make_imv_view(inst, r, false);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
