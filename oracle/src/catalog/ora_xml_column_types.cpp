/*
 * Turns integer columns of a column list into XML columns where the XML-column cache lists them
 * for that table. The table name is first qualified with its owner, since the cache is asked by
 * that full name.
 */
#include "catalog/ora_xml_column_types.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "vyr/common/xml_cache.h"
#include "vyr/errors.h"

namespace vyr::ora {

// With current user GIS, ROADS becomes GIS.ROADS, while a name containing a dot is returned
// unchanged.
std::u16string db_xml_owned_table(DB_INSTANCE* inst, const std::u16string& table) {
  return table.find(u'.') == std::u16string::npos ? inst->current_user + u"." + table : table;
}

int32_t db_xml_mark_xml_columns(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, DB_COLUMN_DEF* defs) {
  if (!inst || !table || (count > 0 && !defs)) return QO_INVALID_POINTER;
  const std::u16string qualified = db_xml_owned_table(inst, table);
  const VYRWCHAR* all = u"*";
  const VYRWCHAR* tables[] = {qualified.c_str()};
  int32_t found = 0;
  XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
  if (int32_t rc = db_xml_cache_get_columns(inst, nullptr, 1, &all, 1, tables, &found, &entries)) {
    // The array is freed on failure too; the entries it points to are not freed here.
    std::free(entries);
    return rc;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (defs[i].type != DB_CT_INTEGER) continue;
    for (int32_t k = 0; k < found; ++k)
      if (std::u16string_view(defs[i].name) == std::u16string_view(entries[k]->column_name)) {
        defs[i].type = DB_CT_XML;
        defs[i].size = defs[i].decimal_digits = 0;
        break;
      }
  }
  std::free(entries);
  return 0;
}

}  // namespace vyr::ora
