// The SQL Server back-end's statements run through the CLI cursor with its profile
// (connection/mss_cli_profile.h); the names its callers still use.
#pragma once

#include "connection/mss_cli_profile.h"

namespace vyr::sqlserver {

using DBCursor = vyr::odbc::CliCursor;
constexpr int kValueIsNull = vyr::common::kCursorNull;

}  // namespace vyr::sqlserver

using CURSOR_CONNECTION = vyr::odbc::CliConnection;
