// The Informix build's statement helpers on its primary connection, as the shared code of
// the CLI family takes them.
#pragma once

#include <span>
#include <string_view>

#include "vyr/cli/statement/primary_calls.h"
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// A text whose markers have the types given, prepared on a raw statement of the primary
// connection: 0, or the driver's refusal with its diagnostics as the extended error (the
// statement freed with the cursor).
int db_open_and_prepare_cursor(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
                               std::span<const vyr::common::CursorParam> params);

const vyr::cli::PrimaryCalls& ifx_primary_calls();

}  // namespace vyr::informix
