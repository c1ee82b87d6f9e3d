// The routines the Informix back-end installs in the database: their texts (resource
// files, one routine a file) and the families the installer creates in order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shared_state/ifx_routine_texts.h"

namespace vyr::informix {

// A routine of a family: its name, whether it is a function, and whether every login
// may run it (the catalogue writers that check their caller themselves); the others are
// the admin's alone.
struct InstalledRoutine {
  const char* name;
  bool function;
  bool public_execute;
  // Created, granted and dropped as "vyr.<name>" rather than in the database form.
  bool short_name = false;
  // Entered in the list of the run, so that a failed run drops it again.
  bool listed = true;
};

struct RoutineFamily {
  const char* name;
  std::vector<InstalledRoutine> routines;
  // Routines of an earlier release, dropped before the family's own.
  std::vector<const char*> retired = {};
};

// The installed set's release, written into release_procedure.
constexpr int32_t kProcedureRelease = 88;

// The families in the order they are created; the Java step comes first and is not here.
const std::vector<RoutineFamily>& db_routine_families();

// The texts of the id tables' routines, created with each registration's id table, not
// by the installer.
const std::vector<const char*>& db_registration_routine_files();

}  // namespace vyr::informix
