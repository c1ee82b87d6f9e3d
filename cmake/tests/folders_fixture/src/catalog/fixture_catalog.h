// A declaration is no definition, wherever it is.
#pragma once

struct DB_INSTANCE;

extern "C" {
int DB_fixture_astray(DB_INSTANCE* inst);
int DB_fixture_home(DB_INSTANCE* inst);
}
