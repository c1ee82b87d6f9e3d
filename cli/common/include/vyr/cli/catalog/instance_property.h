// The instance properties a client may set: the two string-type names switch the hooks'
// Unicode string-type flag; other names change nothing.
#pragma once

#include "vyr/backend_api.h"
#include "vyr/common/state.h"

namespace vyr::cli {

// Names and the value "TRUE" compare ignoring case. Always 0: callers ignore the answer.
int db_instance_set_property(CommonInstanceState* common, const VYRWCHAR* name, const VYRWCHAR* value);

}  // namespace vyr::cli
