// The calling build's own statement helpers on its primary connection, handed to the
// shared code: how a text is prepared there (and a refusal made the extended error),
// how a column of any type reads as text or number, how one-row queries and statements
// without a result run, and how the primary's unit of work ends. Each CLI build fills
// one table of them; the shared code never reaches a build's connection layout.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

struct PrimaryCalls {
  // A text whose markers have the types given, prepared on the primary connection; with
  // print a failure also logs the text.
  int (*prepare)(vyr::odbc::CliCursor& cursor, DB_INSTANCE* inst, std::u16string_view sql,
                 std::span<const vyr::common::CursorParam> params, bool print);
  // Values by marker: a text, NULL.
  int (*set_text)(vyr::odbc::CliCursor& cursor, int marker, std::u16string_view value);
  int (*set_null)(vyr::odbc::CliCursor& cursor, int marker);
  // A column of the current row, whatever its type; *is_null says NULL.
  int (*text)(vyr::odbc::CliCursor& cursor, int column, bool* is_null, std::u16string* value);
  int (*int64)(vyr::odbc::CliCursor& cursor, int column, bool* is_null, int64_t* value);
  int (*real)(vyr::odbc::CliCursor& cursor, int column, bool* is_null, double* value);
  // Runs a prepared statement; *rows (when given) gets the rows a change touched.
  int (*execute_count)(vyr::odbc::CliCursor& cursor, int64_t* rows);
  // One-row integer queries.
  int (*fetch_int)(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value);
  int (*fetch_int64)(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value);
  // A statement without a result; commit kind as the build's own executor takes it.
  int (*execute_immediate)(DB_INSTANCE* inst, std::u16string_view sql, bool print, int commit_kind);
  // The primary's unit of work.
  int (*commit)(DB_INSTANCE* inst);
  int (*commit_or_restart)(DB_INSTANCE* inst);
  int (*rollback)(DB_INSTANCE* inst);
};

}  // namespace vyr::cli
