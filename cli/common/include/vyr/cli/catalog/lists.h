// Lists and ids as the CLI builds' exports hand them out: numbers of a comma-separated
// text, wide text lists of fixed entries, and the order of a database list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vyr/cli/statement/primary_calls.h"
#include "vyr/types.h"

namespace vyr::cli {

// The order of the database list: the current database first, the other usable ones,
// the login's default database second to last, and last the entry that ended the list
// (the administrative database when it is among them or is the current one).
std::vector<std::u16string> db_database_list_order(std::vector<std::u16string> usable, const std::u16string& current,
                                                   const std::u16string& admin, const std::u16string& default_database,
                                                   bool case_sensitive);

// One 64-bit number per comma-separated item; -1 for a null text, -12 out of memory.
// The caller frees *values.
int db_parse_id_list(const char* text, int32_t* count, int64_t** values);
// Entries of the wide text lists the exports answer: 32 characters each.
constexpr size_t kWideListEntryUnits = 32;
// A list of wide texts as the exports hand it out (the caller frees each entry and the
// array); -12 with nothing handed out when memory runs out.
int db_wide_list_answer(const std::vector<std::u16string>& texts, int32_t* count, VYRWCHAR*** out);
// The ids as a malloc'd array the caller frees (none for an empty list).
int db_ids_hand_out(const std::vector<int32_t>& ids, int32_t** out, int32_t* count);
// The first column of every row of a prepared statement (run here) as 32-bit ids in an
// array the caller frees; no array for no row.
int db_read_int32_list(const PrimaryCalls& calls, vyr::odbc::CliCursor& st, int32_t* count, int32_t** ids);

}  // namespace vyr::cli
