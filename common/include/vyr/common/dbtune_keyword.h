// DBTUNE keywords as the creating code reads them: one record per keyword holding every
// parameter the back-end knows, with the keyword's own value and its default, and the
// connection's cache of the three keywords read most. The back-end keeps its parameter
// table and the SELECT that fills a record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/dbtune_records.h"
#include "vyr/types.h"

struct DB_INSTANCE;
typedef struct DB_INSTANCE DB_INSTANCE;

// One parameter a back-end knows: its id, upper-case name, kind and built-in default
// ("" none; a number as text).
struct DbtuneParamDef {
  int32_t id;
  const char* name;
  bool numeric;
  const char* fallback;
};

// A parameter of a keyword read from the table.
struct DbtuneEntry {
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

// Parameter ids are below this bound.
#define DB_DBTUNE_ID_LIMIT 201

struct DB_DBTUNE_KEYWORD {
  VYRWCHAR name[DBTUNE_NAME_LEN];
  int32_t own_rows;                  // rows of the keyword itself were read
  int32_t count;                     // entries
  DbtuneEntry* entries;              // sorted by name
  int32_t index[DB_DBTUNE_ID_LIMIT]; // parameter id -> entry position (-1 none)
};

// Object flag: an archiving table reads the keyword's "_ARCHIVE" form when it has rows.
#define DB_DBTUNE_ARCHIVING_FLAG 0x100000

namespace vyr::common {

// A keyword or parameter name as the table keeps it: ASCII upper-case, cut to
// DBTUNE_NAME_LEN - 1 units.
std::u16string db_dbtune_keyword_name(const VYRWCHAR* name);

// Fresh entries: every parameter of the table with its built-in default, sorted by name,
// and the id index. QO_INVALID_PARAM_VALUE for an id outside [0, DB_DBTUNE_ID_LIMIT).
int db_dbtune_keyword_reset(DB_DBTUNE_KEYWORD* k, const DbtuneParamDef* params, int32_t count);
// The entry of a parameter name (any case); QO_UNKNOWN_DBTUNE_PARAMETER when there is none.
int db_dbtune_find_param(DB_DBTUNE_KEYWORD* k, const VYRWCHAR* name, DbtuneEntry** out);
// One table row into its entry, as the default or as the keyword's own value. A number
// is read from its first digit or '-' (or '.', with point_starts_number: ".005" is
// 0.005, not 5); text without any of them stores nothing.
int db_dbtune_store_param(DB_DBTUNE_KEYWORD* k, bool as_default, const VYRWCHAR* name,
                          const std::u16string& value, bool point_starts_number = false);
// Effective values: the own value when set, else the default.
const VYRWCHAR* db_dbtune_param_get_string(const DB_DBTUNE_KEYWORD* k, int32_t id);
int db_dbtune_param_get_int(const DB_DBTUNE_KEYWORD* k, int32_t id);
double db_dbtune_param_get_double(const DB_DBTUNE_KEYWORD* k, int32_t id);
int db_dbtune_param_is_true(const DB_DBTUNE_KEYWORD* k, int32_t id);
void db_dbtune_keyword_free(DB_DBTUNE_KEYWORD* k);

// A parameter whose text goes into the DDL the engine writes (storage, index, partition
// and key clauses), not a number nor the choice of a storage kind.
bool db_dbtune_param_in_ddl(const char* name, bool numeric);
// A clause text that could end the DDL it goes into and start a statement of its own.
bool db_dbtune_clause_ends_ddl(std::u16string_view text);

// The connection's cached records, read through BackendServices::dbtune_read_keyword:
// general (default keyword DEFAULTS; a null keyword is DEFAULTS), log-file
// (LOGFILE_DEFAULTS) and DEFAULTS-based (QO_KEYWORD_NO_ROWS without own rows). A record
// is reused while the same keyword is asked for, except by archiving reads.
int db_dbtune_get_keyword(DB_INSTANCE* instance, int64_t object_flags, const VYRWCHAR* keyword,
                          DB_DBTUNE_KEYWORD** out);
int db_dbtune_get_logfile_keyword(DB_INSTANCE* instance, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out);
int db_dbtune_get_defaults_keyword(DB_INSTANCE* instance, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out);
// Frees the connection's cached records (instance close); safe to call twice.
void db_dbtune_cache_free(DB_INSTANCE* instance);
// Whether a record holds rows of `keyword` itself. A read of another keyword that found
// only the DEFAULTS rows names its record DEFAULTS: asked for DEFAULTS, they are its own.
bool db_dbtune_keyword_found(const DB_DBTUNE_KEYWORD* k, const VYRWCHAR* keyword);

}  // namespace vyr::common
