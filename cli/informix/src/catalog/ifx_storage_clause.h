// The storage clauses the engine reads from DBTUNE and writes after its CREATE
// statements: a clause is words, names, numbers, parentheses, commas, "=" and quoted
// texts, so that no value read from a table the admin fills can add a statement.
#pragma once

#include <string>
#include <string_view>

#include "vyr/dbtune_records.h"

namespace vyr::informix {

// True for a clause of the words above (empty included): no ";", no comment, quotes and
// parentheses balanced, and no word that starts a statement of its own.
bool db_storage_clause_ok(std::u16string_view clause);

// The text of the record's slot to append to a CREATE statement: empty for a record not
// read from DBTUNE (kind below 100) or an empty slot; `*ok` false for a clause that
// fails the check (nothing to append then).
std::u16string db_systab_storage_text(const DB_SYSTAB_STORAGE_CONFIG* storage, int32_t slot, bool* ok);

}  // namespace vyr::informix
