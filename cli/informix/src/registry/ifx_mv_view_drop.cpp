// A multiversioned table's view, or a table archived in place's archive view, dropped
// with its INSTEAD OF triggers, the registry row cleared of its name, then the three
// edit procedures.
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "registry/ifx_mv_view_drop.h"
#include "shared_state/ifx_sm_store.h"
#include "versioning/ifx_archive_view_texts.h"
#include "versioning/ifx_mv_view_texts.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;
using Text = std::u16string;

// The answer to dropping a procedure that does not exist. S_drop_archive_view passes over it;
// drop_view's own loop does not.
constexpr int kRoutineMissing = -674;


}  // namespace

namespace vyr::informix {

// An empty view name means there is nothing to drop and counts as success. The view goes before
// its procedures, and the commit kind is the caller's choice. The registry row is not touched
// here, so clearing the name is left to the caller.
int S_drop_archive_view(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t commit_kind) {
  const Text owner = vyr::core::wstr(reg.owner), view = vyr::core::wstr(reg.imv_view_name);
  if (view.empty()) return 0;
  if (!db_plain_name(owner) || !db_plain_name(view)) return QO_INVALID_PARAM_VALUE;
  if (int rc = db_execute_ddlsql(inst, u"DROP VIEW " + owner + u"." + view + u" ", true, commit_kind)) return rc;
  for (int kind : {0, 2, 1}) {
    const int rc = db_execute_ddlsql(
        inst, u"DROP PROCEDURE " + owner + u"." + db_make_nvv_trigger_name(reg.registration_id, kind), true,
        commit_kind);
    // A procedure already gone is no failure, and the loop moves on to the next kind; another
    // error stops it with the remaining procedures still in place.
    if (rc != 0 && rc != kRoutineMissing) return rc;
  }
  return 0;
}

}  // namespace vyr::informix

namespace {

// The stored registration's row rewritten without a view name.
void clear_view_name(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  // The row is read afresh and only its view name emptied, so the other fields written back are
  // the stored ones, not those of the caller's copy, which keeps its name.
  DB_REGINFO stored{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // The instance's hook answers if one is set; otherwise the shared state store is read directly.
  const int read = h.registration_by_id_hook
                       ? h.registration_by_id_hook(h.server_context, reg.registration_id, &stored)
                       : db_shared_state_store().registration_get_by_id(inst, reg.registration_id, &stored);
  if (read == 0) {
    stored.imv_view_name[0] = 0;
    DB_sp_registry_def_update(inst, &stored);
  }
}

// Takes one of two paths by the registration's flags. Both drop the view first and clear the
// stored name only once that has succeeded.
int drop_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  const Text owner = vyr::core::wstr(reg->owner), view = vyr::core::wstr(reg->imv_view_name);
  // Nothing a registration names reaches the DDL but a plain name.
  if (!db_plain_name(owner) || !db_plain_name(view)) return QO_INVALID_PARAM_VALUE;
  // The multiversion flag decides first: a table with both flags takes the path further down, and
  // one with neither is refused.
  if (!(reg->object_flags & DB_REG_MULTIVERSION)) {
    if (!(reg->object_flags & DB_REG_ARCHIVING)) return QO_TABLE_NOT_VERSIONED;
    int32_t is_view = 0;
    // The name must belong to a view before any DDL runs; if it does not, the answer is
    // QO_VIEW_NOEXIST and nothing is changed.
    if (int rc = db_table_is_view(inst, view, owner, &is_view)) return rc;
    if (!is_view) return QO_VIEW_NOEXIST;
    if (int rc = S_drop_archive_view(inst, *reg, 3)) return rc;
    clear_view_name(inst, *reg);
    return 0;
  }
  if (int rc = db_execute_ddlsql(inst, u"DROP VIEW " + owner + u"." + view, true, 3)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop IMV view %U on table %U.%U\n",
                     reg->imv_view_name, reg->owner, reg->table_name);
    return rc;
  }
  // Comes before the procedures, so if one of them fails to drop, the stored row already names no
  // view.
  clear_view_name(inst, *reg);
  // Pairs each edit kind with its log text; both placeholders take wide strings, the owner and
  // then the procedure.
  struct Drop {
    int kind;
    const char* failure;
  } const drops[] = {
      {0, "Unable to drop INSTEAD OF INSERT procedure %U.%U\n"},
      {2, "Unable to drop INSTEAD OF UPDATE procedure %U.%U\n"},
      {1, "Unable to drop INSTEAD OF DELETE procedure %U.%U\n"},
  };
  for (const Drop& d : drops) {
    const Text procedure = db_make_mv_edit_function_name(reg->registration_id, d.kind);
    // Any non-zero answer, -674 included, is logged and ends the loop, leaving the later
    // procedures undropped.
    if (int rc = db_execute_ddlsql(inst, u"DROP PROCEDURE " + owner + u"." + procedure, true, 3)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, d.failure, reg->owner, procedure.c_str());
      return rc;
    }
  }
  return 0;
}

}  // namespace

// Building the statements allocates strings, so running out of memory is turned into a return code
// here instead of leaving a C function as an exception.
extern "C" int DB_registered_table_delete_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    return drop_view(inst, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
