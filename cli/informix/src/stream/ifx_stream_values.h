// A stream's statement on Informix: the client's parameter values as their markers take
// them, its failures by where they happen, and a long value handed out in pieces.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <vector>

#include <string>
#include <string_view>

#include "connection/ifx_instance.h"
#include "stream/ifx_query_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The client's value as its marker takes it: a NULL text goes with column size 0; with
// `doubles_are_dates` a DOUBLE is an OLE automation date sent as a timestamp. -114 for a
// type the engine does not bind, -65 for a value that is not there.
int db_parameter_marker_value(const DB_INPUT_DESC& desc, const DB_PARAM_VALUE& value, bool doubles_are_dates,
                              MarkerValue* out);
int db_parameter_marker_values(int16_t count, const DB_INPUT_DESC* descs, const DB_PARAM_VALUE* values,
                               bool doubles_are_dates, std::vector<MarkerValue>* out);

// A moment as a timestamp marker's value.
MarkerValue db_marker_timestamp(const SQL_TIMESTAMP_STRUCT& ts);

// Where a stream's statement failed.
enum class StreamPhase { kPrepare, kBind, kExecute, kReexecute, kFetch };
// The product code of a failure: a missing table -37, no privilege -25, a missing
// column -38, a syntax error -42, an existing name -62 (each where the DBMS can say it
// there), anything else -51.
int db_stream_failure_code(StreamPhase phase, const vyr::common::CursorError& e);

// A statement's failure read from its diagnostics and answered by `phase`'s rule; one
// without a code of its own (-51) becomes the stream's extended error (and the
// instance's). *out gets the diagnostics where asked for.
int db_stream_statement_failure(DB_STREAM* stream, vyr::odbc::CliCursor& statement, StreamPhase phase,
                                vyr::common::CursorError* out = nullptr);

// The server's registration of a table by its name (false for none); a table archived in
// place (archiving, not versioned).
bool db_registration_by_name(DB_INSTANCE* inst, const std::u16string& table, DB_REGINFO* out);
bool db_archives_in_place(const DB_REGINFO& registration);
constexpr int32_t kRegVersioned = 0x8;
// The to-date of a current row of a table archived in place.
constexpr char16_t kArchiveCurrentTo[] = u"DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)";
// The moment rows are closed or opened at: the stream's archive time, else the DBMS's
// clock in UTC (a table archived in place keeps its dates in UTC).
int db_stream_archive_moment(DB_STREAM* stream, SQL_TIMESTAMP_STRUCT* at);

// Every qualifier of the registration's table written before a column ("db:owner.table.",
// "owner.table.", "table.", outside quoted text) becomes `alias`: the condition reads the
// versioned read's columns.
int db_where_requalify(DB_INSTANCE* inst, const DB_REGINFO& registration, std::u16string_view where,
                       std::u16string_view alias, std::u16string* out);

// The next piece of a long value read whole: at most `size` bytes from *offset on, the
// offset advanced; 0 bytes once the value is handed out.
int64_t db_long_value_piece(const unsigned char* value, int64_t total, int64_t* offset, int64_t size,
                            unsigned char* out);

}  // namespace vyr::informix
