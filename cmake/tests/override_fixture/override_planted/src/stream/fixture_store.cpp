// A planted added source: a store that forwards to a DBS_ function of its own.
#include "stream/fixture_stream.h"

int DBS_fixture_forward(int n) { return n; }
