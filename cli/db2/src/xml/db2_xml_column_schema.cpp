/*
 * Joins the given table and column names into one query text, runs it on its own cursor and copies
 * the schema name it finds into the caller's buffer.
 */
#include "xml/db2_xml_column_schema.h"

#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/db2_xml_schema_name_form.h"

namespace vyr::db2 {

int db_xmlcolumn_get_schema_name(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, VYRWCHAR* name,
                                 size_t size) {
  if (size) name[0] = 0;
  // The column is upper-cased and put in statement form, while the table goes into the text as
  // given, so both are checked before anything is prepared.
  const std::u16string object = vyr::core::wstr(table), col = db_statement_part(db_ascii_upper(vyr::core::wstr(column)));
  if (!db_table_name_as_given(object) || col.empty()) return QO_INVALID_NAME;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kXmlSchemaNameSelect + object + kXmlSchemaNameJoin + col + kXmlSchemaNameTail, {},
                         false);
  if (rc == 0) rc = st.execute();
  std::u16string kept;
  while (rc == 0) {
    std::u16string found;
    bool null = false;
    if ((rc = calls.text(st, 1, &null, &found)) != 0) break;
    // A null row resets the result to empty. When kXmlSchemaNameLastRow is set, the loop reads on
    // and a later row replaces an earlier one.
    kept = null ? std::u16string() : found;
    if (!kXmlSchemaNameLastRow) break;
    rc = st.fetch();
  }
  // Running out of rows is the normal end of the loop; with no row at all the name is empty and
  // the call returns 0.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  vyr::core::wcopy(name, size, kept);
  return 0;
}

}  // namespace vyr::db2
