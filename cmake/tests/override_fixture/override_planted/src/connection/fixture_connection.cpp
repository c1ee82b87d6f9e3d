// A planted override that breaks the checks over the pair: its connection source
// includes the stream folder above it and defines the instance folder's export.
#include "connection/fixture_connection.h"
#include "stream/fixture_stream.h"

extern "C" {

const char* DB_fixture_open() { return DB_fixture_read(); }

const char* DB_fixture_describe() { return "astray"; }

}  // extern "C"
