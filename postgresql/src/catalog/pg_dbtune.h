// The DBTUNE table (storage keywords and their parameters) and the dbtune file.
#pragma once

#include <cstdint>
#include <string>

#include "pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/dbtune_records.h"

typedef DB_SYSTAB_STORAGE_CONFIG SYSTEM_TAB_STORAGE;

#define PG_DBTUNE_PARAMS 65

namespace vyr::pg {

struct PgDbtuneParam {
  int32_t id;
  const char* name;
  bool numeric;
  const char* fallback;  // built-in default ("" none)
};
// The 65 parameters this back-end knows, by id.
const PgDbtuneParam* db_dbtune_param(int32_t id);
const PgDbtuneParam* db_dbtune_param_by_name(const char* upper_name);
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

}  // namespace vyr::pg


// A keyword read from the table: every known parameter with the keyword's own value
// and its default (the default keyword's row, else the built-in default).
struct PgDbtuneEntry {
  VYRWCHAR name[DBTUNE_NAME_LEN];
  int32_t id;
  int32_t numeric;
  int32_t own_set;
  int32_t default_set;
  int32_t obsolete;
  double own_number;
  double default_number;
  VYRWCHAR* own_text;      // malloc'ed, null when none
  VYRWCHAR* default_text;  // malloc'ed, null when none
};

#define PG_DBTUNE_INDEX_LEN 75

struct DB_DBTUNE_KEYWORD {
  VYRWCHAR name[DBTUNE_NAME_LEN];
  int32_t own_rows;                       // rows of the keyword itself were read
  PgDbtuneEntry* entries;                 // PG_DBTUNE_PARAMS, sorted by name
  int32_t index[PG_DBTUNE_INDEX_LEN];     // parameter id -> entry position
};

#define PG_DBTUNE_ARCHIVING_FLAG 0x100000

namespace vyr::pg {

// Reads a keyword (null: the default keyword alone) with its default keyword's rows
// under it. With the archiving flag in object_flags a keyword that has "_ARCHIVE"
// rows is read in that form. 0 also when nothing was found (own_rows 0).
int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out);
// The instance's cached records: general (default keyword DEFAULTS; a null keyword is
// DEFAULTS), log-file (LOGFILE_DEFAULTS) and DEFAULTS-based (-313 without own rows).
int db_dbtune_get_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                          DB_DBTUNE_KEYWORD** out);
int db_dbtune_get_logfile_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out);
int db_dbtune_get_defaults_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out);
// Fresh entries: every known parameter with its built-in default, sorted by name, and
// the id index.
int db_dbtune_keyword_reset(DB_DBTUNE_KEYWORD* k);
// The entry of a parameter name (any case) among the sorted entries;
// QO_UNKNOWN_DBTUNE_PARAMETER when there is none.
int db_dbtune_find_param(PgDbtuneEntry* entries, const VYRWCHAR* name, PgDbtuneEntry** out);
// One table row into its entry, as the default or as the keyword's own value. A number
// is read from its first digit or '-'; text without either stores nothing.
int db_dbtune_store_param(DB_DBTUNE_KEYWORD* k, bool as_default, const VYRWCHAR* name,
                          const std::u16string& value);
// Effective values: the own value when set, else the default.
const VYRWCHAR* db_dbtune_param_get_string(const DB_DBTUNE_KEYWORD* k, int32_t id);
int db_dbtune_param_get_int(const DB_DBTUNE_KEYWORD* k, int32_t id);
double db_dbtune_param_get_double(const DB_DBTUNE_KEYWORD* k, int32_t id);
int db_dbtune_param_is_true(const DB_DBTUNE_KEYWORD* k, int32_t id);
void db_dbtune_keyword_free(DB_DBTUNE_KEYWORD* k);
// Frees the instance's cached records (instance close).
void db_dbtune_free_lists(DB_INSTANCE* inst);

}  // namespace vyr::pg
