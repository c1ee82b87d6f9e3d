// The registration the XML tests' tables belong to: gisdb.gis.parcels, id 12.
#pragma once

#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace msstest {

inline DB_REGINFO xml_test_registration(int32_t flags = 0) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = flags;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  return reg;
}

}  // namespace msstest
