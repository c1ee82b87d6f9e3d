// The instance's error log: a line-oriented text file, one line per message:
//   2026-12-16T20:45:01.123Z ERROR [pid 123 tid 456] message text
// Level 0 writes "ERROR", level 1 "DIAG", level 2 "INFO" (progress of a run that goes as
// it should). Line breaks inside a message become blanks.
// Printing never fails: when the log cannot be written the line goes to standard error.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vyr/types.h"

extern "C" {

typedef struct VyrErrlog VYR_ERRLOG;

#define VYR_LOG_ERROR 0
#define VYR_LOG_DIAG 1
#define VYR_LOG_INFO 2

// Formats as MUB_wsprintf does (%U wide, %s narrow, ...) and appends one line to the
// log; a null log means standard error. Safe to call from several threads.
VYR_EXPORT void MUB_print_vyrerr(VYR_ERRLOG* log, int32_t level, const char* format, ...);
// Writes the formatted message as it stands (no timestamp) to a C stream; null = stderr.
VYR_EXPORT void MUB_print_debug(FILE* stream, const char* format, ...);

// Opens (creates) the log file name (e.g. "vyr_<instance>.log") under the home path
// (DIZUVEV) with the given fopen mode ("a+"); the full path is written to path_out
// (capacity bytes, may be null). Answers 0, QO_FAILURE (-1) when the home is unset,
// QO_INVALID_PARAM_VALUE (-66) for a name holding a separator or "..",
// QO_ICU_CAPACITY (-393) when the path does not fit, or the negated errno of the open.
VYR_EXPORT int32_t MUB_errlog_open_io(const char* file_name, const char* mode, VYR_ERRLOG** log,
                                      char* path_out, int32_t path_capacity);
// Opens a log at an explicit path (used by hosts and tests). Same answers.
VYR_EXPORT int32_t MUB_errlog_open_path(const char* path, const char* mode, VYR_ERRLOG** log);
// Flushes and closes; null is allowed.
VYR_EXPORT void MUB_errlog_close(VYR_ERRLOG* log);

}  // extern "C"
