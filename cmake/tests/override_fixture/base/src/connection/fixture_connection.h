// The base's connection header; the override replaces it.
#pragma once

#define FIXTURE_CONNECTION_HEADER "base header"

extern "C" const char* DB_fixture_open();
