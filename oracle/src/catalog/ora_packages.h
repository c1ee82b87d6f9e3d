// The engine's PL/SQL packages as the installation loads them: the tables of packages
// with the release each must carry, the release a package reports, the script files
// and their execution, and the loader of one table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "connection/ora_instance.h"
#include "statement/ora_error.h"

namespace vyr::ora {

// One package (or type) of an installation table, as the installation expects it.
struct OraPackageItem {
  const char* name;
  int32_t is_type;   // a type (.sts/.stb files) rather than a package (.sps/.spb)
  int32_t has_body;  // a body file follows the declaration file
  int32_t grant;     // EXECUTE is granted to PUBLIC
  uint16_t expected;
};

enum class OraPackageTable { kAdministration, kMasterSchema, kKwxUtil };

std::span<const OraPackageItem> db_package_items(OraPackageTable table);
// The packages that live only in the master schema VYR.
bool db_is_master_package(std::string_view name);

// What this connection read of an item (created empty on first use).
OraItemRun& db_item_run(DB_INSTANCE* inst, std::string_view name);

// The folder of the installation's script files: Resources/DatabaseSupport/Oracle/plsql
// under DIZUVEV, or lib under it when that folder is not usable. Empty without DIZUVEV.
std::string db_script_folder();

// The release constant a package reports, read by a block of its owner (the admin
// schema, VYR for the master-schema packages). 0 when the package is missing or the
// read fails; a failure other than a missing package on a server connection is logged
// and kept as the instance's DBMS error.
uint16_t db_package_release_get(DB_INSTANCE* inst, std::string_view package);
// One PL/SQL block that sets its one unsigned output marker (":name") to a release:
// 0 and the release (0 when the block leaves it null), else the failure in *error.
int32_t db_plsql_release_read(DB_INSTANCE* inst, const std::u16string& sql, const char* marker, uint16_t* release,
                              DB_OCI_ERROR* error);

// Removes every carriage return of the text in place (script files written on Windows).
void strip_carriage_returns(std::string& text);

// One script file run as one statement: carriage returns removed, every "&1." made the
// admin schema followed by '.', the text cut at its last "/" line. 0; -79 when the
// file cannot be read; -66 when the admin schema is no plain name; -12; the
// statement's product code.
int32_t db_script_execute(DB_INSTANCE* inst, const std::string& path);

// The script text as db_script_execute sends it (exposed for its tests).
std::u16string db_script_text(std::string text, const std::u16string& owner);

// Loads every item of the table that is older than expected (declaration, body,
// release read back, grant), compiles again the current ones marked for it. A failing
// script drops its package again; the first failure is returned.
int32_t db_packages_install(DB_INSTANCE* inst, OraPackageTable table);

// "<owner>.<name>": the admin schema's, or VYR's for a master-schema package.
std::u16string db_package_qualified(DB_INSTANCE* inst, std::string_view name);

}  // namespace vyr::ora
