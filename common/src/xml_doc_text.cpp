// UTF-16 documents back in their declared encoding.
#include "vyr/common/xml_doc_text.h"

#include <cstring>

#include "vyr/backend/xml.h"
#include "vyr/common/codepage.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"

std::string db_xml_encoding_narrow(const std::u16string& name) {
  std::string out;
  for (char16_t c : name) out += c < 0x80 ? char(c) : '?';
  return out;
}

namespace {
struct Converter {
  UConverter* cnv = nullptr;
  ~Converter() {
    if (cnv) MUB_svr_ucnvClose(cnv);
  }
};
}  // namespace

const char* db_xml_byte_order_mark(const uint8_t* d, int32_t n) {
  if (!d) return nullptr;
  if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF) return "UTF-32BE";
  if (n >= 4 && d[0] == 0xFF && d[1] == 0xFE && d[2] == 0 && d[3] == 0) return "UTF-32LE";
  if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF) return "UTF-16BE";
  if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) return "UTF-16LE";
  return nullptr;
}

int db_xml_bytes_to_text(const std::string& encoding, const uint8_t* doc, int32_t length, std::u16string* out) {
  if (!out || length < 0 || (length > 0 && !doc)) return QO_INVALID_POINTER;
  try {
    int32_t status = 0;
    Converter c;
    if (!(c.cnv = MUB_svr_ucnvOpen(encoding.c_str(), &status))) return status ? status : QO_FAILURE;
    // One UTF-16 unit per byte at most; the converter says when more room is needed.
    std::u16string buf(size_t(length) + 1, u'\0');
    int32_t needed = 0;
    int rc = MUB_svr_ucnvToWChars(c.cnv, buf.data(), int32_t(buf.size()), reinterpret_cast<const char*>(doc), length,
                                  &needed);
    if (rc == QO_ICU_CAPACITY && needed > 0) {
      buf.assign(size_t(needed) + 1, u'\0');
      rc = MUB_svr_ucnvToWChars(c.cnv, buf.data(), int32_t(buf.size()), reinterpret_cast<const char*>(doc), length,
                                &needed);
    }
    if (rc) return rc;
    buf.resize(size_t(needed));
    *out = std::move(buf);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_text_to_doc(std::u16string_view text, std::string* out) {
  if (!out) return QO_INVALID_POINTER;
  try {
    const std::u16string s(text);
    DbXmlEncodingAttr a;
    std::string name = db_xml_find_encoding(s, true, &a) ? db_xml_encoding_narrow(a.name) : std::string();
    if (name.empty()) name = "UTF-8";
    int32_t status = 0;
    Converter c;
    if (!(c.cnv = MUB_svr_ucnvOpen(name.c_str(), &status))) return status ? status : QO_FAILURE;
    UConverter* cnv = c.cnv;
    // Preflight: UTF-8 and other multi-byte sets need more bytes than the UTF-16 text has.
    int32_t needed = 0;
    std::string buf(s.size() * 2 + 1, '\0');
    int rc = MUB_svr_ucnvFromWChars(cnv, buf.data(), int32_t(buf.size()), s.data(), int32_t(s.size()), &needed);
    if (rc == QO_ICU_CAPACITY && needed > 0) {
      buf.assign(size_t(needed) + 1, '\0');
      rc = MUB_svr_ucnvFromWChars(cnv, buf.data(), int32_t(buf.size()), s.data(), int32_t(s.size()), &needed);
    }
    if (rc) return rc;
    buf.resize(size_t(needed));
    *out = std::move(buf);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_stored_to_doc(MUB_ZSTREAM* inflate, const std::vector<uint8_t>& stored, int32_t flags,
                         std::vector<uint8_t>* out) {
  if (!out) return QO_INVALID_POINTER;
  try {
    if (flags & DB_XML_UNCOMPRESSED) {
      if (!(flags & (DB_XML_DOC_TEXT | DB_XML_DOC_WIDE))) {
        *out = stored;
        return 0;
      }
      std::u16string text(stored.size() / 2, u'\0');
      std::memcpy(text.data(), stored.data(), text.size() * 2);
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      std::string bytes;
      if (int rc = db_xml_text_to_doc(text, &bytes)) return rc;
      out->assign(bytes.begin(), bytes.end());
      return 0;
    }
    int32_t length = 0;
    bool plain = false;
    if (!vyr::core::xml_doc_header_read(stored.data(), int64_t(stored.size()), &length, &plain))
      return QO_INTEGRITY_VIOLATION;
    const uint8_t* payload = stored.data() + vyr::core::kXmlDocHeaderSize;
    const int64_t payload_size = int64_t(stored.size()) - vyr::core::kXmlDocHeaderSize;
    if (plain) {
      if (payload_size != length) return QO_INTEGRITY_VIOLATION;
      out->assign(payload, payload + payload_size);
      return 0;
    }
    out->assign(size_t(length), 0);
    if (length == 0) return 0;
    int64_t got = 0;
    if (int rc = MUB_inflate(inflate, payload, payload_size, out->data(), length, &got)) return rc;
    return got == length ? 0 : QO_INTEGRITY_VIOLATION;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
