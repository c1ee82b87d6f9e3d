/*
 * Collects, by name, the XML and raster indexes that db_registered_table_duplicate_indexes must
 * leave out when it copies onto a history table. The names are rebuilt from catalogue ids and have
 * to match those the indexes were created with, or the index would be copied after all.
 */
#include "versioning/db2_history_indexes.h"

#include <string>
#include <utility>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/raster_column_record.h"
#include "xml/db2_xml_cleanup.h"
#include "xml/db2_xml_names.h"

namespace vyr::db2 {

using Text = std::u16string;

int db_history_uncopied_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_DBTUNE_KEYWORD* keyword,
                                std::vector<Text>* out) {
  if ((reg.object_flags & DB_REG_XML) && keyword) {
    std::vector<std::pair<int32_t, Text>> columns;
    if (int rc = db_xml_registration_columns(inst, reg.registration_id, &columns)) return rc;
    // Entries are only appended, so the caller's row-id exclusions stay. Column ids 7 and 9 add
    // vyr_xmlid_ix7 and vyr_xmlid_ix9.
    for (const auto& column : columns) out->push_back(u"vyr_xmlid_ix" + db_xml_number(column.first));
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
