// The creation of the engine's procedures and functions: each group's routines dropped,
// created from their resource texts and (but for the internal ones) granted EXECUTE to
// PUBLIC, in one unit of work that the driver commits at its end or rolls back at the
// first failure, so a failed run leaves the earlier installation as it was; or, where the
// install form (catalog/db2_install_form.h) commits each, every routine in a commit of its
// own, a failure undoing the run's own by name.
#pragma once

#include <string>
#include <vector>

struct DB_INSTANCE;

namespace vyr::db2 {

// The release of the procedure set that vyr_release_proc answers.
constexpr int kProcedureSetRelease = 90;

struct Db2Routine {
  const char* resource;  // the file name under sql/ without ".sql": the routine's name
  bool function;
  // Called only from the engine's other routines, which run with the owner's rights: no
  // EXECUTE for PUBLIC, so no client calls it around the checks of its callers.
  bool internal = false;
};

struct Db2RoutineGroup {
  std::vector<Db2Routine> routines;
  // Names of routines of older releases, dropped and never made again.
  std::vector<const char16_t*> retired;
};

// A resource text with the schema and release filled in; empty for an unknown name.
std::u16string db_routine_text(const char* resource);
// The resource names the build carries.
std::vector<std::string> db_routine_resource_names();

// One group: drops (failures ignored), then each routine's CREATE and (unless it is
// internal) GRANT, nothing committed (each routine committed with its own drop where the
// install form says so). The first failure is returned with the DBMS's error as the extended error;
// the names made are appended to *created.
int db_create_routine_group(DB_INSTANCE* inst, const Db2RoutineGroup& group, std::vector<std::u16string>* created);

}  // namespace vyr::db2

namespace vyr::db2 {

// The change-count triggers of the data model's item tables made again (a table that is
// not there passed over): committed, or rolled back at the first failure.
int db_kwx_items_triggers_recreate(DB_INSTANCE* inst);

}  // namespace vyr::db2
