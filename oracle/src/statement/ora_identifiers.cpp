/*
 * Decides whether a bare name can stand unquoted in Oracle SQL and, through db_sql_identifier,
 * quotes it only when it cannot. db_schema_name_check stands apart from that path: it turns a name
 * down instead of escaping it.
 */
#include "statement/ora_identifiers.h"

#include "vyr/common/codepage.h"
#include "vyr/errors.h"

namespace vyr::ora {

bool db_name_needs_quotes(std::u16string_view name) {
  if (name.empty()) return false;
  const char16_t first = name[0];
  if ((first >= u'0' && first <= u'9') || first == u'_' || first == u'#' || first == u'$') return true;
  static constexpr std::u16string_view kSpecial = u" !\"%&'()*+,-./:;<=>?@[]\\^`{|}~";
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F || kSpecial.find(c) != std::u16string_view::npos) return true;
  // A lower-case letter, in any script: Oracle would fold it unquoted.
  std::u16string upper(name);
  // Upper-casing can lengthen a text, as "ß" may become "SS", so the buffer holds three units for
  // each one of the name, and one over.
  upper.resize(name.size() * 3 + 1, u'\0');
  int32_t needed = 0;
  // When the conversion fails, only a to z still count as lower case.
  if (MUB_wstrToUpper(upper.data(), int32_t(upper.size()), "", &needed) != 0) {
    for (char16_t c : name)
      if (c >= u'a' && c <= u'z') return true;
    return false;
  }
  return std::u16string_view(upper.data(), size_t(needed)) != name;
}

std::u16string db_quote_identifier(std::u16string_view bare) {
  std::u16string out = u"\"";
  for (char16_t c : bare) {
    out += c;
    if (c == u'"') out += c;
  }
  return out + u"\"";
}

int db_schema_name_check(std::u16string_view name) {
  if (name.empty()) return QO_INVALID_NAME;
  for (char16_t ch : name)
    if (ch < 0x20 || ch == 0x7f || ch == u'"') return QO_INVALID_NAME;
  return 0;
}

std::u16string db_sql_identifier(std::u16string_view name) {
  return db_name_needs_quotes(name) ? db_quote_identifier(name) : std::u16string(name);
}

}  // namespace vyr::ora
