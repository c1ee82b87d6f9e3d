// A UUID column filled on a CLI back-end: the row ids a query lists, each given a fresh
// UUID through an UPDATE, committed at the end. The texts, the UUID's bound type and how
// a failure is answered are the build's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vyr/cli/statement/primary_calls.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

struct UuidFill {
  std::u16string select;  // the row ids, one column
  std::u16string update;  // the UUID text as marker 1, the row id as marker 2
  int32_t text_type = 0;  // the UUID's bound type (DB_CT_STRING or DB_CT_NSTRING)
  bool print = false;     // a failed prepare also logs its text
  // After each row (the build's batch commit), 0 to go on.
  std::function<int()> after_row;
  // A statement's failure as the build answers it.
  std::function<int(vyr::odbc::CliCursor& statement, int rc)> failure;
};

// 0, the generator's code, the failure's answer, or -51 for a failed last commit.
int db_uuid_column_fill(const PrimaryCalls& calls, DB_INSTANCE* inst, const UuidFill& fill);

}  // namespace vyr::cli
