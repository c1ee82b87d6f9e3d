// The fixed summary queries of a registered table's change tables that the server
// prepares with its own values: per row id, the versions a lineage range added (type 1)
// or deleted (type 2), and for an archived table the span of each object's history rows
// in a time window (type 3).
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/mss_object_names.h"
#include "connection/mss_stream.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_sql_text.h"
#include "vyr/backend/version_sql.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

bool int64_results(const DB_INSTANCE* inst) { return inst->server_config && inst->server_config->int64types; }

U own_database(const DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return reg->database_name[0] ? U(reg->database_name) : U(inst->current_database);
}

// " FROM <lineages> l " | "WHERE l.lineage_name = ? AND " | "l.lineage_id > ? AND " |
// "l.lineage_id <= ?) ": the states above the low state up to the high one.
int lineage_range(DB_INSTANCE* inst, SQL_STRING* s, const char* select) {
  int rc = db_sql_group(s, {select});
  if (rc == 0) rc = db_sql_group(s, {"FROM ", db_make_state_lineages_table_name(inst), " l "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE l.lineage_name = ? AND "});
  if (rc == 0) rc = db_sql_group(s, {"l.lineage_id > ? AND "});
  if (rc == 0) rc = db_sql_group(s, {"l.lineage_id <= ?) "});
  return rc;
}

int adds_summary(DB_INSTANCE* inst, const DB_REGINFO* reg, SQL_STRING* s) {
  const U db = own_database(inst, reg);
  const U r = reg->rowid_column;
  const bool wide = int64_results(inst);
  int rc = db_sql_group(s, {"SELECT ", r});
  if (rc == 0) rc = db_sql_group(s, {" ", "VYR_ADDS_ROW_ID", ", count ("});
  if (rc == 0)
    rc = db_sql_group(s, {r, ") ", "COUNT_ROW_ID",
                          wide ? ", min(vyr_state_id)  " : ",cast(min(vyr_state_id) as INTEGER) ", "MIN_VYR_STATE_ID",
                          wide ? ", max(vyr_state_id) " : ",cast(max(vyr_state_id) as INTEGER) ", "MAX_VYR_STATE_ID",
                          " "});
  if (rc == 0)
    rc = db_sql_group(s, {"FROM ", db_make_adds_table_name(inst, reg->registration_id, db.c_str(), reg->owner), " "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", "VYR_STATE_ID", " IN "});
  if (rc == 0) rc = lineage_range(inst, s, "(SELECT  l.lineage_id ");
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", r, " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", r, " "});
  return rc;
}

int deletes_summary(DB_INSTANCE* inst, const DB_REGINFO* reg, SQL_STRING* s) {
  const U db = own_database(inst, reg);
  const bool wide = int64_results(inst);
  const char* open = wide ? ", min (" : ",cast(min (";
  const char* open_max = wide ? ", max (" : ",cast(max (";
  const char* close = wide ? ") " : ") as INTEGER) ";
  int rc = db_sql_group(s, {"SELECT ", "VYR_DELETES_ROW_ID", ", count (", "VYR_DELETES_ROW_ID", ") ", "COUNT_ROW_ID",
                            open, "DELETED_AT", close, "MIN_DELETED_AT", open_max, "DELETED_AT", close,
                            "MAX_DELETED_AT", " "});
  if (rc == 0)
    rc = db_sql_group(s,
                      {"FROM ", db_make_deletes_table_name(inst, reg->registration_id, db.c_str(), reg->owner), " "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", "DELETED_AT", " IN "});
  if (rc == 0) rc = lineage_range(inst, s, "(SELECT l.lineage_id ");
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", "VYR_DELETES_ROW_ID", " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", "VYR_DELETES_ROW_ID", " "});
  return rc;
}

int history_summary(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_ARCHIVE_INFO* archive, SQL_STRING* s) {
  if (!archive) return QO_INVALID_POINTER;
  DB_REGINFO archived{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  int rc = h.registration_by_name_hook
               ? h.registration_by_name_hook(h.server_context, archive->table_name, &archived)
               : db_shared_state_store().registration_get_by_name(inst, archive->table_name, &archived);
  if (rc != 0) return rc;
  const U table = db_make_table_name(reg->database_name, reg->owner, reg->table_name);
  const U o = archived.rowid_column, f = archive->from_date, t = archive->to_date;
  rc = db_sql_group(s, {"SELECT ", o, " ", "VYR_ROW_ID", ", MIN (", f, ") ", "MIN_FROM_DATE", ",MAX (", t, ") ",
                        "MAX_TO_DATE", " "});
  if (rc == 0) rc = db_sql_group(s, {"FROM ", table, " "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", o, " IN "});
  if (rc == 0) rc = db_sql_group(s, {"(SELECT ", o});
  if (rc == 0) rc = db_sql_group(s, {" FROM ", table, " ", "  "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE ", f, " > ? AND ", f, " <= ? OR ", t, " > ? AND ", t, " <= ? ) "});
  if (rc == 0) rc = db_sql_group(s, {"GROUP BY ", o, " "});
  if (rc == 0) rc = db_sql_group(s, {"ORDER BY ", o, " "});
  return rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_registered_table_make_predefined_query(DB_STREAM* stream, const DB_REGINFO* registration,
                                                         const DB_ARCHIVE_INFO* archive, int32_t kind,
                                                         VYRWCHAR** text) {
  if (!stream || !stream->common.instance || !registration || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  DB_INSTANCE* inst = stream->common.instance;
  try {
    SQL_STRING s;
    db_sql_text_start(&s);
    int rc = kind == DB_PREDEFINED_ADDS      ? adds_summary(inst, registration, &s)
             : kind == DB_PREDEFINED_DELETES ? deletes_summary(inst, registration, &s)
             : kind == DB_PREDEFINED_HISTORY ? history_summary(inst, registration, archive, &s)
                                             : QO_REDUCED_BUILD;
    if (rc == 0) rc = db_sql_text_take(&s, text);
    db_sql_string_free(&s);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
