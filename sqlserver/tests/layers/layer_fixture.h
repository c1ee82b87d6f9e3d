// The layer and registration the layer tests share: gisdb.editor1.parcels with its
// spatial column shape as layer 12, registered as 7 with the row-id column objectid.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace msstest {

inline QO_LAYER parcels_layer(int32_t storage) {
  QO_LAYER l{};
  l.layer_id = 12;
  l.eflags = storage;
  vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"editor1");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"parcels");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  return l;
}

inline DB_REGINFO parcels_registration(int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = 7;
  r.object_flags = flags;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return r;
}

// A versioned read of parcels (entry 0: registration 7, alias v, row ids OBJECTID) in the
// state 17 of lineage 5, with the columns given; `extra` plain tables follow it.
struct VersionedParcels {
  std::vector<const VYRWCHAR*> columns;
  DB_STATE_SELECT_TABLE entries[2]{};
  DB_STATE_SELECT state{};
  explicit VersionedParcels(std::vector<const VYRWCHAR*> selected, int32_t extra = 0) : columns(std::move(selected)) {
    entries[0].registration_id = 7;
    vyr::core::wcopy(entries[0].alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
    vyr::core::wcopy(entries[0].rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entries[0].column_count = int16_t(columns.size());
    entries[0].columns = columns.data();
    state.filter_type = 2;
    state.state_id = 17;
    state.lineage_name = 5;
    state.lineage_text = u"SELECT lineage_id FROM lineages";
    state.table_count = 1 + extra;
    state.tables = entries;
  }
  // The versioned text the generator writes for the business table; empty on failure.
  std::string text(DB_INSTANCE* inst) const {
    VYRWCHAR* t = nullptr;
    int64_t uses = 0;
    const int rc = vyr::sqlserver::db_state_select_generate_sql(inst, nullptr, &state, u"GISDB.EDITOR1.PARCELS", 0, 0,
                                                               false, nullptr, &t, &uses);
    std::string out;
    for (const VYRWCHAR* c = t; rc == 0 && c && *c; ++c) out += char(*c);
    std::free(t);
    return out;
  }
};

}  // namespace msstest
