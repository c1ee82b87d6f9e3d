// Archive differences: which rows of an archiving table were inserted, updated or deleted
// between two moments (DB_archive_differences_init, DB_stream_query_archive_differences);
// the query that then reads their versions is the stream's.
#pragma once

#include "stream/ora_archive_difference_sql.h"
