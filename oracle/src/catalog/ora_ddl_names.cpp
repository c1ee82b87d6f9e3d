/*
 * Vets a DDL identifier by splitting it at the last dot outside quotes and putting each side
 * through one part check, the first failure winning. Plain parts are judged here by character and
 * length; quoted ones go on to the catalogue's identifier parser.
 */
#include "catalog/ora_ddl_names.h"

#include <string>

#include "catalog/ora_names.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

bool ddl_plain_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#';
}

int ddl_part_check(std::u16string_view part) {
  // Catches the empty side of "A." or ".B" and keeps front() below valid.
  if (part.empty()) return QO_INVALID_NAME;
  if (part.front() != u'"') {
    for (char16_t c : part)
      if (!ddl_plain_char(c)) return QO_INVALID_NAME;
    return part.size() > kTablePartUnits ? QO_NAME_TOO_LONG : 0;
  }
  for (char16_t c : part)
    if (c < 0x20 || c == 0x7f || c == u';') return QO_INVALID_NAME;
  std::u16string out;
  return db_identifier_part(part, kTablePartUnits, &out);
}

}  // namespace

int db_ddl_name_check(std::u16string_view name) {
  const size_t dot = db_last_dot_outside_quotes(name);
  if (dot == std::u16string_view::npos) return ddl_part_check(name);
  // With A.B.C the left side is A.B, which fails because a dot is no plain character.
  if (int rc = ddl_part_check(name.substr(0, dot))) return rc;
  return ddl_part_check(name.substr(dot + 1));
}

}  // namespace vyr::ora
