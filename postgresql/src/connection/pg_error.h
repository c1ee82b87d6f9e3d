// The DBMS error record of the PostgreSQL back-end and its mapping to product codes.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/common/sqlstate_map.h"

typedef struct pg_result PGresult;

namespace vyr::pg {

#define PG_ERR_SQLSTATE_LEN 256
#define PG_ERR_TEXT_LEN 2096

struct DB_PG_ERROR {
  int32_t code;
  char sqlstate[PG_ERR_SQLSTATE_LEN];
  char message[PG_ERR_TEXT_LEN];
  char hint[PG_ERR_TEXT_LEN];
  int32_t native;     // -1 when the connection was found broken
  double position;    // statement position, 0 when none
};

// PostgreSQL's own SQLSTATE rules, read before the common table (pg_sqlstates.cpp).
const vyr::common::SqlstateMap& pg_sqlstate_rules();
// Product code of an SQLSTATE (case-insensitive); -51 for any state in neither table.
int32_t db_pg_map_sqlstate(const char* sqlstate);

DB_PG_ERROR db_pg_error_make(int32_t code, const char* message);
// Builds the record of a failed libpq result.
DB_PG_ERROR db_pg_get_error(DB_INSTANCE* inst, const PGresult* res);

void db_instance_set_pg_xerr(DB_INSTANCE* inst, const DB_PG_ERROR& err);
void db_stream_set_pg_xerr(DB_STREAM* stream, const DB_PG_ERROR& err);
void db_print_pg_error(DB_INSTANCE* inst, const DB_PG_ERROR& err, const char* context);
// Whether the instance's extended error names this SQLSTATE.
bool db_layer_xerr_has_state(DB_INSTANCE* inst, const char* sqlstate);
// Whether the instance's extended error carries this SQLSTATE.
bool db_xerr_has_sqlstate(DB_INSTANCE* inst, const char* sqlstate);
// Whether its message holds the text.
bool db_xerr_message_has(DB_INSTANCE* inst, const char* text);
// A result r of an installed function as a product code: 0 stays, a negative value is
// the code itself, a positive one is 50000 - r.
int db_function_result(int64_t r);

}  // namespace vyr::pg
