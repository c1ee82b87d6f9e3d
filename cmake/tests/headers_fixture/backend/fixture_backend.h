// A back-end header that repeats a declaration of the interface and declares a name of
// its own.
#pragma once

extern "C" {
VYR_EXPORT int DB_fixture_strong(void);
VYR_EXPORT int DB_fixture_missing(void);
VYR_EXPORT int DB_fixture_private(void);
}
