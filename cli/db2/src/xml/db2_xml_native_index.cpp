// A native XML column's index record: the DBMS's value indexes of the column as the tags
// of one index of its own (no catalogue id, type 2, the connected user's, no name), each
// tag the index's pattern with the data type of its key's SQL type.
#include "xml/db2_xml_native_index.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "connection/db2_instance.h"
#include "tables/db2_xml_pattern_indexes.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// The records' leading markers, the three letters as one 32-bit value.
constexpr int32_t kIndexMarker = ('X' << 16) | ('i' << 8) | 'N';
constexpr int32_t kTagMarker = ('X' << 16) | ('t' << 8) | 'A';

// VARCHAR 1; DOUBLE and z/OS's DECFLOAT 2 (a number); DATE 4; TIMESTAMP 5. A key of
// another type has no data type of the engine's: 0.
int32_t tag_data_type(const std::u16string& sql_type) {
  std::u16string t = sql_type;
  for (char16_t& c : t) c = vyr::core::ascii_upper(c);
  if (t == u"VARCHAR") return 1;
  if (t == u"DOUBLE" || t == u"DECFLOAT") return 2;
  if (t == u"DATE") return 4;
  if (t == u"TIMESTAMP") return 5;
  return 0;
}

}  // namespace

int db_xml_native_index_record(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                               DB_XMLINDEX_INFO** out) {
  *out = nullptr;
  std::vector<Db2XmlPatternIndex> indexes;
  if (int rc = db_table_get_xml_pattern_indexes(inst, table, column, &indexes)) return rc;
  if (indexes.empty()) return 0;
  auto* record = static_cast<DB_XMLINDEX_INFO*>(std::calloc(1, sizeof(DB_XMLINDEX_INFO)));
  auto* tags = static_cast<DB_XMLINDEX_TAG*>(std::calloc(indexes.size(), sizeof(DB_XMLINDEX_TAG)));
  if (!record || !tags) {
    std::free(record);
    std::free(tags);
    return QO_OUT_OF_MEMORY;
  }
  record->marker = kIndexMarker;
  record->index_id = -1;
  record->index_type = DB_XML_INDEX_OWN;
  vyr::core::wcopy(record->owner, DB_XMLINDEX_NAME_LEN, inst->current_user);
  record->tag_count = int32_t(indexes.size());
  record->tags = tags;
  for (size_t i = 0; i < indexes.size(); ++i) {
    DB_XMLINDEX_TAG& t = tags[i];
    t.reserved = kTagMarker;
    // A pattern the tag cannot hold whole is refused, never cut.
    if (!vyr::core::wcopy_fit(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, indexes[i].pattern)) {
      DB_xmlindex_free_tags(record);
      std::free(record);
      return QO_INVALID_PARAM_VALUE;
    }
    t.data_type = tag_data_type(indexes[i].data_type);
    t.tag_id = -1;
  }
  *out = record;
  return 0;
}

}  // namespace vyr::db2
