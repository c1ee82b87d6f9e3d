// The fixed summary queries the server offers over a registered table on DB2: per row
// id, the adds rows (type 1) and the deletes (type 2) of a range of states of one
// lineage, and the history rows of an archived table that overlap a time window (type 3).
// The server binds their markers in text order and frees the text.
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/errors.h"

namespace {

using vyr::cli::db_sql_group;
using U = std::u16string;

// " , CAST (MIN ( x ) AS INTEGER) NAME", or without the cast when the server reads
// 64-bit integers.
struct Aggregates {
  bool plain;
  int add(SQL_STRING* s, const char* fn, const U& column, const char* name) const {
    const std::string open = std::string(plain ? " , " : " , CAST (") + fn + " ( ";
    return db_sql_group(s, {open.c_str(), column, plain ? " ) " : " ) AS INTEGER) ", name});
  }
};

// The states above the low state up to the high one of the named lineage.
int lineage_range(SQL_STRING* s, const char* select) {
  int rc = db_sql_group(s, {select});
  if (rc == 0) rc = db_sql_group(s, {"FROM VYR.state_lineages l "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE l.lineage_name = ? AND "});
  if (rc == 0) rc = db_sql_group(s, {"l.lineage_id > ? AND "});
  if (rc == 0) rc = db_sql_group(s, {"l.lineage_id <= ?) "});
  return rc;
}

int adds_summary(DB_INSTANCE* inst, const DB_REGINFO& reg, const Aggregates& agg, SQL_STRING* s) {
  const U k = reg.rowid_column;
  int rc = db_sql_group(s, {" SELECT ", k, " ", "VYR_ADDS_ROW_ID"});
  if (rc == 0) rc = agg.add(s, "COUNT", k, "COUNT_ROW_ID");
  if (rc == 0) rc = agg.add(s, "MIN", u"VYR_STATE_ID", "MIN_VYR_STATE_ID");
  if (rc == 0) rc = agg.add(s, "MAX", u"VYR_STATE_ID", "MAX_VYR_STATE_ID");
  if (rc == 0)
    rc = db_sql_group(s, {" FROM ", vyr::db2::db_make_adds_table_name(inst, reg.registration_id, u"", reg.owner)});
  if (rc == 0) rc = db_sql_group(s, {" WHERE ", "VYR_STATE_ID", " IN "});
  if (rc == 0) rc = lineage_range(s, "(SELECT l.lineage_id ");
  if (rc == 0) rc = db_sql_group(s, {" GROUP BY ", k});
  if (rc == 0) rc = db_sql_group(s, {" ORDER BY ", k});
  return rc;
}

int deletes_summary(DB_INSTANCE* inst, const DB_REGINFO& reg, const Aggregates& agg, SQL_STRING* s) {
  int rc = db_sql_group(s, {" SELECT ", "VYR_DELETES_ROW_ID"});
  if (rc == 0) rc = agg.add(s, "COUNT", u"VYR_DELETES_ROW_ID", "COUNT_ROW_ID");
  if (rc == 0) rc = agg.add(s, "MIN", u"DELETED_AT", "MIN_DELETED_AT");
  if (rc == 0) rc = agg.add(s, "MAX", u"DELETED_AT", "MAX_DELETED_AT");
  if (rc == 0)
    rc = db_sql_group(s, {" FROM ", vyr::db2::db_make_deletes_table_name(inst, reg.registration_id, u"", reg.owner)});
  if (rc == 0) rc = db_sql_group(s, {" WHERE ", "DELETED_AT", " IN "});
  if (rc == 0) rc = lineage_range(s, "(SELECT  l.lineage_id ");
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", "VYR_DELETES_ROW_ID", " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", "VYR_DELETES_ROW_ID", " "});
  return rc;
}

// The business table's registration comes from the server's hook; a connection without
// a server knows no registration by name.
int history_summary(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_ARCHIVE_INFO* archive, SQL_STRING* s) {
  if (!archive) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  DB_REGINFO business{};
  if (int rc = h.registration_by_name_hook(h.server_context, archive->table_name, &business)) return rc;
  VYRWCHAR table[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 4] = {};
  if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, table)) return rc;
  const U r = business.rowid_column, f = archive->from_date, t = archive->to_date, hist = table;
  int rc = db_sql_group(s, {"SELECT ", r, " ", "VYR_ROW_ID", ", MIN (", f, ") ", "MIN_FROM_DATE", ",MAX (", t, ") ",
                            "MAX_TO_DATE", " "});
  if (rc == 0) rc = db_sql_group(s, {"FROM ", hist, " "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", r, " IN "});
  if (rc == 0) rc = db_sql_group(s, {"(SELECT ", r, " FROM ", hist, " "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", f, " > ? AND ", f, " <= ? OR ", t, " > ? AND ", t, " <= ? ) "});
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", r, " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", r, " "});
  return rc;
}

}  // namespace

extern "C" int DB_registered_table_make_predefined_query(DB_STREAM* stream, const DB_REGINFO* registration,
                                                         const DB_ARCHIVE_INFO* archive, int32_t kind,
                                                         VYRWCHAR** text) {
  if (!text) return QO_INVALID_POINTER;
  *text = nullptr;
  if (!stream || !stream->common.instance || !registration) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  const Aggregates agg{inst->server_config && inst->server_config->int64types};
  try {
    SQL_STRING s;
    vyr::cli::db_sql_text_start(&s);
    int rc = kind == DB_PREDEFINED_ADDS      ? adds_summary(inst, *registration, agg, &s)
             : kind == DB_PREDEFINED_DELETES ? deletes_summary(inst, *registration, agg, &s)
             : kind == DB_PREDEFINED_HISTORY ? history_summary(inst, *registration, archive, &s)
                                             : QO_REDUCED_BUILD;
    if (rc == 0) rc = vyr::cli::db_sql_text_take(&s, text);
    db_sql_string_free(&s);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
