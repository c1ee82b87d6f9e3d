// A library that breaks the export check in each way it reports: a weak definition, a
// listed name left out and an export outside the list.
#include "vyr/types.h"

extern "C" {
VYR_EXPORT int DB_fixture_strong(void) { return 0; }
VYR_EXPORT __attribute__((weak)) int DB_fixture_weak(void) { return 0; }
VYR_EXPORT int DB_fixture_unlisted(void) { return 0; }
}
