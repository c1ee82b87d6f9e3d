// The root's shared-state store: Oracle's store with what needs the folders above the
// shared state, the registrations (lookups and scans of the registry) and their row-id
// ranges.
#pragma once

#include "shared_state/ora_sm_store.h"

namespace vyr::ora {

class OraStore final : public OraSharedStateStore {
 public:
  int registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) override;
  int registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                const VYRWCHAR* table, DB_REGINFO* out) override;
  int registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap,
                                  DB_REGINFO* out) override;
  int registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) override;
  int registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                 int64_t lineage, DB_REGINFO* out) override;
  // Row ids (type 2) from the registration's pipe and sequence; document ids of an XML
  // column from its own generator.
  int registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                           int32_t registration_id, int32_t id_type, int64_t count, int64_t* first,
                           int64_t* obtained) override;
  // The table of a layer by its id, from the connection's layer cache: a new shape's
  // feature id is drawn from that table's row ids.
  int layer_table(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner,
                  VYRWCHAR* table) override;
  int registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                              int32_t registration_id, int32_t id_type, int64_t first, int64_t count) override;
  // Row ids start again at the registration's minimum id; a column's document ids go to
  // its generator.
  int registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                             int32_t registration_id, int32_t id_type, int64_t base) override;
  // Names for the archive list: the parts as the table name exports split them, the
  // whole name refused past the archive record's field; the record itself from the
  // archive catalogue.
  int table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                       VYRWCHAR* table) override;
  int table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                      VYRWCHAR* out) override;
  int archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) override;
};

}  // namespace vyr::ora
