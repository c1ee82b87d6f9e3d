// The two connections of an Informix instance: opened together, primary first, each
// waiting for other sessions' locks; released together.
#pragma once

#include <string>
#include <string_view>

#include "connection/ifx_instance.h"
#include "vyr/common/cursor.h"

namespace vyr::informix {

// The driver string of a connect by attributes: the caller's attributes (refused with
// -66 when they name the driver, the user or the password), then the user and the
// password brace-quoted, a "}" inside doubled. Never logged: it holds the password.
int db_connect_string(std::u16string_view attributes, std::u16string_view user, std::u16string_view password,
                      std::u16string* out);

// Opens both connections. `text` is a database name (driver_string 0) or the caller's
// connect attributes (1). 0, or the product code with *record holding what the driver
// said; on failure nothing stays allocated.
int db_connect(DB_INSTANCE* inst, std::u16string_view text, const VYRWCHAR* user, const VYRWCHAR* password,
               bool driver_string, vyr::common::CursorError* record);

// Disconnects and frees both connections and the environment.
void db_disconnect(DB_INSTANCE* inst);

}  // namespace vyr::informix
