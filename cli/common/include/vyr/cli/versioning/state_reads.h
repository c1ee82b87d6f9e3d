// Reading the state tree and the versions of a CLI back-end: states by id, by scan, by
// id range and by parentage, each state's lineage list from the DBMS or from the
// lineage cache a full scan loads, the tables a set of states modified, the check that
// a range of states may go, and versions by id, name and scan. The statements are
// plain SQL over the back-end's table names; the scans live in the instance, which the
// back-end hands in through its policy.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/where_grammar.h"
#include "vyr/core/bitmap.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

struct LineageCache {
  std::vector<int64_t> names, ids;  // the whole lineage table, by name then id
  bool loaded = false;
  size_t position = 0;  // first entry of the lineage served last
};

struct StateScan {
  bool open = false;
  vyr::odbc::CliCursor states, lineage;
  uint8_t* kept = nullptr;  // the list handed out with the last row
};

// The scans an instance keeps between the calls of a scan.
struct VersioningScans {
  StateScan state, range;
  LineageCache cache;  // filled by a full state scan, used by both
  bool parentage_open = false;
  vyr::odbc::CliCursor parentage;
  bool version_open = false;
  vyr::odbc::CliCursor version;
};
// Frees the lists the scans still hold (the record itself is the caller's).
void db_versioning_scans_release(VersioningScans* scans);

// What differs per DBMS.
struct StateReadPolicy {
  // Qualified names of the state-tree tables.
  std::u16string (*states_table)(DB_INSTANCE* inst);
  std::u16string (*lineages_table)(DB_INSTANCE* inst);
  std::u16string (*versions_table)(DB_INSTANCE* inst);
  std::u16string (*modified_table)(DB_INSTANCE* inst);
  // A DBMS date-time value as the engine's calendar seconds.
  int64_t (*seconds)(const SQL_TIMESTAMP_STRUCT& value);
  // The instance's scans, made at the first use (null without memory), and as they
  // stand (null while none is made).
  VersioningScans* (*scans)(DB_INSTANCE* inst);
  VersioningScans* (*scans_made)(DB_INSTANCE* inst);
  // A version's owner as the versions table keeps it.
  std::u16string (*fold_owner)(DB_INSTANCE* inst, const VYRWCHAR* owner);
  // What follows the versions table in the reads of one version by key ("" for none).
  const char16_t* version_key_read_hint;
};

// Prepares `sql` with the literals a where text gave as bound values, in order.
int db_prepare_where_values(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const std::u16string& sql,
                            const std::vector<vyr::common::WhereValue>& values, int32_t role);

// The exports' bodies (their names without the prefix), each after the policy.
int db_state_get_by_id(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage,
                       DB_STATE_INFO* out);
int db_state_has_children(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t state_id, int32_t* flag);
int db_state_has_versions(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t state_id, int32_t* flag);
int db_state_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where,
                  int32_t with_lineage, DB_STATE_INFO* out);
int db_state_range_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, int64_t low, int64_t high,
                        int64_t lineage_name, int32_t with_lineage, DB_STATE_INFO* out);
int db_state_parentage_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, int64_t* state_id,
                            int64_t* parent_id);
int db_state_lineage_get(const StateReadPolicy& p, DB_INSTANCE* inst, DB_STATE_INFO* state);
int db_state_list_get_modified_mvtables(const StateReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* state_list,
                                        MUB_BITMAP* bitmap);
// How a back-end's own lineage texts differ from the plain form the list reader takes:
// characters its lineages table's name holds beyond letters, digits, '_', '.', '[' and
// ']', and an optimizer directive that may follow SELECT (null: none).
struct LineageTextForm {
  const char* table_marks = "";
  const char* directive = nullptr;
};
int db_state_list_get_modified_mvtables(const StateReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* state_list,
                                        MUB_BITMAP* bitmap, const LineageTextForm& form);
int db_state_get_modified_mvtables(const StateReadPolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state,
                                   MUB_BITMAP* bitmap);
int db_state_range_delete_ok(const StateReadPolicy& p, DB_INSTANCE* inst, int64_t first, int64_t last);

int db_version_get_by_id(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t version_id, DB_VERSION_INFO* out);
int db_version_get_by_name(const StateReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name,
                           DB_VERSION_INFO* out);
int db_version_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where,
                    DB_VERSION_INFO* out);

}  // namespace vyr::cli
