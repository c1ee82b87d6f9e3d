// The product's Java archive and the two Java routines it serves (retrieve_GUID,
// current_UTC_time): the first step of the routines' installation, which goes on
// without them when the archive cannot be installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// The archive's file name, vyr103inf.jar.
std::string db_java_archive_file();

// The name of the copy on the DBMS host of the process's run `run` (1 the first), and the
// number of runs so far.
std::string db_java_archive_copy_name(const DB_INSTANCE* inst, uint64_t run);
uint64_t db_java_archive_runs();

// Where the client keeps the archive: with WINEPREFIX set, its text up to and with
// "brisko/server/" and lib/<file> (-1 without that text); otherwise DIZUVEV's lib/<file>
// (-95, with a warning, when DIZUVEV is not set).
int db_java_archive_client_path(DB_INSTANCE* inst, std::string* path);

// The archive copied to the DBMS host under a name of this run in the folder VYRJARDIR
// names (by default /tmp on a host whose DUMPDIR has a "/", else $TEMP), then read back
// there and compared with the client's file: *server the name the DBMS wrote. A copy
// that differs is -1 and is not used.
int S_transfer_jar_to_server(DB_INSTANCE* inst, const std::string& jar, const std::string& client,
                             std::string* server);

// The archive found, checked (a regular file that only its owner may write), copied and
// checked on the DBMS host, then registered under VYR_JAR: replaced, else installed.
// 0, or the code of the step that failed.
int S_install_jar(DB_INSTANCE* inst);

// S_install_jar, then both routines dropped, created and granted to every login, their
// names entered in `created`: 0; -1019 when the archive was not installed (nothing else
// runs); the code of a failed CREATE or GRANT, the routines of this step dropped again.
int S_create_java_functions(DB_INSTANCE* inst, std::vector<std::u16string>* created);

// The two routines, in their order of creation (their files under sql/java).
const std::vector<const char*>& db_java_routine_names();

}  // namespace vyr::informix
