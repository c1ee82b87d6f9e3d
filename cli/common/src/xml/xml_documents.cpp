/*
 * Converts XML documents between bytes, UTF-16 text and the transfer form, and writes the tag
 * values taken from them as index rows. For input, db_xml_doc_to_wchars settles the encoding,
 * calling db_xml_detect_encoding for a narrow document when neither the caller nor a declaration
 * gives one, then converts the bytes. For output, db_xml_fetch_doc reads a stored document
 * piecewise and, if it was stored uncompressed, puts a header in front with
 * db_xml_plain_transfer_form. db_xml_insert_tag_values matches parsed values to the index's tags
 * and inserts those that fit.
 */
#include "vyr/cli/xml/xml_documents.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/codepage.h"
#include "vyr/common/xml_doc_text.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/deflate.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"

namespace vyr::cli {
namespace {

constexpr int32_t xd_kFetchPiece = 60000;

bool xd_same_nocase(std::string_view a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

using XdAttribute = DbXmlEncodingAttr;

template <class S>
bool xd_find_encoding(const S& text, bool single_quote_first, XdAttribute* out) {
  return db_xml_find_encoding(text, single_quote_first, out);
}

std::string xd_narrow_name(const std::u16string& name) { return db_xml_encoding_narrow(name); }

int xd_to_utf16(const std::string& encoding, const uint8_t* doc, int32_t length, std::u16string* out) {
  return db_xml_bytes_to_text(encoding, doc, length, out);
}

const char* xd_byte_order_mark(const uint8_t* d, int32_t n) { return db_xml_byte_order_mark(d, n); }

const DB_XMLINDEX_TAG* xd_find_tag(DB_INSTANCE* inst, const DB_XMLINDEX_INFO& index, const VYRWCHAR* path,
                                   int (*compare)(const DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*)) {
  for (int32_t i = 0; i < index.tag_count; ++i)
    if (compare(inst, index.tags[i].tag_name, path) == 0) return &index.tags[i];
  return nullptr;
}

// A logged value is cut: the log is no place for whole documents.
std::string xd_log_value(const VYRWCHAR* text) {
  std::string s = vyr::core::narrow(text ? text : u"");
  if (s.size() > 64) s = s.substr(0, 64) + "...";
  return s;
}

// The UTF-16 text of the text storage kinds, whole, back in its declared encoding.
int xd_stored_text_to_doc(DB_INSTANCE*, const std::vector<uint8_t>& stored, std::vector<uint8_t>* out) {
  return db_xml_stored_to_doc(nullptr, stored, DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, out);
}

}  // namespace

// Tries cheap evidence first: readable markup, then a byte order mark, then the zero-byte pattern
// around the first '<', and only then a full parse for the declared name. *blank tells the caller
// to wipe the encoding attribute after conversion; for an encoding found by pattern or parse it is
// true unless the name is UTF-8 or UTF-16LE, so ISO-8859-1 sets it.
int db_xml_detect_encoding(DB_INSTANCE* inst, const uint8_t* doc, int32_t length, std::string* encoding, bool* blank) {
  if (!doc || !encoding || !blank || length < 0) return QO_INVALID_POINTER;
  encoding->clear();
  // The narrow copy ends at the first zero byte, as a C string does.
  std::string narrow(reinterpret_cast<const char*>(doc), size_t(length));
  narrow = narrow.c_str();
  const size_t lt = narrow.find('<');
  // Wide text stops the narrow copy early: UTF-16LE bytes 3C 00 leave just "<", with no '>' after
  // it, and fall through. The length test also keeps the reads of d[0] to d[3] below within the
  // document.
  if (length < 4 || (lt != std::string::npos && narrow.find('>', lt) != std::string::npos)) {
    *encoding = "UTF-8";
    return 0;
  }
  if (const char* mark = xd_byte_order_mark(doc, length)) {
    *encoding = mark;
    *blank = false;
    return 0;
  }
  const uint8_t* d = doc;
  // With 3C 00 in front, the next bytes decide: 3C 00 3F 00 is UTF-16LE, 3C 00 00 00 is UTF-32LE.
  if (d[0] == 0x3C && d[1] == 0 && d[2] != 0) *encoding = "UTF-16LE";
  else if (d[0] == 0 && d[1] == 0x3C && d[3] != 0) *encoding = "UTF-16BE";
  else if (d[0] == 0x3C && d[1] == 0 && d[2] == 0 && d[3] == 0) *encoding = "UTF-32LE";
  else if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0x3C) *encoding = "UTF-32BE";
  else {
    DB_XML_TAG_VALUE_LIST values{};
    VYRWCHAR* text = static_cast<VYRWCHAR*>(std::calloc(size_t(length) + 1, 2));
    if (!text) return QO_OUT_OF_MEMORY;
    int32_t capacity = (length + 1) * 2;
    char declared[DB_XML_ENCODING_LEN] = {};
    int rc = DB_xml_parse_doc(inst, reinterpret_cast<const char*>(doc), size_t(length), nullptr, 0, &values, nullptr,
                              &text, &capacity, declared);
    // Both are released before rc is checked, so a failed parse leaks neither; text is passed by
    // address, so the pointer freed is the one the parser left.
    DB_xml_free_tag_values(values.first, values.count);
    std::free(text);
    if (rc) return rc;
    *encoding = declared[0] ? declared : "UTF-8";
  }
  if (encoding->empty()) return QO_XML_PARSE_ERROR;
  *blank = !xd_same_nocase(*encoding, "UTF-8") && !xd_same_nocase(*encoding, "UTF-16LE");
  return 0;
}

void db_xml_blank_encoding(std::u16string* text) {
  XdAttribute a;
  if (!text || !xd_find_encoding(*text, false, &a)) return;
  for (size_t i = a.start; i <= a.stop; ++i) (*text)[i] = u' ';
}

// An encoding given by the caller wins. Without one, wide input takes its byte order mark or
// UTF-8, while narrow input takes its declaration or goes to detection. The caller's buffer is
// changed when a declared encoding is found in it, so doc must be writable.
int db_xml_doc_to_wchars(DB_INSTANCE* inst, uint8_t* doc, int32_t length, std::u16string_view encoding, int32_t flags,
                         bool byte_order_mark, std::u16string* out) {
  if (!doc || !out || length < 0) return QO_INVALID_POINTER;
  try {
    const bool wide = (flags & DB_XML_DOC_WIDE) != 0;
    std::string name = xd_narrow_name(std::u16string(encoding));
    bool blank = false;
    if (name.empty() && wide) {
      const char* mark = xd_byte_order_mark(doc, length);
      name = mark ? mark : "UTF-8";
    } else if (name.empty()) {
      std::string narrow(reinterpret_cast<const char*>(doc), size_t(length));
      narrow = narrow.c_str();
      if (narrow.find("<?xml") != std::string::npos) {
        XdAttribute a;
        if (xd_find_encoding(narrow, false, &a)) {
          name = xd_narrow_name(a.name);
          // narrow is a prefix of doc, so its offsets hold there too, and stop is inclusive: start
          // 20 and stop 35 clear 16 bytes.
          std::memset(doc + a.start, ' ', a.stop - a.start + 1);
        }
        // A declaration that names no encoding declares UTF-8.
        if (name.empty()) name = "UTF-8";
      } else if (int rc = db_xml_detect_encoding(inst, doc, length, &name, &blank)) {
        return rc;
      }
    }
    std::u16string text;
    if (int rc = xd_to_utf16(name, doc, length, &text)) return rc;
    if (!wide && byte_order_mark) text.insert(text.begin(), u'\xFEFF');
    if (!wide && blank) db_xml_blank_encoding(&text);
    *out = std::move(text);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_wchars_to_doc(DB_INSTANCE* inst, std::u16string_view text, std::string* out) {
  (void)inst;
  return db_xml_text_to_doc(text, out);
}

std::vector<uint8_t> db_xml_plain_transfer_form(const uint8_t* doc, int32_t length) {
  std::vector<uint8_t> out(size_t(length) + vyr::core::kXmlDocHeaderSize);
  vyr::core::xml_doc_header_write(length, true, out.data());
  if (length > 0) std::memcpy(out.data() + vyr::core::kXmlDocHeaderSize, doc, size_t(length));
  return out;
}

int64_t db_xml_compressed_bound(int64_t length) { return db_xml_compressed_capacity(length); }

int db_xml_fetch_doc(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int16_t id_position, int16_t doc_position, int32_t flags,
                     int32_t* doc_id, std::vector<uint8_t>* transfer, bool* no_document) {
  if (!doc_id || !transfer || !no_document) return QO_INVALID_POINTER;
  *doc_id = 0;
  *no_document = true;
  transfer->clear();
  try {
    int null = 0;
    if (int rc = cursor.getInt(id_position, &null, doc_id)) return rc;
    if (null) return 0;
    std::vector<uint8_t> stored;
    for (;;) {
      int32_t got = 0;
      const size_t at = stored.size();
      // Growing may move the buffer, so the target address is taken afterwards. A document of
      // 150000 bytes arrives as 60000, 60000 and 30000; the short piece ends the loop, and the
      // second resize trims the unused tail.
      stored.resize(at + xd_kFetchPiece);
      if (int rc = cursor.getBlobSegment(doc_position, xd_kFetchPiece, &null, &got, stored.data() + at)) return rc;
      stored.resize(at + size_t(got));
      if (null || got < xd_kFetchPiece) break;
    }
    if (null) return 0;
    *no_document = false;
    if (!(flags & DB_XML_UNCOMPRESSED)) {
      *transfer = std::move(stored);
      return 0;
    }
    // Text is turned back into document bytes before the header is written, because the header
    // carries the length of those bytes.
    if (flags & (DB_XML_DOC_TEXT | DB_XML_DOC_WIDE)) {
      std::vector<uint8_t> doc;
      if (int rc = xd_stored_text_to_doc(inst, stored, &doc)) return rc;
      stored = std::move(doc);
    }
    *transfer = db_xml_plain_transfer_form(stored.data(), int32_t(stored.size()));
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_insert_tag_values(DB_INSTANCE* inst, const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id,
                             const DB_XMLINDEX_INFO& index, vyr::odbc::CliCursor& insert,
                             int (*compare)(const DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*),
                             const XmlValueBind& bind, size_t string_max) {
  // String values are all checked before the first insert, so one that is too long fails the call
  // before a row is written, even if its tag is not in the index.
  for (const DB_XML_TAG_VALUE* v = values.first; v; v = v->next) {
    if (v->value_class != DB_XML_CLASS_STRING || vyr::core::wlen(v->text ? v->text : u"") <= string_max) continue;
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_DIAG, "Error (%d) - Invalid tag value: << %s >>\n",
                     QO_XML_INVALID_TAG_VALUE, xd_log_value(v->text).c_str());
    return QO_XML_INVALID_TAG_VALUE;
  }
  bool conflict = false;
  int rc = 0;
  for (const DB_XML_TAG_VALUE* v = values.first; v; v = v->next) {
    if (!v->tag_path) continue;
    const DB_XMLINDEX_TAG* tag = xd_find_tag(inst, index, v->tag_path, compare);
    if (!tag) continue;
    // A type conflict skips this value but not the rest: with the second of three in conflict, the
    // first and third are still inserted and the call ends with QO_XML_TAG_CONFLICT.
    if (tag->data_type != v->value_class) {
      const std::string path = vyr::core::narrow(v->tag_path);
      const std::string msg = "QO_XML_TAG_CONFLICT Error: " + path + "\n\n";
      db_xerr_set_a(&common_state(inst)->xerr, 0, 0, msg.c_str());
      MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_DIAG, "QO_XML_TAG_CONFLICT Warning: %s\n\n", path.c_str());
      conflict = true;
      continue;
    }
    // A tag an index change kept comes with tag id 0: its rows are there already.
    if (tag->tag_id == 0) continue;
    // A bind callback replaces the whole default path, so it must also execute the insert.
    if (bind) {
      if ((rc = bind(insert, doc_id, *tag, *v)) != 0) return rc;
      continue;
    }
    const VYRWCHAR* text = v->text ? v->text : u"";
    rc = insert.setInt(1, 0, doc_id);
    if (rc == 0) rc = insert.setInt(2, 0, tag->tag_id);
    // The tag's type picks the one value marker that is filled, and the other two are bound as
    // NULL: a number goes to marker 3, text to 4 with its size in bytes ("abc" is 6), a string to
    // 5.
    if (rc == 0) rc = insert.setDouble(3, tag->data_type == DB_XML_CLASS_NUMBER ? 0 : 1, v->number);
    if (rc == 0)
      rc = insert.setNClob(4, tag->data_type == DB_XML_CLASS_TEXT ? 0 : 1, int32_t(vyr::core::wlen(text) * 2), text);
    if (rc == 0) rc = insert.setWString(5, tag->data_type == DB_XML_CLASS_STRING ? 0 : 1, text);
    if (rc == 0) rc = insert.execute();
    if (rc) return rc;
  }
  return rc == 0 && conflict ? QO_XML_TAG_CONFLICT : rc;
}

}  // namespace vyr::cli
