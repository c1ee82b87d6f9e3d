// One SQL text run on a connection of the instance through the CLI cursor; a failure
// becomes the instance's extended error and the mapped code.
#pragma once

#include <string>
#include <string_view>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// Runs a statement without a result on the connection (the primary one for null).
int db_execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, bool print);
// Runs a statement on the primary connection; commit kind 1 or 3 ends the unit of work.
int db_execute_immediate(DB_INSTANCE* inst, std::u16string_view sql, bool print, int commit_kind);
// The first column of the first row as text; -4 without a row (*is_null set for NULL).
int db_query_text(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, std::u16string* value,
                  bool* is_null);
// Every row's first column as text.
int db_query_column(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql,
                    std::u16string* values, size_t* count, size_t capacity);
// The same without a prepare (SQLExecDirect on a statement of its own).
int db_execute_direct(DB_INSTANCE* inst, std::u16string_view sql, bool print, int commit_kind);
// One attempt of a one-row integer query (NULL is 0; a value that does not fit is
// refused, -66, never cut).
int db_fetch_int_once(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value);
int db_fetch_int64_once(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value);
// A one-row integer query, tried again after a lost connection is reconnected (three
// attempts at most).
int db_fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value);
// The same, 64-bit; NULL is 0. A value that does not fit is refused (-66), never cut.
int db_fetch_int64(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value);
// A text as a T-SQL string literal's content: every single quote doubled.
std::u16string db_sql_literal(std::u16string_view text);

}  // namespace vyr::sqlserver
