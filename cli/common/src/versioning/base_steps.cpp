// The statement lists that write versioned rows into the business table: a compressed
// lineage made the base (its state's rows become state 0's) and the rows of one state
// kept when versioning goes, and their run as one unit of work.
#include "vyr/cli/versioning/base_steps.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using U = std::u16string;

// The kept versions of the segment: adds rows of its states that no delete entry made
// within it removed.
U kept_versions(const SaveTables& t, const U& segment) {
  return u"SELECT " + t.rowid + u",VYR_STATE_ID FROM " + t.adds + u" a WHERE a.VYR_STATE_ID IN (" + segment +
         u") AND NOT EXISTS (SELECT * FROM " + t.deletes + u" d     WHERE a." + t.rowid +
         u" = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID AND d.DELETED_AT IN (" + segment + u"))";
}

// "(Select lineage_id from <lineages> where lineage_name = N and lineage_id <= S )".
U lineage_of(const SaveTables& t, int64_t state, int64_t lineage_name) {
  return u"(SELECT lineage_id FROM " + t.lineages + u" WHERE lineage_name = " + vyr::common::db_decimal(lineage_name) +
         u" AND lineage_id <= " + vyr::common::db_decimal(state) + u" )";
}

}  // namespace

// A list of state ids written again: only numbers reach the text.
int db_base_id_list(const VYRWCHAR* text, U* out, std::vector<int64_t>* ids) {
  if (int rc = vyr::common::db_state_ids_parse(text, ids)) return rc;
  out->clear();
  for (int64_t id : *ids) *out += (out->empty() ? U() : U(u",")) + vyr::common::db_decimal(id);
  return 0;
}

// The segment as the server passes it: the back-end's own partial lineage text (the
// lineage's ids from a start state up to the high state) or an id list. The text's three
// numbers are read and the text written again from them, so nothing else reaches a
// statement.
int db_base_segment_list(const U& lineages, const VYRWCHAR* text, U* out) {
  std::vector<int64_t> ids;
  if (db_base_id_list(text, out, &ids) == 0) return 0;
  const U t = vyr::core::wstr(text);
  const U head = u"SELECT l.lineage_id FROM " + lineages + u" l WHERE l.lineage_name = ";
  static const char16_t* const joins[] = {u" AND l.lineage_id <= ", u" AND l.lineage_id >= ", u""};
  if (t.compare(0, head.size(), head) != 0) return QO_SQL_SYNTAX_ERROR;
  U rebuilt = head;
  size_t at = head.size();
  for (const char16_t* join : joins) {
    const size_t digits = t.find_first_not_of(u"0123456789", at);
    const U number = t.substr(at, digits == U::npos ? U::npos : digits - at);
    std::vector<int64_t> one;
    if (number.empty() || vyr::common::db_state_ids_parse(number.c_str(), &one) != 0) return QO_SQL_SYNTAX_ERROR;
    at += number.size();
    const U j(join);
    if (t.compare(at, j.size(), j) != 0 || (j.empty() && at != t.size())) return QO_SQL_SYNTAX_ERROR;
    at += j.size();
    rebuilt += vyr::common::db_decimal(one[0]) + j;
  }
  *out = std::move(rebuilt);
  return 0;
}

// The removed states: an id list, empty when the chain holds no state between the low
// and the high one. No adds row and no delete entry is made in a negative state, so an
// empty list removes nothing.
int db_base_removed_list(const VYRWCHAR* text, U* out) {
  std::vector<int64_t> ids;
  if (text && text[0] == 0) {
    *out = u"-1";
    return 0;
  }
  return db_base_id_list(text, out, &ids);
}

int db_base_column_names(DB_INSTANCE* inst, const U& table, const DB_REGINFO& r, bool adds, std::vector<U>* names) {
  names->clear();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(inst, table.c_str(), &r, &count, &defs);
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    U name = vyr::core::wstr(defs[i].name);
    if (adds && vyr::core::wequal_nocase(name, u"VYR_STATE_ID")) continue;
    names->push_back(std::move(name));
  }
  std::free(defs);
  if (rc == 0 && names->empty()) rc = QO_TABLE_NOEXIST;
  return rc;
}

int db_base_columns(DB_INSTANCE* inst, const U& table, const DB_REGINFO& r, bool adds, U (*quote)(const U& name),
                    U* plain, U* prefixed) {
  plain->clear();
  prefixed->clear();
  std::vector<U> names;
  if (int rc = db_base_column_names(inst, table, r, adds, &names)) return rc;
  for (const U& name : names) {
    const U quoted = quote(name);
    *plain += (plain->empty() ? U() : U(u", ")) + quoted;
    *prefixed += (prefixed->empty() ? U() : U(u", ")) + u"a." + quoted;
  }
  return 0;
}

std::vector<BaseStep> db_state_base_steps(const BaseStepsPolicy& p, const SaveTables& t, const U& columns, const U& a_columns,
                                             const U& segment, const U& removed, int64_t high) {
  std::vector<BaseStep> steps;
  steps.push_back({u"DELETE FROM " + t.business + u"    WHERE " + t.rowid +
                       u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " + t.deletes + u" WHERE DELETED_AT IN (" +
                       segment + u"))",
                   "Error when deleting replaced rows from base table.\n"});
  // The insert names the business columns bare: not every reader takes the qualified form.
  steps.push_back({u"INSERT INTO " + t.business + u" (" + columns + u")  SELECT " + a_columns + u" FROM " + t.adds +
                       u" a WHERE a.VYR_STATE_ID IN (" + segment + u") AND NOT EXISTS (SELECT * FROM " + t.deletes +
                       u" d   WHERE a." + t.rowid + u" = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID "
                       u"AND d.DELETED_AT IN (" + segment + u"))",
                   "Error when inserting new rows into base table.\n"});
  if (!t.geometry.empty()) {
    const U kept = kept_versions(t, segment);
    const char* failure = "Error when inserting new rows into base table.\n";
    for (std::u16string& sql : p.state_base_cad(t, kept, segment)) steps.push_back({std::move(sql), failure});
  }
  steps.push_back({u"DELETE FROM " + t.adds + u" WHERE VYR_STATE_ID IN (" + removed + u") OR VYR_STATE_ID = " +
                       vyr::common::db_decimal(high),
                   "Error when deleting unneeded rows from adds table.\n"});
  steps.push_back({u"DELETE FROM " + t.deletes + u" WHERE DELETED_AT IN (" + removed + u") OR DELETED_AT = " +
                       vyr::common::db_decimal(high),
                   "Error when deleting unneeded rows from deletes table.\n"});
  steps.push_back({u"UPDATE " + t.deletes + u" SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (" + segment + u")",
                   "Error when updating rows in deletes table.\n"});
  return steps;
}

U db_state_base_feature_fill(const SaveTables& t, const U& log_data, bool keyed, int32_t data_id,
                             const U& id_column, const U& shape, const U& segment, const U& removed) {
  const U head = keyed ? db_delta_format(u"INSERT INTO %s (logfile_data_id,vyr_row_id) SELECT %d,b.%s ",
                                         {log_data, vyr::common::db_decimal(data_id), id_column})
                       : db_delta_format(u"INSERT INTO %s (vyr_row_id) SELECT b.%s ", {log_data, id_column});
  U sql = db_delta_format(
      u"%s FROM   %s b WHERE  b.%s IN (SELECT DISTINCT %s FROM   %s   WHERE  %s IN (%s)) AND b.%s IS NOT NULL UNION ",
      {head, t.business, t.rowid, u"VYR_DELETES_ROW_ID", t.deletes, u"DELETED_AT", segment, shape});
  sql = keyed ? db_delta_format(u"%s SELECT %d,a.%s ", {sql, vyr::common::db_decimal(data_id), id_column})
              : db_delta_format(u"%s SELECT a.%s ", {sql, id_column});
  return db_delta_format(u"%s FROM %s a WHERE  %s IN (%s) AND %s IS NOT NULL",
                         {sql, t.adds, u"VYR_STATE_ID", removed, shape});
}

std::vector<BaseStep> db_single_version_steps(const SaveTables& t, const U& a_columns, int64_t state,
                                                 int64_t lineage_name) {
  const U lineage = lineage_of(t, state, lineage_name);
  // The state's delete entries, with the version each removed.
  const U removed = u"(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM  " + t.deletes + u" WHERE  DELETED_AT IN " + lineage +
                    u" ) d ";
  std::vector<BaseStep> steps;
  steps.push_back({u"DELETE FROM " + t.business + u" WHERE " + t.rowid +
                       u"  IN (SELECT VYR_DELETES_ROW_ID FROM " + t.deletes + u" WHERE DELETED_AT IN  " + lineage + u") ",
                   nullptr});
  if (!t.geometry.empty())
    steps.push_back({u"DELETE FROM " + t.geometry + u" WHERE GEOMETRY_ID NOT IN  (SELECT " + t.rowid + u" FROM " +
                         t.business + u") AND VYR_STATE_ID=0",
                     nullptr});
  // No column list: the adds table's columns but VYR_STATE_ID, in its order, fill the
  // business table's.
  steps.push_back({u"INSERT INTO " + t.business + u" SELECT " + a_columns + u" FROM " + t.adds + u" a  LEFT JOIN " +
                       removed + u" ON (a." + t.rowid + u" = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) "
                       u" WHERE a.VYR_STATE_ID IN " + lineage + u" AND d.VYR_STATE_ID IS NULL ",
                   nullptr});
  if (!t.geometry.empty())
    steps.push_back({u"INSERT INTO " + t.geometry + u" (GEOMETRY_ID, CAD, VYR_STATE_ID) SELECT GEOMETRY_ID,CAD,0 FROM " +
                         t.geometry + u" g  LEFT JOIN " + removed +
                         u" ON (g.GEOMETRY_ID = d.VYR_DELETES_ROW_ID) AND  (g.VYR_STATE_ID=d.VYR_STATE_ID) WHERE "
                         u"g.VYR_STATE_ID IN " + lineage + u" AND g.VYR_STATE_ID <> 0 AND d.VYR_STATE_ID IS NULL ",
                     nullptr});
  return steps;
}

int db_base_steps_run(const BaseStepsPolicy& p, DB_INSTANCE* inst, const std::vector<BaseStep>& steps, const U& head,
                      bool commit) {
  // Outside a transaction every statement would commit by itself.
  if (!p.transaction_open(inst))
    if (int rc = p.transaction_start(inst)) return rc;
  for (const BaseStep& step : steps) {
    const int rc = p.execute(inst, step.sql);
    if (rc == 0) continue;
    const DB_XERR kept = common_state(inst)->xerr;
    if (step.failure) {
      MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "%U (%d).\n", head.c_str(), rc);
      MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "%s", step.failure);
    }
    p.rollback(inst);
    common_state(inst)->xerr = kept;
    return rc;
  }
  if (!commit || p.in_user_transaction(inst)) return 0;
  return p.commit_or_restart(inst);
}

}  // namespace vyr::cli
