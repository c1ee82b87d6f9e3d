// Whether the engine's installed routines are current: the release their release
// procedure answers, and how many of a set of routines the catalogue holds.
#pragma once

#include <cstdint>
#include <initializer_list>

struct DB_INSTANCE;

namespace vyr::db2 {

// "CALL VYR.<procedure>(?)" on the autonomous connection, its one output the release.
int db_routine_release(DB_INSTANCE* inst, const char16_t* procedure, const char* failure, int32_t* release);
// The functions and procedures of the engine's schema among the names (upper-cased
// here), counted from SYSCAT.
int db_routine_count(DB_INSTANCE* inst, std::initializer_list<const char*> functions,
                     std::initializer_list<const char*> procedures, int64_t* count);

}  // namespace vyr::db2
