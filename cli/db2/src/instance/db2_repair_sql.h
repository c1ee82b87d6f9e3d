// The statements of the state-tree repair tools: each run and reported, its rows
// counted; only a statement that ran (or touched no row) is a success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "vyr/common/extended_error_report.h"

namespace vyr::db2 {

using vyr::common::db_print_extended_error;

// Runs one repair statement on the primary connection with the commit kind given
// (1 and 3 commit, 2 leaves the unit of work open): 0 with *rows the rows it touched,
// or -51 after the statement, its code and description are logged (and reported).
int db_execute_repair_sql(DB_INSTANCE* inst, std::u16string_view sql, int commit_kind, std::u16string_view description,
                          FILE* report, int64_t* rows);

}  // namespace vyr::db2
