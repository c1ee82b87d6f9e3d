// The state and version reads of Informix (vyr/cli/versioning/state_reads.h): the common
// readers over "<database>:vyr.<table>", the server's local DATETIMEs, owners folded to
// lower case as the DBMS keeps unquoted names, and no hint on a version's read by key.
// Each read prepares its statement afresh, so a table altered since a read is never met
// through a stale prepared statement.
#include "versioning/ifx_state_reads.h"

#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_time.h"
#include "versioning/ifx_lineage_texts.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_reads.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {
namespace {

vyr::cli::VersioningScans* scans_of(DB_INSTANCE* inst) {
  if (!inst->versioning_scans) inst->versioning_scans = new (std::nothrow) vyr::cli::VersioningScans();
  return inst->versioning_scans;
}

std::u16string lower_owner(DB_INSTANCE*, const VYRWCHAR* owner) {
  std::u16string s = vyr::core::wstr(owner);
  for (char16_t& ch : s) ch = vyr::core::ascii_lower(ch);
  return s;
}

const vyr::cli::StateReadPolicy kStateReads = {
    [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"states"); },
    [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"state_lineages"); },
    [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"versions"); },
    [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"mvtables_modified"); },
    db_timestamp_seconds,
    scans_of,
    [](DB_INSTANCE* inst) -> vyr::cli::VersioningScans* { return inst->versioning_scans; },
    lower_owner,
    u"",
};

}  // namespace

void db_versioning_scans_free(DB_INSTANCE* inst) {
  if (!inst || !inst->versioning_scans) return;
  vyr::cli::db_versioning_scans_release(inst->versioning_scans);
  delete inst->versioning_scans;
  inst->versioning_scans = nullptr;
}

}  // namespace vyr::informix

using vyr::informix::kStateReads;

extern "C" {

int DB_state_get_by_id(DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out) {
  return vyr::cli::db_state_get_by_id(kStateReads, inst, state_id, with_lineage, out);
}

int DB_state_has_children(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return vyr::cli::db_state_has_children(kStateReads, inst, state_id, flag);
}

int DB_state_has_versions(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return vyr::cli::db_state_has_versions(kStateReads, inst, state_id, flag);
}

int DB_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage, DB_STATE_INFO* out) {
  return vyr::cli::db_state_scan(kStateReads, inst, mode, where, with_lineage, out);
}

int DB_state_range_scan(DB_INSTANCE* inst, int32_t mode, int64_t low, int64_t high, int64_t lineage_name,
                        int32_t with_lineage, DB_STATE_INFO* out) {
  return vyr::cli::db_state_range_scan(kStateReads, inst, mode, low, high, lineage_name, with_lineage, out);
}

int DB_state_parentage_scan(DB_INSTANCE* inst, int32_t mode, int64_t* state_id, int64_t* parent_id) {
  return vyr::cli::db_state_parentage_scan(kStateReads, inst, mode, state_id, parent_id);
}

int DB_state_lineage_get(DB_INSTANCE* inst, DB_STATE_INFO* state) {
  return vyr::cli::db_state_lineage_get(kStateReads, inst, state);
}

// A list of ids or one of this back-end's lineage texts: its table in the database form
// ("<database>:vyr.state_lineages"), its directive passed over.
int DB_state_list_get_modified_mvtables(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* state_list,
                                        const VYRWCHAR*, MUB_BITMAP* bitmap) {
  vyr::cli::LineageTextForm form;
  form.table_marks = ":";
  form.directive = vyr::informix::kLineageDirective;
  return vyr::cli::db_state_list_get_modified_mvtables(kStateReads, inst, state_list, bitmap, form);
}

int DB_state_get_modified_mvtables(DB_INSTANCE* inst, const DB_STATE_INFO* state, MUB_BITMAP* bitmap) {
  return vyr::cli::db_state_get_modified_mvtables(kStateReads, inst, state, bitmap);
}

int DB_version_get_by_id(DB_INSTANCE* inst, int32_t version_id, DB_VERSION_INFO* out) {
  return vyr::cli::db_version_get_by_id(kStateReads, inst, version_id, out);
}

int DB_version_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  return vyr::cli::db_version_get_by_name(kStateReads, inst, owner, name, out);
}

int DB_version_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, DB_VERSION_INFO* out) {
  return vyr::cli::db_version_scan(kStateReads, inst, mode, where, out);
}

}  // extern "C"
