#include "stream/mss_where_attributes.h"

#include "vyr/core/wstring.h"

namespace vyr::sqlserver {

namespace {

bool name_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'@' ||
         c == u'#' || c == u'$' || c >= 0x80;
}

bool matches_at(std::u16string_view text, size_t at, std::u16string_view word) {
  if (at + word.size() > text.size()) return false;
  return vyr::core::wequal_nocase(text.substr(at, word.size()), word);
}

struct Attribute {
  const char16_t* name;
  const char16_t* method;
};
constexpr Attribute kAttributes[] = {{u"area", u"STArea()"}, {u"len", u"STLength()"}, {u"numofpts", u"STNumPoints()"}};

}  // namespace

size_t db_where_quoted_end(std::u16string_view where, size_t at) {
  const char16_t c = where[at];
  const char16_t close = c == u'[' ? u']' : c;
  size_t j = at + 1;
  while (j < where.size()) {
    if (where[j] == close) {
      if (j + 1 < where.size() && where[j + 1] == close) {
        j += 2;
        continue;
      }
      break;
    }
    ++j;
  }
  return j < where.size() ? j + 1 : j;
}

std::u16string db_where_map_geometry_attributes(std::u16string_view where, std::u16string_view spatial_column) {
  std::u16string out;
  out.reserve(where.size());
  const std::u16string prefix = std::u16string(spatial_column) + u".";
  size_t i = 0;
  while (i < where.size()) {
    const char16_t c = where[i];
    // A literal or a quoted name is copied whole: its text is the caller's data.
    if (c == u'\'' || c == u'"' || c == u'[') {
      const size_t end = db_where_quoted_end(where, i);
      out.append(where.substr(i, end - i));
      i = end;
      continue;
    }
    const bool starts_name = i == 0 || (!name_char(where[i - 1]));
    if (starts_name && !spatial_column.empty() && matches_at(where, i, prefix)) {
      const size_t at = i + prefix.size();
      bool replaced = false;
      for (const Attribute& a : kAttributes) {
        const std::u16string_view name(a.name);
        const size_t end = at + name.size();
        if (matches_at(where, at, name) && (end == where.size() || !name_char(where[end]))) {
          out.append(where.substr(i, prefix.size()));
          out.append(a.method);
          i = end;
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace vyr::sqlserver
