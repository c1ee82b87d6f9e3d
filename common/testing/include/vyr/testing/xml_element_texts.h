// The text of one element of each stored document of a listing, read by parsing the
// documents with the engine's parser: the form a bed gives when its DBMS's own XML
// functions are not at hand.
#pragma once

#include <algorithm>
#include <string>

#include "vyr/common/xml_parse.h"
#include "vyr/core/wstring.h"

namespace vyr::testing {

// `rows`: "key\x1fdocument" rows joined by '\x1e' (an empty document for NULL). The
// answer: "key:text" joined by '|', "key:NULL" for a row without a document or without
// the element; "ERROR: ..." for a listing error or a stored document that is not well
// formed.
inline std::string xml_element_texts_of(const std::string& rows, const std::string& element) {
  if (rows.rfind("ERROR", 0) == 0) return rows;
  std::string out;
  for (size_t at = 0, end; at < rows.size(); at = end + 1) {
    end = std::min(rows.find('\x1e', at), rows.size());
    const std::string row = rows.substr(at, end - at);
    const size_t sep = row.find('\x1f');
    if (sep == std::string::npos) return "ERROR: a row without its document: " + row;
    const std::string doc = row.substr(sep + 1);
    std::string text = "NULL";
    if (!doc.empty()) {
      DB_XML_TAG_VALUE_LIST values{};
      char encoding[DB_XML_ENCODING_LEN] = {};
      if (DB_xml_parse_doc(nullptr, doc.data(), doc.size(), nullptr, 1, &values, nullptr, nullptr, nullptr,
                           encoding) != 0)
        return "ERROR: a stored document is not well formed: " + doc;
      for (const DB_XML_TAG_VALUE* v = values.first; v; v = v->next)
        if (v->tag_path && v->text && vyr::core::utf16_to_utf8(vyr::core::wstr(v->tag_path)) == element) {
          text = vyr::core::utf16_to_utf8(vyr::core::wstr(v->text));
          break;
        }
      DB_xml_free_tag_values(values.first, values.count);
    }
    out += (out.empty() ? "" : "|") + row.substr(0, sep) + ":" + text;
  }
  return out;
}

}  // namespace vyr::testing
