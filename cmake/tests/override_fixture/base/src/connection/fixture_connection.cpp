// The base's connection source; the override replaces it (both compiled would not link).
#include "connection/fixture_connection.h"

extern "C" {

const char* DB_fixture_open() { return "base source"; }

}  // extern "C"
