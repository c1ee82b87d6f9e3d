// GRANT and REVOKE statements of the back-end. Every right the engine gives or takes
// on a table, view, sequence or function goes through these two, so the statement
// text is checked in one place: privileges from a fixed word list, the object as an
// optional kind word and a one- or two-part name (with an argument list of type
// words for functions), the grantee a name or PUBLIC. Names are written quoted; a
// text that does not fit these forms is refused (-66) before anything runs.
#pragma once

#include <string>

#include "connection/pg_instance.h"

namespace vyr::pg {

// The statement text, or -66 in *rc and "" when a piece is refused.
std::string db_grant_revoke_sql(const char* privileges, const VYRWCHAR* object, const VYRWCHAR* grantee, int grant,
                                int with_grant_option, int* rc);

// Runs on the primary connection and commits it. -1015 and -471 (no such object or
// function) come back as -37. Nothing is committed or rolled back on failure.
int db_grant_revoke(DB_INSTANCE* inst, DB_STREAM* stream, const char* privileges, const VYRWCHAR* object,
                    const VYRWCHAR* grantee, int grant, int with_grant_option);
// The same on the bookkeeping connection; failures keep their own code.
int db_grant_revoke_secondary(DB_INSTANCE* inst, DB_STREAM* stream, const char* privileges, const VYRWCHAR* object,
                              const VYRWCHAR* grantee, int grant, int with_grant_option);

}  // namespace vyr::pg
