// The override's connection header, in place of the base's for every file.
#pragma once

#define FIXTURE_CONNECTION_HEADER "override header"

extern "C" const char* DB_fixture_open();
