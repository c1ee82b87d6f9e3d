// The shared-state tables of the admin schema (lock rows, process rows, change stamps):
// their DDL, created table by table when missing (the store's shared_state_create), and
// their row counts.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::ora {

enum OraSharedTable : int32_t {
  kLayerLocks = 0,
  kStateLocks,
  kTableLocks,
  kObjectLocks,
  kProcessInformation,
  kTablesModified,
  kLineagesModified,
  kSharedTableCount,
};

const char16_t* db_shared_table_name(OraSharedTable table);
// CREATE TABLE of one table: the DBTUNE texts (B_STORAGE, B_INDEX_USER) when the
// keyword was read (state 100 or more) and the text is not empty, else the fixed clauses.
std::u16string db_shared_table_ddl(OraSharedTable table, const DB_SYSTAB_STORAGE_CONFIG* st);
// Creates one table: CREATE TABLE, its indexes, the seven stamp rows of
// VYR_TABLES_MODIFIED and the grant; the first failure is returned.
int32_t db_shared_table_create(DB_INSTANCE* inst, OraSharedTable table, const DB_SYSTAB_STORAGE_CONFIG* st);

// Adds lock_time to a lock table of an older release (one that has it already is done).
int32_t db_lock_table_upgrade(DB_INSTANCE* inst, OraSharedTable table);

// What an older PROCESS_INFORMATION lacks, from the catalogue's columns: 0 for the
// current layout, else -38 with the steps to take in *flags.
enum : int32_t {
  kPinfoAddNames = 1,       // sysname, nodename, xdr_needed and audsid
  kPinfoWidenNodename = 2,  // nodename to 256 characters, then audsid
  kPinfoAddAudsid = 4,
  kPinfoAddProxy = 8,       // proxy_yn and parent_vyr_id, last of every upgrade
};
int32_t db_process_information_check(DB_INSTANCE* inst, int32_t* flags);
// Takes the steps the check found; the first failure ends them.
int32_t db_process_information_upgrade(DB_INSTANCE* inst, int32_t flags);

}  // namespace vyr::ora
