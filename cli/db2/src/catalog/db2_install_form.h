// How the installation makes and checks the engine's routines: on DB2 one unit of work
// that a failure rolls back whole, the Spatial Extender's procedures authorized for the
// engine's users, and the version functions and kwexstore routines made beside the
// procedures. The z/OS build has its own copy of this header.
#pragma once

#include <array>

namespace vyr::db2 {

// Each procedure committed with its grant, a failure undoing the run's own by name.
inline constexpr bool kInstallCommitsEach = false;
inline constexpr bool kInstallAuthorizesSpatial = true;
// The version functions and the kwexstore utility routines exist on this DBMS.
inline constexpr bool kInstallFunctions = true;
// The METADATA row that records the installed functions' revision.
inline constexpr const char16_t* kFunctionsVersionObject = u"Vyr Functions Version";
inline constexpr const char16_t* kFunctionsVersionProperty = u"VyrFunctionsVersion";
// A missing metadata sequence is made, from the table's largest id, for the next run's
// functions-version row.
inline constexpr bool kInstallMakesMetadataSequence = false;
// Procedures of older releases that the release check drops before it asks.
inline constexpr std::array<const char16_t*, 0> kObsoleteProcedures = {};
// The options a procedure text carries after its parameters.
inline constexpr const char16_t* kRoutineOptions = u"LANGUAGE SQL";

}  // namespace vyr::db2
