// The DBTUNE table (storage keywords and their parameters) and the dbtune file.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/dbtune_records.h"

typedef DB_SYSTAB_STORAGE_CONFIG SYSTEM_TAB_STORAGE;

#define PG_DBTUNE_PARAMS 65

namespace vyr::pg {

// The 65 parameters this back-end knows, by id.
const DbtuneParamDef* db_dbtune_param(int32_t id);
const DbtuneParamDef* db_dbtune_param_by_name(const char* upper_name);
// True for the parameters whose text is pasted into DDL (storage and index clauses).
bool db_dbtune_is_storage_param(const char* upper_name);
// A storage text that could end the statement or hide the rest of it.
bool db_dbtune_storage_text_refused(const char* text);
class DBCursor;
// Binds one row to a prepared DBTUNE insert (keyword, parameter name, configuration
// string: an empty text when none) and runs it; the parameter name is upper-cased in
// place. A failed insert names the row in the error record.
int db_dbtune_bind_row(DB_INSTANCE* inst, DBCursor* cur, const VYRWCHAR* keyword, VYRWCHAR* parameter,
                       const VYRWCHAR* config, DBTUNE_ERROR_INFO* err);
// Rows of the table as a keyword list (core-library layout; free with
// MUB_dbtunekeywordinfo_free_list). keyword/parameter null for all.
int db_dbtune_get_list_helper(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                              DBTUNE_KEYWORD_INFO*** list, int32_t* count);

// Reads a keyword (null: the default keyword alone) with its default keyword's rows
// under it. With the archiving flag in object_flags a keyword that has "_ARCHIVE"
// rows is read in that form. 0 also when nothing was found (own_rows 0).
int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out);
// Fresh entries of this back-end's parameters with their built-in defaults.
int db_dbtune_keyword_reset(DB_DBTUNE_KEYWORD* k);

// The keyword records and the connection's cache of them are common.
using vyr::common::db_dbtune_cache_free;
using vyr::common::db_dbtune_find_param;
using vyr::common::db_dbtune_get_defaults_keyword;
using vyr::common::db_dbtune_get_keyword;
using vyr::common::db_dbtune_get_logfile_keyword;
using vyr::common::db_dbtune_keyword_free;
using vyr::common::db_dbtune_param_get_double;
using vyr::common::db_dbtune_param_get_int;
using vyr::common::db_dbtune_param_get_string;
using vyr::common::db_dbtune_param_is_true;
using vyr::common::db_dbtune_store_param;

}  // namespace vyr::pg
