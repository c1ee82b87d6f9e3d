// The state and version reads of SQL Server: the common readers over its table names,
// its DATETIME values, its owner folding and the committed read of one version.
#include "versioning/mss_state_reads.h"

#include <new>
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_time.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Releases what the scans hold before the holder itself is deleted. The pointer is then cleared,
// so a second call does nothing and a later state_scans starts with a new holder.
void state_scans_free(DB_INSTANCE* inst) {
  if (!inst->versioning_scans) return;
  vyr::cli::db_versioning_scans_release(inst->versioning_scans);
  delete inst->versioning_scans;
  inst->versioning_scans = nullptr;
}

// Makes the holder on first use and gives the same one afterwards. A null return means memory ran
// out; the next call tries again.
vyr::cli::VersioningScans* state_scans(DB_INSTANCE* inst) {
  if (!inst->versioning_scans) {
    inst->versioning_scans = new (std::nothrow) MSS_VERSIONING_SCANS();
    // Set together with the holder, since this hook is how the instance can free it. It is set
    // even if the allocation failed, which state_scans_free copes with by testing for null.
    inst->versioning_scans_free = state_scans_free;
  }
  return inst->versioning_scans;
}

// Filled by position, so the order must follow the policy's fields; four entries have the same
// shape and could be swapped without a compile error. The two scan entries differ: state_scans
// makes a missing holder, while the lambda after it only looks and may give null. The
// READCOMMITTED hint has its table read at that level whatever the session's isolation level is.
const vyr::cli::StateReadPolicy kStateReadPolicy = {
    [](DB_INSTANCE* inst) { return db_make_states_table_name(inst); },
    [](DB_INSTANCE* inst) { return db_make_state_lineages_table_name(inst); },
    [](DB_INSTANCE* inst) { return db_make_versions_table_name(inst); },
    [](DB_INSTANCE* inst) { return db_make_mvtables_modified_table_name(inst); },
    db_time_from_timestamp,
    state_scans,
    [](DB_INSTANCE* inst) -> vyr::cli::VersioningScans* { return inst->versioning_scans; },
    [](DB_INSTANCE* inst, const VYRWCHAR* owner) { return db_name_fold_case(inst, owner); },
    u" WITH (READCOMMITTED)",
};

}  // namespace

// The policy holds no instance data, so one constant serves every connection and the reference
// stays valid for the life of the program.
const vyr::cli::StateReadPolicy& db_state_read_policy() { return kStateReadPolicy; }

}  // namespace vyr::sqlserver

extern "C" {

// Like the entry points below, this adds the policy and returns the common reader's code
// unchanged; no pointer is tested here.
int DB_state_get_by_id(DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out) {
  return vyr::cli::db_state_get_by_id(vyr::sqlserver::db_state_read_policy(), inst, state_id, with_lineage, out);
}

int DB_state_has_children(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return vyr::cli::db_state_has_children(vyr::sqlserver::db_state_read_policy(), inst, state_id, flag);
}

int DB_state_has_versions(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return vyr::cli::db_state_has_versions(vyr::sqlserver::db_state_read_policy(), inst, state_id, flag);
}

// Nothing is kept in this function between calls. What a scan keeps sits in the holder on the
// instance, so the calls of one scan must pass the same instance.
int DB_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, DB_STATE_INFO* out) {
  return vyr::cli::db_state_scan(vyr::sqlserver::db_state_read_policy(), inst, mode, where, with_lineage, out);
}

int DB_state_range_scan(DB_INSTANCE* inst, int32_t mode, int64_t low, int64_t high, int64_t lineage_name,
                        int32_t with_lineage, DB_STATE_INFO* out) {
  return vyr::cli::db_state_range_scan(vyr::sqlserver::db_state_read_policy(), inst, mode, low, high, lineage_name, with_lineage, out);
}

int DB_state_parentage_scan(DB_INSTANCE* inst, int32_t mode, int64_t* state_id, int64_t* parent_id) {
  return vyr::cli::db_state_parentage_scan(vyr::sqlserver::db_state_read_policy(), inst, mode, state_id, parent_id);
}

int DB_state_lineage_get(DB_INSTANCE* inst, DB_STATE_INFO* state) {
  return vyr::cli::db_state_lineage_get(vyr::sqlserver::db_state_read_policy(), inst, state);
}

// The two unnamed texts are accepted for the signature's sake and ignored; only the state list
// decides the answer.
int DB_state_list_get_modified_mvtables(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* state_list,
                                        const VYRWCHAR*, MUB_BITMAP* bitmap) {
  return vyr::cli::db_state_list_get_modified_mvtables(vyr::sqlserver::db_state_read_policy(), inst, state_list, bitmap);
}

int DB_state_get_modified_mvtables(DB_INSTANCE* inst, const DB_STATE_INFO* state, MUB_BITMAP* bitmap) {
  return vyr::cli::db_state_get_modified_mvtables(vyr::sqlserver::db_state_read_policy(), inst, state, bitmap);
}

int DB_state_range_delete_ok(DB_INSTANCE* inst, int64_t first, int64_t last) {
  return vyr::cli::db_state_range_delete_ok(vyr::sqlserver::db_state_read_policy(), inst, first, last);
}

int DB_version_get_by_id(DB_INSTANCE* inst, int32_t version_id, DB_VERSION_INFO* out) {
  return vyr::cli::db_version_get_by_id(vyr::sqlserver::db_state_read_policy(), inst, version_id, out);
}

// The owner is passed as given; folding its case is left to the policy's db_name_fold_case entry.
int DB_version_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  return vyr::cli::db_version_get_by_name(vyr::sqlserver::db_state_read_policy(), inst, owner, name, out);
}

int DB_version_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, DB_VERSION_INFO* out) {
  return vyr::cli::db_version_scan(vyr::sqlserver::db_state_read_policy(), inst, mode, where, out);
}

}  // extern "C"
