/*
 * Reads a table's XML pattern indexes from the catalogue into records and builds a CREATE INDEX
 * statement from each record to repeat the index on another table. The duplicating call runs the
 * reader first and holds the complete list before its first DDL statement, so a failed read
 * creates nothing. Names are delimited, patterns quoted and type names checked on their way into
 * the statement text, since DDL takes no parameter markers for them.
 */
#include "tables/db2_xml_pattern_indexes.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_names.h"
#include "tables/db2_xml_pattern_form.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// A pattern as the text of a string literal.
Text quoted_pattern(const Text& pattern) {
  // Quotes are doubled inside the literal: /a[@b='x'] becomes '/a[@b=''x'']'.
  Text out = u"'";
  for (char16_t c : pattern) out += c == u'\'' ? Text(u"''") : Text(1, c);
  return out + u"'";
}

// The catalogue's SQL type of a key: a type name of words (letters, digits, blanks).
bool type_word(const Text& type) {
  // The type is written into the DDL unquoted, so DOUBLE passes while VARCHAR(10) fails on its
  // parenthesis.
  if (type.empty()) return false;
  for (char16_t c : type)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'_'))
      return false;
  return true;
}

}  // namespace

int db_table_get_xml_pattern_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                     std::vector<Db2XmlPatternIndex>* out) {
  out->clear();
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  const bool one = column && column[0];
  // The table's own owner: another owner's table keeps its indexes under its schema.
  std::vector<Text> binds = db_xml_pattern_binds(inst, name);
  // The column joins the list before params is sized from it, so markers, parameters and values
  // stay equal in number.
  if (one) binds.push_back(vyr::core::wstr(column));
  const std::vector<vyr::common::CursorParam> params(binds.size(), {DB_CT_NSTRING, 128});
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, db_xml_pattern_query(one), params, false);
  for (size_t i = 0; rc == 0 && i < binds.size(); ++i) rc = st.setWString(int16_t(i + 1), 0, binds[i].c_str());
  const std::array<int, 8>& at = kXmlPatternColumns;
  // A failed prepare or bind skips execute and the loop. A table without such indexes ends at once
  // with QO_NO_MORE_ROWS, which gives 0 and an empty list.
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    Db2XmlPatternIndex r;
    bool null = false;
    int64_t length = 0;
    // The order must match the first six entries of kXmlPatternColumns: f = 3 reads result column
    // 4 into type_model.
    std::u16string* texts[] = {&r.column, &r.schema, &r.name, &r.type_model, &r.data_type, &r.hashed};
    for (int f = 0; f < 6; ++f)
      if (at[f]) calls.text(st, at[f], &null, texts[f]);
    if (at[6]) calls.int64(st, at[6], &null, &length);
    if (at[7]) calls.text(st, at[7], &null, &r.pattern);
    r.length = int32_t(length);
    out->push_back(std::move(r));
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  out->clear();
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

int db_table_duplicate_xml_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                                   int32_t naming) {
  const Text object = vyr::core::wstr(target);
  // The target goes into the DDL as it was given, so it is checked before anything is read.
  if (!db_table_name_as_given(object)) return QO_INVALID_NAME;
  std::vector<Db2XmlPatternIndex> indexes;
  if (int rc = db_table_get_xml_pattern_indexes(inst, source, nullptr, &indexes)) return rc;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const Db2XmlPatternIndex& x = indexes[i];
    if (!type_word(x.data_type)) return QO_INVALID_PARAM_VALUE;
    Text type;
    // Only an unhashed VARCHAR carries its length: length 50 gives " VARCHAR(50) ", hashed gives "
    // VARCHAR Hashed ", and DOUBLE gives " DOUBLE ".
    if (!vyr::core::wequal_nocase(x.data_type, u"VARCHAR"))
      type = u" " + x.data_type + u" ";
    else if (x.hashed == u"Y")
      type = u" " + x.data_type + u" Hashed ";
    else
      type = u" " + x.data_type + u"(" + vyr::core::widen(std::to_string(x.length)) + u") ";
    if (x.type_model == u"R") type += u" REJECT INVALID VALUES ";
    // With naming 1, IX becomes IX_a; otherwise the suffix is the record's position in the list,
    // so the first becomes IX_0.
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
