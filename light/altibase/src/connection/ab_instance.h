// The Altibase back-end's view of the light records (vyr/light/light_instance.h) and its
// own connection-level helpers.
#pragma once

#include <cstdint>

#include "vyr/light/light_instance.h"

namespace vyr::altibase {

// Altibase's SQLSTATE table, in its order: exact states, some told apart by the native
// error; everything else -51.
const LightSqlstateMap& sqlstate_rules();
int db_cli_map_sqlstate(const VYRWCHAR* sqlstate, int32_t native_error);

// The first five dot-separated numbers of a version text, each kept modulo 256; missing
// numbers are 0.
struct DbmsVersionParts {
  uint8_t parts[5];
};
DbmsVersionParts db_split_dbms_version(const VYRWCHAR* version);
// The connection's version against a.b.c.d.e, part by part: -1 older, 0 the same, 1 newer.
int db_compare_dbms_version(const DB_INSTANCE* inst, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e);

}  // namespace vyr::altibase

namespace vyr::altibase {

// Connects an allocated instance and reads the DBMS's identity.
int db_connect(DB_INSTANCE* inst);

}  // namespace vyr::altibase

namespace vyr::altibase {

// "SEQ_<id>" and "BIFER_<id>": the sequence and trigger of an autoincrement column
// (at least 32 units).
int db_make_aincr_sequence_name(int32_t table_id, VYRWCHAR* name);
int db_make_aincr_trigger_name(int32_t table_id, VYRWCHAR* name);

}  // namespace vyr::altibase
