#include "tables/db2_xml_pattern_indexes.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// A pattern as the text of a string literal.
Text quoted_pattern(const Text& pattern) {
  Text out = u"'";
  for (char16_t c : pattern) out += c == u'\'' ? Text(u"''") : Text(1, c);
  return out + u"'";
}

// The catalogue's SQL type of a key: a type name of words (letters, digits, blanks).
bool type_word(const Text& type) {
  if (type.empty()) return false;
  for (char16_t c : type)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'_'))
      return false;
  return true;
}

}  // namespace

int db_table_duplicate_xml_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                                   int32_t naming) {
  const Text object = vyr::core::wstr(target);
  if (!db_table_name_as_given(object)) return QO_INVALID_NAME;
  std::vector<Db2XmlPatternIndex> indexes;
  if (int rc = db_table_get_xml_pattern_indexes(inst, source, nullptr, &indexes)) return rc;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const Db2XmlPatternIndex& x = indexes[i];
    if (!type_word(x.data_type)) return QO_INVALID_PARAM_VALUE;
    Text type;
    if (!vyr::core::wequal_nocase(x.data_type, u"VARCHAR"))
      type = u" " + x.data_type + u" ";
    else if (x.hashed == u"Y")
      type = u" " + x.data_type + u" Hashed ";
    else
      type = u" " + x.data_type + u"(" + vyr::core::widen(std::to_string(x.length)) + u") ";
    if (x.type_model == u"R") type += u" REJECT INVALID VALUES ";
    const Text index = db_delimited_identifier(x.name + (naming == 1 ? Text(u"_a")
                                                                     : u"_" + vyr::core::widen(std::to_string(i))));
    const Text column = db_delimited_identifier(x.column);
    if (index.empty() || column.empty()) return QO_INVALID_NAME;
    const Text sql = u"CREATE INDEX " + index + u" on " + object + u" (" + column +
                     u") generate key using xmlpattern " + quoted_pattern(x.pattern) + u"  as sql" + type;
    if (int rc = db_execute_ddlsql(inst, sql, true, 3)) return rc;
  }
  return 0;
}

}  // namespace vyr::db2
