// The state and version writers (vyr/cli/versioning/state_procedures.h): SQL Server's
// installed procedures in the admin database, its RAISERROR codes (a procedure's own
// code r, 50175 or 50177, becomes the product code 50000 - r), its duplicate-key and
// deadlock codes.
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_time.h"
#include "connection/mss_connect.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/cli/versioning/state_procedures.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Filled by position, and the four numbers could change places without a compile error. The first
// 50000 is the base for a procedure's own codes: 50175 gives 50000 - 50175 = -175, and 50177 gives
// -177. The second is the native number SQL Server reports for a RAISERROR with a message text.
// 2627 is a duplicate key and 1205 a deadlock victim.
const vyr::cli::StateProcedurePolicy kStateWriters = {
    [](DB_INSTANCE* inst, std::u16string_view name) { return db_make_systab_name(inst, name); },
    50000,
    2627,
    // A procedure's RAISERROR with a message text.
    50000,
    1205,
    u" already exists.",
    db_time_from_timestamp,
    db_timestamp_from_time,
    [](DB_INSTANCE* inst) { return int32_t(inst->vyr_id); },
    db_sleep,
};

}  // namespace

}  // namespace vyr::sqlserver

using vyr::sqlserver::kStateWriters;

extern "C" {

// Goes through the installed procedures, so those must exist by now; DB_states_def_insert is the
// plain INSERT for the time before them. The outputs are handed on untested, as in the other entry
// points here.
int DB_sp_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                            int64_t* creation_time) {
  return vyr::cli::db_sp_states_def_insert(kStateWriters, inst, state, new_id, lineage_name, creation_time);
}

int DB_sp_states_new_edit(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                          int64_t* creation_time) {
  return vyr::cli::db_sp_states_new_edit(kStateWriters, inst, state, new_id, lineage_name, creation_time);
}

int DB_sp_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* closing_time) {
  return vyr::cli::db_sp_states_def_update(kStateWriters, inst, state, closing_time);
}

// The array must hold at least count ids; neither the pointer nor the count is tested at this
// level.
int DB_sp_states_def_delete(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count) {
  return vyr::cli::db_sp_states_def_delete(kStateWriters, inst, state_ids, count);
}

// Both bounds are passed on as they stand, with no check here that low is not above high.
int DB_sp_states_def_trim_lineage(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t low,
                                  int64_t high) {
  return vyr::cli::db_sp_states_def_trim_lineage(kStateWriters, inst, state_ids, count, low, high);
}

int DB_sp_del_mvtables_mod_base_save(DB_INSTANCE* inst, const int32_t* registration_ids, int32_t count, int64_t high,
                                     int64_t lineage_name) {
  return vyr::cli::db_sp_del_mvtables_mod_base_save(kStateWriters, inst, registration_ids, count, high,
                                                     lineage_name);
}

// Takes the whole registration and state rather than their ids, and passes both on unchanged.
int DB_registered_table_mark_modified(DB_INSTANCE* inst, const DB_REGINFO* registration, const DB_STATE_INFO* state) {
  return vyr::cli::db_registered_table_mark_modified(kStateWriters, inst, registration, state);
}

// Unlike DB_versions_def_insert, which ignores its last argument, this one passes in_transaction
// on, so the caller must state truthfully whether a transaction is already open.
int DB_sp_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name,
                              VYRWCHAR* out_name, int32_t in_transaction) {
  return vyr::cli::db_sp_versions_def_insert(kStateWriters, inst, version, unique_name, out_name, in_transaction);
}

int DB_sp_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO* version) {
  return vyr::cli::db_sp_versions_def_update(kStateWriters, inst, version);
}

// A version is named here by owner and name together, not by its id.
int DB_sp_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name) {
  return vyr::cli::db_sp_versions_def_delete(kStateWriters, inst, owner, name);
}

int DB_sp_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* old_name,
                              const VYRWCHAR* new_name) {
  return vyr::cli::db_sp_versions_def_rename(kStateWriters, inst, owner, old_name, new_name);
}

// The version carries the state the caller knows and new_state_id the one to move to; they are
// separate arguments, so do not store the new id in the version first.
int DB_sp_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int64_t new_state_id,
                                    int32_t in_transaction) {
  return vyr::cli::db_sp_versions_def_change_state(kStateWriters, inst, version, new_state_id, in_transaction);
}

}  // extern "C"
