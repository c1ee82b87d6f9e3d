// The multiversioned table the delta-row tests edit: EDITOR1.ROADS, registration 12, its
// row ids the engine's in OBJECTID.
#pragma once

#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace db2test {

inline DB_REGINFO roads_registration() {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = DB_REG_MULTIVERSION | DB_REG_ROWID_MANAGED | DB_REG_ROWID_COLUMN;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return reg;
}

}  // namespace db2test
