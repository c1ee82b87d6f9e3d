// Native XMLTYPE values of a stream through the connection's XML context.
#include "stream/ora_xml_values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "statement/ora_objects.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// The declaration a serializer may put first.
constexpr size_t kDeclarationRoom = 38;  // <?xml version="1.0" encoding="UTF-8"?>

VYR_ERRLOG* log_of(DB_STREAM* s) { return s && s->common.instance ? s->common.instance->common.log : nullptr; }

xmldocnode* load(OraXmlStreamValues* r, const OraXmlDocValue& value, xmlerr* err) {
  // The context reads from a copy: the client's buffer is not the DBMS's to keep.
  std::vector<uint8_t> copy(value.data, value.data + value.length);
  return ::XmlLoadDom(r->context, err, "buffer", static_cast<const void*>(copy.data()), "buffer_length",
                      ub4(copy.size()), "validate", 1, static_cast<const char*>(nullptr));
}

// A column name as the condition writes it bare: a letter, then letters, digits, _, $
// or #, at most 32 characters.
bool plain_identifier(const std::u16string& name) {
  if (name.empty() || name.size() > 32) return false;
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (!letter(name[0])) return false;
  for (char16_t c : name)
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'$' && c != u'#') return false;
  return true;
}

}  // namespace

int32_t db_xml_stream_values_init(DB_INSTANCE* inst, OraXmlStreamValues** record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  if (*record) return 0;
  auto* r = new (std::nothrow) OraXmlStreamValues;
  if (!r) return QO_OUT_OF_MEMORY;
  r->context = db_xmldb_ctx_init_duration(inst, &r->duration);
  if (!r->context) {
    delete r;
    return QO_DB_IO_ERROR;
  }
  *record = r;
  return 0;
}

int32_t db_xml_add_stream_column(OraXmlStreamValues* r, int32_t column_count, const VYRWCHAR* name) {
  if (!r || column_count < 0) return QO_INVALID_POINTER;
  try {
    bool known = false;
    if (name)
      for (const std::u16string& n : r->names) known = known || vyr::core::wequal_nocase(n, name);
    if (!known && int32_t(r->binds.size()) < column_count) r->binds.emplace_back();
    if (r->column_map.size() < size_t(column_count)) r->column_map.resize(size_t(column_count), -1);
    if (name && !known) r->names.emplace_back(name);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_xml_add_stream_column_name(OraXmlStreamValues* r, const VYRWCHAR* name) {
  if (!r || !name) return QO_INVALID_POINTER;
  try {
    r->names.emplace_back(name);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_xml_add_xmltype_slot(OraXmlStreamValues* r, int32_t rows, int32_t column_count) {
  if (!r || rows < 1) return QO_INVALID_PARAM_VALUE;
  try {
    if (int32_t(r->fetches.size()) < column_count) {
      r->fetches.emplace_back();
      OraXmlFetchSlot& f = r->fetches.back();
      f.documents.assign(size_t(rows), nullptr);
      f.indicators.assign(size_t(rows), 0);
      f.handed.assign(size_t(rows), {});
    }
    if (r->column_map.size() < size_t(column_count)) r->column_map.resize(size_t(column_count), -1);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t XmlLoadDom(DB_STREAM* stream, OraXmlStreamValues* r, const OraXmlDocValue& value, xmldocnode** document) {
  if (!r || !document || (value.length > 0 && !value.data) || value.length < 0) return QO_INVALID_POINTER;
  *document = nullptr;
  try {
    xmlerr err = 0;
    xmldocnode* doc = load(r, value, &err);
    if (!doc) {
      MUB_print_vyrerr(log_of(stream), VYR_LOG_ERROR, "XmlLoadDom(): fail to load DOM...\n");
      return QO_FAILURE;
    }
    if (err) {
      MUB_print_vyrerr(log_of(stream), VYR_LOG_ERROR, "XmlLoadDom(): error loading DOM %d.\n", int(err));
      ::XmlFreeDocument(r->context, doc);
      return QO_FAILURE;
    }
    *document = doc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t XmlSaveDom(DB_STREAM* stream, OraXmlStreamValues* r, xmldocnode* document, std::string* text) {
  if (!r || !document || !text) return QO_INVALID_POINTER;
  xmlerr err = 0;
  const ub4 needed = ::XmlSaveDom(r->context, &err, document, "output_encoding", "UTF-8", "indent_step", 0,
                                  static_cast<const char*>(nullptr));
  if (err) {
    MUB_print_vyrerr(log_of(stream), VYR_LOG_ERROR, "XmlSaveDom(): error saving DOM %d.\n", int(err));
    ::XmlFreeDocument(r->context, document);
    return QO_DB_IO_ERROR;
  }
  try {
    std::string buf(2 * (size_t(needed) + kDeclarationRoom), '\0');
    const ub4 written = ::XmlSaveDom(r->context, &err, document, "buffer", static_cast<void*>(buf.data()),
                                     "buffer_length", ub4(buf.size()), "output_encoding", "UTF-8", "indent_step", 0,
                                     static_cast<const char*>(nullptr));
    ::XmlFreeDocument(r->context, document);
    if (err) {
      MUB_print_vyrerr(log_of(stream), VYR_LOG_ERROR, "XmlSaveDom(): error saving DOM %d.\n", int(err));
      return QO_DB_IO_ERROR;
    }
    buf.resize(written);
    *text = std::move(buf);
    return 0;
  } catch (const std::bad_alloc&) {
    ::XmlFreeDocument(r->context, document);
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_xml_fetch_xmltype(DB_STREAM* stream, OraXmlStreamValues* r, int32_t slot, int32_t row,
                             OraXmlDocValue* value) {
  if (!r || !value) return QO_INVALID_POINTER;
  if (slot < 0 || size_t(slot) >= r->fetches.size()) return QO_NOT_XML_COLUMN;
  OraXmlFetchSlot& f = r->fetches[size_t(slot)];
  if (row < 0 || size_t(row) >= f.documents.size()) return QO_INVALID_PARAM_VALUE;
  *value = OraXmlDocValue{0, -1, nullptr};
  std::vector<uint8_t>& handed = f.handed[size_t(row)];
  if (xmldocnode* doc = f.documents[size_t(row)]) {
    // Saving frees the document: the slot keeps the client's value instead.
    f.documents[size_t(row)] = nullptr;
    handed.clear();
    if (f.indicators[size_t(row)] == -1) {
      ::XmlFreeDocument(r->context, doc);
      return 0;
    }
    std::string text;
    if (int32_t rc = XmlSaveDom(stream, r, doc, &text)) {
      f.indicators[size_t(row)] = -1;
      return rc;
    }
    try {
      handed.assign(text.size() + size_t(vyr::core::kXmlDocHeaderSize), 0);
    } catch (const std::bad_alloc&) {
      f.indicators[size_t(row)] = -1;
      return QO_OUT_OF_MEMORY;
    }
    vyr::core::xml_doc_header_write(int32_t(text.size()), true, handed.data());
    std::memcpy(handed.data() + vyr::core::kXmlDocHeaderSize, text.data(), text.size());
  }
  if (f.indicators[size_t(row)] == -1 || handed.empty()) return 0;
  value->data = handed.data();
  value->length = int32_t(handed.size()) - vyr::core::kXmlDocHeaderSize;
  return 0;
}

int32_t db_xml_bind_xmltype(DB_STREAM* stream, OraXmlStreamValues* r, const OraXmlDocValue* value, int32_t slot) {
  if (!r) return QO_INVALID_POINTER;
  if (slot < 0 || size_t(slot) >= r->binds.size()) return QO_NOT_XML_COLUMN;
  OraXmlBindSlot& b = r->binds[size_t(slot)];
  if (b.document) {
    ::XmlFreeDocument(r->context, b.document);
    b.document = nullptr;
  }
  b.indicator = -1;
  if (!value || !value->data) return 0;
  try {
    xmlerr err = 0;
    xmldocnode* doc = load(r, *value, &err);
    (void)stream;
    r->last_error = int32_t(err);
    if (!doc) return QO_FAILURE;
    if (err) {
      ::XmlFreeDocument(r->context, doc);
      return QO_FAILURE;
    }
    b.document = doc;
    b.indicator = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_xml_copy_xmltype(DB_STREAM* stream, OraXmlStreamValues* r, int32_t slot, int32_t row,
                            xmldocnode** document) {
  if (!document) return QO_INVALID_POINTER;
  *document = nullptr;
  OraXmlDocValue v;
  if (int32_t rc = db_xml_fetch_xmltype(stream, r, slot, row, &v)) return rc;
  if (!v.data) return 0;
  return XmlLoadDom(stream, r, OraXmlDocValue{0, v.length, v.data + vyr::core::kXmlDocHeaderSize}, document);
}

int32_t db_xml_add_xmlexists_predicates(const std::vector<OraXmlExists>& predicates, std::u16string* where) {
  if (!where) return QO_INVALID_POINTER;
  try {
    std::u16string text = *where;
    for (const OraXmlExists& p : predicates) {
      if (p.xpath.empty() || p.xpath[0] != u'/' || p.xpath.find(u'\0') != std::u16string::npos)
        return QO_INVALID_PARAM_VALUE;
      std::u16string column = p.column;
      if (!plain_identifier(column)) return QO_INVALID_PARAM_VALUE;
      for (char16_t& ch : column)
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
      std::u16string path;
      for (char16_t ch : p.xpath) path += ch == u'\'' ? std::u16string(u"''") : std::u16string(1, ch);
      const bool first = text.empty();
      text += (first ? u" " : u" AND ") + std::u16string(u"XMLEXISTS('$XPATHCOL") + path + u"' PASSING " + column +
              u" AS \"XPATHCOL\") ";
    }
    *where = std::move(text);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_xml_stream_values_free(OraXmlStreamValues* r) {
  if (!r) return;
  for (OraXmlFetchSlot& f : r->fetches)
    for (xmldocnode*& d : f.documents)
      if (d) {
        ::XmlFreeDocument(r->context, d);
        d = nullptr;
      }
  for (OraXmlBindSlot& b : r->binds)
    if (b.document) {
      ::XmlFreeDocument(r->context, b.document);
      b.document = nullptr;
    }
  db_xmldb_ctx_free(r->context);
  r->context = nullptr;
}

}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// The stream's record, made when it has none.
int32_t stream_record(DB_STREAM* s, OraXmlStreamValues** out) {
  *out = nullptr;
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  if (int32_t rc = db_xml_stream_values_init(s->common.instance, &s->xml_values)) return rc;
  *out = s->xml_values;
  return 0;
}

int32_t slot_of(const OraXmlStreamValues* r, int32_t column) {
  if (!r || column < 0 || size_t(column) >= r->column_map.size()) return -1;
  return r->column_map[size_t(column)];
}

}  // namespace

int32_t db_xml_refused_document(DB_STREAM* stream, int32_t error_number) {
  DB_OCI_ERROR e{};
  e.code = error_number;
  char text[96];
  std::snprintf(text, sizeof text, "LPX-%05d: the document is not well-formed XML", int(error_number));
  vyr::core::wcopy(e.message, DB_XERR_MSG_LEN, vyr::core::widen(text).c_str());
  db_stream_set_dbms_error(stream, &e);
  return QO_DB_IO_ERROR;
}

bool db_column_is_native_xml(const DB_REGINFO* registration, const DB_COLUMN_DEF& column, uint16_t dbms_type) {
  if (column.type != DB_CT_XML) return false;
  if (dbms_type == SQLT_NTY) return true;
  return registration && registration->registration_id > 0 && (registration->object_flags & DB_REG_NATIVE_XML);
}

void db_xml_stream_values_release(DB_STREAM* s) {
  if (!s || !s->xml_values) return;
  db_xml_stream_values_free(s->xml_values);
  delete s->xml_values;
  s->xml_values = nullptr;
}

int32_t db_xml_native_binds_init(DB_STREAM* s, int16_t count, const VYRWCHAR* const* names,
                                 const std::vector<bool>& native, int32_t* found) {
  *found = 0;
  db_xml_stream_values_release(s);
  int32_t n = 0;
  for (int16_t i = 0; i < count && size_t(i) < native.size(); ++i) n += native[size_t(i)] ? 1 : 0;
  if (n == 0) return 0;
  OraXmlStreamValues* r = nullptr;
  if (int32_t rc = stream_record(s, &r)) return rc;
  for (int16_t i = 0; i < count; ++i) {
    if (!native[size_t(i)]) continue;
    const size_t before = r->binds.size();
    if (int32_t rc = db_xml_add_stream_column(r, count, names ? names[i] : nullptr)) return rc;
    // A column named twice shares the slot its name has (slots and names go in step).
    size_t slot = before;
    if (r->binds.size() == before && names && names[i])
      for (size_t k = 0; k < r->names.size(); ++k)
        if (vyr::core::wequal_nocase(r->names[k], names[i])) {
          slot = k;
          break;
        }
    if (slot >= r->binds.size()) return QO_INVALID_PARAM_VALUE;
    r->column_map[size_t(i)] = int16_t(slot);
  }
  *found = n;
  return 0;
}

bool db_xml_native_bound(const DB_STREAM* s, int32_t column) {
  const OraXmlStreamValues* r = s ? s->xml_values : nullptr;
  const int32_t slot = slot_of(r, column);
  return slot >= 0 && size_t(slot) < r->binds.size();
}

int32_t db_bind_native_xml_column(DB_STREAM* s, DB_VYA* vya, const char* name, int32_t column) {
  OraXmlStreamValues* r = s ? s->xml_values : nullptr;
  const int32_t slot = slot_of(r, column);
  if (slot < 0 || size_t(slot) >= r->binds.size()) return QO_NOT_XML_COLUMN;
  OraXmlBindSlot& b = r->binds[size_t(slot)];
  b.indicator_at = &b.indicator;
  if (db_stream_bind_xmltype(s, vya, name, reinterpret_cast<void**>(&b.document), &b.indicator_at) != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, vya);
    db_stream_set_dbms_error(s, &e);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int32_t db_xml_copy_native_values(DB_STREAM* s, const int16_t* indicators, void* const* values) {
  OraXmlStreamValues* r = s ? s->xml_values : nullptr;
  if (!r || r->binds.empty()) return 0;
  for (size_t i = 0; i < r->column_map.size(); ++i) {
    const int32_t slot = r->column_map[i];
    if (slot < 0 || size_t(slot) >= r->binds.size()) continue;
    const auto* blob = static_cast<const DB_BLOB_VALUE*>(values[i]);
    const bool none = indicators[i] == DB_IND_NULL || !blob || !blob->data || blob->length <= 0;
    const OraXmlDocValue doc{0, none ? 0 : blob->length, none ? nullptr : blob->data};
    const int32_t rc = db_xml_bind_xmltype(s, r, none ? nullptr : &doc, slot);
    // The context names no more than its error number: the parser's refusal.
    if (rc == QO_FAILURE) return db_xml_refused_document(s, r->last_error);
    if (rc != 0) return rc;
  }
  return 0;
}

int32_t db_xml_native_query_init(DB_STREAM* s, const std::vector<std::pair<std::u16string, std::u16string>>& searches) {
  db_xml_stream_values_release(s);
  if (searches.empty()) return 0;
  try {
    std::vector<OraXmlExists> predicates;
    for (const auto& [column, xpath] : searches) predicates.push_back({column, xpath});
    std::u16string where;
    if (int32_t rc = db_xml_add_xmlexists_predicates(predicates, &where)) return rc;
    OraXmlStreamValues* r = nullptr;
    if (int32_t rc = stream_record(s, &r)) return rc;
    const size_t a = where.find_first_not_of(u' '), b = where.find_last_not_of(u' ');
    r->exists = a == std::u16string::npos ? std::u16string() : where.substr(a, b + 1 - a);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

const std::u16string* db_xml_native_query_condition(const DB_STREAM* s) {
  const OraXmlStreamValues* r = s ? s->xml_values : nullptr;
  return r && !r->exists.empty() ? &r->exists : nullptr;
}

int32_t db_xml_native_define(DB_STREAM* s, DB_VYA* vya, int32_t position, int32_t column_count, int32_t rows,
                             bool first) {
  OraXmlStreamValues* r = nullptr;
  if (int32_t rc = stream_record(s, &r)) return rc;
  // The slots of the statement defined before go; the query's condition stays.
  if (first) {
    for (OraXmlFetchSlot& f : r->fetches)
      for (xmldocnode*& d : f.documents)
        if (d) {
          ::XmlFreeDocument(r->context, d);
          d = nullptr;
        }
    r->fetches.clear();
    r->column_map.assign(r->column_map.size(), -1);
  }
  const size_t before = r->fetches.size();
  if (int32_t rc = db_xml_add_xmltype_slot(r, rows, column_count)) return rc;
  if (r->fetches.size() == before || position < 0 || position >= column_count) return QO_INVALID_PARAM_VALUE;
  OraXmlFetchSlot& f = r->fetches.back();
  f.null_at.assign(size_t(rows), nullptr);
  r->column_map[size_t(position)] = int16_t(before);
  return db_stream_define_xmltype(s, vya, position, reinterpret_cast<void**>(f.documents.data()), f.null_at.data());
}

int32_t db_xml_native_fetch(DB_STREAM* s, int32_t position, int32_t row, DB_BLOB_VALUE* value, bool* null) {
  *null = true;
  OraXmlStreamValues* r = s ? s->xml_values : nullptr;
  const int32_t slot = slot_of(r, position);
  if (slot < 0 || size_t(slot) >= r->fetches.size()) return QO_NOT_XML_COLUMN;
  OraXmlFetchSlot& f = r->fetches[size_t(slot)];
  if (row < 0 || size_t(row) >= f.documents.size()) return QO_INVALID_PARAM_VALUE;
  // A document the fetch just put in the slot: its indicator is the define's.
  if (f.documents[size_t(row)]) {
    const auto* ind = static_cast<const int16_t*>(f.null_at[size_t(row)]);
    f.indicators[size_t(row)] = ind && *ind == -1 ? int16_t(-1) : int16_t(0);
  }
  OraXmlDocValue doc;
  if (int32_t rc = db_xml_fetch_xmltype(s, r, slot, row, &doc)) return rc;
  if (!doc.data) return 0;
  const size_t total = size_t(doc.length) + size_t(vyr::core::kXmlDocHeaderSize);
  if (total > size_t(INT32_MAX)) return QO_OUT_OF_MEMORY;
  if (value) {
    if (!value->data || int64_t(total) > value->capacity) {
      void* p = std::realloc(value->data, total);
      if (!p) return QO_OUT_OF_MEMORY;
      value->data = static_cast<uint8_t*>(p);
      value->capacity = int32_t(total);
    }
    std::memcpy(value->data, doc.data, total);
    value->length = int32_t(total);
  }
  *null = false;
  return 0;
}

}  // namespace vyr::ora
