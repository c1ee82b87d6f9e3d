// A source the override adds, in a folder of its own above the base's.
#include "connection/fixture_connection.h"
#include "instance/fixture_instance.h"
#include "stream/fixture_stream.h"

extern "C" {

const char* DB_fixture_describe() { return "added source, " FIXTURE_CONNECTION_HEADER; }

}  // extern "C"
