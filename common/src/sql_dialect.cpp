// Writing SQL in a DBMS's dialect: markers, quoted and folded names, type names and
// temporary tables.
#include "vyr/common/sql_dialect.h"

#include <string>

#include "vyr/column_def.h"
#include "vyr/core/wstring.h"

namespace vyr::common {

namespace {

std::u16string ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// printf's %s and %d as the dialect's templates use them; a template holds nothing else
// that printf would read.
std::u16string fill(const char* pattern, std::u16string_view first, std::u16string_view second) {
  std::u16string out;
  int next = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
      out += next++ == 0 ? first : second;
      ++p;
    } else {
      out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    }
  }
  return out;
}

}  // namespace

std::u16string sql_marker(const SqlDialect& d, int n) {
  switch (d.markers) {
    case MarkerStyle::Question: return u"?";
    case MarkerStyle::Dollar: return u"$" + ascii(std::to_string(n));
    case MarkerStyle::Named: return u":" + ascii(std::to_string(n));
  }
  return u"?";
}

std::u16string sql_quote_identifier(const SqlDialect& d, std::u16string_view name) {
  std::u16string out(1, d.quote_open);
  for (char16_t c : name) {
    out += c;
    if (c == d.quote_close) out += c;
  }
  out += d.quote_close;
  return out;
}

std::u16string sql_fold_identifier(const SqlDialect& d, std::u16string_view name) {
  std::u16string out(name);
  // Engine identifiers are ASCII by the identifier rule; other letters keep their case.
  for (char16_t& c : out) {
    if (d.folding == NameFolding::Upper && c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (d.folding == NameFolding::Lower && c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return out;
}

std::u16string sql_type_name(const SqlDialect& d, int32_t client_type, int32_t size) {
  const char* name = nullptr;
  switch (client_type) {
    case DB_CT_SMALLINT: name = d.types.int16; break;
    case DB_CT_INTEGER: name = d.types.int32; break;
    case DB_CT_INT64: name = d.types.int64; break;
    case DB_CT_FLOAT: name = d.types.float32; break;
    case DB_CT_DOUBLE: name = d.types.float64; break;
    case DB_CT_STRING:
    case DB_CT_NSTRING: name = d.types.text; break;
    case DB_CT_CLOB:
    case DB_CT_NCLOB: name = d.types.long_text; break;
    case DB_CT_BLOB: name = d.types.bytes; break;
    case DB_CT_DATE: name = d.types.timestamp; break;
    default: break;
  }
  if (!name) return std::u16string();
  return fill(name, ascii(std::to_string(size)), u"");
}

std::u16string sql_temporary_table_name(const SqlDialect& d, std::u16string_view name) {
  return ascii(d.temporary_prefix ? d.temporary_prefix : "") + std::u16string(name);
}

std::u16string sql_temporary_table(const SqlDialect& d, std::u16string_view name, std::u16string_view columns) {
  return fill(d.temporary_table, sql_temporary_table_name(d, name), columns);
}

}  // namespace vyr::common
