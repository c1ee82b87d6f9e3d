// A folder the override adds above the base's.
#pragma once

extern "C" const char* DB_fixture_describe();
