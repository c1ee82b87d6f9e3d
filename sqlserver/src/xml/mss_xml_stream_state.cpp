// The XML pieces of a stream that need no document: native exist() terms, document ids
// from the server, and the cache's head and stamp.
#include "xml/mss_xml_stream_state.h"

#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_cache.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_xml_native_xpath_predicate(DB_INSTANCE* inst, const std::vector<XmlNativeXpath>& entries,
                                  std::u16string* where) {
  if (!inst || !where) return QO_INVALID_POINTER;
  try {
    const std::u16string user = db_current_user_name(inst);
    for (const XmlNativeXpath& e : entries) {
      TableNameParts parts;
      // A name that fails to parse ends the loop, but the terms of earlier entries are already in
      // *where. On an error the caller should discard the clause.
      if (int rc = db_parse_table_name(e.table, user, &parts)) return rc;
      std::u16string expression;
      for (char16_t c : e.expression) {
        expression += c;
        // The expression sits inside a quoted SQL literal, where a single quote would end it:
        // [.='x'] becomes [.=''x''].
        if (c == u'\'') expression += c;
      }
      // Tested anew for each entry, so with an empty clause the first entry gets no connector and
      // the second, seeing the first one's term, gets AND.
      const std::u16string connector = where->empty() ? u"" : u"AND";
      *where = *where + u" " + connector + u" " + parts.table + u"." + e.column + u".exist('" + expression + u"') = 1 ";
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The result is an id or a negative error in the same int64_t, so test it before use. With count 3
// and a result of 40, the ids are 40 to 42.
int64_t db_xml_get_next_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t count) {
  if (!inst || !inst->common.hooks.xml_id_range_get) return QO_FAILURE;
  return inst->common.hooks.xml_id_range_get(inst->common.hooks.server_context, registration_id, column, count);
}

XMLCOLUMN_CACHE_ENTRY** db_xml_cache_get_head(DB_INSTANCE* inst) { return inst ? &inst->common.xml_cache : nullptr; }

// The hook receives only the server context, so the stamp is not tied to the entry passed in.
int64_t db_xml_get_stamp(DB_INSTANCE* inst, DB_STREAM* stream, const XMLCOLUMN_CACHE_ENTRY* entry) {
  (void)stream;
  (void)entry;
  if (!inst || !inst->common.hooks.xml_stamp_get) return QO_FAILURE;
  return inst->common.hooks.xml_stamp_get(inst->common.hooks.server_context);
}

}  // namespace vyr::sqlserver
