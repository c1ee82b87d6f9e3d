// The derived tables that stand in a query's FROM clause for one versioned table on
// Informix: the rows a state sees (filter kinds 2 and 4), the rows that differ in a given
// way between two states (6 to 15) and no rows at all (17), written over
// common's step lists (vyr/common/version_filters.h) with Informix's texts, optimizer
// directives and recorded parameter groups.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"
#include "connection/ifx_param_groups.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/sql_string.h"

namespace vyr::informix {

// A spatial filter of the query table: the layer's id (its adds table's spatial index is
// named after it; 0 when unknown), the shape column (possibly qualified) and the bounds.
struct VersionSpatialFilter {
  int32_t layer_id = 0;
  std::u16string column;
  int64_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// The stream's keyset when it restricts the query table: the keyset table's value column
// and the table's column (possibly qualified) it is matched with.
struct VersionKeyset {
  std::u16string value_column, column;
};

// What a stream adds to a versioned read beyond the state select; null parts are absent.
struct VersionReadExtras {
  const VersionSpatialFilter* spatial = nullptr;
  const VersionKeyset* keyset = nullptr;
};

// The instance's lineage predicate slots: a condition over the alias SL with the values
// its markers stand for (lineage name, state id and an exclusive lower state id).
enum LineageSlot : int32_t {
  kSourceSlot = 0,
  kDifferenceSlot = 1,
  kFirstSublineageSlot = 2,   // the source's states after the common ancestor
  kSecondSublineageSlot = 3,  // the difference state's states after it
  kPastSlot = 4,
};
struct LineageSlotText {
  std::u16string text;
  int64_t name = 0, state = 0, lower = 0;
  bool set = false;
};

// Writes a slot (its text and the values it stands for) or empties every one.
void db_lineage_slot_set(DB_INSTANCE* inst, LineageSlot slot, const std::u16string& text, int64_t name, int64_t state,
                         int64_t lower);
const LineageSlotText* db_lineage_slot(DB_INSTANCE* inst, LineageSlot slot);
// Puts a slot back as it was read (also unset).
void db_lineage_slot_restore(DB_INSTANCE* inst, LineageSlot slot, const LineageSlotText& kept);
void db_lineage_slots_clear(DB_INSTANCE* inst);
// The recorded parameter groups of a statement key (a registration id), null when none,
// and the values the slots give them.
const ParamListEntry* db_param_list_find(DB_INSTANCE* inst, int32_t statement_id);
ParamGroupSource db_lineage_group_source(DB_INSTANCE* inst);
// Frees what the generators keep on the instance (at its close).
void db_version_sql_free(DB_INSTANCE* inst);

// The derived table of table entry `index` of the state select, appended to `acc` when it
// is given; otherwise size 2147483647 writes into the caller's *text unchecked, a size
// above 0 into the caller's buffer of that many characters (-250 when full), and 0 or
// less into a new growing text that *text receives (after a generator's failure too).
// `table` is the table as the query names it, `default_owner` the owner of an
// unqualified name (the connected user when null). The parameter-group list of the
// entry's registration is reset, then lists the groups of the markers in text order.
// 0; -66 for an entry that is not there or a marker whose values are unknown; the first
// failure of an append otherwise. Kinds 3, 5, 16 and unknown kinds
// write nothing and give 0.
int db_state_select_generate_sql(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select,
                                 const VersionReadExtras* extras, const VYRWCHAR* table, const VYRWCHAR* default_owner,
                                 int32_t index, int64_t size, VYRWCHAR** text, SQL_STRING* acc = nullptr);

// The length plus one of the text db_state_select_generate_sql writes for the entry, or
// its failure (a negative code).
int64_t db_state_select_get_sql_size(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select,
                                     const VersionReadExtras* extras, const VYRWCHAR* table,
                                     const VYRWCHAR* default_owner, int32_t index);

// The instance's versioned read of a registered table in a state (its state_read_from):
// the derived table of the select's first entry as a new text, and in *uses the number
// of values its markers take, lineage name and state id by turns. -66 when its markers
// take other values than the source lineage's.
int db_state_read_from(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select, const VYRWCHAR* table,
                       VYRWCHAR** from, int64_t* uses);

}  // namespace vyr::informix
