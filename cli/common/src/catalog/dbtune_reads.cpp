/*
 * Reads the dbtune table for its keyword names or for keyword records, optionally narrowed to one
 * keyword or one parameter. Both functions clear the outputs, prepare a cursor, and pass it
 * unexecuted to a builder from dbtune_rows.h, which runs it and allocates the result.
 */
#include "vyr/cli/catalog/dbtune_reads.h"

#include <span>

#include "vyr/cli/catalog/dbtune_rows.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int dbtune_get_keywords(DB_INSTANCE* inst, const PrimaryCalls& calls, const std::u16string& table,
                        VYRWCHAR*** keywords, int32_t* count) {
  if (keywords) *keywords = nullptr;
  if (count) *count = 0;
  if (!inst || !keywords || !count) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor stmt;
  if (int rc = calls.prepare(stmt, inst, u"SELECT DISTINCT keyword FROM " + table, {}, false)) return rc;
  return dbtune_keyword_names(calls, stmt, keywords, count);
}

int dbtune_get_list(DB_INSTANCE* inst, const PrimaryCalls& calls, const std::u16string& table,
                    const VYRWCHAR* keyword, const VYRWCHAR* parameter, DBTUNE_KEYWORD_INFO*** out,
                    int32_t* out_count) {
  if (out) *out = nullptr;
  if (out_count) *out_count = 0;
  if (!inst || !out || !out_count) return QO_INVALID_POINTER;
  const bool by_keyword = keyword && keyword[0];
  // A parameter without a keyword is ignored, and the whole table is listed.
  const bool by_parameter = by_keyword && parameter && parameter[0];
  std::u16string sql = u"SELECT keyword, parameter_name, config_string FROM " + table;
  // The list builder joins consecutive rows of a keyword, so the unfiltered read must be ordered
  // by it.
  if (by_parameter) sql += u" WHERE keyword = ? AND parameter_name = ?";
  else if (by_keyword) sql += u" WHERE keyword = ?";
  else sql += u" ORDER BY keyword";
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, DBTUNE_NAME_LEN}, {DB_CT_NSTRING, DBTUNE_NAME_LEN}};
  vyr::odbc::CliCursor stmt;
  // The span is cut to the markers in the text: 2, 1 or 0.
  int rc = calls.prepare(stmt, inst, sql, std::span(params, by_parameter ? 2 : by_keyword ? 1 : 0), false);
  if (rc == 0 && by_keyword) rc = calls.set_text(stmt, 1, vyr::common::db_dbtune_keyword_name(keyword));
  if (rc == 0 && by_parameter) rc = calls.set_text(stmt, 2, vyr::common::db_dbtune_keyword_name(parameter));
  if (rc != 0) return rc;
  return dbtune_keyword_list(calls, stmt, out, out_count);
}

}  // namespace vyr::cli
