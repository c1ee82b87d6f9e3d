// The DBTUNE table (storage keywords and their parameters) and the dbtune file.
#pragma once

#include <cstdint>

#include "pg_instance.h"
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
// Rows of the table as a keyword list (core-library layout; free with
// MUB_dbtunekeywordinfo_free_list). keyword/parameter null for all.
int db_dbtune_get_list_helper(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                              DBTUNE_KEYWORD_INFO*** list, int32_t* count);

}  // namespace vyr::pg

extern "C" {
VYR_EXPORT int DB_instance_dbtune_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_dbtune_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
VYR_EXPORT int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t complete,
                                DBTUNE_ERROR_INFO* error);
VYR_EXPORT int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter);
VYR_EXPORT int DB_read_system_tab_storage_config(DB_INSTANCE* inst, const VYRWCHAR* keyword,
                                                 SYSTEM_TAB_STORAGE* config);
VYR_EXPORT int DB_dbtune_get_keyword_list(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count);
VYR_EXPORT int DB_instance_load_dbtune_table(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options);
VYR_EXPORT int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options);
}
