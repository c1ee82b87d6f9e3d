// Lineage lists as state records carry them (DB_STATE_INFO::lineage_list): a length
// prefix as varLONG, then each id as varINT64, the state's ancestors from the base state
// up to its parent.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/backend/registry.h"
#include "vyr/types.h"

namespace vyr::common {

// Null and count 0 for an empty list; -12 when memory runs out.
int db_lineage_encode(const int64_t* ids, int32_t count, uint8_t** out);
int db_lineage_decode(const uint8_t* list, int32_t count, int64_t* ids);

// A list of state ids as text for an IN list: the caller's formatter (a
// DB_STATE_IDS_FORMATTER) writes it when one is given, else "0,7,12" is malloc'ed here;
// a negative id is no state (-181).
int db_state_ids_text(const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text);
// DB_state_list_string of a back-end that writes every list as text (no log file for a
// long one): the pointers checked, then the text above; -12 when memory runs out.
int db_state_list_string_export(DB_INSTANCE* inst, const int64_t* ids, int32_t count, void* formatter,
                                VYRWCHAR** text);
// DB_state_list_string_free of such a text: it is the caller's, released.
int db_state_list_string_release(VYRWCHAR* text);
// The reverse of that default form: "0, 7,12" into its ids. Blanks around an id are
// allowed, nothing else: an empty item, a sign, a letter or an id that does not fit is
// -42, so that no other text reaches a statement through a list.
int db_state_ids_parse(const VYRWCHAR* text, std::vector<int64_t>* ids);

// The ancestors of a state from its lineage rows up to and including the state: every id
// but the last; with the parent known (not -1) and not the last of them, the list ends
// at the parent's entry, and is empty when the parent is not on it (a trimmed lineage
// keeps only what the parent still reaches). The count of ids kept from the front.
int32_t db_lineage_ancestor_count(const int64_t* ids, int32_t fetched, int64_t parent);

// A copy of the whole lineage table, ordered by lineage name and id, for a full state
// scan that would otherwise read one lineage a state. The cursor rests on the first
// entry of the lineage found last, where the next lookup starts.
struct LineageTable {
  std::vector<int64_t> names;
  std::vector<int64_t> ids;
  size_t cursor = 0;
  bool loaded = false;
};

// The state's ancestors from the table, cut as above: 0; -172 when the lineage or the
// state is not in it; -1 when no table is loaded.
int db_lineage_table_find(LineageTable* table, int64_t lineage_name, int64_t state_id, int64_t parent,
                          std::vector<int64_t>* ancestors);

// State a's lineage against state b's: a's list is walked beside b's list followed by b
// itself (and nothing after). `common` is the last id they share before they part (0
// when they part at once), `shared` how many of a's entries they share, and on_b is set
// when a is b or one of b's ancestors.
struct LineageCut {
  int64_t common = 0;
  size_t shared = 0;
  bool on_b = false;
};
int db_lineage_cut(const DB_STATE_INFO* a, const DB_STATE_INFO* b, LineageCut* cut);

// The number of ids from which a list of states goes into a log file instead of a
// text: max(150, VYRTHRESHOLD), the variable read once a process, 0 when absent,
// negative or not a decimal number, 999 at most. Ids above 2,147,483,647 never go into
// a log file.
int32_t db_state_list_threshold();
bool db_state_list_uses_log_file(const int64_t* ids, int32_t count);
// The threshold a value of VYRTHRESHOLD gives (null: unset), for its tests.
int32_t db_state_list_threshold_of(const char* value);

}  // namespace vyr::common
