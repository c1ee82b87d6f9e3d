// A back-end's own objects that define a shared-state export themselves (the check
// reports it) beside a DB_ export of their own (which they may define).
#include "vyr/types.h"

extern "C" {
VYR_EXPORT int SM_fixture_own(void) { return 0; }
VYR_EXPORT int DB_fixture_objs_own(void) { return 0; }
}
