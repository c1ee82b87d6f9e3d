// Interface headers that break the declaration check in each way it reports: a listed
// name declared only by a back-end, and a declaration outside the list.
#pragma once

#include "vyr/types.h"

extern "C" {
VYR_EXPORT int DB_fixture_strong(void);
// A comment naming DB_fixture_missing(void) is no declaration.
VYR_EXPORT int DB_fixture_undeclared_in_list(int32_t n);
}
