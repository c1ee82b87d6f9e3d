// Rewrites the parameter markers of an SQL text to PostgreSQL's $1..$n.
#pragma once

#include <cstdint>
#include <string>

#include "pg_instance.h"

namespace vyr::pg {

// Every "?" and every "$"/"$n" marker outside literals, quoted identifiers, comments
// and dollar-quoted sections becomes the next number after *counter, in order of
// appearance; *counter ends at the last number written. The caller frees *out with
// free(). -65 without out pointer or counter; -12 when memory runs out.
int db_sql_renumber_parameters(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR** out,
                               int32_t* counter);

// The rewriting itself, appending to acc.
int S_renumber_parameters(DB_INSTANCE* inst, const VYRWCHAR* text, std::u16string& acc,
                          int32_t* counter);

}  // namespace vyr::pg
