// The log-file form of an XPath search: the document ids matching one predicate go into
// a new temporary log file, which the common compiler intersects and unites.
#pragma once

#include "vyr/common/xpath_compiler.h"

namespace vyr::sqlserver {

// A new closed log file of the ids of the documents matching the predicate, its name in
// the predicate. A text predicate with "=" logs only whole values equal to the literal
// (case ignored). -370 (the log file deleted again) when a table of the statement does
// not exist.
int db_generate_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred);

}  // namespace vyr::sqlserver
