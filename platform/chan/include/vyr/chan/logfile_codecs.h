// Log-file records and DBTUNE keyword lists on the client channel.
#pragma once

#include <vyr/chan/channel.h>
#include <vyr/dbtune_records.h>
#include <vyr/logfile_record.h>
#include <vyr/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// One DB_LOGFILE_INFO with its registration copy (the copy's tag and cache stamp stay
// on the side that made them). Reads clear the record first.
VYR_EXPORT int32_t CH_write_logfile(VYR_CHANNEL* ch, const DB_LOGFILE_INFO* log);
VYR_EXPORT int32_t CH_read_logfile(VYR_CHANNEL* ch, DB_LOGFILE_INFO* log);
// count records one after the other; the count travels separately.
VYR_EXPORT int32_t CH_write_logfile_list(VYR_CHANNEL* ch, int32_t count, const DB_LOGFILE_INFO* list);
VYR_EXPORT int32_t CH_read_logfile_list(VYR_CHANNEL* ch, int32_t count, DB_LOGFILE_INFO* list);

// A DBTUNE keyword list: its count, then per keyword its name and parameters (name and
// configuration string each). The reader allocates the list in the core library's
// layout (one block of pointers and records, a parameter array and a text per value),
// released with MUB_dbtunekeywordinfo_free_list; an empty list reads as null and 0.
// A count or a parameter count over DBTUNE_LIST_MAX loses the connection.
#define DBTUNE_LIST_MAX 100000
VYR_EXPORT int32_t CH_write_dbtuneKeywordInfo_list(VYR_CHANNEL* ch, DBTUNE_KEYWORD_INFO* const* list,
                                                   int32_t count);
VYR_EXPORT int32_t CH_read_dbtuneKeywordInfo_list(VYR_CHANNEL* ch, DBTUNE_KEYWORD_INFO*** list, int32_t* count);

#ifdef __cplusplus
}
#endif
