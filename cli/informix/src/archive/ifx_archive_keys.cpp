/*
 * Rebuilds a table's primary key, unique constraints and unique indexes with KWX_TO_DATE as their
 * last column, or without it. S_rebuild_unique_keys counts each kind and calls the rebuild for
 * those the table has. A rebuild reads the names from the Informix catalogue, gets each key's
 * column list from S_get_index_key_columns, then drops the object and creates it again under its
 * old name. The DDL runs in the open transaction and commits nothing, so after a failure some keys
 * may have changed already and the caller has to roll back.
 */
#include "archive/ifx_archive_keys.h"

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr const char16_t* kToDate = u"KWX_TO_DATE";

// Ends inside an open quote: the caller appends the kind and the closing quote, as in P'. The join
// on idxname pairs a constraint with the index that carries its key.
constexpr const char16_t* kConstraintsFrom =
    u" FROM   informix.systables st ,   informix.sysindices si ,   informix.sysconstraints so  WHERE st.owner = ?  AND "
    u"st.tabname = ?  AND st.tabid = si.tabid  AND si.idxname = so.idxname  AND so.constrtype = '";
// The outer join with constrname IS NULL keeps the unique indexes that belong to no constraint.
// Those of constraints are handled by rebuild_constraints, so no key is rebuilt twice.
constexpr const char16_t* kUniqueIndexesFrom =
    u" FROM    informix.systables st ,    informix.sysindices si      LEFT OUTER JOIN informix.sysconstraints so        "
    u"ON ( si.idxname = so.idxname )  WHERE st.owner = ?  AND st.tabname = ?  AND st.tabid = si.tabid  AND si.idxtype "
    u"= 'U'  AND so.constrname IS NULL ";

// The rows of a catalogue query over the table (owner and table bound first, then the
// texts given), each row's first `columns` columns as texts; all read before any DDL
// runs on the connection.
int read_rows(DB_INSTANCE* inst, const Text& sql, const std::vector<Text>& binds, int columns,
              std::vector<std::vector<Text>>* rows) {
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  // Owner and table are always the first two binds; a third, such as the index name, gets a
  // parameter of its own here. The parameter count has to match the question marks in the text.
  std::vector<vyr::common::CursorParam> params = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 128}};
  for (size_t i = 2; i < binds.size(); ++i) params.push_back({DB_CT_NSTRING, 128});
  vyr::odbc::CliCursor c;
  int rc = calls.prepare(c, inst, sql, params, true);
  for (size_t i = 0; rc == 0 && i < binds.size(); ++i) rc = calls.set_text(c, int(i + 1), binds[i]);
  if (rc == 0) rc = c.execute();
  // execute already stands on the first row, so fetch comes at the end of each round. A query
  // without rows ends in QO_NO_MORE_ROWS and returns 0 with rows left empty.
  for (; rc == 0; rc = c.fetch()) {
    std::vector<Text> row(static_cast<size_t>(columns));
    for (int k = 0; rc == 0 && k < columns; ++k) {
      bool null = false;
      rc = calls.text(c, k + 1, &null, &row[size_t(k)]);
    }
    if (rc == 0) rows->push_back(std::move(row));
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

int count_of(DB_INSTANCE* inst, const Text& sql, const Text& owner, const Text& table, int32_t* count) {
  if (!count) return QO_INVALID_POINTER;
  *count = 0;
  std::vector<std::vector<Text>> rows;
  if (int rc = read_rows(inst, sql, {owner, table}, 1, &rows)) return rc;
  if (!rows.empty()) *count = int32_t(std::stol(std::string(vyr::core::narrow(rows[0][0]))));
  return 0;
}

// A statement that touched no row counts as done, since DDL has none to report.
int ddl(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kKeepOpen);
  return rc == kNoRowTouched ? 0 : rc;
}

// A constraint of the kind ('P' or 'U') dropped and added again over its index's key.
int rebuild_constraints(DB_INSTANCE* inst, const Text& owner, const Text& table, char16_t kind, bool with_to_date) {
  std::vector<std::vector<Text>> found;
  if (int rc = read_rows(inst, u" SELECT so.constrname, si.idxname " + Text(kConstraintsFrom) + kind + u"' ",
                         {owner, table}, 2, &found))
    return rc;
  for (const std::vector<Text>& f : found) {
    const Text& constraint = f[0];
    if (!db_plain_name(constraint)) return QO_INVALID_PARAM_VALUE;
    Text key;
    // The key is read while the old constraint and its index still exist; after the DROP the
    // catalogue may no longer have it. For pk_parcels on id, with_to_date gives PRIMARY KEY ( id,
    // KWX_TO_DATE ) CONSTRAINT pk_parcels.
    if (int rc = S_get_index_key_columns(inst, owner, table, f[1], &key, with_to_date)) return rc;
    if (int rc = ddl(inst, u"ALTER TABLE " + owner + u"." + table + u" DROP CONSTRAINT " + constraint + u" ")) return rc;
    if (int rc = ddl(inst, u"ALTER TABLE " + owner + u"." + table + u" ADD CONSTRAINT " +
                               (kind == u'P' ? u"PRIMARY KEY" : u"UNIQUE") + u" ( " + key + u" ) CONSTRAINT " +
                               constraint))
      return rc;
  }
  return 0;
}

}  // namespace

int S_count_primary_keys(DB_INSTANCE* inst, const Text& owner, const Text& table, int32_t* count) {
  return count_of(inst, u" SELECT COUNT(*) " + Text(kConstraintsFrom) + u"P' ", owner, table, count);
}

int S_count_unique_constraints(DB_INSTANCE* inst, const Text& owner, const Text& table, int32_t* count) {
  return count_of(inst, u" SELECT COUNT(*) " + Text(kConstraintsFrom) + u"U' ", owner, table, count);
}

int S_count_unique_indexes(DB_INSTANCE* inst, const Text& owner, const Text& table, int32_t* count) {
  return count_of(inst, u" SELECT COUNT(*) " + Text(kUniqueIndexesFrom), owner, table, count);
}

// Builds the column list for the new DDL from the index's parts, at most 16 of them. A part is a
// column number, negative when descending, so ABS finds the column and the sign gives DESC. Parts
// 3 and -5, with columns region and year, become region, year DESC, and with_to_date appends
// KWX_TO_DATE. Parts that match no column drop out in the join.
int S_get_index_key_columns(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& index, Text* out,
                            bool with_to_date) {
  if (!out) return QO_INVALID_POINTER;
  // Emptied first and filled only at the end, so a failure never leaves half a key in out.
  out->clear();
  std::vector<std::vector<Text>> parts;
  if (int rc = read_rows(
          inst,
          u" SELECT    sc.colname,    ( CASE WHEN ikeyextractcolno(si.indexkeys,i.indexpart) < 0      THEN 0      ELSE 1 "
          u"     END ) AS is_ascending,    (i.indexpart + 1) AS column_sequence  FROM    informix.systables st,    "
          u"informix.sysindices si,    informix.syscolumns sc,    "
          u"TABLE(MULTISET{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}) AS i(indexpart)  WHERE st.owner = ?  AND st.tabname "
          u"= ?  AND si.idxname = ?  AND st.tabid = sc.tabid  AND st.tabid = si.tabid  AND sc.colno = ABS ( "
          u"ikeyextractcolno(si.indexkeys,i.indexpart) )  ORDER BY 3 ",
          {owner, table, index}, 2, &parts))
    return rc;
  Text key;
  for (const std::vector<Text>& p : parts) {
    // Catalogue names may be padded; KWX_TO_DATE is never doubled.
    Text column = p[0];
    while (!column.empty() && column.back() == u' ') column.pop_back();
    // An old KWX_TO_DATE is skipped whatever is asked for, then added last if wanted. The key id,
    // KWX_TO_DATE thus comes out the same with the flag and as id without it, and a repeated run
    // changes nothing.
    if (vyr::core::wequal_nocase(column, kToDate)) continue;
    if (!db_plain_name(column)) return QO_INVALID_PARAM_VALUE;
    if (!key.empty()) key += u", ";
    key += column;
    if (p[1] == u"0") key += u" DESC";
  }
  if (with_to_date) key += key.empty() ? Text(kToDate) : u", " + Text(kToDate);
  // Without KWX_TO_DATE nothing may be left, for instance when the index had no other column;
  // there is no key to create then.
  if (key.empty()) return QO_INVALID_PARAM_VALUE;
  *out = std::move(key);
  return 0;
}

int S_rebuild_primary_key(DB_INSTANCE* inst, const Text& owner, const Text& table, bool with_to_date) {
  return rebuild_constraints(inst, owner, table, u'P', with_to_date);
}

int S_rebuild_unique_constraints(DB_INSTANCE* inst, const Text& owner, const Text& table, int32_t,
                                 bool with_to_date) {
  return rebuild_constraints(inst, owner, table, u'U', with_to_date);
}

int S_rebuild_unique_indexes(DB_INSTANCE* inst, const Text& owner, const Text& table, int32_t, bool with_to_date) {
  std::vector<std::vector<Text>> found;
  if (int rc = read_rows(inst, u" SELECT si.idxname " + Text(kUniqueIndexesFrom), {owner, table}, 1, &found)) return rc;
  for (const std::vector<Text>& f : found) {
    const Text& index = f[0];
    if (!db_plain_name(index)) return QO_INVALID_PARAM_VALUE;
    Text key;
    if (int rc = S_get_index_key_columns(inst, owner, table, index, &key, with_to_date)) return rc;
    // The list of indexes was read in full before this loop, so dropping and creating them does
    // not disturb the query that found them.
    if (int rc = ddl(inst, u"DROP INDEX " + index)) return rc;
    if (int rc = ddl(inst, u"CREATE UNIQUE INDEX " + index + u" ON " + owner + u"." + table + u" ( " + key + u" )"))
      return rc;
  }
  return 0;
}

int S_rebuild_unique_keys(DB_INSTANCE* inst, const Text& owner, const Text& table, bool with_to_date) {
  // The rebuild functions splice owner and table into their DDL without testing them again, so
  // this check has to stay ahead of them.
  if (!db_plain_name(owner) || !db_plain_name(table)) return QO_INVALID_PARAM_VALUE;
  int32_t count = 0;
  if (int rc = S_count_primary_keys(inst, owner, table, &count)) return rc;
  if (count > 0)
    if (int rc = S_rebuild_primary_key(inst, owner, table, with_to_date)) return rc;
  // count is used again for each kind and set to 0 at the start of each counting call, so nothing
  // carries over from the kind before.
  if (int rc = S_count_unique_constraints(inst, owner, table, &count)) return rc;
  if (count > 0)
    if (int rc = S_rebuild_unique_constraints(inst, owner, table, count, with_to_date)) return rc;
  if (int rc = S_count_unique_indexes(inst, owner, table, &count)) return rc;
  if (count > 0)
    if (int rc = S_rebuild_unique_indexes(inst, owner, table, count, with_to_date)) return rc;
  return 0;
}

}  // namespace vyr::informix
