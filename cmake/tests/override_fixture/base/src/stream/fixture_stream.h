// The base's stream header; kept by the override.
#pragma once

extern "C" const char* DB_fixture_read();
