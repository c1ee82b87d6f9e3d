// UTF-16 documents back in their declared encoding.
#include "vyr/common/xml_doc_text.h"

#include "vyr/common/codepage.h"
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
