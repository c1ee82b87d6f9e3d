/*
 * Checks tag paths and index data types before they are used. The path checker walks the text step
 * by step and returns a detail code with a position counted from 1, relying on the character test
 * to step over surrogate pairs. The exported functions wrap such checks: they record the details
 * in the instance's error record when there is an instance, and return one general code.
 */
#include <vyr/common/xpath_validate.h>

#include <vyr/common/codepage.h>
#include <vyr/common/state.h>
#include <vyr/errors.h>

#include <cstring>
#include <string>

// -346 doubles as the detail code of a lone '*' or '.' step.
constexpr int32_t kLoneWildcard = QO_XML_VALIDATION_SCHEMA;

// A surrogate pair is joined first: D83D DE00 becomes 0x1F600 with units = 2. Zero-width and
// text-direction marks count as name characters too.
bool db_xpath_is_name_char(const VYRWCHAR* p, int32_t* units) {
  int32_t n = 1;
  int32_t cp = p[0];
  if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
    cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
    n = 2;
  }
  if (units) *units = n;
  if (MUB_wisalnum(cp)) return true;
  return (p[0] >= 0x200B && p[0] <= 0x200F) || (p[0] >= 0x202A && p[0] <= 0x202E);
}

int32_t db_xpath_check_tag_path(DB_INSTANCE*, const VYRWCHAR* path, int32_t* error_position) {
  if (error_position) *error_position = 0;
  if (!path) return QO_INVALID_POINTER;
  auto fail = [&](int32_t code, size_t index) {
    if (error_position) *error_position = static_cast<int32_t>(index + 1);
    return code;
  };
  size_t n = std::char_traits<char16_t>::length(path);
  bool seen_descendant = false;
  size_t i = 0;
  while (i < n) {
    // The leading slash is optional, so "a/b" and "/a/b" both pass. An empty path never enters the
    // loop and is valid.
    if (path[i] == u'/') ++i;
    bool after_descendant = false;
    if (i < n && path[i] == u'/') {
      // Only one "//" per path; the error points just past the second one.
      if (seen_descendant) return fail(QO_XPATH_INVALID_CHAR, i + 1);
      seen_descendant = true;
      after_descendant = true;
      ++i;
    }
    size_t start = i;
    while (i < n && path[i] != u'/') {
      int32_t units = 1;
      // Non-ASCII units are mapped to 0x80, which is not in the list, so strchr cannot match them
      // by a truncated value.
      if (!db_xpath_is_name_char(path + i, &units) && !std::strchr("!#$*-.:@_", path[i] < 0x80 ? path[i] : 0x80)) {
        return fail(QO_XPATH_INVALID_CHAR, i);
      }
      i += units;
    }
    // A trailing slash is an empty step too: "/a/" reports position 3, the slash itself.
    if (i == start) return fail(QO_XPATH_EMPTY_STEP, i < n ? i : (n ? n - 1 : 0));
    if (i - start == 1) {
      if (path[start] == u'*' && after_descendant && i == n) return 0;
      if (path[start] == u'*' || path[start] == u'.') return fail(kLoneWildcard, start);
    }
  }
  return 0;
}

extern "C" {

VYR_EXPORT int32_t DB_xpath_validate_tag(DB_INSTANCE* instance, const VYRWCHAR* path) {
  if (!path) return QO_INVALID_POINTER;
  int32_t pos = 0;
  int32_t rc = db_xpath_check_tag_path(instance, path, &pos);
  if (rc == 0) return 0;
  if (instance) {
    // The path up to and including the offending character, at most its last 255.
    std::u16string upto(path, static_cast<size_t>(pos));
    if (upto.size() > 255) upto.erase(0, upto.size() - 255);
    db_xerr_set(&common_state(instance)->xerr, QO_XML_VALIDATION, rc, upto.c_str(), u"");
  }
  return QO_XML_VALIDATION;
}

VYR_EXPORT int32_t DB_xmlindex_validate_datatype(DB_INSTANCE* instance, int32_t data_type) {
  if (data_type >= 1 && data_type <= 3) return 0;
  if (instance) {
    db_xerr_set_a(&common_state(instance)->xerr, QO_XML_INVALID_DATATYPE, 0, std::to_string(data_type).c_str());
  }
  return QO_XML_INVALID_DATATYPE;
}

}  // extern "C"
