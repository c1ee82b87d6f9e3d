// Versioned reads: the lineage subqueries a caller embeds in its own statements and the
// fixed statistics queries of registered tables. One area of the back-end interface.
#pragma once

#include <cstdint>

#include "vyr/archive_record.h"
#include "vyr/backend/registry.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;

// A subquery selecting the state ids of one lineage, with the values its markers take:
// "$1" the lineage name, "$2" the high id, "$3" the low id.
typedef struct DB_LINEAGE_SUBQUERY {
  int32_t identifier;    // the caller's; never touched
  VYRWCHAR* text;        // malloc'ed here; the caller frees it
  int64_t low_id;
  int64_t high_id;
  int64_t lineage_name;
  int32_t bind;          // set by the caller: markers (non-zero) or inline numbers
} DB_LINEAGE_SUBQUERY;

// Kinds of DB_registered_table_make_predefined_query.
#define DB_PREDEFINED_ADDS 1     // adds rows of a lineage segment
#define DB_PREDEFINED_DELETES 2  // deletes of a lineage segment
#define DB_PREDEFINED_HISTORY 3  // history rows of a time window

extern "C" {
// The lineage subquery of a state: inline values, or "$1" lineage name and "$2" state
// id when bind is set. The callback, registration id, difference flag and kind are
// accepted for every back-end and not read here. *text is malloc'ed for the caller.
VYR_EXPORT int DB_state_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, void* callback,
                                       int32_t registration_id, VYRWCHAR** text, int32_t bind,
                                       int32_t difference, int32_t kind);
// The states of the state's lineage up to the state.
VYR_EXPORT int DB_state_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state,
                                         DB_LINEAGE_SUBQUERY* out);
// Those from start_state_id (included) on; -190 when the start is not on the lineage.
VYR_EXPORT int DB_state_partial_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state,
                                                 int64_t start_state_id, DB_LINEAGE_SUBQUERY* out);
// Those after start_state_id; markers or inline numbers by out->bind; -190 as above.
VYR_EXPORT int DB_state_partial_sublineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state,
                                                    int64_t start_state_id, DB_LINEAGE_SUBQUERY* out);
// The lineage's states between the first and last of the list.
VYR_EXPORT int DB_state_list_subquery(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count,
                                      int64_t lineage_name, DB_LINEAGE_SUBQUERY* out);
// One of the fixed statistics queries (DB_PREDEFINED_*) of a registered table; *text is
// malloc'ed for the caller. -210 for any other kind.
VYR_EXPORT int DB_registered_table_make_predefined_query(DB_STREAM* stream, const DB_REGINFO* registration,
                                                         const DB_ARCHIVE_INFO* archive, int32_t kind,
                                                         VYRWCHAR** text);
}  // extern "C"
