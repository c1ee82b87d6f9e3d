// A column's index values made again from its stored documents for a CLI back-end: each
// document read, inflated as its column stores it, parsed against the index, its values
// inserted and its conflict mark set or cleared. The tables and statements are the
// caller's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct XmlReindexPolicy {
  // The select of id, stored document and conflict mark of the column's documents.
  std::u16string (*documents_select)(const DB_REGINFO& reg, int32_t column_id);
  // The prepared insert of the column's index values.
  int (*prepare_insert)(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, vyr::odbc::CliCursor* insert);
  // A document's conflict mark written.
  int (*set_doc_property)(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t column_id,
                          int32_t document_id, int32_t value);
  int (*compare_names)(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
};

// DB_xml_index_values.
int db_xml_index_values(const XmlReindexPolicy& p, DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                        const DB_XMLINDEX_INFO* index, const DB_REGINFO* registration);

}  // namespace vyr::cli
