// DB_connection_get_spatial_filter_sql: the checks and the answer's form are the same on
// every back-end; the predicate text is the DBMS's own.
#pragma once

#include <functional>
#include <string>

#include "vyr/backend_api.h"

namespace vyr::common {

// A filter's column: dotted parts, each an identifier of the DBMS (DB_check_identifier),
// 259 characters at most in all.
bool db_filter_column_ok(DB_INSTANCE* instance, const std::u16string& column);
// A relate's matrix: nine characters of T, F, 0, 1, 2 or * (a DE-9IM pattern).
bool db_filter_matrix_ok(const VYRWCHAR* matrix);

// sql emptied, the arguments checked (QO_INVALID_POINTER) and the connection's error
// cleared, then predicate(column, &text); the text goes out when it fits
// (QO_INVALID_PARAM_VALUE when not), QO_OUT_OF_MEMORY on a failed allocation.
int db_spatial_filter_export(DB_INSTANCE* instance, const VYRWCHAR* column, VYRWCHAR* sql,
                             const std::function<int(const std::u16string& column, std::u16string* text)>& predicate);

}  // namespace vyr::common
