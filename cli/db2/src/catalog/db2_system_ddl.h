// The DDL of the engine's tables as the installation runs it: each statement left in the
// installation's unit of work (DB2's DDL is transactional; the installer ends it), with
// the storage clause of the table's slot checked before it is appended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/db2_names.h"
#include "vyr/dbtune_records.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// "GRANT SELECT ON <table> TO PUBLIC".
int db_grant_select_to_public(DB_INSTANCE* inst, const std::u16string& table);
// "CREATE TABLE <table> (<columns>)" with the slot's clause; -66 for a clause that fails
// the check (nothing sent).
int db_system_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, const std::u16string& table,
                           std::u16string_view columns, int32_t slot = DB_SYSTAB_B_STORAGE);
// "<head>VYR.<name> ON <table> (<columns>)" with the slot's clause (slot -1: none).
int db_system_index_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, const char16_t* head,
                           const char16_t* name, const std::u16string& table, std::u16string_view columns,
                           int32_t slot);
// Prepares "SELECT <column> FROM <table>" of the engine's table (db_table_check_columns).
int db_system_table_probe(DB_INSTANCE* inst, SystemTable which, std::u16string_view column);

}  // namespace vyr::db2
