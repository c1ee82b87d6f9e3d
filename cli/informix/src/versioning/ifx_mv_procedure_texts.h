// The SPL procedures the triggers of a multiversioned view run on Informix, in the
// standard edit form (a registration with DB_REG_HAS_MV_VIEW) or the DEFAULT-version
// form, which also edits the DEFAULT version directly: each turns one edit of the
// view into adds and deletes rows of the connection's current state and marks the table
// modified in that state once. Their parameters are the adds table's value columns,
// declared from what the driver tells of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// What the driver tells of one column of the adds table: the type name (a user-defined
// type's extended name), the ODBC type, the size and the decimal digits.
struct MvColumnType {
  std::u16string type_name;
  int16_t sql_type = 0;
  uint64_t size = 0;
  int16_t digits = 0;
};

// The declarations of the value columns (every column but the row id and VYR_STATE_ID,
// in order): " new_<column>_val <type>" with " ( size ) " for char and varchar,
// " ( size , digits ) " for numeric and decimal, " ( digits ) " for a date or time whose
// type name says FRACTION with more than 3 digits, " , " between them. `types` has one
// entry a column.
int db_mv_parameter_list(const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                         const std::vector<MvColumnType>& types, std::u16string* out);

// One declaration appended to `out`: " <parameter> <type>" and its size part by the
// rules above; a type name that is not plain is QO_INVALID_PARAM_VALUE.
int db_mv_column_declaration(const std::u16string& parameter, const MvColumnType& type, std::u16string* out);

// The history table of an archiving registration as the DEFAULT-version forms write
// it: its name, its row-id, from-date and to-date columns and its row-id routine.
struct MvHistory {
  std::u16string table, rowid, from, to, get_ids;
};

// The history table's name (the server's archive lookup, else the archive catalogue),
// its registration (the server's; without the server not available) and its archive
// record (-220 when the history table is not registered, -414 when the table is not
// archived).
int db_mv_history_lookup(DB_INSTANCE* inst, const DB_REGINFO& reg, MvHistory* out);

// The CREATE PROCEDURE text of kind 0 insert, 1 delete, 2 update; another kind is 0 and
// an empty text. A registration without DB_REG_HAS_MV_VIEW gets the DEFAULT-version
// forms, which an archiving one writes with its history table (`history`, else looked
// up). Names are checked as plain names first (-66).
int db_mv_procedure_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                             const std::vector<MvColumnType>& types, int kind, std::u16string* out,
                             const MvHistory* history = nullptr);

}  // namespace vyr::informix
