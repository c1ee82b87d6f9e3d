// Oracle's part of a describe-cache entry: the positions of the LONG RAW and LOB columns
// the fetch needs buffers for, the row-id and shape positions taken from the registered
// columns, the extra buffers a described query needs, whether a cached description
// still serves a query, and the select items and FROM list a describe through the DBMS
// is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"

namespace vyr::ora {

// Column-registry flags of the column kinds the fetch buffers apart.
constexpr int32_t kDescColumnLongRaw = 0x8;
constexpr int32_t kDescColumnLobA = 0x10;
constexpr int32_t kDescColumnLobB = 0x20;
constexpr int32_t kDescColumnLobC = 0x100000;
constexpr int32_t kDescColumnShapeSt = 0x8000;
constexpr int32_t kDescColumnShapeSdo = 0x20000;

// The entry's Oracle column record (its per-kind lists): LONG RAW positions with a value
// each, and one position list per further LOB kind. `size` counts the bytes the lists
// hold, as the record reports them.
struct OraDescEntryColumns {
  std::vector<int32_t> long_raw_positions;
  std::vector<int32_t> long_raw_values;
  std::vector<int32_t> lob_a_positions;
  std::vector<int32_t> lob_b_positions;
  std::vector<int32_t> lob_c_positions;
};

// The row-id kind of a registered row-id column: 1 or 2 (ids handed out by the engine or
// by the user), 4 or 5 for 64-bit ids.
int16_t db_registered_rowid_kind(int32_t registration_flags, bool managed);

// The record kept in the entry (null until the first column is added).
const OraDescEntryColumns* db_desc_entry_columns(const DESC_CACHE_ENTRY* entry);

// Adds the select position to the list its column flags name (0x8 with the value, then
// 0x10, 0x20, 0x100000: the first match wins); other flags add nothing. 0, -12, -65.
int32_t db_desc_entry_add_column(int32_t column_flags, int32_t position, int32_t value, DESC_CACHE_ENTRY* entry);

// The extra buffers the described columns need: by the column-registry flags for a
// column from the server's records, else by its Oracle type; one more per multiversioned
// table of the entry (the excluded keyset table of a join skipped). 0 or the
// registration hook's failure.
int32_t db_desc_entry_count_buffers(DB_INSTANCE* inst, const DESC_CACHE_ENTRY* entry,
                                    const std::vector<vyr::common::DescColumn>& columns, int32_t* count);

// Marks the row-id, shape, LONG RAW and LOB columns among the entry's INTEGER, LONG RAW,
// object and LOB positions from the registered columns of the query's tables. -1 when
// the query's select list is not the entry's; a hook's failure as it is.
int32_t db_desc_entry_mark_columns(DB_INSTANCE* inst, const DESC_QUERY* query, DESC_CACHE_ENTRY* entry);

// Frees the entry's Oracle column record.
void db_desc_entry_free_dbms(DESC_CACHE_ENTRY* entry);

// Whether the cached description serves the query: with a shape column among the first
// table's records and a WHERE text, only when the text reads a property of the shape
// exactly when the entry's did; else when the query has a WHERE text or the entry no
// such mark. 1 fits, 0 not (also when the records cannot be read).
int32_t db_desc_entry_fits_query(DB_INSTANCE* inst, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry);

// A select item as the DBMS's describe must spell it: QO_ROW_ID becomes the row-id column
// of the first layer table of the query the item's qualifier names, with the item as its
// alias (-144 when none); AREA and LEN of an SDO_GEOMETRY layer's spatial column become
// 0; an attribute of an ST_Geometry layer's spatial column is read from the object. Any
// other item leaves `out` empty (0).
int32_t db_query_resolve_select_item(DB_INSTANCE* inst, const DESC_QUERY* query, const VYRWCHAR* item,
                                     std::u16string* out);
// From the table after *index on, the first layer table of the query puts what its
// spatial column's items need into the FROM text: a binary layer its feature table
// aliased by the spatial column, an ST_Geometry layer its own name as its alias. A
// trailing comma of the text goes first when *index is not below 0. *index becomes that
// table's; 1 when no further table is a layer.
int32_t db_query_add_layer_tables(DB_INSTANCE* inst, const DESC_QUERY* query, int32_t* index, std::u16string* from);

}  // namespace vyr::ora
