// The tag index rows of a document on Oracle: the values the parser found for the
// index's tags written into the column's index table in array batches, their keys drawn
// from the index table's generator ten at a time, the document marked when a value did
// not fit its tag, and the column's text-index update method.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xml_parse.h"

namespace vyr::ora {

// Rows of one batch at most; the bytes one batch's texts share.
constexpr int32_t kXmlTagBatchRows = 100;
constexpr int32_t kXmlTagTextBuffer = 100000;
// A text this long or longer goes a row at a time, handed over in pieces.
constexpr int32_t kXmlTagLongText = 65535;
// Characters of a string tag's value; bytes of its bind slot.
constexpr int32_t kXmlStringTagChars = 255;
constexpr int32_t kXmlStringTagSlot = 512;

// The index-row insert of an index table (6 binds).
std::u16string db_xml_index_insert_sql(const std::u16string& index_table);

// How a document's values are batched: the largest text slot (2 x characters + 2 over
// the text and string values, 0 without any), the rows of one execution, and whether
// the texts are too long for arrays (a row at a time, long ones piecewise).
struct OraXmlTagBatch {
  int32_t max_bytes = 0;
  int32_t rows = kXmlTagBatchRows;
  bool long_text = false;
};
OraXmlTagBatch db_xml_tag_batch(const DB_XML_TAG_VALUE_LIST& values);

// count new keys of the column's index rows: the generator xml_idx<n>_id_generator
// advanced once for every ten keys, each value v giving v .. v + 9. -51 (keys[0] -1)
// when the generator cannot be read.
int32_t S_get_xml_idxid_range(DB_INSTANCE* inst, int32_t column_id, int32_t count, int32_t* keys);

// doc_property of one document (NULL for 0). -51 with the DBMS error in the instance.
int32_t db_xml_set_doc_property(DB_INSTANCE* inst, const std::u16string& owner, int32_t column_id, int32_t doc_id,
                                int32_t value);

// Text-index update methods of a column's keyword.
enum : int32_t { kXmlTextUpdateNone = 0, kXmlTextUpdateBuffered = 1, kXmlTextUpdateImmediate = 2 };
// The method and memory text of a column from its keyword (none, and no index: NONE and
// empty). -87 for a keyword that does not exist.
int32_t db_xml_get_text_update_method(DB_INSTANCE* inst, const XMLCOLUMN_CACHE_ENTRY& column, int32_t* method,
                                      std::u16string* memory);

// Writes the index rows of one document through `statement` (prepared with
// db_xml_index_insert_sql on owner's index table): only values of the index's tags
// with a tag id; a value of another type than its tag's is a conflict that marks the
// document and is left out. 0; -332 after a conflict; -451 for a string value over 255
// characters; -51 with the DBMS error in the instance. `method` (may be null) gets the
// column's text-index update method when texts were written.
int32_t S_insert_indexed_tags(DB_INSTANCE* inst, const XMLCOLUMN_CACHE_ENTRY& column, const std::u16string& owner,
                              const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id, const DB_XMLINDEX_INFO& index,
                              int32_t column_id, DB_VYA* statement, int32_t* method);

}  // namespace vyr::ora
