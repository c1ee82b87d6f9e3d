// Index rows of an XML column's documents: the values of the index's tags, one row per
// value in the index-values table, and the document's conflict mark (doc_property 1
// where a value does not fit its tag's type).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_cursor.h"
#include "tables/pg_table_util.h"
#include "vyr/backend_api.h"
#include "vyr/common/codepage.h"
#include "vyr/common/xml_parse.h"
#include "vyr/core/deflate.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"
#include "xml/pg_xml.h"

namespace vyr::pg {
namespace {

// The character set a document's XML declaration names: after "encoding" inside the
// declaration, from the quote past any blanks to the next quote or blank; else UTF-8.
std::string xml_declared_encoding(const uint8_t* doc, size_t length) {
  const std::string_view t(reinterpret_cast<const char*>(doc), length);
  const size_t head = t.find("<?xml");
  const size_t end = head == std::string_view::npos ? head : t.find("?>", head);
  const size_t at = end == std::string_view::npos ? end : t.find("encoding", head);
  if (at == std::string_view::npos || at > end) return "UTF-8";
  const size_t quote = t.find_first_of("'\"", at);
  if (quote == std::string_view::npos || quote > end) return "UTF-8";
  const size_t from = t.find_first_not_of(' ', quote + 1);
  const size_t to = from == std::string_view::npos ? from : t.find_first_of("'\" ", from);
  if (to == std::string_view::npos || to > end || to == from) return "UTF-8";
  return std::string(t.substr(from, to - from));
}

bool xml_is_utf8(const std::string& name) {
  std::string n;
  for (char c : name)
    if (c != '-' && c != '_') n += char(std::toupper(static_cast<unsigned char>(c)));
  return n == "UTF8";
}

struct XmlConverter {
  UConverter* cnv = nullptr;
  ~XmlConverter() {
    if (cnv) MUB_svr_ucnvClose(cnv);
  }
};


constexpr size_t kStringValueMax = 256;

const DB_XMLINDEX_TAG* find_tag(const DB_XMLINDEX_INFO& index, const VYRWCHAR* path, bool case_sensitive) {
  std::u16string p = case_sensitive ? std::u16string(path) : db_lower(path);
  for (int32_t i = 0; i < index.tag_count; ++i) {
    std::u16string t = case_sensitive ? std::u16string(index.tags[i].tag_name) : db_lower(index.tags[i].tag_name);
    if (t == p) return &index.tags[i];
  }
  return nullptr;
}

// Restores a stored document into plain bytes.
int document_bytes(MUB_ZSTREAM* z, const unsigned char* stored, int32_t size, bool compressed,
                   std::vector<uint8_t>* out) {
  if (!compressed) {
    out->assign(stored, stored + size);
    return 0;
  }
  int32_t length = 0;
  bool uncompressed = false;
  if (!vyr::core::xml_doc_header_read(stored, size, &length, &uncompressed)) return QO_INTEGRITY_VIOLATION;
  const uint8_t* payload = stored + vyr::core::kXmlDocHeaderSize;
  const int64_t payload_size = size - vyr::core::kXmlDocHeaderSize;
  if (uncompressed) {
    if (payload_size != length) return QO_INTEGRITY_VIOLATION;
    out->assign(payload, payload + payload_size);
    return 0;
  }
  out->assign(size_t(length), 0);
  int64_t got = 0;
  if (length == 0) return payload_size == 0 ? 0 : QO_INTEGRITY_VIOLATION;
  int rc = MUB_inflate(z, payload, payload_size, out->data(), length, &got);
  if (rc) return rc;
  return got == length ? 0 : QO_INTEGRITY_VIOLATION;
}

}  // namespace

// A text column holds the document's characters: its bytes are read in the encoding
// its declaration names.
int db_xml_doc_to_wchars(const uint8_t* doc, int32_t length, std::u16string* out) try {
  const std::string name = xml_declared_encoding(doc, size_t(length));
  if (xml_is_utf8(name)) {
    *out = from_utf8(std::string(doc, doc + length));
    return 0;
  }
  XmlConverter c;
  int32_t status = 0;
  if (!(c.cnv = MUB_svr_ucnvOpen(name.c_str(), &status))) return QO_NO_CONVERTER;
  // No single-byte or multi-byte set gives more UTF-16 units than it has bytes.
  out->assign(size_t(length) + 1, u'\0');
  int32_t needed = 0;
  int rc = MUB_svr_ucnvToWChars(c.cnv, out->data(), int32_t(out->size()), reinterpret_cast<const char*>(doc), length,
                                &needed);
  if (rc == QO_ICU_CAPACITY) {
    out->assign(size_t(needed) + 1, u'\0');
    rc = MUB_svr_ucnvToWChars(c.cnv, out->data(), int32_t(out->size()), reinterpret_cast<const char*>(doc), length,
                              &needed);
  }
  if (rc != 0) return rc;
  out->resize(size_t(needed));
  return 0;
} catch (...) {
  return QO_OUT_OF_MEMORY;
}

// A text column's document as the client wrote it: its characters (read from the
// database as UTF-8) in the encoding its declaration names.
int db_xml_doc_from_wchars(const std::string& stored, std::string* out) try {
  const std::string name = xml_declared_encoding(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
  if (xml_is_utf8(name)) {
    *out = stored;
    return 0;
  }
  const std::u16string wide = from_utf8(stored);
  XmlConverter c;
  int32_t status = 0;
  if (!(c.cnv = MUB_svr_ucnvOpen(name.c_str(), &status))) return QO_NO_CONVERTER;
  out->assign(wide.size() * 4 + 4, '\0');
  int32_t needed = 0;
  int rc = MUB_svr_ucnvFromWChars(c.cnv, out->data(), int32_t(out->size()), wide.data(), int32_t(wide.size()), &needed);
  if (rc == QO_ICU_CAPACITY) {
    out->assign(size_t(needed) + 1, '\0');
    rc = MUB_svr_ucnvFromWChars(c.cnv, out->data(), int32_t(out->size()), wide.data(), int32_t(wide.size()), &needed);
  }
  if (rc != 0) return rc;
  out->resize(size_t(needed));
  return 0;
} catch (...) {
  return QO_OUT_OF_MEMORY;
}


// A document for a column of PostgreSQL's own XML type: the database keeps the text in
// its own encoding, so the declared one is blanked (a declaration naming Latin-1 over
// UTF-8 text would misread it) and the text goes as UTF-8.
int db_xml_native_doc_convert(const uint8_t* doc, int32_t length, std::string_view encoding, int32_t flags,
                              std::string* out) try {
  out->clear();
  if (!doc || length <= 0) return 0;
  std::string text(reinterpret_cast<const char*>(doc), size_t(length));
  std::string name = encoding.empty() ? std::string("UTF-8") : std::string(encoding);
  if (encoding.empty() && !(flags & DB_XML_DOC_WIDE)) {
    name = xml_declared_encoding(doc, size_t(length));
    // From "encoding" to its closing quote, inside the declaration only.
    const size_t head = text.find("<?xml");
    const size_t end = head == std::string::npos ? head : text.find("?>", head);
    const size_t at = end == std::string::npos ? end : text.find("encoding", head);
    if (at != std::string::npos && at < end) {
      const size_t open = text.find_first_of("'\"", at);
      const size_t close = open == std::string::npos || open > end ? std::string::npos : text.find(text[open], open + 1);
      if (close != std::string::npos && close < end) std::fill(text.begin() + long(at), text.begin() + long(close) + 1, ' ');
    }
  }
  if (xml_is_utf8(name)) {
    *out = std::move(text);
    return 0;
  }
  XmlConverter c;
  int32_t status = 0;
  if (!(c.cnv = MUB_svr_ucnvOpen(name.c_str(), &status))) return QO_NO_CONVERTER;
  std::u16string wide(text.size() + 1, u'\0');
  int32_t needed = 0;
  int rc = MUB_svr_ucnvToWChars(c.cnv, wide.data(), int32_t(wide.size()), text.data(), int32_t(text.size()), &needed);
  if (rc == QO_ICU_CAPACITY) {
    wide.assign(size_t(needed) + 1, u'\0');
    rc = MUB_svr_ucnvToWChars(c.cnv, wide.data(), int32_t(wide.size()), text.data(), int32_t(text.size()), &needed);
  }
  if (rc != 0) return rc;
  wide.resize(size_t(needed));
  *out = vyr::core::narrow(wide);
  return 0;
} catch (...) {
  return QO_OUT_OF_MEMORY;
}

// Writes the index rows of one document; -332 when a value did not fit its tag's type
// (the fitting ones are written), -451 for a string value longer than 256 characters.
int db_xml_write_tag_values(DB_INSTANCE* inst, DBCursor& insert, const DB_XMLINDEX_INFO& index, int32_t doc_id,
                            const DB_XML_TAG_VALUE_LIST& values, bool case_sensitive) {
  bool conflict = false;
  for (const DB_XML_TAG_VALUE* v = values.first; v; v = v->next) {
    if (!v->tag_path) continue;
    const DB_XMLINDEX_TAG* tag = find_tag(index, v->tag_path, case_sensitive);
    if (!tag) continue;  // a tag outside the index gets no row
    if (tag->data_type != v->value_class) {
      std::string msg = "QO_XML_TAG_CONFLICT Error: " + db_utf8(v->tag_path) + "\n\n";
      db_xerr_set_a(&inst->common.xerr, 0, 0, msg.c_str());
      conflict = true;
      continue;
    }
    if (tag->tag_id == 0) continue;  // a tag an alteration kept: its rows are there
    std::u16string text = v->text ? std::u16string(v->text) : std::u16string();
    if (tag->data_type == DB_XML_TAG_STRING && text.size() > kStringValueMax) return QO_XML_INVALID_TAG_VALUE;
    int rc = insert.setInt(1, 0, doc_id);
    if (rc == 0) rc = insert.setInt(2, 0, tag->tag_id);
    if (rc == 0) rc = insert.setDouble(3, tag->data_type == DB_XML_TAG_NUMBER ? 0 : 1, v->number);
    if (rc == 0) {
      rc = insert.setXml(4, tag->data_type == DB_XML_TAG_TEXT ? 0 : 1, text);
    }
    if (rc == 0) rc = insert.setWString(5, tag->data_type == DB_XML_TAG_STRING ? 0 : 1, text.c_str());
    if (rc == 0) rc = insert.executeDiscard();
    if (rc) return rc;
  }
  return conflict ? QO_XML_TAG_CONFLICT : 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_xml_index_values(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration) {
  if (!inst || !column || !index || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    const bool case_sensitive = DB_dbms_is_case_sensitive(inst) != 0;
    const bool compressed = !(column->xflags & DB_XML_UNCOMPRESSED);
    std::string doc_table = db_xml_doc_table_name(reg, column->column_id);
    std::string doc_value = (column->xflags & DB_XML_DOC_TEXT) ? "convert_to(xml_doc, 'UTF8')" : "xml_doc";
    struct Doc {
      int32_t id, property;
      std::vector<uint8_t> stored;
    };
    std::vector<Doc> docs;
    {
      DBCursor cur;
      std::u16string sql =
          from_utf8("SELECT vyr_xml_id, " + doc_value + ", doc_property FROM " + doc_table + " ORDER BY vyr_xml_id");
      int rc = cur.prepare(inst, nullptr, sql.c_str());
      if (rc == 0) rc = cur.executeDiscard();
      PgBytes buf{0, nullptr};
      for (; rc == 0; rc = cur.fetch()) {
        Doc d{};
        int ind = 0;
        int32_t len = 0;
        cur.getInt(1, &ind, &d.id);
        if ((rc = cur.getBlob(2, &ind, &buf, &len)) != 0) break;
        if (!ind && len > 0) d.stored.assign(buf.data, buf.data + len);
        cur.getInt(3, &ind, &d.property);
        if (ind) d.property = 0;
        docs.push_back(std::move(d));
      }
      std::free(buf.data);
      if (rc != QO_NO_MORE_ROWS) return rc;
    }
    if (docs.empty()) return 0;
    DBCursor insert;
    static const PgParamDef defs[5] = {
        {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_DOUBLE, 8}, {PG_CT_CLOB, 0}, {PG_CT_STRING, 256}};
    std::u16string sql = from_utf8("INSERT INTO " + db_xml_idx_table_name(reg, column->column_id) +
                                   " (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)      VALUES ($1,$2,$3,$4,$5)");
    int rc = insert.prepareWithParams(inst, nullptr, sql.c_str(), 5, defs);
    if (rc) return rc;
    DBCursor mark;
    static const PgParamDef mark_defs[2] = {{PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}};
    std::u16string mark_sql = from_utf8("UPDATE " + doc_table + " SET doc_property = $1 WHERE vyr_xml_id = $2");
    if ((rc = mark.prepareWithParams(inst, nullptr, mark_sql.c_str(), 2, mark_defs)) != 0) return rc;
    MUB_ZSTREAM* z = nullptr;
    if ((rc = MUB_inflate_init(&z)) != 0) return QO_OUT_OF_MEMORY;
    struct ZEnd {
      MUB_ZSTREAM* z;
      ~ZEnd() { MUB_inflate_end(z); }
    } z_end{z};
    std::vector<uint8_t> text;
    for (const Doc& d : docs) {
      if ((rc = document_bytes(z, d.stored.data(), int32_t(d.stored.size()), compressed, &text)) != 0) return rc;
      // A text column's characters are parsed in the encoding the document declares.
      if (column->xflags & DB_XML_DOC_TEXT) {
        std::string declared;
        if ((rc = db_xml_doc_from_wchars(std::string(text.begin(), text.end()), &declared)) != 0) return rc;
        text.assign(declared.begin(), declared.end());
      }
      DB_XML_TAG_VALUE_LIST values{}, conflicts{};
      rc = DB_xml_parse_doc(inst, reinterpret_cast<const char*>(text.data()), text.size(), index, case_sensitive,
                            &values, &conflicts, nullptr, nullptr, nullptr);
      if (rc == 0) rc = db_xml_write_tag_values(inst, insert, *index, d.id, values, case_sensitive);
      const bool conflict = rc == QO_XML_TAG_CONFLICT || conflicts.count > 0;
      DB_xml_free_tag_values(values.first, values.count);
      DB_xml_free_tag_values(conflicts.first, conflicts.count);
      if (rc != 0 && rc != QO_XML_TAG_CONFLICT) return rc;
      const int32_t property = conflict ? 1 : 0;
      if (property != d.property) {
        rc = mark.setInt(1, 0, property);
        if (rc == 0) rc = mark.setInt(2, 0, d.id);
        if (rc == 0) rc = mark.executeDiscard();
        if (rc) return rc;
      }
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
