// Objects the installation makes besides tables and routines: the session global
// variables of the engine's schema and the Java archive its GUID function runs from.
// Both run in the installation's unit of work.
#pragma once

struct DB_INSTANCE;

namespace vyr::db2 {

// The eight G_* variables with their defaults, readable by everyone and written only
// through the engine's procedures. A variable that is there already is left as it is;
// the answer is always 0.
int db_create_global_variables(DB_INSTANCE* inst);

// vyr103db2.jar of the installation (DIZUVEV's lib, else its Resources/DatabaseSupport/DB2)
// replaced under VYR_JAR with its classes refreshed, or installed when it was not:
// -95 without DIZUVEV, -1 for a file that is missing or in a folder others may write,
// else the answer of the last archive call.
int db_install_java_archive(DB_INSTANCE* inst);

}  // namespace vyr::db2
