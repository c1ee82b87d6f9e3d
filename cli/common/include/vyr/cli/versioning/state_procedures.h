// The state and version writers of a CLI back-end through its installed procedures:
// states inserted, updated, deleted in groups and trimmed (retried after a deadlock),
// tables marked modified, and versions inserted, updated, deleted, renamed and moved.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"

namespace vyr::cli {

// What differs per DBMS.
struct StateProcedurePolicy {
  // The qualified name of an object of the admin schema (a procedure, the versions table).
  std::u16string (*admin_object)(DB_INSTANCE* inst, std::u16string_view name);
  // A procedure's own code r is the product code procedure_code_base - r.
  int32_t procedure_code_base;
  // The DBMS's codes of a duplicate key, of a procedure's raised message (a taken name
  // when the message holds exists_text) and of a deadlock victim.
  int32_t duplicate_code, raised_code, deadlock_code;
  const char16_t* exists_text;
  // DBMS date-time values and the engine's calendar seconds.
  int64_t (*seconds)(const SQL_TIMESTAMP_STRUCT& value);
  SQL_TIMESTAMP_STRUCT (*timestamp)(int64_t seconds);
  // The connection's session id, and a pause before a retry.
  int32_t (*session_id)(DB_INSTANCE* inst);
  void (*sleep)(DB_INSTANCE* inst, int32_t milliseconds);
};

// The exports' bodies (their names without the prefix), each after the policy.
int db_sp_states_def_insert(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                            int64_t* creation_time);
int db_sp_states_new_edit(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                          int64_t* creation_time);
int db_sp_states_def_update(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* closing_time);
int db_sp_states_def_delete(const StateProcedurePolicy& p, DB_INSTANCE* inst, const int64_t* state_ids, int32_t count);
int db_sp_states_def_trim_lineage(const StateProcedurePolicy& p, DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t low,
                                  int64_t high);
int db_sp_del_mvtables_mod_base_save(const StateProcedurePolicy& p, DB_INSTANCE* inst, const int32_t* registration_ids, int32_t count, int64_t high,
                                     int64_t lineage_name);
int db_registered_table_mark_modified(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration, const DB_STATE_INFO* state);
int db_sp_versions_def_insert(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name,
                              VYRWCHAR* out_name, int32_t in_transaction);
int db_sp_versions_def_update(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* version);
int db_sp_versions_def_delete(const StateProcedurePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name);
int db_sp_versions_def_rename(const StateProcedurePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* old_name,
                              const VYRWCHAR* new_name);
int db_sp_versions_def_change_state(const StateProcedurePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* version, int64_t new_state_id,
                                    int32_t in_transaction);

}  // namespace vyr::cli
