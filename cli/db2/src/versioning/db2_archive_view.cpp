// Names reach the texts as DB2 takes them in a statement (ordinary names as they are,
// others delimited); the registration id is the only number written into them.
#include "versioning/db2_archive_view.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "stream/db2_lineage_texts.h"
#include "tables/db2_table_describe.h"
#include "tables/db2_table_maintenance.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::cli::db_sql_group;

constexpr char16_t kFromDate[] = u"KWX_FROM_DATE";
constexpr char16_t kToDate[] = u"KWX_TO_DATE";
constexpr char16_t kArchiveOid[] = u"KWX_ARCHIVE_OID";
// This value marks the current version of a row. The view, the update trigger and the delete
// trigger all select on it, so it must be the same text everywhere.
constexpr char16_t kOpenEnd[] = u"TIMESTAMP '9999-12-31 23:59:59.000000'";
// DB2's CURRENT TIMEZONE is the offset from UTC: 14:00 local time at +2 hours gives 12:00.
constexpr char16_t kUtcNow[] = u"CURRENT TIMESTAMP - CURRENT TIMEZONE";

bool is(const Text& column, const char16_t* name) { return vyr::core::wequal_nocase(column, Text(name)); }

// The names of one text, each as a statement takes it.
struct ArchiveNames {
  Text owner, table, view, business, generator, rowid;
  std::vector<Text> columns;
  int32_t registration = 0;
};

int names_of(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
             ArchiveNames* n) {
  n->owner = db_delimited_identifier(vyr::core::wstr(reg.owner));
  n->table = db_delimited_identifier(vyr::core::wstr(reg.table_name));
  n->view = db_delimited_identifier(vyr::core::wstr(reg.imv_view_name));
  n->rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  // An empty result means that the name cannot be written into a statement, so no text is built
  // from it.
  if (n->owner.empty() || n->table.empty() || n->view.empty() || n->rowid.empty()) return QO_INVALID_NAME;
  n->business = n->owner + u"." + n->table;
  const Text database = vyr::core::wstr(reg.database_name[0] ? reg.database_name : inst->database);
  // Takes the plain names, not the delimited ones, because the generator's name is later written
  // inside a string literal.
  n->generator = db_make_rowid_generator_name(reg.registration_id, database, vyr::core::wstr(reg.owner));
  n->registration = reg.registration_id;
  for (int16_t i = 0; i < count; ++i) {
    const Text c = db_delimited_identifier(vyr::core::wstr(columns[i].name));
    if (c.empty()) return QO_INVALID_NAME;
    n->columns.push_back(c);
  }
  return 0;
}

// Every column but the archive row id, and their values by the archive rule: the
// from-date now in UTC, the to-date open, the row id as `rowid_value`, others New's.
int insert_lists(Db2SqlText& t, const ArchiveNames& n, const Text& rowid_value) {
  // Names and values grow in the same pass, so they cannot fall out of step. For ID (the row id),
  // NAME and KWX_TO_DATE the names are "ID , NAME , KWX_TO_DATE" and the values are rowid_value,
  // New.NAME and the open end.
  Text names, values;
  for (const Text& c : n.columns) {
    // The archive row id is left out of both lists, so the insert supplies no value for it.
    if (is(c, kArchiveOid)) continue;
    if (!names.empty()) names += u" , ", values += u" , ";
    names += c;
    values += is(c, kFromDate) ? Text(kUtcNow)
              : is(c, kToDate) ? Text(kOpenEnd)
              : is(c, n.rowid.c_str()) ? rowid_value
                                       : u" New." + c;
  }
  if (int rc = db_sql_group(&t.s, {" INSERT INTO ", n.business, " (", names, ") VALUES ("})) return rc;
  // Closes the BEGIN ATOMIC opened by trigger_head, so the insert must be the last statement of a
  // trigger body.
  return db_sql_group(&t.s, {values, " ); ", " END "});
}

// kind indexes both arrays: 0 insert, 1 delete, 2 update. There is no range check here;
// db_archive_trigger_sql makes it before calling.
int trigger_head(Db2SqlText& t, const ArchiveNames& n, int kind) {
  static const char* const kEvents[] = {"INSTEAD OF INSERT ON ", "INSTEAD OF DELETE ON ", "INSTEAD OF UPDATE ON "};
  static const char* const kReferencing[] = {" REFERENCING NEW AS New FOR EACH ROW MODE DB2SQL ",
                                             " REFERENCING OLD AS Old FOR EACH ROW MODE DB2SQL ",
                                             " REFERENCING NEW AS New OLD AS Old FOR EACH ROW MODE DB2SQL "};
  Text trigger;
  if (!db_make_nvv_trigger_name(n.registration, kind, &trigger)) return QO_INVALID_PARAM_VALUE;
  if (int rc = db_sql_group(&t.s, {"CREATE OR REPLACE TRIGGER ", n.owner, ".", trigger, " "})) return rc;
  if (int rc = db_sql_group(&t.s, {kEvents[kind], n.owner, ".", n.view})) return rc;
  return db_sql_group(&t.s, {kReferencing[kind], " BEGIN ATOMIC "});
}

int insert_trigger(Db2SqlText& t, const ArchiveNames& n) {
  // The declarations come first because a compound statement takes them only ahead of its other
  // statements.
  int rc = db_sql_group(&t.s, {" DECLARE C_ID_TYPE              INTEGER DEFAULT 2 ; DECLARE C_NUM_REQUESTED_IDS    "
                               "BIGINT DEFAULT 1 ; DECLARE L_ROWID                BIGINT ;  DECLARE L_NUM_OBTAINED_IDS "
                               "    BIGINT DEFAULT NULL ; "});
  if (rc == 0)
    rc = db_sql_group(&t.s, {" DECLARE L_MSGCODE              INTEGER ;  DECLARE L_MESSAGE              "
                             "VARCHAR(1024) ;  DECLARE QO_SUCCESS             INTEGER DEFAULT 0 ; "});
  if (rc == 0)
    rc = db_sql_group(&t.s, {" /** Generate new ROWID value if appropriate. **/ ", " IF New.", n.rowid, " > 0 THEN ",
                             " SET L_ROWID =  New.", n.rowid, " ; ", " ELSE "});
  if (rc == 0)
    rc = db_sql_group(&t.s, {" CALL ", "VYR.vyr_get_rowids", " ('", n.generator, "', ",
                             " C_ID_TYPE,  C_NUM_REQUESTED_IDS,  L_ROWID,  L_NUM_OBTAINED_IDS,  L_MSGCODE,  L_MESSAGE ) ;  ",
                             " IF L_MSGCODE != QO_SUCCESS THEN  SIGNAL SQLSTATE '70051' /* QO_DB_IO_ERROR (-51) */  SET "
                             "MESSAGE_TEXT = L_MESSAGE ;  END IF ; ",
                             " END IF ; "});
  if (rc == 0) rc = db_sql_group(&t.s, {" /** INSERT INTO business table. **/ "});
  return rc == 0 ? insert_lists(t, n, u" L_ROWID ") : rc;
}

// An update keeps history: the current version is closed by setting its to-date, then the new
// values go in as a fresh open version. The close must come first, or its WHERE clause would also
// match the row just inserted, which has the same row id and an open end.
int update_trigger(Db2SqlText& t, const ArchiveNames& n) {
  int rc = db_sql_group(&t.s, {" DECLARE L_CURRENT_TIMESTAMP    TIMESTAMP ;  DECLARE L_MAXIMUM_TIMESTAMP    TIMESTAMP ; "});
  if (rc == 0)
    rc = db_sql_group(&t.s, {" SET L_CURRENT_TIMESTAMP =  CURRENT TIMESTAMP - CURRENT TIMEZONE; ",
                             " SET L_MAXIMUM_TIMESTAMP = ", kOpenEnd, "; "});
  if (rc == 0)
    rc = db_sql_group(&t.s, {"UPDATE ", n.business, " ", "SET ", kToDate, " = ", "L_CURRENT_TIMESTAMP ", "WHERE ",
                             n.rowid, " = Old.", n.rowid, " AND ", kToDate, " = ", "L_MAXIMUM_TIMESTAMP; "});
  // The new version takes Old's row id, so all versions of a row share one id and a changed id in
  // New is ignored.
  return rc == 0 ? insert_lists(t, n, u"Old." + n.rowid) : rc;
}

// No row is removed: the open version gets a to-date of now and so leaves the view. Versions
// closed earlier do not match the open end and keep their dates.
int delete_trigger(Db2SqlText& t, const ArchiveNames& n) {
  return db_sql_group(&t.s, {"UPDATE ", n.business, " ", "SET ", kToDate, " = ", kUtcNow, " ", "WHERE ", n.rowid,
                             " = Old.", n.rowid, " AND ", kToDate, " = ", kOpenEnd, " ; ", " END "});
}

// The commit kind of a statement whose unit of work stays the caller's.
constexpr int kKeepOpen = kDb2KeepOpen;

// The view dropped again, the failure's extended error kept; its triggers go with it.
void drop_made(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  // Saved because the drop may overwrite the extended error that explains why the view could not
  // be made.
  const DB_XERR kept = inst->common.xerr;
  (void)db_execute_ddlsql(inst,
                          u"DROP VIEW " + db_delimited_identifier(vyr::core::wstr(reg.owner)) + u"." +
                              db_delimited_identifier(vyr::core::wstr(reg.imv_view_name)),
                          false, kKeepOpen);
  inst->common.xerr = kept;
}

// Takes over the text and frees it whether or not the statement succeeds, so the caller must not
// use the pointer again. kDb2NoRow counts as success.
int run_text(DB_INSTANCE* inst, VYRWCHAR* text) {
  const int rc = db_execute_ddlsql(inst, text, true, kKeepOpen);
  std::free(text);
  return rc == kDb2NoRow ? 0 : rc;
}

}  // namespace

int db_archive_view_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                        VYRWCHAR** text) {
  // *text is set to null once the arguments pass, and filled only when the whole statement is
  // built; the caller then owns it.
  if (!inst || !text || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  *text = nullptr;
  ArchiveNames n;
  if (int rc = names_of(inst, reg, columns, count, &n)) return rc;
  Text list;
  // The archive's own columns stay hidden from users of the view, while the row id stays in the
  // list because the triggers need Old's and New's. For ID, NAME, KWX_FROM_DATE and KWX_TO_DATE
  // the list is "ID,NAME".
  for (const Text& c : n.columns)
    if (!is(c, kToDate) && !is(c, kFromDate) && !is(c, kArchiveOid)) list += (list.empty() ? u"" : u",") + c;
  Db2SqlText t;
  int rc = db_sql_group(&t.s, {"CREATE VIEW ", n.owner, ".", n.view, " AS "});
  if (rc == 0) rc = db_sql_group(&t.s, {"SELECT ", list});
  if (rc == 0) rc = db_sql_group(&t.s, {" FROM ", n.business});
  if (rc == 0) rc = db_sql_group(&t.s, {" WHERE ", kToDate, " = ", kOpenEnd});
  return rc == 0 ? t.take(text) : rc;
}

int db_archive_trigger_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                           int kind, VYRWCHAR** text) {
  if (!inst || !text || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  *text = nullptr;
  // Another kind is not an error: the call returns 0 with *text null, so a caller passing such a
  // kind must test the text.
  if (kind < 0 || kind > 2) return 0;
  ArchiveNames n;
  if (int rc = names_of(inst, reg, columns, count, &n)) return rc;
  Db2SqlText t;
  int rc = trigger_head(t, n, kind);
  if (rc == 0) rc = kind == 0 ? insert_trigger(t, n) : kind == 1 ? delete_trigger(t, n) : update_trigger(t, n);
  return rc == 0 ? t.take(text) : rc;
}

int db_archive_create_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  // All changes go into a copy, and *reg is overwritten only after every step has succeeded, so a
  // failure leaves the caller's registration as it was.
  DB_REGINFO copy = *reg;
  const Text table = vyr::core::wstr(copy.table_name);
  const Text view = db_make_edit_view_name(table);
  // The name must leave room for the terminator: DB_REGINFO_TABLE_LEN - 1 characters fit, and one
  // more is refused rather than cut short.
  if (view.size() >= DB_REGINFO_TABLE_LEN) return QO_INVALID_NAME;
  vyr::core::wcopy(copy.imv_view_name, DB_REGINFO_TABLE_LEN, view.c_str());
  const Text business = vyr::core::wstr(copy.owner) + u"." + table;
  Db2Described d;
  if (int rc = db_table_describe_from_dbms(inst, business.c_str(), &copy, &d)) return rc;
  const int16_t count = int16_t(d.defs.size());
  VYRWCHAR* text = nullptr;
  // A text that cannot be built leaves nothing to drop.
  if (int rc = db_archive_view_sql(inst, copy, d.defs.data(), count, &text)) return rc;
  // A failure here returns directly, because there is no view yet to drop. From the next step on,
  // failures run through the clean-up at the end.
  if (int rc = run_text(inst, text)) return rc;
  int rc = 0;
  // Insert, update, then delete. The view has to exist by now, since each trigger is an INSTEAD OF
  // trigger on it.
  for (int kind : {0, 2, 1}) {
    if ((rc = db_archive_trigger_sql(inst, copy, d.defs.data(), count, kind, &text)) != 0) break;
    if ((rc = run_text(inst, text)) != 0) break;
  }
  // The grants before the registry row: the row, written last, says the view is whole.
  if (rc == 0) rc = db_table_copy_privileges(inst, business.c_str(), (vyr::core::wstr(copy.owner) + u"." + view).c_str(), true);
  copy.object_flags |= DB_REG_ARCHIVING;
  if (rc == 0) rc = DB_sp_registry_def_update(inst, &copy);
  int64_t now = 0;
  // The stamp's time is asked of the DBMS, not taken from the client's clock.
  if (rc == 0) rc = DB_dbms_current_time(inst, &now);
  if (rc == 0) rc = vyr::common::backend().shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
  // Collects a failure from any step since the view was made; the view is dropped and the first
  // failing step's code is returned.
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_archive_create_view: %d Unable to create archive view %U\n",
                     rc, view.c_str());
    drop_made(inst, copy);
    return rc;
  }
  *reg = copy;
  return 0;
}

int db_archive_view_remake(DB_INSTANCE* inst, DB_REGINFO* reg) {
  const int rc = db_archive_create_view(inst, reg);
  // Within a user transaction the outcome is left for the client to commit or roll back; otherwise
  // the unit ends here, committed on 0 and rolled back on failure.
  return db_trans_in_user_trans(inst) ? rc : db_ddl_unit_end(inst, rc);
}

int db_archive_drop_view(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  if (!inst) return QO_INVALID_POINTER;
  // A registration without a view name has nothing to drop, which is a success.
  if (!reg.imv_view_name[0]) return 0;
  const Text owner = db_delimited_identifier(vyr::core::wstr(reg.owner));
  const Text view = db_delimited_identifier(vyr::core::wstr(reg.imv_view_name));
  if (owner.empty() || view.empty()) return QO_INVALID_NAME;
  int rc = db_execute_ddlsql(inst, u"DROP VIEW " + owner + u"." + view + u"", true, kKeepOpen);
  if (rc != 0 && rc != kDb2NoRow) return rc;
  // The triggers normally disappear with their view, so QO_TABLE_NOEXIST is expected here and
  // passed over; any other failure stops the loop with the remaining triggers untried.
  for (int kind : {0, 2, 1}) {
    Text trigger;
    if (!db_make_nvv_trigger_name(reg.registration_id, kind, &trigger)) return QO_INVALID_PARAM_VALUE;
    rc = db_execute_ddlsql(inst, u"DROP TRIGGER " + owner + u"." + trigger + u"", true, kKeepOpen);
    if (rc != 0 && rc != kDb2NoRow && rc != QO_TABLE_NOEXIST) return rc;
  }
  return 0;
}

}  // namespace vyr::db2
