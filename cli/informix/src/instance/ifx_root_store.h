// The root's shared-state store: Informix's store with the registry's scans, which lie
// in a folder above the store's.
#pragma once

#include <cstdint>

#include "shared_state/ifx_sm_store.h"

namespace vyr::informix {

class InformixRootStore final : public InformixSharedStateStore {
 public:
  // Every visible registration, or the ids of a bitmap in chunks.
  int registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) override;
  int registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap,
                                  DB_REGINFO* out) override;
  int registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                 int64_t lineage, DB_REGINFO* out) override;
  // The set-up's upgrade hand-over: an instance already at this release has nothing to
  // convert; one of an older release is refused, since no Informix conversion of its
  // generators is built.
  int shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                           VYR_ERRLOG* log) override;
  // The archive list's names and records: Informix's own names and catalogue row, so that
  // a server finds a table's archive by either of its tables.
  int table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                       VYRWCHAR* table) override;
  int table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) override;
  int archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) override;
};

}  // namespace vyr::informix
