// DBTUNE's keywords and rows as a client lists them, over the calling build's table
// name and statement calls.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/core/dbtune.h"

namespace vyr::cli {

// The table's distinct keywords, as allocated copies.
int dbtune_get_keywords(DB_INSTANCE* inst, const PrimaryCalls& calls, const std::u16string& table,
                        VYRWCHAR*** keywords, int32_t* count);

// Every row by keyword, a keyword's rows, or one parameter of a keyword (names bound,
// in the engine's keyword form), as keyword-info records.
int dbtune_get_list(DB_INSTANCE* inst, const PrimaryCalls& calls, const std::u16string& table,
                    const VYRWCHAR* keyword, const VYRWCHAR* parameter, DBTUNE_KEYWORD_INFO*** out,
                    int32_t* out_count);

}  // namespace vyr::cli
