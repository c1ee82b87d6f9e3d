// The root's shared-state store: DB2's store with the upgrade of an older instance's id
// generators, which needs the layers, registrations and raster columns above the shared
// state.
#pragma once

#include <cstdint>

#include "shared_state/db2_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"

namespace vyr::db2 {

class Db2RootStore final : public Db2SharedStateStore {
 public:
  // The id generators of an instance (whole_instance non-zero, by the admin user only:
  // -25 for anyone else) or of the connected user's tables brought to the current
  // release: the state ids' sequence made again without a cache, each registration's
  // row-id, feature-id, raster and band id generators made above their largest ids, the
  // archive lock tables of non-versioned archiving tables. The log gets the header, a
  // line per registration and what was done; the first failure that is not skipped ends
  // the run with its code.
  int shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                           VYR_ERRLOG* log) override;
  // The registry scans (registry/db2_registry_scans.h).
  int registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) override;
  int registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap,
                                  DB_REGINFO* out) override;
  int registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                 int64_t lineage, DB_REGINFO* out) override;
  // The archive list's names and records (instance/db2_root_archives.cpp): the parts fit
  // the registration's fields, a whole name past the archive record's field is refused,
  // and a record is the catalogue's row of DB_archive_get_info.
  int table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                       VYRWCHAR* table) override;
  int table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) override;
  int archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) override;
};

}  // namespace vyr::db2
