// XML index definitions on SQL Server: VYR_xml_indexes and VYR_xml_index_tags, written
// through their catalogue procedures and read on the primary connection.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/xml_column_record.h"
#include "vyr/xml_index_record.h"

namespace vyr::sqlserver {

// The new index id in *index_id; -333 for an owner and name already defined.
int db_sp_xmlindexes_def_insert(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, int32_t* index_id);
int db_sp_xmlindexes_def_update(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name,
                                const VYRWCHAR* description);
// One call a tag; each new tag id written into its entry. The first failure ends it.
int db_sp_xmlindextags_def_insert(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id);
int db_sp_xmlindextags_def_update(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags, int32_t index_id);

// The definition's tags into the record (malloc'd array; none gives an empty one).
int db_xmlindex_get_tags(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index);
// A definition with its tags by id; -334 when there is none.
int db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index);
// The number of XML columns that use the definition.
int db_xmlindex_using_columns(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name,
                              int32_t* count);
// Whether any XML column uses the definition.
int db_xmlindex_in_use(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name, bool* in_use);

// The tags that leave a column's index: their values go from the column's index-values
// table (all of it with truncate) and their rows through the tag procedure, eight ids a
// call (-1 in empty slots; no tags is one call of eight -1).
int db_xml_remove_index_tags(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags,
                             const DB_XMLCOLUMN_INFO* column, bool truncate);

}  // namespace vyr::sqlserver
