// The SERVER_CONFIG parameters with their built-in defaults: one table that the
// back-ends' readers and the set-up driver (when it has only the defaults file) share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/common/backend_facts.h"
#include "vyr/server_config.h"

typedef struct SERVER_CONFIG_DEFAULT {
  const char* name;
  size_t offset;  // of its int32_t field in DB_SERVER_CONFIG
  int32_t value;  // the default of every DBMS without an own one
} SERVER_CONFIG_DEFAULT;

// Every numeric parameter; `count` receives their number.
const SERVER_CONFIG_DEFAULT* db_server_config_default_table(int32_t* count);
// The default of one parameter on the DBMS of these facts; false for an unknown name.
bool db_server_config_default(const vyr::common::BackendFacts& facts, const char* name, int32_t* value);
// Clears the record, then sets every numeric default of the DBMS, the 10-second accept
// time-out and an empty LOGS text. TEMP stays empty: the caller takes it from its
// environment.
void db_server_config_fill_defaults(const vyr::common::BackendFacts& facts, DB_SERVER_CONFIG* cfg);
// False for a parameter the DBMS of these facts neither reads nor writes.
bool db_server_config_known(const vyr::common::BackendFacts& facts, const char* name);
