// The layer and registration the layer tests share: gisdb.editor1.parcels with its
// spatial column shape as layer 12, registered as 7 with the row-id column objectid.
#pragma once

#include <cstdint>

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

}  // namespace msstest
