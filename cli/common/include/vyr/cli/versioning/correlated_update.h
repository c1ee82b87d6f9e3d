// The business rows of a save set from the derived table's row that a condition joins
// to each, in the form DB2 and Informix both take: each column from a correlated row,
// and only the rows that have one.
#pragma once

#include <string>

namespace vyr::cli {

// `set` is "c = V.c,..." (no name holds a comma or " = "), the business table is read as
// "B" by the condition.
std::u16string db_correlated_update_business(const std::u16string& set, const std::u16string& business,
                                             const std::u16string& derived, const std::u16string& condition);

}  // namespace vyr::cli
