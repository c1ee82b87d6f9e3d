// Query support shared by the stream paths: lists of row ids written into a statement
// as bind placeholders, and the instance's temporary text slots.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/sql_string.h"

namespace vyr::ora {

// "1,2,3": one id a comma-separated piece (an empty piece reads as 0) and the bind names
// ":s1", ":s2", ... -1 for a missing text; -12.
int32_t db_id_list_parse(const char* text, std::vector<int64_t>* ids, std::vector<std::string>* names);
int32_t db_int_id_list_parse(const char* text, std::vector<int32_t>* ids, std::vector<std::string>* names);

// The first "<column> IN (" of the text not followed by a subquery gets its literal ids
// replaced by placeholders: the ids and names to bind and the new text. 0 also when
// nothing is replaced (the new text then stays empty); -12.
int32_t db_sql_bind_id_list(std::u16string_view sql, std::u16string_view column, std::vector<int64_t>* ids,
                            std::vector<std::string>* names, std::u16string* out);

// A narrow text as wide in the instance's temporary slot n (from 1), or a wide one as
// narrow; the text lives until the slot is used again. "?" when the slot cannot be made.
// A first request makes at least 10 slots, or as many as its number.
const VYRWCHAR* db_temp_wstr(DB_INSTANCE* inst, const char* text, int32_t slot);
const char* db_temp_astr(DB_INSTANCE* inst, const VYRWCHAR* text, int32_t slot);
// The instance's pool of SQL texts (made on first use); 0, -65 or -12.
int32_t db_get_string_pool_handle(DB_INSTANCE* inst, DB_STRING_POOL** pool);

// The server's column records of a registered table, through the instance's hook; the
// records are the server's and go back through its release hook. -65 without an
// instance, a table or the hook; else the hook's code (-220 for an unregistered table).
int32_t db_get_table_column_defs_hook(DB_INSTANCE* inst, const VYRWCHAR* table, DB_COLUMN_REGINFO** records,
                                      int16_t* count);

// Decides the stream's fetch kind (1 to 5, 10 or 11), stores and returns it.
int32_t db_stream_select_fetch_kind(DB_STREAM* stream);

}  // namespace vyr::ora
