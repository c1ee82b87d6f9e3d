// The engine's procedures that write the XML catalogue (XML columns, index definitions
// and their tags): each on the autonomous connection, which commits on its own so that
// the catalogue change stands apart from the DDL of the primary connection; its inputs
// in order, then any generated id, the result code and a 1,024-character message.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend/xml.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// A column's catalogue row: -331 when the catalogue holds the column already.
int db_xmlcols_insert(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t minimum_id,
                      const VYRWCHAR* keyword, int32_t flags, int32_t* column_id);
// Its index (NULL for 0 or less), minimum id, keyword and flags rewritten.
int db_xmlcols_update(DB_INSTANCE* inst, int32_t column_id, int32_t index_id, int32_t minimum_id,
                      const VYRWCHAR* keyword, int32_t flags);
int db_xmlcols_delete(DB_INSTANCE* inst, int32_t column_id);

// An index definition: -333 when its owner has one of that name.
int db_xmlidx_insert(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, int32_t* index_id);
int db_xmlidx_update(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name, const VYRWCHAR* description);
// By owner and name, with its tags: an engine code of the procedure as that code.
int db_xmlidx_delete(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name);
// Each tag in order, its generated id written into it; one commit after the last.
int db_xmlidxtag_insert(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id);
// Alias, description and exclusion of each tag of that name.
int db_xmlidxtag_update(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags, int32_t index_id);
// The tags by their ids, 180 ids a call.
int db_xmlidxtag_delete(DB_INSTANCE* inst, int32_t index_id, int32_t count, const DB_XMLINDEX_TAG* tags);

// The ids a call of the tag delete takes.
constexpr int32_t kTagIdsPerCall = 180;

}  // namespace vyr::db2
