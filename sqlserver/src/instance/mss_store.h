// The root's shared-state store: the SQL Server store with what needs the layers above
// shared state, the generators a registration lacks, and the upgrade of an older
// instance's per-table objects.
#pragma once

#include <algorithm>
#include <cstdint>

#include "connection/mss_instance.h"
#include "instance/mss_raster_id_generators.h"
#include "shared_state/mss_sm_store.h"
#include "versioning/mss_registration_generators.h"
#include "versioning/mss_registry.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

class SqlServerStore final : public SqlServerSharedStateStore {
 public:
  int registration_ids_init(DB_INSTANCE* inst, const DB_REGINFO* reg) override {
    return db_registration_init_id_generators(inst, reg);
  }
  // A registration with engine row ids gets its row-id generator when it has none, made
  // by the table's owner (another user's registration is left to the owner's first draw).
  int registration_written(DB_INSTANCE* inst, const DB_REGINFO* reg) override {
    if (!(reg->object_flags & DB_REG_ROWID_MANAGED)) return 0;
    int64_t base = 0, got = 0;
    const int peek = registration_ids_get(inst, reg->database_name, reg->owner, reg->registration_id, 2, 0, &base, &got);
    if (peek != QO_TABLE_NOEXIST) return 0;
    const int made = db_registration_init_id_generators(inst, reg);
    return made == QO_NOT_OWNER ? 0 : made;
  }
  int raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                     int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id) override {
    return db_raster_id_next(inst, column, band, start, user, id);
  }
  // The upgrade of the per-table objects (mss_instance_upgrade.cpp): the id generators of
  // registered tables, layers and raster columns, the multiversioned views of archiving
  // tables, and the primary keys of the feature, spatial-index, versioning and raster
  // tables. whole_instance non-zero: every registration, by a sysadmin (or, on a
  // single-database instance, a db_owner member); otherwise the connected user's tables
  // alone. The log gets the header, a line per registration and what was done to it. -25
  // for a global upgrade by anyone else; a failure that stops the run leaves the
  // registrations visited before upgraded and writes no finish line.
  int shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                           VYR_ERRLOG* log) override;
  // The registrations a bitmap of ids names; every one without a bitmap.
  int registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap,
                                  DB_REGINFO* out) override {
    return bitmap ? db_registration_scan_bitmap(inst, start, bitmap, out) : DB_registration_scan(inst, start, out);
  }
  // Names for the archive list: the parts fit the registration's fields (database and
  // owner 32 units, table 160); a whole name past the archive record's field is refused.
  int table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                       VYRWCHAR* table) override {
    return DB_table_parse_name(inst, name, database, owner, table);
  }
  int table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                      VYRWCHAR* out) override {
    VYRWCHAR name[DB_ARCHIVE_TABLE_LEN + 1] = {};
    if (int rc = DB_table_make_name(database, owner, table, name)) return rc;
    size_t n = 0;
    while (name[n]) ++n;
    if (n >= DB_ARCHIVE_TABLE_LEN) return QO_INVALID_NAME;
    std::copy(name, name + n + 1, out);
    return 0;
  }
  int archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                       DB_ARCHIVE_INFO* out) override {
    return DB_archive_get_info(inst, archiving_id, history_id, out);
  }
  // The tables a lineage's states changed (what a save to base writes).
  int registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                 int64_t lineage, DB_REGINFO* out) override {
    return db_registration_scan_modified(inst, start, low_state, high_state, lineage, out);
  }
};

}  // namespace vyr::sqlserver
