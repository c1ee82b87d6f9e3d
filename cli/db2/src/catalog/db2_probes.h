// Probes of the engine's tables and the storage clauses their DDL takes: a table or
// column is asked of the DBMS by preparing a query over it, never by running one; a
// storage clause from DBTUNE is checked before it is appended to DDL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/dbtune_records.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// Prepares "SELECT <columns> FROM <table>" without running it: 0, -37 for a missing
// table, -38 for a missing column, -51 otherwise. The extended error stays clear.
int db_table_check_columns(DB_INSTANCE* inst, std::u16string_view columns, std::u16string_view table);

// A storage clause is words, numbers, quoted literals, commas, periods, equal signs and
// balanced parentheses: no statement separator, no comment, no open quote.
bool db_storage_clause_ok(std::u16string_view clause);
// The clause of one slot as the DDL appends it ("" when the record holds none); -66 in
// *rc for a clause that fails the check.
std::u16string db_storage_clause(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot, int* rc);

}  // namespace vyr::db2
