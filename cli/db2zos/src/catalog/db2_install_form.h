// DB2 for z/OS makes each procedure in a commit of its own with its grant, and a failure
// drops what the run made, by qualified name; it has no Java function, global variable
// or multiversioned view, so no functions and no kwexstore routines are made, and its
// Spatial Extender needs no authorization rows.
#pragma once

#include <array>

namespace vyr::db2 {

inline constexpr bool kInstallCommitsEach = true;
inline constexpr bool kInstallAuthorizesSpatial = false;
inline constexpr bool kInstallFunctions = false;
inline constexpr const char16_t* kFunctionsVersionObject = u"VYR Functions Version";
inline constexpr const char16_t* kFunctionsVersionProperty = u"VYRFunctionsVersion";
// A missing metadata sequence is made, from the table's largest id, for the next run's
// functions-version row.
inline constexpr bool kInstallMakesMetadataSequence = true;
inline constexpr std::array<const char16_t*, 2> kObsoleteProcedures = {u"VYR_PROCESS_COUNT", u"VYR_TXTIDX_CMD"};
// Every procedure: no debugging, its parameters and its own statements in Unicode.
inline constexpr const char16_t* kRoutineOptions =
    u"LANGUAGE SQL DISABLE DEBUG MODE PARAMETER CCSID UNICODE APPLICATION ENCODING SCHEME UNICODE";

}  // namespace vyr::db2
