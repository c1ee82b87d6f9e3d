// The fixed summary queries of a registered table's change tables that the server
// prepares with its own values: per row id, the versions a lineage range added (type 1)
// or deleted (type 2), and for an archived table the span of each object's history rows
// in a time window (type 3).
#include "vyr/cli/versioning/predefined_query.h"

#include <cstdlib>
#include <new>
#include <string>

#include "vyr/backend/version_sql.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using U = std::u16string;

// The registration's own database comes first; the current one is asked for only when that name is
// empty.
U own_database(const PredefinedQueryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return reg->database_name[0] ? U(reg->database_name) : p.current_database(inst);
}

// " FROM <lineages> l " | "WHERE l.lineage_name = ? AND " | "l.lineage_id > ? AND " |
// "l.lineage_id <= ?) ": the states above the low state up to the high one.
int lineage_range(const PredefinedQueryPolicy& p, DB_INSTANCE* inst, SQL_STRING* s, const char* select) {
  // The select text passed in opens the parenthesis that the last group here closes. The three
  // markers are lineage name, low state and high state. The low state is left out: on a path 0, 3,
  // 5, 9, low 3 and high 9 give 5 and 9.
  int rc = db_sql_group(s, {select});
  if (rc == 0) rc = db_sql_group(s, {"FROM ", p.lineages_table(inst), " l "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE l.lineage_name = ? AND "});
  if (rc == 0) rc = db_sql_group(s, {"l.lineage_id > ? AND "});
  if (rc == 0) rc = db_sql_group(s, {"l.lineage_id <= ?) "});
  return rc;
}

// Gives one result row per row id, with the number of its versions in the range and their lowest
// and highest state. A row added at states 5 and 9, with the range above 3 up to 9, yields count
// 2, minimum 5 and maximum 9.
int adds_summary(const PredefinedQueryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, SQL_STRING* s) {
  const U db = own_database(p, inst, reg);
  const U r = reg->rowid_column;
  const bool wide = p.int64_results(inst);
  int rc = db_sql_group(s, {"SELECT ", r});
  if (rc == 0) rc = db_sql_group(s, {" ", "VYR_ADDS_ROW_ID", ", count ("});
  // Without 64-bit results the two state aggregates are cast to INTEGER; the count is not cast in
  // this form.
  if (rc == 0)
    rc = db_sql_group(s, {r, ") ", "COUNT_ROW_ID",
                          wide ? ", min(vyr_state_id)  " : ",cast(min(vyr_state_id) as INTEGER) ", "MIN_VYR_STATE_ID",
                          wide ? ", max(vyr_state_id) " : ",cast(max(vyr_state_id) as INTEGER) ", "MAX_VYR_STATE_ID",
                          " "});
  if (rc == 0)
    rc = db_sql_group(s, {"FROM ", p.adds_table(inst, reg->registration_id, db.c_str(), reg->owner), " "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", "VYR_STATE_ID", " IN "});
  if (rc == 0) rc = lineage_range(p, inst, s, "(SELECT  l.lineage_id ");
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", r, " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", r, " "});
  return rc;
}

// The range is tested against DELETED_AT, the state at which a delete was made, and not against
// the state of the version it hides.
int deletes_summary(const PredefinedQueryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, SQL_STRING* s) {
  const U db = own_database(p, inst, reg);
  const bool wide = p.int64_results(inst);
  // The opening and closing pieces must come from the same choice of wide, or the parentheses do
  // not balance. Narrow gives ",cast(min (DELETED_AT) as INTEGER) ", wide gives ", min
  // (DELETED_AT) ".
  const char* open = wide ? ", min (" : ",cast(min (";
  const char* open_max = wide ? ", max (" : ",cast(max (";
  const char* close = wide ? ") " : ") as INTEGER) ";
  int rc = db_sql_group(s, {"SELECT ", "VYR_DELETES_ROW_ID", ", count (", "VYR_DELETES_ROW_ID", ") ", "COUNT_ROW_ID",
                            open, "DELETED_AT", close, "MIN_DELETED_AT", open_max, "DELETED_AT", close,
                            "MAX_DELETED_AT", " "});
  if (rc == 0)
    rc = db_sql_group(s,
                      {"FROM ", p.deletes_table(inst, reg->registration_id, db.c_str(), reg->owner), " "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", "DELETED_AT", " IN "});
  if (rc == 0) rc = lineage_range(p, inst, s, "(SELECT l.lineage_id ");
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", "VYR_DELETES_ROW_ID", " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", "VYR_DELETES_ROW_ID", " "});
  return rc;
}

// " , CAST (MIN ( x ) AS INTEGER) NAME", or without the cast when 64-bit integers are read.
int spaced_aggregate(SQL_STRING* s, bool wide, const char* fn, const U& column, const char* name) {
  // The string is a named local so that its characters outlive the call that reads them. For MIN
  // over VYR_STATE_ID the narrow form reads " , CAST (MIN ( VYR_STATE_ID ) AS INTEGER)
  // MIN_VYR_STATE_ID".
  const std::string open = std::string(wide ? " , " : " , CAST (") + fn + " ( ";
  return db_sql_group(s, {open.c_str(), column, wide ? " ) " : " ) AS INTEGER) ", name});
}

// Has the same result columns, in the same order, and the same three markers as adds_summary, so
// both forms are bound and read alike. The text differs in spacing and letter case, and here the
// count is cast too.
int spaced_adds_summary(const PredefinedQueryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, SQL_STRING* s) {
  const U db = own_database(p, inst, reg);
  const U k = reg->rowid_column;
  const bool wide = p.int64_results(inst);
  int rc = db_sql_group(s, {" SELECT ", k, " ", "VYR_ADDS_ROW_ID"});
  if (rc == 0) rc = spaced_aggregate(s, wide, "COUNT", k, "COUNT_ROW_ID");
  if (rc == 0) rc = spaced_aggregate(s, wide, "MIN", u"VYR_STATE_ID", "MIN_VYR_STATE_ID");
  if (rc == 0) rc = spaced_aggregate(s, wide, "MAX", u"VYR_STATE_ID", "MAX_VYR_STATE_ID");
  if (rc == 0) rc = db_sql_group(s, {" FROM ", p.adds_table(inst, reg->registration_id, db.c_str(), reg->owner)});
  if (rc == 0) rc = db_sql_group(s, {" WHERE ", "VYR_STATE_ID", " IN "});
  if (rc == 0) rc = lineage_range(p, inst, s, "(SELECT l.lineage_id ");
  if (rc == 0) rc = db_sql_group(s, {" GROUP BY ", k});
  if (rc == 0) rc = db_sql_group(s, {" ORDER BY ", k});
  return rc;
}

// Matches deletes_summary in columns and markers, with the aggregates written by spaced_aggregate.
int spaced_deletes_summary(const PredefinedQueryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, SQL_STRING* s) {
  const U db = own_database(p, inst, reg);
  const bool wide = p.int64_results(inst);
  int rc = db_sql_group(s, {" SELECT ", "VYR_DELETES_ROW_ID"});
  if (rc == 0) rc = spaced_aggregate(s, wide, "COUNT", u"VYR_DELETES_ROW_ID", "COUNT_ROW_ID");
  if (rc == 0) rc = spaced_aggregate(s, wide, "MIN", u"DELETED_AT", "MIN_DELETED_AT");
  if (rc == 0) rc = spaced_aggregate(s, wide, "MAX", u"DELETED_AT", "MAX_DELETED_AT");
  if (rc == 0)
    rc = db_sql_group(s, {" FROM ", p.deletes_table(inst, reg->registration_id, db.c_str(), reg->owner)});
  if (rc == 0) rc = db_sql_group(s, {" WHERE ", "DELETED_AT", " IN "});
  if (rc == 0) rc = lineage_range(p, inst, s, "(SELECT  l.lineage_id ");
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", "VYR_DELETES_ROW_ID", " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", "VYR_DELETES_ROW_ID", " "});
  return rc;
}

// The archive's registration supplies only the row id column; the table queried is the one in reg.
// The lookup goes through the server's hook when one is set and through the policy otherwise, and
// its failure is returned before any text is written.
int history_summary(const PredefinedQueryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_ARCHIVE_INFO* archive, SQL_STRING* s) {
  if (!archive) return QO_INVALID_POINTER;
  DB_REGINFO archived{};
  const DB_INSTANCE_HOOKS& h = common_state(inst)->hooks;
  int rc = h.registration_by_name_hook
               ? h.registration_by_name_hook(h.server_context, archive->table_name, &archived)
               : p.registration_get_by_name(inst, archive->table_name, &archived);
  if (rc != 0) return rc;
  const U table = p.table_name(reg->database_name, reg->owner, reg->table_name);
  const U o = archived.rowid_column, f = archive->from_date, t = archive->to_date;
  rc = db_sql_group(s, {"SELECT ", o, " ", "VYR_ROW_ID", ", MIN (", f, ") ", "MIN_FROM_DATE", ",MAX (", t, ") ",
                        "MAX_TO_DATE", " "});
  if (rc == 0) rc = db_sql_group(s, {"FROM ", table, " "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", o, " IN "});
  if (rc == 0) rc = db_sql_group(s, {"(SELECT ", o});
  if (rc == 0) rc = db_sql_group(s, {" FROM ", table, " ", p.spaced_form ? "" : "  "});
  // AND binds tighter than OR, so a row matches when its from date or its to date lies in the
  // window, low end excluded. The four markers are low and high for the from date, then low and
  // high for the to date. The outer query then takes every history row of a matching object: for
  // the window 10 to 20, an object with rows 5 to 12 and 12 to 25 gives minimum 5 and maximum 25.
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", f, " > ? AND ", f, " <= ? OR ", t, " > ? AND ", t, " <= ? ) "});
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", o, " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", o, " "});
  return rc;
}

}  // namespace

int db_registered_table_make_predefined_query(const PredefinedQueryPolicy& p, DB_STREAM* stream,
                                             const DB_REGINFO* registration, const DB_ARCHIVE_INFO* archive,
                                             int32_t kind, VYRWCHAR** text) {
  // Cleared before the other checks, so a caller that passed a text pointer finds null after any
  // failure.
  if (text) *text = nullptr;
  if (!stream || !common_state(stream)->instance || !registration || !text) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = common_state(stream)->instance;
  try {
    SQL_STRING s;
    db_sql_text_start(&s);
    // Picks the builder by kind; spaced_form chooses between two texts for adds and deletes, while
    // history has one builder for both. An unknown kind answers QO_REDUCED_BUILD.
    int rc = kind == DB_PREDEFINED_ADDS
                 ? (p.spaced_form ? spaced_adds_summary : adds_summary)(p, inst, registration, &s)
             : kind == DB_PREDEFINED_DELETES
                 ? (p.spaced_form ? spaced_deletes_summary : deletes_summary)(p, inst, registration, &s)
             : kind == DB_PREDEFINED_HISTORY ? history_summary(p, inst, registration, archive, &s)
                                             : QO_REDUCED_BUILD;
    if (rc == 0) rc = db_sql_text_take(&s, text);
    // Reached after a failed build as well, so the string is released whatever rc is.
    db_sql_string_free(&s);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Fills in part of a policy for the spaced form. int64_results, adds_table and deletes_table keep
// their defaults here, and the adds and deletes summaries call all three.
PredefinedQueryPolicy db_spaced_predefined_query_policy() {
  PredefinedQueryPolicy p{};
  p.current_database = [](DB_INSTANCE*) { return U(); };
  p.lineages_table = [](DB_INSTANCE*) { return U(u"VYR.state_lineages"); };
  p.table_name = [](const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table) {
    VYRWCHAR name[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 4] = {};
    return DB_table_make_name(database, owner, table, name) == 0 ? U(name) : U();
  };
  // No registration is ever found this way, so with this policy a history query depends on the
  // server's hook and otherwise ends in QO_TABLE_NOREGISTERED.
  p.registration_get_by_name = [](DB_INSTANCE*, const VYRWCHAR*, DB_REGINFO*) { return int(QO_TABLE_NOREGISTERED); };
  p.spaced_form = true;
  return p;
}

}  // namespace vyr::cli
