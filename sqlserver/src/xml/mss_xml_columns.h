// XML columns on SQL Server: the catalogue rows of VYR_xml_columns through their
// procedures, a document's doc_property, and the document table's secondary and
// full-text indexes (creation makes them; normal mode makes them again).
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// Id type of the documents of XML column n in the registration's generator.
constexpr int32_t kXmlIdTypeBase = 1000;

// [database].[owner].[object] of a registration's database and owner.
std::u16string db_xml_qualified(const DB_REGINFO& reg, std::u16string_view object);
// The document table of column n, qualified as above.
std::u16string db_xml_doc_table(const DB_REGINFO& reg, int32_t column_id);

// The new row's column id in *column_id; -331 for a column already registered.
int db_sp_xmlcolumns_def_insert(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                                int32_t minimum_id, const VYRWCHAR* keyword, int32_t flags, int32_t* column_id);
int db_sp_xmlcolumns_def_delete(DB_INSTANCE* inst, int32_t column_id);
// Index id NULL when not above 0; minimum id and keyword NULL when the minimum id is
// negative (left as they are).
int db_sp_xmlcolumns_def_update(DB_INSTANCE* inst, int32_t column_id, int32_t index_id, int32_t minimum_id,
                                const VYRWCHAR* keyword, int32_t flags);
int db_xml_set_doc_property(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t column_id,
                            int32_t document_id, int32_t value);

// The doc_property index and the full-text index of a document table (`doc_table` as
// db_xml_doc_table gives it), by the server's version level.
int S_create_xml_doc_indexes(DB_INSTANCE* inst, int32_t column_id, const std::u16string& doc_table,
                             const DB_DBTUNE_KEYWORD* k);

// The index-values table's full-text index (left out without a keyword) and its four
// indexes.
int S_create_xml_idx_indexes(DB_INSTANCE* inst, int32_t column_id, const std::u16string& idx_table,
                             const DB_DBTUNE_KEYWORD* k);

}  // namespace vyr::sqlserver
