// A multiversioned table's view, or the archive view of a table archived in place, with
// its three edit procedures and three INSTEAD OF triggers, made as one unit: every text
// is generated before the first statement runs, and a statement that fails after the
// view drops the view and the procedures made.
#include <sqlext.h>

#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "shared_state/ifx_sm_store.h"
#include "versioning/ifx_archive_view_texts.h"
#include "versioning/ifx_mv_procedure_texts.h"
#include "versioning/ifx_mv_view_texts.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

using namespace vyr::informix;
using Text = std::u16string;

// The driver's type name of a user-defined type, and the attribute that gives its
// extended name instead.
constexpr const char16_t* kUdtMarker = u"SQLUDTVAR";
constexpr SQLUSMALLINT kExtendedTypeName = 1902;

// Copies the cursor's last error into the instance's extended error before the cursor goes out of
// scope, and returns one fixed code so that each failed step can end in a single return.
int cursor_failed(DB_INSTANCE* inst, const vyr::odbc::CliCursor& cursor) {
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

// Reads up to the first null character, so the buffer must be terminated; the zero-filled arrays
// of describe_adds_table see to that even where the driver writes nothing. The cast relies on
// SQLWCHAR being 16 bits wide.
Text attribute_text(const SQLWCHAR* text) { return Text(reinterpret_cast<const char16_t*>(text)); }

// The adds table's columns in table order with what the driver tells of each: its name,
// type name (a user-defined type's extended name), ODBC type, size and digits.
int describe_adds_table(DB_INSTANCE* inst, const Text& adds, std::vector<Text>* names,
                        std::vector<MvColumnType>* types) {
  vyr::odbc::CliCursor statement;
  // The SELECT is prepared but not executed: ODBC can describe the result columns of a prepared
  // statement, so no row is read.
  if (!SQL_SUCCEEDED(statement.allocateOn(inst, inst->primary)) ||
      !SQL_SUCCEEDED(statement.prepareStatementText(u" SELECT * FROM " + adds + u" ")))
    return cursor_failed(inst, statement);
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(statement.resultColumnCount(&count))) return cursor_failed(inst, statement);
  // ODBC numbers result columns from 1; column 0 is the bookmark column.
  for (SQLUSMALLINT j = 1; j <= SQLUSMALLINT(count); ++j) {
    SQLWCHAR name[129] = {}, type[129] = {};
    SQLSMALLINT name_length = 0, length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLLEN number = 0;
    // The two calls measure their buffers differently: the name's size is given in characters (129
    // with the terminator), the attribute's in bytes (sizeof type). Swapping the units would
    // overrun a buffer or cut a text short.
    if (!SQL_SUCCEEDED(statement.describeResultColumn(j, name, 129, &name_length, &sql_type, &size, &digits,
                                                      &nullable)) ||
        !SQL_SUCCEEDED(statement.resultColumnAttribute(j, SQL_DESC_TYPE_NAME, type, sizeof type, &length, &number)))
      return cursor_failed(inst, statement);
    Text type_name = attribute_text(type);
    if (type_name.find(kUdtMarker) != Text::npos) {
      SQLWCHAR extended[129] = {};
      if (!SQL_SUCCEEDED(statement.resultColumnAttribute(j, kExtendedTypeName, extended, sizeof extended, &length,
                                                         &number)))
        return cursor_failed(inst, statement);
      type_name = attribute_text(extended);
    }
    // Both vectors grow together, so names[i] and types[i] describe the same column; the procedure
    // texts need one type entry for each column.
    names->push_back(attribute_text(name));
    types->push_back({type_name, sql_type, uint64_t(size), digits});
  }
  return 0;
}

// The view, the procedures of kinds 0, 1, 2 and the triggers of kinds 0, 1, 2, in the
// order they run.
int make_texts(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<Text>& names,
               const std::vector<MvColumnType>& types, std::vector<Text>* texts) {
  // Positions matter to create_view: texts[0] is the view, 1 to 3 the procedures, 4 to 6 the
  // triggers. It reads kFailures[i - 1] and works out which procedures exist from the same index,
  // so a text added or moved here changes both.
  Text text;
  if (int rc = db_mv_view_make_sql(inst, reg, names, &text)) return rc;
  texts->push_back(text);
  for (int kind = 0; kind < 3; ++kind) {
    if (int rc = db_mv_procedure_make_sql(inst, reg, names, types, kind, &text)) return rc;
    texts->push_back(text);
  }
  for (int kind = 0; kind < 3; ++kind) {
    if (int rc = db_mv_trigger_make_sql(inst, reg, names, kind, &text)) return rc;
    texts->push_back(text);
  }
  return 0;
}

// What the log says of each text that fails, in the order of make_texts.
constexpr const char* kFailures[] = {
    "Unable to create IMV procedure for INSERT trigger on view %U \n",
    "Unable to create IMV procedure for DELETE trigger on view %U \n",
    "Unable to create IMV procedure for UPDATE trigger on view %U \n",
    "Unable to create IMV INSERT trigger on view %U \n",
    "Unable to create IMV DELETE trigger on view %U \n",
    "Unable to create IMV UPDATE trigger on view %U \n",
};

// The view's grants: the server's hook where it is there, else the table's own
// privileges copied.
int grant_view(DB_INSTANCE* inst, DB_REGINFO* copy, const VYRWCHAR* source) {
  // With the hook present `source` is not used; the hook gets the registration copy, which already
  // carries the view's name. Otherwise the privileges of owner.source go to a target list holding
  // just the owner-qualified view.
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.copy_grants_hook) return h.copy_grants_hook(h.server_context, copy);
  const Text target = vyr::core::wstr(copy->owner) + u"." + vyr::core::wstr(copy->imv_view_name);
  const VYRWCHAR* targets[] = {target.c_str()};
  return DB_table_duplicate_privileges(inst, copy->owner, source, 1, targets);
}

// A failure to read the time skips the stamp without failing the caller, whose objects have been
// made by then.
void stamp_registry(DB_INSTANCE* inst) {
  int64_t now = 0;
  if (DB_dbms_current_time(inst, &now) == 0) db_shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
}

}  // namespace

namespace vyr::informix {

// Describes the archived table itself, since there is no adds table here, and runs seven texts in
// order: view, three procedures, three triggers. The caller supplies the commit kind for each
// statement and the function that writes the registration, and its own `reg` is left unchanged.
int S_create_archive_view(DB_INSTANCE* inst, DB_REGINFO* reg, int32_t commit_kind,
                          int (*write_registration)(DB_INSTANCE* inst, const DB_REGINFO* reg)) {
  const Text owner = vyr::core::wstr(reg->owner), table = vyr::core::wstr(reg->table_name);
  // Both names go straight into the SELECT of describe_adds_table and into the DROP texts, so they
  // are checked before any statement is built.
  if (!db_plain_name(owner) || !db_plain_name(table)) return QO_INVALID_PARAM_VALUE;
  DB_REGINFO copy = *reg;
  const Text view = table + u"_evw";
  // A view name that does not fit the field is refused, because the registration must hold the
  // same name that the DROP VIEW text uses.
  if (!vyr::core::wcopy_fit(copy.imv_view_name, DB_REGINFO_TABLE_LEN, view)) return QO_INVALID_PARAM_VALUE;
  std::vector<Text> names, texts;
  std::vector<MvColumnType> types;
  if (int rc = describe_adds_table(inst, owner + u"." + table, &names, &types)) return rc;
  Text text;
  if (int rc = db_archive_view_make_sql(inst, copy, names, &text)) return rc;
  texts.push_back(text);
  for (int kind = 0; kind < 3; ++kind) {
    if (int rc = db_archive_procedure_make_sql(inst, copy, names, types, kind, &text)) return rc;
    texts.push_back(text);
  }
  // The triggers run as insert, update, delete, at positions 4, 5 and 6. The clean-up looks only
  // at how many procedures precede the failed text, so this order does not affect it.
  for (int kind : {0, 2, 1}) {
    if (int rc = db_archive_trigger_make_sql(inst, copy, names, kind, &text)) return rc;
    texts.push_back(text);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    if (int rc = db_execute_ddlsql(inst, texts[i], true, commit_kind)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create archive view objects of %U.%U (%d)\n",
                       reg->owner, reg->table_name, rc);
      const DB_XERR failure = inst->common.xerr;
      // At i = 0 the view itself failed, so there is nothing to drop.
      if (i > 0) (void)db_execute_ddlsql(inst, u"DROP VIEW " + owner + u"." + view, false, commit_kind);
      // Procedure `kind` is at position kind + 1 and exists only if that is below i. A failure at
      // i = 3 drops kinds 0 and 1; a failed trigger (i of 4 or more) drops all three.
      for (int kind = 0; kind < 3 && size_t(kind) + 1 < i; ++kind)
        (void)db_execute_ddlsql(
            inst, u"DROP PROCEDURE " + owner + u"." + db_make_nvv_trigger_name(reg->registration_id, kind), false,
            commit_kind);
      inst->common.xerr = failure;
      return rc;
    }
  }
  // Reached only after all the statements have run, so a failed creation does not write the flag
  // or the view's name to the registration.
  copy.object_flags |= DB_REG_ARCHIVING;
  write_registration(inst, &copy);
  stamp_registry(inst);
  // A grant error is returned as it is: the view, its procedures and its triggers stay in place.
  return grant_view(inst, &copy, reg->table_name);
}

}  // namespace vyr::informix

namespace {

int create_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  // Multiversioning is tested first, so a table with both flags gets the multiversioned view; one
  // with neither is refused.
  if (!(reg->object_flags & DB_REG_MULTIVERSION))
    return reg->object_flags & DB_REG_ARCHIVING ? S_create_archive_view(inst, reg, 3, DB_sp_registry_def_update)
                                                 : QO_TABLE_NOT_VERSIONED;
  if (reg->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    const Text table = vyr::core::wstr(reg->table_name);
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), nullptr, reg->owner, &layer)) return rc;
  }
  const Text owner = vyr::core::wstr(reg->owner);
  if (!db_plain_name(owner)) return QO_INVALID_PARAM_VALUE;
  // The resolved view name is put in a copy, which the text makers and the registry update read;
  // the caller's registration keeps the name it came with.
  DB_REGINFO copy = *reg;
  Text view = vyr::core::wstr(reg->imv_view_name);
  // Without a registered name, table parcels gets parcels_evw with the table's own case kept; a
  // registered name such as Parcels_MV becomes parcels_mv.
  if (view.empty())
    view = vyr::core::wstr(reg->table_name) + u"_evw";
  else
    for (char16_t& c : view) c = vyr::core::ascii_lower(c);
  // A name cut to the field would be another view's.
  if (!vyr::core::wcopy_fit(copy.imv_view_name, DB_REGINFO_TABLE_LEN, view)) return QO_INVALID_PARAM_VALUE;
  const Text adds = db_make_delta_table_name(inst, u'a', reg->registration_id, reg->database_name, reg->owner);

  std::vector<Text> names, texts;
  std::vector<MvColumnType> types;
  // The adds table is described rather than the business table because it also has the
  // VYR_STATE_ID column, which the view must expose for the delete and update triggers to pass on.
  if (int rc = describe_adds_table(inst, adds, &names, &types)) return rc;
  if (int rc = make_texts(inst, copy, names, types, &texts)) return rc;

  // The view runs apart from the loop because its failure leaves nothing to drop and has a log
  // message of its own.
  if (int rc = db_execute_ddlsql(inst, texts[0], true, 3)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create IMV view %U for table %U.%U\n",
                     copy.imv_view_name, reg->owner, reg->table_name);
    return rc;
  }
  for (size_t i = 1; i < texts.size(); ++i) {
    if (int rc = db_execute_ddlsql(inst, texts[i], true, 3)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, kFailures[i - 1], copy.imv_view_name);
      // Only what was made is dropped (its triggers go with the view), and the failure
      // stays the instance's extended error, not the clean-up's.
      const DB_XERR failure = inst->common.xerr;
      (void)db_execute_ddlsql(inst, u"DROP VIEW " + owner + u"." + view, false, 3);
      // For i = 2, the delete procedure, only v<n>_insert is dropped; from i = 4 on, all three
      // are.
      for (int kind = 0; kind < 3 && size_t(kind) + 1 < i; ++kind)
        (void)db_execute_ddlsql(
            inst, u"DROP PROCEDURE " + owner + u"." + db_make_mv_edit_function_name(reg->registration_id, kind), false,
            3);
      inst->common.xerr = failure;
      return rc;
    }
  }

  // The registry is written before it is stamped, so the stamp is no older than the change it
  // announces.
  DB_sp_registry_def_update(inst, &copy);
  stamp_registry(inst);
  // The adds table's name without its owner, a42 for registration 42, because grant_view passes
  // the owner separately.
  Text bare_adds = u"a";
  for (char c : std::to_string(reg->registration_id)) bare_adds += char16_t(c);
  return grant_view(inst, &copy, bare_adds.c_str());
}

}  // namespace

extern "C" int DB_registered_table_create_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration) {
  // Checked here because create_view reads through both pointers at once.
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    return create_view(inst, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
