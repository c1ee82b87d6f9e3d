// Locators with their properties (metadata rows of object type 2) through the engine's
// procedures, each answering one INTEGER, and the locator ids a registered table's
// metadata rows name. The reads bind the name and owner, which keep
// their case; a change of a locator and its properties is one unit of the primary
// connection, so a refused update keeps the old properties.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "tables/ifx_metadata_calls.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/locator_rows.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

using Text = std::u16string;
namespace ifx = vyr::informix;

Text metadata(DB_INSTANCE* inst) { return ifx::db_make_system_table_name(inst, u"metadata"); }
Text locators(DB_INSTANCE* inst) { return ifx::db_make_system_table_name(inst, u"locators"); }
Text procedure(DB_INSTANCE* inst, std::u16string_view name) { return ifx::db_make_vyr_object_name(inst, name, true); }

// The outer join keeps a locator without properties; the condition follows.
Text locator_select(DB_INSTANCE* inst) {
  return u"SELECT locator_id,name,owner,category,type,l.description, m.property,m.prop_value,m.record_id FROM " +
         locators(inst) + u" l, outer " + metadata(inst) +
         u" m WHERE l.name = m.object_name AND l.owner = m.object_owner AND m.object_type = 2 AND ";
}

Text properties_query(DB_INSTANCE* inst, int32_t locator_id) {
  return u"SELECT record_id FROM " + metadata(inst) + u" WHERE object_type = 2 AND object_name = (select name from " +
         locators(inst) + u" where locator_id = " + vyr::core::widen(std::to_string(locator_id)) +
         u") AND object_owner = ?";
}

// A call whose one row is its answer, in the caller's unit: 0, the refusal as the routines'
// codes read, or -51 with the statement's diagnostics.
int run_call(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, std::u16string_view routine) {
  int ind = 0;
  int32_t answer = 0;
  if (rc == 0) rc = c.executeQuery();
  if (rc == 0) rc = c.getInt(1, &ind, &answer);
  if (rc != 0) {
    ifx::db_cli_set_instance_xerr(inst, c.lastError());
    return QO_DB_IO_ERROR;
  }
  return ifx::db_routine_result(inst, ind ? 0 : answer, routine);
}

// The delete's call, its id in the text.
int delete_call(DB_INSTANCE* inst, const Text& sql) {
  vyr::odbc::CliCursor c;
  const int rc = c.prepareParamsKind(inst, nullptr, sql, 0, nullptr, true, vyr::odbc::kCursorPrimary);
  return run_call(inst, c, rc, u"delete_locator");
}

const vyr::cli::LocatorPolicy& locator_policy() {
  static const vyr::cli::LocatorPolicy policy = [] {
    vyr::cli::LocatorPolicy p{};
    p.select = locator_select;
    // Both parts keep their case.
    p.fold_owner = [](DB_INSTANCE*, const Text& owner) { return owner; };
    p.properties_query = properties_query;
    p.users_query = [](DB_INSTANCE* inst) {
      return u"SELECT r.registration_id, r.database_name, r.table_name, r.owner FROM " +
             ifx::db_make_system_table_name(inst, u"table_registry") + u" r WHERE EXISTS (SELECT * FROM " +
             metadata(inst) +
             u" WHERE object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value = ? "
             u"AND object_name = r.table_name AND object_owner = r.owner AND object_database = r.database_name)";
    };
    p.other_marks_query = [](DB_INSTANCE* inst) {
      return u"SELECT record_id FROM " + metadata(inst) +
             u" WHERE object_name = ? AND object_database = ? AND object_owner = ? AND object_type = 1 AND class_name "
             u"= 'VYR internal' AND property = 'Locator ID' AND prop_value <> ?";
    };
    p.delete_query = [](DB_INSTANCE* inst, const Text& id) {
      return u"SELECT record_id FROM " + metadata(inst) + u" WHERE (object_type = 2 AND EXISTS (SELECT * FROM " +
             locators(inst) + u" WHERE locator_id = " + id +
             u" AND object_name = name AND object_owner = owner)) OR (object_type = 1 AND class_name = 'VYR internal' "
             u"AND property = 'Locator ID' AND prop_value = ?)";
    };
    p.delete_call = [](DB_INSTANCE* inst, const Text& id) {
      return u"{call " + procedure(inst, u"delete_locator") + u"(" + id + u")}";
    };
    p.metadata_delete_by_query = ifx::db_metadata_delete_by_query_in_unit;
    p.metadata_insert_rows = ifx::db_metadata_insert_rows_in_unit;
    // The delete's call answers a code as the other calls do.
    p.execute = delete_call;
    p.skip_where = vyr::cli::db_skip_leading_where;
    p.condition_check = [](std::u16string_view text) { return vyr::common::db_sql_fragment_check(Text(text)); };
    p.table_locators_query = [](DB_INSTANCE* inst) {
      return u"SELECT CAST(prop_value AS INTEGER) FROM " + metadata(inst) +
             u" WHERE object_name = ? AND object_owner = ? AND object_database = ? AND object_type = 1 AND "
             u"class_name = 'VYR internal' AND property = 'Locator ID'";
    };
    p.current_database = [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_database); };
    p.set_xerr = ifx::db_cli_set_instance_xerr;
    return p;
  }();
  return policy;
}

// The locator row through its procedure, then one metadata row a property; an update
// first removes the old properties. All in the caller's unit.
int write_locator(DB_INSTANCE* inst, const DB_LOCATOR_INFO* l, const int32_t* ids, const VYRWCHAR* const* names,
                  const VYRWCHAR* const* values, bool insert) {
  if (!insert) {
    const int rc = ifx::db_metadata_delete_by_query_in_unit(inst, properties_query(inst, l->locator_id),
                                                            {vyr::core::wstr(l->owner)});
    // A locator without properties has none to remove.
    if (rc != 0 && rc != QO_NO_STATISTICS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_procedure metadata_delete_by_query error.\n");
      return rc;
    }
  }
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, 32,  DB_CT_NSTRING, 32,
                           DB_CT_INTEGER, 4, DB_CT_NSTRING, 128, DB_CT_NSTRING, 32};
  const Text sql = insert ? u"{call " + procedure(inst, u"insert_locator") + u"(?,?,?,?,?,?)}"
                          : u"{call " + procedure(inst, u"update_locator") + u"(?,?,?,?,?)}";
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, insert ? 6 : 5, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, l->locator_id);
  if (rc == 0) rc = c.setWString(2, 0, l->name);
  if (rc == 0) rc = c.setWString(3, 0, l->category);
  if (rc == 0) rc = c.setInt(4, 0, l->type);
  // The catalogue's description takes no NULL: an absent one is empty text.
  if (rc == 0) rc = c.setWString(5, 0, l->description);
  if (rc == 0 && insert) rc = c.setWString(6, 0, l->owner);
  if ((rc = run_call(inst, c, rc, insert ? u"vyr.insert_locator" : u"vyr.update_locator")) != 0) return rc;
  if (l->property_count <= 0) return 0;
  const std::vector<DB_METADATA_RECORD> rows = vyr::cli::db_locator_property_rows(*l, ids, names, values);
  return ifx::db_metadata_insert_rows_in_unit(inst, rows.data(), l->property_count);
}

int locator_write(DB_INSTANCE* inst, const DB_LOCATOR_INFO* l, const int32_t* ids, const VYRWCHAR* const* names,
                  const VYRWCHAR* const* values, bool insert) {
  if (!inst || !l) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (l->property_count > 0 && (!ids || !names || !values)) return QO_INVALID_POINTER;
  try {
    return ifx::db_metadata_unit(inst, [&] { return write_locator(inst, l, ids, names, values, insert); });
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

int vyr::informix::db_registered_table_locator_ids(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids,
                                                   int32_t* count) {
  return vyr::cli::db_registered_table_get_locator(locator_policy(), inst, reg, ids, count);
}

extern "C" {

int DB_locator_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOCATOR_INFO* locator) {
  return vyr::cli::db_locator_get_info(locator_policy(), inst, name, locator);
}

int DB_locator_get_info_by_id(DB_INSTANCE* inst, int32_t locator_id, DB_LOCATOR_INFO* locator) {
  return vyr::cli::db_locator_get_info_by_id(locator_policy(), inst, locator_id, locator);
}

int DB_locator_get_info_list(DB_INSTANCE* inst, const VYRWCHAR* filter, DB_LOCATOR_INFO** list, int32_t* count) {
  return vyr::cli::db_locator_get_info_list(locator_policy(), inst, filter, list, count);
}

int DB_sp_vyrlocators_def_insert(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  return locator_write(inst, locator, record_ids, names, values, true);
}

int DB_sp_vyrlocators_def_update(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  return locator_write(inst, locator, record_ids, names, values, false);
}

// The registered tables left without a locator come back; the delete is one unit with
// the locator's metadata rows.
int DB_sp_vyrlocators_def_delete(DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids, int32_t* count) {
  return vyr::cli::db_locator_def_delete(locator_policy(), inst, locator_id, registration_ids, count);
}

}  // extern "C"
