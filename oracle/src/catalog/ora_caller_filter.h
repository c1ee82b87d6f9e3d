// A where clause a caller wrote to filter its own query, made fit to be put in
// parentheses after the engine's own text.
#pragma once

#include <string>

#include "vyr/types.h"

namespace vyr::ora {

// Without its leading blanks and "where"; QO_INVALID_PARAM_VALUE when it could end the
// statement or hide the rest of it (a ';', a comment, an unbalanced quote or
// parenthesis).
int db_caller_filter(const VYRWCHAR* where, std::u16string* out);

}  // namespace vyr::ora
