// The column registry of registered tables: one row per column with the client type,
// size, digits, flags and the id of the layer or raster column behind it; its writers
// through the installed procedures, its read, and its repair from the DBMS's own
// description of the table.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// A registry row with the object id the exchanged record does not carry.
struct MssColumnRow {
  DB_COLUMN_REGINFO c;
  int32_t object_id;
};

// Which of size, digits and object id a writer binds as NULL for a client type.
enum class ColumnWriter { kProcedureInsert, kDirectInsert, kUpdate };
struct ColumnNulls {
  bool size, digits, object_id;
};
ColumnNulls db_column_registry_nulls(ColumnWriter writer, int32_t type);

// Inserts through the installed procedure and commits after the last row; with check the
// database must be the current one (-162) and the user the owner, the admin or dbo (-25).
// Each table must be registered (-220). A failure rolls the unit of work back: no row of
// the call stays.
int db_column_registry_insert_list(DB_INSTANCE* inst, const MssColumnRow* rows, int32_t count, bool check);
int db_column_registry_update_row(DB_INSTANCE* inst, const MssColumnRow& row);
// The rows of [[database.]owner.]table.
int db_column_registry_read(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<MssColumnRow>* rows);
// Layer id of a SHAPE row, raster-column id of a RASTER row, with their flags and an
// empty description taken from them; 0 for other types.
int S_column_set_object_id(DB_INSTANCE* inst, MssColumnRow* row);
// Brings the rows in line with the table as the DBMS describes it (inserting, correcting
// and deleting rows); *changed tells whether anything was written. The description is
// handed out (malloc'd) when defs is given.
int db_column_registry_sync(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* given,
                            std::vector<MssColumnRow>* rows, int32_t* changed, int16_t* def_count,
                            DB_COLUMN_DEF** defs);

}  // namespace vyr::sqlserver
