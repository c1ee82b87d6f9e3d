// The record of one XML column of a registration for a CLI back-end: its catalogue row
// (the first by column id when no name is given) with its index definition, or, for a
// registration whose XML columns use the DBMS's own XML type, what the DBMS describes.
#pragma once

#include <string>

#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct XmlColumnInfoPolicy {
  // The catalogue row by registration id and, when named, column name: column id, name,
  // index id, minimum id, keyword, flags; unnamed, the first by column id.
  std::u16string (*row_select)(DB_INSTANCE* inst, bool named);
  // A query of no row whose one column is the named column of the registered table.
  std::u16string (*native_probe)(const DB_REGINFO& reg, const VYRWCHAR* column);
  // The index definition by id, with its tags.
  int (*index_by_id)(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index);
};

// DB_xmlcolumn_get_info.
int db_xmlcolumn_get_info(const XmlColumnInfoPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                          const VYRWCHAR* column, DB_XMLCOLUMN_INFO* out, DB_XMLINDEX_INFO** index);

}  // namespace vyr::cli
