// The override's connection source, in place of the base's.
#include "connection/fixture_connection.h"

extern "C" {

const char* DB_fixture_open() { return "override source"; }

}  // extern "C"
