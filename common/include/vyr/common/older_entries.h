// What the back-ends that keep the engine's tables in the DBMS answer alike for entries
// of older clients: the obsolete state and version writers, and the condition a caller
// appends to an SQL text.
#pragma once

#include "vyr/types.h"

struct VyrErrlog;

namespace vyr::common {

// Writes "Obsolete function <name>() called!" to the log at error level (null: standard
// error) and answers -1.
int db_obsolete_entry(VyrErrlog* log, const char* name);

// Appends the condition to sql: nothing for an absent or blank one; else a blank, and
// "and " in place of a leading "where " or before a condition that is no ORDER, GROUP or
// UNION clause. The caller's buffer holds the result.
void db_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition);

}  // namespace vyr::common
