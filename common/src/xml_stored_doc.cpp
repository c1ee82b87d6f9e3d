// Documents on their way into a document table: parsed for their index values and text,
// compressed behind the transfer header.
#include "vyr/common/xml_stored_doc.h"

#include <cmath>
#include <cstdlib>

#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"

DbXmlParsedDoc::~DbXmlParsedDoc() {
  // The object owns both value lists and the text, and the text must stay a malloc-family buffer
  // because std::free releases it.
  DB_xml_free_tag_values(values.first, values.count);
  DB_xml_free_tag_values(conflicts.first, conflicts.count);
  std::free(text);
}

std::u16string DbXmlParsedDoc::content() const {
  // Text made only of spaces and semicolons counts as empty: " ; ;" gives an empty string, while
  // "a;" comes back unchanged.
  if (!text) return {};
  std::u16string t(text);
  return t.find_first_not_of(u" ;") == std::u16string::npos ? std::u16string() : t;
}

int db_xml_parse_for_storage(DB_INSTANCE* instance, const uint8_t* doc, int32_t length,
                             const DB_XMLINDEX_INFO* index, int32_t case_sensitive, DbXmlParsedDoc* out) {
  if (!out || length < 0 || (length > 0 && !doc)) return QO_INVALID_POINTER;
  // The capacity is in bytes, two for each UTF-16 unit plus a terminator, so 10 input bytes get
  // 22. calloc makes the buffer an empty string from the start.
  out->text_capacity = 2 * (length + 1);
  out->text = static_cast<VYRWCHAR*>(std::calloc(size_t(out->text_capacity), 1));
  if (!out->text) return QO_OUT_OF_MEMORY;
  return DB_xml_parse_doc(instance, reinterpret_cast<const char*>(doc), size_t(length), index, case_sensitive,
                          &out->values, &out->conflicts, &out->text, &out->text_capacity, out->encoding);
}

int64_t db_xml_compressed_capacity(int64_t length) {
  // For a length of 100 the payload part is floor(113 * 1.01) = 114 bytes, with the header on top.
  return vyr::core::kXmlDocHeaderSize + int64_t(std::floor((double(length) + 13) * 1.01));
}

int db_xml_compress_doc(MUB_ZSTREAM** deflate, const uint8_t* doc, int32_t length, std::vector<uint8_t>* out) {
  if (!deflate || !out || length < 0 || (length > 0 && !doc)) return QO_INVALID_POINTER;
  // The stream is created on first use and stays in the caller's pointer, so later calls reuse it.
  if (!*deflate && MUB_deflate_init(deflate) != 0) return QO_OUT_OF_MEMORY;
  try {
    const int64_t most = db_xml_compressed_capacity(length);
    out->assign(size_t(most), 0);
    vyr::core::xml_doc_header_write(length, false, out->data());
    int64_t written = 0;
    // An empty document skips deflate and is stored as the header alone.
    if (length > 0) {
      int rc = MUB_deflate(*deflate, doc, length, out->data() + vyr::core::kXmlDocHeaderSize,
                           most - vyr::core::kXmlDocHeaderSize, &written);
      if (rc != 0) return rc;
    }
    out->resize(size_t(vyr::core::kXmlDocHeaderSize + written));
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
