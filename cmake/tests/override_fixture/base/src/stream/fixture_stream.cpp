// The base's stream source, kept by the override: it answers which connection header it
// was compiled with.
#include "connection/fixture_connection.h"
#include "stream/fixture_stream.h"

extern "C" {

const char* DB_fixture_read() { return "base source, " FIXTURE_CONNECTION_HEADER; }

}  // extern "C"
