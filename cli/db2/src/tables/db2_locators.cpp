// Locators with their properties (metadata rows of object type 2): DB2's texts and
// procedures for the CLI family's locator code. The procedures answer a result code and
// its message; every value a query compares is bound. A change of a locator and its
// properties is one unit of work, inside a user transaction too.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_locators.h"
#include "tables/db2_metadata_calls.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/locator_rows.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;
namespace db2 = vyr::db2;

Text metadata(DB_INSTANCE* inst) { return db2::db_make_system_table_name(inst, db2::SystemTable::kMetadata); }
Text locators(DB_INSTANCE* inst) { return db2::db_make_system_table_name(inst, db2::SystemTable::kLocators); }

Text locator_select(DB_INSTANCE* inst) {
  return u"SELECT locator_id, name, owner, category, type, l.description, m.property, m.prop_value FROM " +
         locators(inst) + u" l LEFT OUTER JOIN " + metadata(inst) +
         u" m ON l.name = m.object_name AND l.owner = m.object_owner AND m.object_type = 2 WHERE ";
}

// An owner that is not delimited is kept in upper case.
Text fold_owner(DB_INSTANCE*, const Text& owner) {
  if (!owner.empty() && owner.front() == u'"') return owner;
  Text out = owner;
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

// The procedures' codes: -20998..-20001 the engine's (DBMS code 0), others -51 with the
// DBMS's code kept.
int procedure_code(DB_INSTANCE* inst, int32_t code, vyr::cli::LocatorCall call) {
  const char16_t* report = call == vyr::cli::LocatorCall::kInsert   ? u"Error executing stored procedure vyr.insert_locator"
                           : call == vyr::cli::LocatorCall::kUpdate ? u"Error executing stored procedure vyr.update_locator"
                                                                    : u"Error executing stored procedure delete_locator";
  const char16_t* procedure = call == vyr::cli::LocatorCall::kInsert   ? u"vyr_insert_locator"
                              : call == vyr::cli::LocatorCall::kUpdate ? u"vyr_update_locator"
                                                                       : u"vyr_delete_locator";
  db2::DB_CLI_ERROR record{};
  return db2::db_cli_set_proc_error(inst, &record, code, report, procedure);
}

const vyr::cli::LocatorPolicy& locator_policy() {
  static const vyr::cli::LocatorPolicy policy = [] {
    vyr::cli::LocatorPolicy p{};
    p.select = locator_select;
    p.fold_owner = fold_owner;
    p.properties_query = [](DB_INSTANCE* inst, int32_t locator_id) {
      return u"SELECT record_id FROM " + metadata(inst) + u" WHERE object_type = 2 AND object_name = (SELECT name FROM " +
             locators(inst) + u" WHERE locator_id = " + vyr::core::widen(std::to_string(locator_id)) +
             u") AND object_owner = ?";
    };
    p.def_call = [](DB_INSTANCE*, bool insert) {
      return Text(insert ? u"call VYR.vyr_insert_locator(?,?,?,?,?,?,?,?)" : u"call VYR.vyr_update_locator(?,?,?,?,?,?,?)");
    };
    p.duplicate_key_code = -803;
    p.users_query = [](DB_INSTANCE* inst) {
      return u"SELECT r.registration_id, r.database_name, r.table_name, r.owner FROM " +
             db2::db_make_system_table_name(inst, db2::SystemTable::kTableRegistry) +
             u" r WHERE EXISTS (SELECT * FROM " + metadata(inst) +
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
    p.delete_call = [](DB_INSTANCE*, const Text&) { return Text(u"call VYR.vyr_delete_locator(?,?,?)"); };
    p.metadata_delete_by_query = db2::db_metadata_delete_by_query_in_unit;
    p.metadata_insert_rows = db2::db_metadata_insert_rows_in_unit;
    p.execute = [](DB_INSTANCE* inst, const Text& sql) { return db2::db_odbc_execute_ddlsql(inst, sql, true, db2::kDb2KeepOpen); };
    p.skip_where = vyr::cli::db_skip_leading_where;
    p.condition_check = [](std::u16string_view text) { return vyr::common::db_sql_fragment_check(Text(text)); };
    p.procedure_code = procedure_code;
    p.name_after_id = true;
    p.description_not_null = true;
    p.reads_on_primary = true;
    p.table_locators_query = [](DB_INSTANCE* inst) {
      return u"SELECT CAST(prop_value AS INTEGER) FROM " + metadata(inst) +
             u" WHERE object_name = ? AND object_owner = ? AND object_database = ? AND object_type = 1 AND "
             u"class_name = 'VYR internal' AND property = 'Locator ID'";
    };
    p.current_database = [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->database); };
    p.set_xerr = vyr::db2::db_instance_set_cursor_xerr;
    return p;
  }();
  return policy;
}

// Inside a user transaction the change runs under a savepoint that a failure rolls back
// to; outside one the body's own unit commits or rolls back.
template <typename Body>
int locator_change(DB_INSTANCE* inst, Body body) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db2::db_trans_in_user_trans(inst)) return body();
  db2::Db2WriteUnit unit(inst);
  int rc = unit.begin();
  if (rc == 0) rc = body();
  return unit.end(rc);
}

}  // namespace

int vyr::db2::db_registered_table_locator_ids(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids,
                                              int32_t* count) {
  return vyr::cli::db_registered_table_get_locator(locator_policy(), inst, reg, ids, count);
}

int vyr::db2::db_table_uses_only_locator(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database,
                                         const VYRWCHAR* owner, int32_t locator_id, int32_t* only) {
  return vyr::cli::db_table_uses_only_locator(locator_policy(), inst, table, database, owner, locator_id, only);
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
  return locator_change(inst, [&] {
    return vyr::cli::db_locator_def_write(locator_policy(), inst, locator, record_ids, names, values, true);
  });
}

int DB_sp_vyrlocators_def_update(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  return locator_change(inst, [&] {
    return vyr::cli::db_locator_def_write(locator_policy(), inst, locator, record_ids, names, values, false);
  });
}

int DB_sp_vyrlocators_def_delete(DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids, int32_t* count) {
  return locator_change(inst, [&] {
    return vyr::cli::db_locator_def_delete(locator_policy(), inst, locator_id, registration_ids, count);
  });
}

}  // extern "C"
