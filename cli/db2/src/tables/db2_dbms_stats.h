// DB2's optimizer statistics and reorganisation of a table through SYSPROC.ADMIN_CMD,
// the command bound as the procedure's one parameter with the names in it delimited.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The command of RUNSTATS (reorg false) or REORG of owner.table: -322 for a name with
// control characters.
int db_admin_cmd_text(const std::u16string& owner, const std::u16string& table, bool reorg, std::u16string* text);
// RUNSTATS of the table (owner defaulting to `default_owner`), committed unless `commit` is
// false (the caller's unit of work then holds it); the failure's code with the extended
// error.
int db_table_analyze(DB_INSTANCE* inst, const VYRWCHAR* default_owner, const VYRWCHAR* table, bool commit = true);
// REORG, then RUNSTATS of the same table, whose answer is returned; *count 0.
int db_table_reorg(DB_INSTANCE* inst, const VYRWCHAR* default_owner, const VYRWCHAR* table, int32_t* count);
// RUNSTATS of the table and of the side tables `flags` names: 0x2 its adds and 0x4 its
// deletes table (a versioned table's; else -178), 0x20 the table itself, 0x40 its raster
// column's tables, 0x80 its XML columns' (none: -343). 246 asks for all of them and
// passes over those the table lacks.
// A registered table's storage made again (REORG, then RUNSTATS): the table itself
// unless `flags` has 0x10, then its adds and deletes tables; *count 0.
int db_registered_table_reorg(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t flags, int32_t* count);
// Its raster column's raster, band, auxiliary and block tables (-226 without one).
int db_registered_table_reorg_raster(DB_INSTANCE* inst, const DB_REGINFO* registration);
// Its XML columns' document and index tables, after the table itself (once, unless
// `flags` has 0x10); the columns read on the autonomous connection.
int db_registered_table_reorg_xml(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t flags);
// The side tables of owner.table's raster column, "<column owner>.VYR_<kind>_<id>" for
// each kind given (RAS, BND, AUX, BLK) in that order; -226 without a raster column.
int db_table_raster_side_tables(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                std::initializer_list<const char16_t*> kinds, std::vector<std::u16string>* out);
int db_table_update_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* owner, int32_t flags);

}  // namespace vyr::db2
