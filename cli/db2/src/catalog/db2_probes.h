// Probes of the engine's tables and the storage clauses their DDL takes: a table or
// column is asked of the DBMS by preparing a query over it, never by running one; a
// storage clause from DBTUNE is checked before it is appended to DDL.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vyr/dbtune_records.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// Prepares "SELECT <columns> FROM <table>" without running it: 0, -37 for a missing
// table, -38 for a missing column, -51 otherwise. The extended error stays clear.
int db_table_check_columns(DB_INSTANCE* inst, std::u16string_view columns, std::u16string_view table);

// A count of DB2's catalogue with the names bound as its markers' values: 0, or -51 with
// the diagnostics as the extended error.
int db_catalog_count(DB_INSTANCE* inst, std::u16string_view sql, std::initializer_list<std::u16string_view> names,
                     int64_t* count);

// Whether the index of the engine's schema is on the table, asked of the catalogue with
// the names bound (as DB2 keeps them, upper case): 0 present, -64 missing, -51 when the
// catalogue cannot be read (the extended error says why).
int db_index_exists(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view index);

// A storage clause is words, numbers, quoted literals, commas, periods, equal signs and
// balanced parentheses: no statement separator, no comment, no open quote.
bool db_storage_clause_ok(std::u16string_view clause);
// The clause of one slot as the DDL appends it ("" when the record holds none); -66 in
// *rc for a clause that fails the check.
std::u16string db_storage_clause(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot, int* rc);

}  // namespace vyr::db2
