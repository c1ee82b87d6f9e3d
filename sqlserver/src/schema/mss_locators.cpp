// Locators with their properties (metadata rows of object type 2): SQL Server's texts
// and procedures for the shared locator code.
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "schema/mss_locators.h"

#include "catalog/mss_client_sql.h"
#include "connection/mss_exec.h"
#include "schema/mss_metadata_rows.h"
#include "vyr/cli/catalog/lists.h"
#include "vyr/cli/catalog/locator_rows.h"

#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;
namespace mss = vyr::sqlserver;

// The LEFT JOIN keeps a locator without properties as one row with NULL property columns; one with
// three properties comes back as three rows. The text ends in an open WHERE, so a condition must
// be appended before it can run.
Text locator_select(DB_INSTANCE* inst) {
  return u"SELECT locator_id,name,owner,category,type,l.description, m.property,    m.prop_value FROM " +
         mss::db_make_locators_table_name(inst) + u" l LEFT JOIN " + mss::db_make_metadata_table_name(inst) +
         u" m ON (l.name = m.object_name) AND    l.owner = m.object_owner AND m.object_type = 2 WHERE ";
}

// Built once on first use and shared by all connections, which is why each entry takes the
// instance as an argument and captures nothing. The entries are positional: their order must match
// the fields of LocatorPolicy.
const vyr::cli::LocatorPolicy& locator_policy() {
  static const vyr::cli::LocatorPolicy policy{
      locator_select,
      [](DB_INSTANCE* inst, const Text& owner) { return mss::db_name_fold_case(inst, owner); },
      [](DB_INSTANCE* inst, int32_t locator_id) {
        // Metadata rows know a locator by name and owner, not by id, hence the subselect. The id
        // is an integer and can stand in the text as digits; the owner is bound.
        return u"SELECT record_id FROM " + mss::db_make_metadata_table_name(inst) +
               u" WHERE object_type = 2 AND        object_name = (select name from " +
               mss::db_make_locators_table_name(inst) + u" where locator_id = " +
               vyr::core::widen(std::to_string(locator_id)) + u")         AND object_owner = ?";
      },
      [](DB_INSTANCE* inst, bool insert) {
        // The two procedures differ in their parameters: insert takes six, update five, so the
        // values bound must follow the same flag.
        return u"{ call " +
               mss::db_make_systab_name(inst, insert ? u"VYR_locator_def_insert" : u"VYR_locator_def_update") +
               (insert ? u" (?, ?, ?, ?, ?, ? ) }" : u" ( ?, ?, ?, ?, ? ) }");
      },
      2627,  // a duplicate key
      [](DB_INSTANCE* inst) {
        // EXISTS returns a registration once even if several metadata rows match it.
        return u"SELECT r.registration_id, r.database_name, r.table_name, r.owner    FROM " +
               mss::db_make_registration_table_name(inst) + u" r WHERE EXISTS (SELECT * from " +
               mss::db_make_metadata_table_name(inst) +
               u" WHERE object_type = 1 AND    class_name = N'VYR internal' AND property = N'Locator ID' AND prop_value = "
               u"?    and r.table_name = object_name AND r.owner = object_owner AND    r.database_name = "
               u"object_database)";
      },
      [](DB_INSTANCE* inst) {
        // The <> finds rows where the same table names a different locator; no row means it names
        // no other. The markers are table, database, owner and locator id, in that order.
        return u"SELECT record_id from " + mss::db_make_metadata_table_name(inst) +
               u" WHERE object_name = ? AND object_database = ? AND     object_owner = ? AND object_type = 1 AND "
               u"class_name = N'VYR internal' AND    property = N'Locator ID' AND prop_value <> ?";
      },
      [](DB_INSTANCE* inst, const Text& id) {
        // Covers the locator's own properties (type 2) and the tables' references to it (type 1).
        // The first half looks the locator up by id, so it finds nothing once the locator's row is
        // gone: these rows must be collected before the delete procedure runs. The id is needed
        // twice, as text and as the one bound value.
        return u"SELECT record_id FROM " + mss::db_make_metadata_table_name(inst) +
               u" WHERE (object_type = 2 AND EXISTS    (SELECT * FROM " + mss::db_make_locators_table_name(inst) +
               u" WHERE locator_id = " + id +
               u" AND object_name = name    AND object_owner = owner)) OR (object_type = 1 AND class_name = N'VYR "
               u"internal'    AND property = N'Locator ID' AND prop_value = ?)";
      },
      [](DB_INSTANCE* inst, const Text& id) {
        return u"{ call " + mss::db_make_systab_name(inst, u"VYR_locator_def_delete") + u" ( " + id + u" ) }";
      },
      [](DB_INSTANCE* inst, const Text& query, const std::vector<Text>& values) {
        return mss::db_metadata_delete_by_query(inst, query, values, false);
      },
      mss::db_metadata_insert_rows,
      [](DB_INSTANCE* inst, const Text& sql) { return mss::db_execute_direct(inst, sql, false, 0); },
      mss::db_sql_skip_where,
      mss::db_client_condition_check,
  };
  return policy;
}

}  // namespace

namespace vyr::sqlserver {

int db_table_uses_only_locator(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database,
                               const VYRWCHAR* owner, int32_t locator_id, int32_t* only) {
  return vyr::cli::db_table_uses_only_locator(locator_policy(), inst, table, database, owner, locator_id, only);
}

int db_ids_hand_out(const std::vector<int32_t>& ids, int32_t** out, int32_t* count) {
  return vyr::cli::db_ids_hand_out(ids, out, count);
}

// Accepts a null instance. Without a positive connection id the number is made from process id and
// clock: pid 54321 at time 1700001234 gives 4321 * 10000 + 1234 = 43211234. The largest result is
// 99999999, which fits in 32 bits.
int32_t db_log_name_number(const DB_INSTANCE* inst) {
  if (inst && inst->connection_id > 0) return inst->connection_id;
  return int32_t(std::time(nullptr) % 10000) + int32_t(getpid() % 10000) * 10000;
}

}  // namespace vyr::sqlserver

extern "C" {

// This and the other entry points only add the policy to their arguments, so a change to a
// statement belongs in the policy, not here.
int DB_locator_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOCATOR_INFO* locator) {
  return vyr::cli::db_locator_get_info(locator_policy(), inst, name, locator);
}

int DB_locator_get_info_by_id(DB_INSTANCE* inst, int32_t locator_id, DB_LOCATOR_INFO* locator) {
  return vyr::cli::db_locator_get_info_by_id(locator_policy(), inst, locator_id, locator);
}

// Insert and update share one writer and differ only in its last argument, true here and false for
// the update.
int DB_sp_vyrlocators_def_insert(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  return vyr::cli::db_locator_def_write(locator_policy(), inst, locator, record_ids, names, values, true);
}

int DB_sp_vyrlocators_def_update(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  return vyr::cli::db_locator_def_write(locator_policy(), inst, locator, record_ids, names, values, false);
}

int DB_sp_vyrlocators_def_delete(DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids, int32_t* count) {
  return vyr::cli::db_locator_def_delete(locator_policy(), inst, locator_id, registration_ids, count);
}

int DB_locator_get_info_list(DB_INSTANCE* inst, const VYRWCHAR* filter, DB_LOCATOR_INFO** list, int32_t* count) {
  return vyr::cli::db_locator_get_info_list(locator_policy(), inst, filter, list, count);
}

}  // extern "C"
