// The release row's markers, shared by its insert and its update.
#pragma once

#include <cstddef>
#include <span>

#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/types.h"

namespace vyr::db2 {

// Major, minor, bug-fix, description, release and low release on markers 1..6.
int db_release_bind(vyr::odbc::CliCursor& st, const RELEASE_RECORD* rel);
// The types of those markers, and of the release an update looks for as the seventh.
std::span<const vyr::common::CursorParam> db_release_params(size_t count);

}  // namespace vyr::db2
