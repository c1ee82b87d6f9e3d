// The table registry: its writers through the installed registry procedures, the scans
// that fill registration records, and the small services of registered tables.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_cli_profile.h"
#include "vyr/cli/registry/registry_scans.h"
#include "vyr/cli/registry/registry_services.h"
#include "vyr/core/bitmap.h"
#include "vyr/reginfo.h"

struct MSS_REGISTRY_SCANS : vyr::cli::RegistryScans {};

namespace vyr::sqlserver {

// The instance's scan records, made at the first use; null without memory.
MSS_REGISTRY_SCANS* db_registry_scans(DB_INSTANCE* inst);

// "{ call <admin db>.<owner>.<name> (?, ...) }" with `params` markers (one at least).
std::u16string db_registry_call_text(const DB_INSTANCE* inst, const char16_t* name, int params);

// The same call text and the DBMS's name rule (0: the same name) in the form the
// common registry code takes them.
std::u16string db_registry_call(DB_INSTANCE* inst, const char16_t* name, int params);
int db_registry_compare_names(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);

// Removes the registration's entries from the modified-tables list (committed).
int S_registered_table_clear_modified_flags(DB_INSTANCE* inst, int32_t registration_id);

// The scan over the listed registrations (all visible ones without a list); start 1
// opens it and returns the first row, 0 the next; -4 after the last, -14 without a scan.
int db_registration_scan_list(DB_INSTANCE* inst, int32_t start, int32_t count, const int32_t* ids, int32_t kind,
                              DB_REGINFO* out);
// The same over the registrations whose bit (id - 1) is set; a null set scans all.
int db_registration_scan_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out);
// The registrations modified in the states low <= id < high of a lineage.
int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low, int64_t high, int64_t lineage,
                                  DB_REGINFO* out);

// The row-id column's steps: every row numbered from first_id in one batch committed
// every 10000 rows; its unique index (-63 counting as made); a unique index led by it.
int S_number_rowid_column(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                          const std::u16string& type, int64_t first_id, int64_t* count);
int S_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const std::u16string& index);
int S_find_rowid_unique_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const std::u16string& table, bool* found,
                              std::u16string* index);

// SQL Server's names and checks for the small services of registered tables.
const vyr::cli::RegistryServicePolicy& db_registry_service_policy();

// database.owner.table of a registration, each part checked (-322).
int db_registered_table_name(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);

}  // namespace vyr::sqlserver
