// The dbtune file: storage keywords with their parameters (syntax in docs/core-formats.md).
// Lists and texts are malloc'd blocks laid out as vyr/dbtune_records.h describes.
#pragma once

#include <cstdint>

#include "vyr/dbtune_records.h"
#include "vyr/types.h"

extern "C" {

// Reads a dbtune file into a keyword list (*count records, file order). flags must be 0.
// 0; QO_FILE_OPEN_FAILED when the file cannot be opened; QO_INVALID_PARAM_VALUE for a
// malformed file (nothing is returned then; MUB_dbtune_last_error names the line);
// QO_CORE_OUT_OF_MEMORY; QO_INVALID_POINTER. *list and *count are cleared first.
VYR_EXPORT int32_t MUB_dbtuneinfo_read_file(DBTUNE_KEYWORD_INFO*** list, int32_t* count,
                                            const VYRWCHAR* path, int32_t flags);
// Writes a keyword list as a dbtune file (through a temporary file renamed into place).
// 0; QO_INVALID_PARAM_VALUE for a name the reader could not read back (empty, too long,
// holding blanks, quotes or '#'); QO_FILE_OPEN_FAILED; QO_TEMP_FILE_WRITE.
VYR_EXPORT int32_t MUB_dbtuneinfo_write_file(DBTUNE_KEYWORD_INFO** list, int32_t count,
                                             const VYRWCHAR* path);
// Fills the system-table storage record for one keyword from a dbtune file: each of the
// thirteen texts is the keyword's value, else the DEFAULTS keyword's value, else empty.
// The state becomes DB_SYSTAB_STORAGE_FILLED when the keyword is in the file; a file
// without it answers 0 with the record empty. The record is cleared first. Read errors
// as MUB_dbtuneinfo_read_file; a value over 8,000 units gives QO_INTEGRITY_VIOLATION.
VYR_EXPORT int32_t MUB_dbtuneFile_read_sysconfig(const VYRWCHAR* keyword, const VYRWCHAR* path,
                                                 DB_SYSTAB_STORAGE_CONFIG* config);

// Release a keyword list, and arrays of names (keyword names, parameter names) in which
// the array and each name are heap blocks of their own. Null lists are allowed; null
// entries are skipped.
VYR_EXPORT void MUB_dbtunekeywordinfo_free_list(DBTUNE_KEYWORD_INFO** list, int32_t count);
VYR_EXPORT void MUB_dbtune_free_keyword_list(VYRWCHAR** names, int32_t count);
VYR_EXPORT void MUB_dbtune_free_parameter_list(VYRWCHAR** names, int32_t count);

// Why the last dbtune read or write of this thread failed ("<path>: line 12: ..."),
// "" after a success.
VYR_EXPORT const char* MUB_dbtune_last_error(void);

}  // extern "C"
