// Whether an existing column that is to become an XML column holds values yet: counted
// in the business table and, for a multiversioned table, its adds table. The build hands
// in its table names and how a failed statement's error becomes the instance's.
#pragma once

#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"

namespace vyr::cli {

// 0 when no row holds a value in `column`, -366 when one does; an empty `adds` counts
// the business table alone. A failed statement is its code, its error the instance's.
int xml_column_holds_no_values(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                               const std::u16string& column,
                               void (*set_error)(DB_INSTANCE* inst, const vyr::common::CursorError& error));

}  // namespace vyr::cli
