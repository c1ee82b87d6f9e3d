// A column's index values made again from its stored documents for a CLI back-end: each
// document read, inflated as its column stores it, parsed against the index, its values
// inserted and its conflict mark set or cleared. The tables and statements are the
// caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend/xml.h"
#include "vyr/cli/xml/xml_documents.h"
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
  // The select run and each document read whole (id, conflict mark with 0 for NULL, stored
  // bytes) and handed to `each`, whose non-zero code ends the run; 100 (-4) when there is
  // no document. Null: the select runs as it is and its second column is read in get-data
  // pieces (id first, the mark third).
  int (*read_documents)(DB_INSTANCE* inst, std::u16string_view sql,
                        const std::function<int(int32_t id, int32_t property, const std::vector<uint8_t>& stored)>& each) =
      nullptr;
  // One value of a tag of the index bound to the prepared insert and run. Null: the
  // markers as db_xml_insert_tag_values binds them.
  int (*insert_value)(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, vyr::odbc::CliCursor& insert,
                      int32_t doc_id, const DB_XMLINDEX_TAG& tag, const DB_XML_TAG_VALUE& value) = nullptr;
  // Longest string value the index table's string_tag takes (characters).
  size_t string_tag_max = kXmlStringTagMax;
};

// DB_xml_index_values.
int db_xml_index_values(const XmlReindexPolicy& p, DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                        const DB_XMLINDEX_INFO* index, const DB_REGINFO* registration);

}  // namespace vyr::cli
