// The report text of a failure, for callers that hand a failure's account on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DB_INSTANCE;

namespace vyr::db2 {

// Logs "Error: <meaning> (<code>).\n<context>\n" and composes the report: for -51 the
// instance's extended error (its DBMS code, message and second text), headed by
// `prefix` when there is one. 0, or -65 for a missing instance, prefix, context or
// report.
int db_error_report_compose(DB_INSTANCE* inst, int32_t code, const char16_t* prefix, const char16_t* context,
                            std::u16string* report);

}  // namespace vyr::db2
