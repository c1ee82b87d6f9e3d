#include "versioning/db2_history_indexes.h"

#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/raster_column_record.h"
#include "xml/db2_xml_names.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The ids of the registration's XML columns in VYR_XML_COLUMNS.
int xml_column_ids(DB_INSTANCE* inst, int32_t registration_id, std::vector<int32_t>* ids) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = st.openAndPrepareWithParams(inst, nullptr,
                                       u"SELECT column_id FROM " +
                                           db_make_system_table_name(inst, SystemTable::kXmlColumns) +
                                           u" WHERE registration_id = ?",
                                       1, pairs, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = st.setInt(1, 0, registration_id);
  if (rc == 0) rc = st.execute();
  for (; rc == 0; rc = st.fetch()) {
    int32_t id = 0;
    int null = 0;
    if ((rc = st.getInt(1, &null, &id)) != 0) break;
    ids->push_back(id);
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return rc;
}

}  // namespace

int db_history_uncopied_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_DBTUNE_KEYWORD* keyword,
                                std::vector<Text>* out) {
  if ((reg.object_flags & DB_REG_XML) && keyword) {
    std::vector<int32_t> ids;
    if (int rc = xml_column_ids(inst, reg.registration_id, &ids)) return rc;
    for (int32_t id : ids) out->push_back(u"vyr_xmlid_ix" + db_xml_number(id));
  }
  if (reg.object_flags & DB_REG_RASTER) {
    const Text table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
    QO_RASTERCOLUMN raster{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, reg.owner, &raster))
      return rc;
    out->push_back(u"VYR_RIX_" + db_xml_number(raster.rastercolumn_id));
  }
  return 0;
}

}  // namespace vyr::db2
