// A document on its way into a document table, the same for every back-end that keeps
// documents there: what the parser gives for it (the values of the index's tags, the
// values that did not fit their tag's type, the text content and the declared encoding)
// and its compressed form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/common/xml_parse.h"
#include "vyr/core/deflate.h"
#include "vyr/types.h"
#include "vyr/xml_index_record.h"

struct DbXmlParsedDoc {
  DB_XML_TAG_VALUE_LIST values{}, conflicts{};
  VYRWCHAR* text = nullptr;
  int32_t text_capacity = 0;
  char encoding[DB_XML_ENCODING_LEN] = {};

  DbXmlParsedDoc() = default;
  DbXmlParsedDoc(const DbXmlParsedDoc&) = delete;
  DbXmlParsedDoc& operator=(const DbXmlParsedDoc&) = delete;
  ~DbXmlParsedDoc();

  // The text content as xml_doc_val keeps it: empty when the parser collected nothing
  // but separators.
  std::u16string content() const;
};

// Parses the document with the column's index (null: none); the text buffer holds twice
// the document's length. The parser's code on failure, its message in the instance's
// extended error.
int db_xml_parse_for_storage(DB_INSTANCE* instance, const uint8_t* doc, int32_t length,
                             const DB_XMLINDEX_INFO* index, int32_t case_sensitive, DbXmlParsedDoc* out);

// Room for the compressed form of a document of `length` bytes: the header and
// floor((length + 13) * 1.01).
int64_t db_xml_compressed_capacity(int64_t length);

// The compressed form: the header with the document's length (plain bit clear), then the
// deflate stream. `deflate` is opened at its first use and kept by the caller.
int db_xml_compress_doc(MUB_ZSTREAM** deflate, const uint8_t* doc, int32_t length, std::vector<uint8_t>* out);
