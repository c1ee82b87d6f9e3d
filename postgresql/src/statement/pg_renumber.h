// Rewrites the parameter markers of an SQL text to PostgreSQL's $1..$n.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"

namespace vyr::pg {

// Every "?" and every "$"/"$n" marker outside literals, quoted identifiers, comments
// and dollar-quoted sections becomes the next number after *counter, in order of
// appearance; *counter ends at the last number written. The caller frees *out with
// free(). -65 without out pointer or counter; -12 when memory runs out.
int db_sql_renumber_parameters(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR** out,
                               int32_t* counter);

// Markers read as PostgreSQL reads them: "$n" keeps its number wherever it stands and
// however often it appears; "?" and bare "$" markers are numbered 1..n in order of
// appearance. *highest is the highest number the text names. A text mixing both kinds,
// or naming $0 or a number above 65535, is refused with -66. The caller frees *out.
int db_sql_number_parameters(const VYRWCHAR* text, VYRWCHAR** out, int32_t* highest);

// A caller's text placed after `placed` markers of the engine's own: read as
// db_sql_number_parameters reads it, then every marker becomes the next number in text
// order (from placed + 1), and *values gets, per marker in that order, the caller's value
// it names, from 0 ("$2" names value 1; "?" markers name 0, 1, ... in turn). *highest is
// the number of values the text names. -66 as db_sql_number_parameters refuses a text.
int db_sql_place_caller_markers(const VYRWCHAR* text, int32_t placed, std::u16string* out,
                                std::vector<int32_t>* values, int32_t* highest);

// The rewriting itself, appending to acc.
int S_renumber_parameters(DB_INSTANCE* inst, const VYRWCHAR* text, std::u16string& acc,
                          int32_t* counter);

}  // namespace vyr::pg
