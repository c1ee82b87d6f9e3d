// The multiversioned view and its INSTEAD OF triggers as texts. The pieces are appended
// line by line, a line feed after each when VYRPRETTYSQL is set, so that one text reads
// the same in a log as the numbered lines it is made of.
#include "versioning/ora_mv_view_texts.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "layers/ora_layer_storage.h"
#include "registry/ora_history_lookups.h"
#include "tables/ora_table_describe.h"
#include "versioning/ora_version_select_list.h"
#include "vyr/archive_record.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_reginfo.h"
#include "stream/ora_query_support.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;
using Piece = std::u16string_view;

// Tested against the registration's object_flags. A set bit sends the table to the standard
// trigger form, whose refusal message names this option.
constexpr int32_t kImvRegMoveEditsToBase = 0x10000;
constexpr int32_t kImvClientRaster = 9;
constexpr int32_t kImvRasterInBlocks = 0x80000;
// Any one of these three storage bits in the layer's eflags is enough to choose the standard
// trigger form.
constexpr int32_t kStandardFormStorage = 0x1000000 | 0x10000000 | 0x2000000;

// These names are compared without regard to case and also spliced into the SQL, where a few
// places spell the same columns out directly. A rename has to reach both.
constexpr char16_t kImvStateId[] = u"VYR_STATE_ID";
constexpr char16_t kImvDeletesRowId[] = u"VYR_DELETES_ROW_ID";
constexpr char16_t kImvDeletedAt[] = u"DELETED_AT";
// The value that marks a history row as still open. New history rows are written with it and open
// rows are found by equality with it, so both uses must keep exactly the same moment.
constexpr char16_t kImvEndOfTime[] = u"to_date('9999/12/31 23:59:59 6:365','YYYY/MM/DD HH24:MI:SS D:DDD')";

// Unquoted Oracle identifiers ignore case, so a column list in either case must still match the
// registered row id and the state id.
bool imv_same(Piece a, Piece b) {
  return vyr::core::wequal_nocase(a, b);
}

// A name as a PL/SQL string literal's content: quotes doubled.
Text imv_literal(Piece name) {
  // For example O'NEIL becomes O''NEIL, which PL/SQL reads back as the single name inside the
  // quotes.
  Text out;
  for (char16_t c : name) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}

// The text under construction: the first failure is kept and the rest appends nothing.
struct ImvOut {
  // Borrowed from the caller's ImvTextTarget, which must outlive this writer.
  SQL_STRING* s;
  int rc = 0;
  // Appends the pieces in order and then ends the line, so one call makes one line of the finished
  // text. After a failure neither happens, which lets the builders below run straight through
  // without testing rc.
  void line(std::initializer_list<Piece> pieces) {
    for (Piece p : pieces) put(p);
    if (rc == 0) rc = db_sql_string_end_line(s);
  }
  void put(Piece p) {
    if (rc != 0 || p.empty()) return;
    // The append call takes a terminated string and a view need not end in one, hence the copy.
    const Text t(p);
    rc = db_sql_string_append_w(s, t.c_str());
  }
};

// Everything a trigger names, checked once.
struct ImvNames {
  // The fields shape, features and index are filled only when binary is set, and locks only when
  // locking is set. A builder that uses them must test the flag first, as shape_cursor and
  // lock_cursor do.
  Text owner, view, n, admin, rowid, shape, table, adds, deletes, trigger, features, index, locks;
  bool binary = false, locking = false, archiving = false;
};

// An empty name is refused along with an ill-formed one, and the checker's own code is replaced by
// QO_INVALID_NAME.
int imv_checked(Piece name) { return name.empty() || db_ddl_name_check(name) != 0 ? QO_INVALID_NAME : 0; }

// Fills the names from the registration and, when given, the layer. The names go into the DDL
// without quotes, so both generators call this before they append their first piece. A nonzero
// return leaves the record partly filled.
int form_names(DB_INSTANCE* inst, const DB_REGINFO* r, const QO_LAYER* layer, int32_t kind, ImvNames* m) {
  m->owner = r->owner;
  m->view = r->imv_view_name;
  m->rowid = r->rowid_column;
  m->admin = inst->admin_schema;
  for (const Text* t : {&m->owner, &m->view, &m->rowid, &m->admin})
    if (int rc = imv_checked(*t)) return rc;
  if (int rc = imv_checked(r->table_name)) return rc;
  m->n = vyr::common::db_decimal(r->registration_id);
  m->table = m->owner + u"." + r->table_name;
  m->adds = db_make_adds_table_name(r->registration_id, r->owner);
  m->deletes = db_make_deletes_table_name(r->registration_id, r->owner);
  db_make_mv_trigger_name(r->registration_id, kind, &m->trigger);
  // True when the table has a layer stored in neither of the two Oracle geometry types. The
  // spatial column then holds an id that points into separate feature and index tables, and this
  // turns on the shape cursor, the shape refusal and the feature cleanup.
  m->binary = (r->object_flags & DB_REG_LAYER) && layer &&
              !(layer->eflags & (kStorageSdoGeometry | kStorageStGeometry));
  if (m->binary) {
    m->shape = layer->spatial_column;
    if (int rc = imv_checked(m->shape)) return rc;
    if (int rc = imv_checked(layer->owner)) return rc;
    // The feature tables are qualified by the layer's owner, not the registration's. A layer 12
    // owned by GIS gives GIS.F12 and GIS.S12.
    const Text lowner = layer->owner;
    m->features = lowner + u".F" + vyr::common::db_decimal(layer->layer_id);
    m->index = lowner + u".S" + vyr::common::db_decimal(layer->layer_id);
  }
  m->locking = (r->object_flags & DB_REG_ROW_LOCKING) != 0;
  if (m->locking) m->locks = db_make_row_lock_table_name(r->registration_id, r->owner);
  m->archiving = (r->object_flags & DB_REG_ARCHIVING) != 0;
  return 0;
}

int check_columns(const VYRWCHAR* const* columns, int32_t count) {
  // A null array is accepted only together with a count of zero.
  if (count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  for (int32_t i = 0; i < count; ++i)
    if (!columns[i] || imv_checked(columns[i]) != 0) return QO_INVALID_NAME;
  return 0;
}

// ---- value lists ----

void S_imv_append_values(ImvOut& o, bool reuse_rowid, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count,
                         bool base_row = false) {
  // Writes one value per column in the order of the list. The INSERT statements name no columns,
  // so that order must be the target table's own. With the row id OBJECTID and the columns
  // OBJECTID, NAME, VYR_STATE_ID the result is next_rowid,:new.NAME,current_state; reuse_rowid
  // turns the first value into :old.OBJECTID, and base_row drops the last.
  bool first = true;
  for (int32_t i = 0; i < count; ++i) {
    const Piece c = cols[i];
    // Skipped before the comma is written, so leaving the column out leaves no empty place in the
    // list.
    if (base_row && imv_same(c, kImvStateId)) continue;
    if (!first) o.put(u",");
    first = false;
    if (imv_same(c, m.rowid)) {
      // An update keeps the row's identity and so repeats the old id, while an insert takes the id
      // that new_rowid has put into next_rowid.
      if (reuse_rowid) {
        o.put(u":old.");
        o.put(c);
      } else {
        o.put(u"next_rowid");
      }
    } else if (imv_same(c, kImvStateId)) {
      o.put(u"current_state");
    } else {
      o.put(u":new.");
      o.put(c);
    }
  }
}

// The registered table's own row: no value for the view's state id.
void S_imv_append_base_values(ImvOut& o, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count) {
  S_imv_append_values(o, false, m, cols, count, true);
}

void S_imv_append_set_list(ImvOut& o, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count) {
  // The row id and the state id are left out because they identify the row in the WHERE clause and
  // must not change. The columns OBJECTID, NAME, KIND, VYR_STATE_ID give NAME = :new.NAME,KIND =
  // :new.KIND.
  bool first = true;
  for (int32_t i = 0; i < count; ++i) {
    const Piece c = cols[i];
    if (imv_same(c, m.rowid) || imv_same(c, kImvStateId)) continue;
    if (!first) o.put(u",");
    first = false;
    o.put(c);
    o.put(u" = :new.");
    o.put(c);
  }
}

// ---- pieces every trigger shares ----

void header(ImvOut& o, const ImvNames& m, int32_t kind, Piece referencing) {
  // Ends with DECLARE, so the caller must go on with declarations and then call begin. A kind that
  // is neither insert nor delete is written as an update; the generator has already refused values
  // outside the range.
  o.line({u"CREATE OR REPLACE TRIGGER ", m.owner, u".", m.trigger, u" "});
  const Piece on = kind == kImvInsertTrigger   ? u"INSTEAD OF INSERT ON "
                   : kind == kImvDeleteTrigger ? u"INSTEAD OF DELETE ON "
                                               : u"INSTEAD OF UPDATE ON ";
  o.line({on, m.owner, u".", m.view, u" "});
  o.line({referencing});
  o.line({u"DECLARE "});
}

void shape_cursor(ImvOut& o, const ImvNames& m) {
  // The cursor asks whether the old shape id is still used by a row of the registered table or of
  // the adds table. It belongs in the declaration part, and feature_cleanup is what opens it.
  if (!m.binary) return;
  o.line({u"spatial_id ", m.table, u".", m.shape, u"%TYPE; "});
  o.line({u"shapes_found BOOLEAN; "});
  o.line({u"CURSOR shape_ref_cursor IS "});
  o.line({u"SELECT ", m.shape, u" "});
  o.line({u"FROM ", m.table, u" "});
  o.line({u"WHERE ", m.shape, u" = :old.", m.shape, u" "});
  o.line({u"UNION ALL "});
  o.line({u"SELECT ", m.shape, u" "});
  o.line({u"FROM ", m.adds, u" "});
  o.line({u"WHERE ", m.shape, u" = :old.", m.shape, u"; "});
}

void lock_cursor(ImvOut& o, const ImvNames& m) {
  // Finds a lock on the old row held by somebody else; the session's own lock is filtered out by
  // user name and so never blocks its edit.
  if (!m.locking) return;
  o.line({u"lock_owner ", m.locks, u".user_name%TYPE; "});
  o.line({u"lock_found BOOLEAN; "});
  o.line({u"CURSOR lock_check_cursor IS "});
  o.line({u"SELECT user_name "});
  o.line({u"FROM ", m.locks, u" "});
  o.line({u"WHERE row_id = :old.", m.rowid, u" AND "});
  o.line({u"user_name <> ", m.admin, u".vyr_util.vyr_user; "});
}

void begin(ImvOut& o) { o.line({u"BEGIN /* Wendal plsql */ "}); }

void standard_session_test(ImvOut& o, const ImvNames& m) {
  // The standard form has no path for editing the DEFAULT version directly, so a session that has
  // not started an edit is stopped here before any row is touched.
  o.line({u"IF ", m.admin, u".version_util.G_edit_state != ", m.admin, u".version_util.C_edit_state_start Then ",
          u"raise_application_error (", m.admin,
          u".vyr_util.QO_MVV_NOT_STD_EDIT_MODE,'Editing the DEFAULT version ",
          u"is not supported because the spatial attribute is not a spatial type ",
          u"or the table is registered as versioned with the option to move edits to base. ",
          u"The session must call edit_version to start an edit session before editing the view.'); End If;"});
}

void new_rowid(ImvOut& o, const ImvNames& m) {
  // An id supplied by the caller is kept, and only a null one is replaced by the next id for this
  // registration. Either way next_rowid is set afterwards, which the value lists rely on.
  o.line({u"If :new.", m.rowid, u" IS NOT NULL Then ", u"next_rowid := :new.", m.rowid, u"; "});
  o.line({u"Else next_rowid := ", m.admin, u".version_user_ddl.next_row_id ('", imv_literal(m.owner), u"',", m.n,
          u"); End If; "});
}

void shape_refusal(ImvOut& o, const ImvNames& m, bool update) {
  // With binary storage the view cannot take a shape, only an id. An insert must leave the column
  // null; an update may repeat the old id or set the column to null, but not replace one id by
  // another.
  if (!m.binary) return;
  if (update) {
    o.line({u"IF :new.", m.shape, u" IS NOT NULL AND "});
    o.line({u":new.", m.shape, u" <> :old.", m.shape, u" THEN "});
  } else {
    o.line({u"IF :new.", m.shape, u" IS NOT NULL THEN "});
  }
  o.line({u"raise_application_error (", m.admin, u".vyr_util.", u"QO_INVALID_SPATIAL_COLUMN,"});
  o.line({u"'Attempted insert of non-NULL value into ' || "});
  o.line({u"'spatial column'); "});
  o.line({u"END IF; "});
}

void writable_tests(ImvOut& o, const ImvNames& m) {
  // Both are called as plain statements with no result to look at, so they can stop the edit only
  // by raising an error. They must therefore come before the first write.
  o.line({m.admin, u".version_util.", u"current_version_writable; "});
  if (m.archiving) o.line({m.admin, u".version_util.", u"current_version_not_default; "});
}

void lock_test(ImvOut& o, const ImvNames& m) {
  if (!m.locking) return;
  // One fetched row is enough to prove a conflict and also supplies the name for the message. The
  // cursor is closed before the error is raised.
  o.line({u"OPEN lock_check_cursor; "});
  o.line({u"FETCH lock_check_cursor INTO lock_owner; "});
  o.line({u"lock_found := lock_check_cursor%FOUND; "});
  o.line({u"CLOSE lock_check_cursor; "});
  o.line({u"IF lock_found THEN "});
  o.line({u"raise_application_error ", u"(", m.admin, u".vyr_util.QO_LOCK_CONFLICT,"});
  o.line({u"'Row ' || TO_CHAR (:old.", m.rowid, u") || "});
  o.line({u"' locked by ' || lock_owner); "});
  o.line({u"END IF; "});
}

void rowid_test(ImvOut& o, const ImvNames& m) {
  // The row id ties the row to its adds, deletes and lock records, so a changed id would separate
  // it from them.
  o.line({u"IF :NEW.", m.rowid, u" <> :OLD.", m.rowid, u" THEN raise_application_error (", m.admin,
          u".vyr_util.QO_MVV_ROWID_UPDATE,", u" 'Cannot update multiversion view ROWID.'); ", u"END IF; "});
}

void deletes_row(ImvOut& o, const ImvNames& m) {
  // Records that the current state hides one stored copy of a row. If row 7 was stored in state 5
  // and is edited in state 9, the values are 9, 7 and 5: where it was deleted, which row, and
  // which copy. The view joins on the last two.
  o.line({u"INSERT INTO ", m.deletes, u" "});
  o.line({u"(", kImvDeletedAt, u","});
  o.line({kImvDeletesRowId, u","});
  o.line({kImvStateId, u")", u" "});
  o.line({u"VALUES (current_state, "});
  o.line({u":old.", m.rowid, u","});
  o.line({u":old.vyr_state_id); "});
}

void feature_cleanup(ImvOut& o, const ImvNames& m) {
  if (!m.binary) return;
  // Call this after the row has been deleted or updated. Run earlier, the cursor would still find
  // the row itself and the feature would stay.
  o.line({u"IF :old.", m.shape, u" IS NOT NULL THEN "});
  o.line({u"OPEN shape_ref_cursor; "});
  o.line({u"FETCH shape_ref_cursor INTO spatial_id; "});
  o.line({u"shapes_found := shape_ref_cursor%FOUND; "});
  o.line({u"CLOSE shape_ref_cursor; "});
  // No row of either table uses the shape id any longer, so its feature record and its index
  // entries go together.
  o.line({u"IF NOT shapes_found THEN "});
  o.line({u"DELETE FROM ", m.features, u" "});
  o.line({u"WHERE  fid = :old.", m.shape, u"; "});
  o.line({u"DELETE FROM ", m.index, u" "});
  o.line({u"WHERE  sp_fid = :old.", m.shape, u"; "});
  o.line({u"END IF; "});
  o.line({u"END IF; "});
}

void modified_flag(ImvOut& o, const ImvNames& m) {
  o.line({m.admin, u".version_util.flag_mvtable_modified (", m.n, u",current_state); "});
}

void end(ImvOut& o) { o.line({u"END;"}); }

// A copy another version's save kept in the current state, changed or removed in place,
// is the state's own edit from then on: its mark goes.
void unpin_row(ImvOut& o, const ImvNames& m) {
  // The mark is a deletes row with the state id -1 whose DELETED_AT repeats the copy's own state.
  // It is matched by the old values, so call this only in the branch where the row belongs to the
  // current state.
  o.line({u"DELETE FROM ", m.deletes, u" WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = :old.", m.rowid,
          u" AND DELETED_AT = :old.vyr_state_id; "});
}

// The adds-row delete of a row of the current state, or the deletes row of an older one.
void standard_delete_body(ImvOut& o, const ImvNames& m) {
  // A copy from another state may still be visible to other versions, so it stays and is only
  // recorded as deleted. With current state 9, a copy from state 5 gets a deletes row, while a
  // copy from state 9 is removed from the adds table itself.
  o.line({u"IF :old.vyr_state_id != current_state THEN "});
  deletes_row(o, m);
  o.line({u"ELSE "});
  o.line({u"DELETE FROM ", m.adds, u" "});
  o.line({u"WHERE ", m.rowid, u" = :old.", m.rowid, u" AND vyr_state_id = :old.vyr_state_id; "});
  unpin_row(o, m);
  feature_cleanup(o, m);
  o.line({u"END IF; "});
}

void values_line(ImvOut& o, Piece lead, bool reuse, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count,
                 bool base_row = false) {
  // The lead must open the parenthesis that is closed here. When base_row is set the reuse
  // argument has no effect.
  o.put(lead);
  if (base_row) S_imv_append_base_values(o, m, cols, count);
  else S_imv_append_values(o, reuse, m, cols, count);
  o.line({u"); "});
}

void set_line(ImvOut& o, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count) {
  o.put(u"SET ");
  S_imv_append_set_list(o, m, cols, count);
  o.line({u" "});
}

void standard_update_body(ImvOut& o, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count) {
  // Changing a row from another state takes two records: a new copy under the same row id in the
  // current state, and a deletes row that hides the old copy. Without the second the view would
  // return both copies. A row already in the current state is changed in place.
  o.line({u"IF :old.vyr_state_id != current_state THEN "});
  o.line({u"INSERT INTO ", m.adds, u" "});
  values_line(o, u"VALUES (", true, m, cols, count);
  deletes_row(o, m);
  o.line({u"ELSE "});
  o.line({u"UPDATE ", m.adds, u" "});
  set_line(o, m, cols, count);
  o.line({u"WHERE ", m.rowid, u" = :old.", m.rowid, u" AND vyr_state_id = :old.vyr_state_id; "});
  unpin_row(o, m);
  feature_cleanup(o, m);
  o.line({u"END IF; "});
}

void standard_current_state(ImvOut& o, const ImvNames& m, bool insert) {
  // The state is fetched in the declaration, so it is read before the session test in the body
  // runs. The default-editing form declares the variable bare and assigns it after the test.
  o.line({u"current_state ", m.admin, u".version_util.state_id_t := ", m.admin, u".version_util.current_state; ",
          insert ? u"next_rowid INTEGER;" : u""});
}

// ---- the standard form ----

void S_imv_insert_trigger_sql(ImvOut& o, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count) {
  // The row id is settled and the tests run before the INSERT, because its value list refers to
  // next_rowid and current_state. New rows go to the adds table here, never to the registered
  // table.
  header(o, m, kImvInsertTrigger, u"FOR EACH ROW ");
  standard_current_state(o, m, true);
  begin(o);
  standard_session_test(o, m);
  new_rowid(o, m);
  shape_refusal(o, m, false);
  writable_tests(o, m);
  o.line({u"INSERT INTO ", m.adds, u" "});
  values_line(o, u"VALUES (", false, m, cols, count);
  modified_flag(o, m);
  end(o);
}

// The cursors sit between the declarations and BEGIN, and the writable and lock tests come before
// the body that writes. The state is flagged as modified last, after the edit has gone through.
void S_imv_delete_trigger_sql(ImvOut& o, const ImvNames& m) {
  header(o, m, kImvDeleteTrigger, u"FOR EACH ROW ");
  standard_current_state(o, m, false);
  shape_cursor(o, m);
  lock_cursor(o, m);
  begin(o);
  standard_session_test(o, m);
  writable_tests(o, m);
  lock_test(o, m);
  standard_delete_body(o, m);
  modified_flag(o, m);
  end(o);
}

// Follows the delete trigger, with the changed row id and the changed shape refused first.
void S_imv_update_trigger_sql(ImvOut& o, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count) {
  header(o, m, kImvUpdateTrigger, u"FOR EACH ROW ");
  standard_current_state(o, m, false);
  shape_cursor(o, m);
  lock_cursor(o, m);
  begin(o);
  standard_session_test(o, m);
  rowid_test(o, m);
  shape_refusal(o, m, true);
  writable_tests(o, m);
  lock_test(o, m);
  standard_update_body(o, m, cols, count);
  modified_flag(o, m);
  end(o);
}

// ---- the default-editing form ----

void mode_test(ImvOut& o, const ImvNames& m) {
  // Opens the IF whose ELSE each default-editing trigger writes itself. The first part edits the
  // version chosen by the session; the part after ELSE edits the DEFAULT version.
  o.line({u"IF ", m.admin, u".version_util.G_edit_mode_default = FALSE THEN "});
}

void default_session_test(ImvOut& o, const ImvNames& m) {
  o.line({u"IF ", m.admin, u".version_util.G_edit_state != ", m.admin, u".version_util.C_edit_state_start Then ",
          u"raise_application_error (", m.admin, u".vyr_util.QO_MVV_NOT_STD_EDIT_MODE,'User must call edit_version ",
          u"before editing the view.'); End If;"});
}

void ordinary_state(ImvOut& o, const ImvNames& m) { o.line({u"current_state := ", m.admin, u".version_util.current_state; "}); }

void set_default_test(ImvOut& o, const ImvNames& m) {
  // Stops an edit of DEFAULT while the session flag G_default_version_set is TRUE, before the
  // state of DEFAULT is looked up.
  o.line({u"IF ", m.admin, u".version_util.G_default_version_set = TRUE THEN ", u"raise_application_error (", m.admin,
          u".vyr_util.QO_MVV_SET_DEFAULT,'Call SET_DEFAULT routine before attempting to edit the DEFAULT version. ",
          u"'); End If;"});
}

void default_state(ImvOut& o, const ImvNames& m, bool with_lineage) {
  // Reads the state DEFAULT points to at this moment from the version tables. An insert needs only
  // the state; delete and update also need the lineage name, which branch_move passes on when it
  // makes a new state.
  const Text admin_lit = imv_literal(m.admin);
  if (!with_lineage) {
    o.line({u"SELECT state_id INTO current_state FROM ", m.admin, u".versions ",
            u"WHERE name = 'DEFAULT' AND owner = '", admin_lit, u"'; "});
    return;
  }
  o.line({u"SELECT state_id, lineage_name ", u"INTO current_state, current_lineage ", u"FROM ", m.admin,
          u".states WHERE state_id = ", u"(SELECT state_id FROM ", m.admin,
          u".versions WHERE name = 'DEFAULT' AND owner = '", admin_lit, u"'); "});
}

void deletes_lock(ImvOut& o, const ImvNames& m) {
  // Must come before edit_count. Oracle keeps the lock until the transaction ends, so no other
  // session can add a deletes row between the count and the write that depends on it.
  o.line({u"LOCK TABLE ", m.owner, u".d", m.n, u" IN EXCLUSIVE MODE;"});
}

void edit_count(ImvOut& o, const ImvNames& m) {
  // From the inside out: take the later states that already deleted or replaced this row, find the
  // lineages holding them, and see whether the current state is in one of those. With DEFAULT at
  // state 5 and a deletes row for this row at state 8, whose lineage also holds 5, edit_cnt is
  // above zero. Editing state 5 directly would then disturb a later edit.
  o.line({u"SELECT COUNT(*) INTO edit_cnt FROM ", m.admin, u".state_lineages "});
  o.line({u"WHERE lineage_id = current_state AND lineage_id IN "});
  o.line({u"(SELECT DISTINCT lineage_id FROM ", m.admin, u".state_lineages "});
  o.line({u"WHERE lineage_name IN "});
  o.line({u"(SELECT lineage_name FROM ", m.admin, u".state_lineages "});
  o.line({u"WHERE lineage_id IN "});
  o.line({u"(SELECT deleted_at FROM ", m.owner, u".d", m.n});
  o.line({u" WHERE vyr_deletes_row_id = :OLD.", m.rowid});
  o.line({u" AND deleted_at > current_state)));"});
}

void branch_move(ImvOut& o, const ImvNames& m) {
  // Asks for a new state branching off the current one and moves the edit there. Statements
  // written after this use the new current_state, so deletes_row and the value lists must follow
  // it. A failure raises an error and asks the user to commit, roll back or repeat the statement.
  o.line({u"ret := ", m.admin, u".version_user_ddl.new_branch_state", u" (current_state,current_lineage,new_state);"});
  o.line({u"IF ret != ", m.admin, u".vyr_util.QO_SUCCESS Then ", u"raise_application_error (", m.admin,
          u".vyr_util.QO_VERSION_HAS_MOVED,", u" 'The DEFAULT version continues to be modified, ",
          u"commit, rollback or re-execute the ", u"last statement to proceed.'); End IF; "});
  o.line({u"current_state := new_state; "});
}

void closing_flag(ImvOut& o, const ImvNames& m, Piece end_if) {
  // Edits made in state 0 go to the registered table itself and are not flagged. The test sees the
  // state left by a branch move, if there was one. The caller passes the text that closes the IF.
  o.line({u"IF current_state != 0 THEN ", u" "});
  modified_flag(o, m);
  o.line({end_if});
}

void history_values(ImvOut& o, const ImvNames& m, const OraImvHistory& h) {
  // Follows the history table's own column order, since the INSERT names no columns. The history
  // row gets an id of its own from the sequence, while the registered table's row id is carried as
  // an ordinary value from next_rowid. The start is archive_moment and the end is the open mark;
  // other columns come from the new row.
  bool first = true;
  for (const Text& c : h.columns) {
    if (!first) o.put(u",");
    first = false;
    if (imv_same(c, h.rowid)) {
      o.put(h.sequence);
      o.put(u".nextval");
      if (o.rc == 0 && o.s->pretty) o.rc = db_sql_string_end_line(o.s);
    } else if (imv_same(c, m.rowid)) {
      o.put(u"next_rowid");
    } else if (imv_same(c, h.from_date)) {
      o.put(u"archive_moment");
    } else if (imv_same(c, h.to_date)) {
      o.put(kImvEndOfTime);
    } else {
      o.put(u":new.");
      o.put(c);
    }
  }
}

void S_imv_default_insert_trigger_sql(ImvOut& o, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count,
                                      const OraImvHistory* h) {
  header(o, m, kImvInsertTrigger, u"REFERENCING NEW AS NEW ");
  o.line({u"current_state ", m.admin, u".version_util.state_id_t;", u"next_rowid INTEGER;"});
  if (h) o.line({u"archive_moment DATE;"});
  begin(o);
  // Written ahead of the mode test because both parts of the trigger use next_rowid.
  new_rowid(o, m);
  mode_test(o, m);
  default_session_test(o, m);
  ordinary_state(o, m);
  shape_refusal(o, m, false);
  writable_tests(o, m);
  o.line({u"INSERT INTO ", m.adds, u" "});
  values_line(o, u"VALUES (", false, m, cols, count);
  o.line({u"  ELSE  "});
  set_default_test(o, m);
  default_state(o, m, false);
  // While DEFAULT is at state 0 the row goes straight into the registered table, which takes no
  // value for the state id. In any other state it goes to the adds table with one.
  o.line({u"IF current_state = 0 THEN ", u" "});
  o.line({u"INSERT INTO ", m.table, u" "});
  values_line(o, u"VALUES (", false, m, cols, count, true);
  o.line({u" ELSE "});
  o.line({u"INSERT INTO ", m.adds, u" "});
  values_line(o, u" VALUES (", false, m, cols, count);
  o.line({u" END IF;"});
  // History is written only in the DEFAULT part. In the other part writable_tests adds the call
  // current_version_not_default for an archiving table.
  if (h) {
    o.line({u"archive_moment := SYSDATE; "});
    o.line({u"INSERT INTO ", h->table, u" "});
    o.put(u" VALUES (");
    history_values(o, m, *h);
    o.line({u"); "});
  }
  o.line({u" END IF;"});
  closing_flag(o, m, u" END IF;");
  end(o);
}

void default_declarations(ImvOut& o, const ImvNames& m, Piece ret) {
  // One set of variables serves both delete and update, so not every trigger uses all of them. The
  // -1 passed in for ret is the value it holds until branch_move assigns a result.
  o.line({u"current_state ", m.admin, u".version_util.state_id_t;", u"current_lineage INTEGER;", u"new_state INTEGER;",
          u"new_lineage INTEGER;", u"edit_cnt INTEGER;", ret, u"next_rowid INTEGER;"});
}

void S_imv_default_delete_trigger_sql(ImvOut& o, const ImvNames& m, const OraImvHistory* h) {
  header(o, m, kImvDeleteTrigger, u"REFERENCING OLD as OLD ");
  default_declarations(o, m, u"ret INTEGER := -1;");
  shape_cursor(o, m);
  lock_cursor(o, m);
  begin(o);
  mode_test(o, m);
  default_session_test(o, m);
  ordinary_state(o, m);
  writable_tests(o, m);
  lock_test(o, m);
  standard_delete_body(o, m);
  o.line({u" ELSE "});
  set_default_test(o, m);
  default_state(o, m, true);
  // The state is read, the deletes table locked and the later edits counted in this order, because
  // each step uses or protects what the next one reads.
  deletes_lock(o, m);
  edit_count(o, m);
  o.line({u"IF current_state = 0 THEN ", u" "});
  // Even in state 0 the registered row may be removed only if no later state has edited it.
  // Otherwise the delete moves to a new state and becomes a deletes row.
  o.line({u"IF edit_cnt > 0 THEN "});
  branch_move(o, m);
  deletes_row(o, m);
  o.line({u"Else "});
  o.line({u"DELETE FROM ", m.table, u" WHERE ", m.rowid, u" = :old.", m.rowid, u";"});
  o.line({u" END IF; "});
  o.line({u" ELSE "});
  // The copy comes from an earlier state, so it is always recorded and never removed; later edits
  // decide only whether the record goes to a new state.
  o.line({u"IF :old.vyr_state_id != current_state THEN "});
  o.line({u"IF edit_cnt > 0 THEN "});
  branch_move(o, m);
  o.line({u"END IF; "});
  deletes_row(o, m);
  o.line({u"Else "});
  // The copy belongs to the current state but a later state has already edited it, so it has to
  // stay for that state, and the delete is recorded in a new one.
  o.line({u"IF edit_cnt > 0 THEN "});
  branch_move(o, m);
  deletes_row(o, m);
  o.line({u"ELSE "});
  o.line({u"DELETE FROM ", m.adds, u" "});
  o.line({u"WHERE ", m.rowid, u" = :old.", m.rowid, u" AND vyr_state_id = :old.vyr_state_id; "});
  unpin_row(o, m);
  o.line({u"END IF; "});
  o.line({u"END IF; "});
  o.line({u"END IF; "});
  if (h) {
    // Tested after any branch move, so a moved edit takes the ELSE part. A row whose state is
    // still the current one loses its open history row; any other has that row closed at the
    // present time. The match uses the registered table's row id, which can occur in several
    // history rows, and the open mark picks out one of them.
    o.line({u"IF :old.vyr_state_id = current_state THEN "});
    o.line({u"DELETE FROM ", h->table, u" WHERE ", m.rowid, u" = :old.", m.rowid, u" AND ", h->to_date, u" = ",
            kImvEndOfTime, u";"});
    o.line({u" ELSE "});
    o.line({u"UPDATE ", h->table, u" "});
    o.line({u"SET ", h->to_date, u" = SYSDATE WHERE ", m.rowid, u" = :old.", m.rowid, u" AND "});
    o.line({h->to_date, u" = ", kImvEndOfTime, u";"});
    o.line({u" END IF; "});
  }
  o.line({u"END IF;"});
  closing_flag(o, m, u"END IF;");
  end(o);
}

void S_imv_default_update_trigger_sql(ImvOut& o, const ImvNames& m, const VYRWCHAR* const* cols, int32_t count,
                                      const OraImvHistory* h) {
  header(o, m, kImvUpdateTrigger, u"REFERENCING OLD as OLD ");
  default_declarations(o, m, u"ret INTEGER := -1; ");
  if (h) o.line({u"archive_moment DATE;"});
  shape_cursor(o, m);
  lock_cursor(o, m);
  begin(o);
  // Stands before the mode test, so a changed row id is refused in both parts.
  rowid_test(o, m);
  mode_test(o, m);
  default_session_test(o, m);
  ordinary_state(o, m);
  shape_refusal(o, m, true);
  writable_tests(o, m);
  lock_test(o, m);
  standard_update_body(o, m, cols, count);
  o.line({u" ELSE "});
  set_default_test(o, m);
  default_state(o, m, true);
  deletes_lock(o, m);
  edit_count(o, m);
  o.line({u"IF current_state = 0 THEN ", u" "});
  // Works as in the delete trigger: with later edits the change becomes a new adds copy and a
  // deletes row in the new state, and without them the registered row is updated in place.
  o.line({u"IF edit_cnt > 0 THEN "});
  branch_move(o, m);
  o.line({u"INSERT INTO ", m.adds, u" "});
  values_line(o, u"VALUES (", true, m, cols, count);
  deletes_row(o, m);
  o.line({u" ELSE "});
  o.line({u"UPDATE ", m.table, u" "});
  set_line(o, m, cols, count);
  o.line({u"WHERE ", m.rowid, u" = :old.", m.rowid, u";"});
  o.line({u"END IF; "});
  o.line({u" ELSE "});
  o.line({u"IF :old.vyr_state_id != current_state THEN "});
  // The move has to come first, so that the new copy and the deletes row both carry the same
  // state.
  o.line({u"IF edit_cnt > 0 THEN "});
  branch_move(o, m);
  o.line({u"END IF; "});
  o.line({u"INSERT INTO ", m.adds, u" "});
  values_line(o, u"VALUES (", true, m, cols, count);
  deletes_row(o, m);
  o.line({u" ELSE "});
  o.line({u"UPDATE ", m.adds, u" "});
  set_line(o, m, cols, count);
  o.line({u"WHERE ", m.rowid, u" = :old.", m.rowid, u" AND vyr_state_id = :old.vyr_state_id; "});
  unpin_row(o, m);
  o.line({u"END IF; "});
  o.line({u"END IF; "});
  if (h) {
    // A row still in the current state has its open history row corrected in place, with no new
    // period. The test on the new row id equals one on the old, since rowid_test refuses a
    // difference.
    o.line({u"IF :old.vyr_state_id = current_state THEN "});
    o.line({u"UPDATE ", h->table, u" "});
    set_line(o, m, cols, count);
    o.line({u"WHERE ", m.rowid, u" = :new.", m.rowid, u" AND ", h->to_date, u" = ", kImvEndOfTime, u";"});
    o.line({u" ELSE "});
    // Taken once, so that the end of the closed row and the start of the new one are the same
    // moment with no gap or overlap.
    o.line({u"archive_moment := SYSDATE; "});
    o.line({u"UPDATE ", h->table, u" "});
    o.line({u"SET ", h->to_date, u" = archive_moment ", u"WHERE ", m.rowid, u" = :old.", m.rowid, u" AND "});
    o.line({h->to_date, u" = ", kImvEndOfTime, u";"});
    // This trigger never calls new_rowid, and history_values writes next_rowid for the registered
    // row id, so it must be set here before the INSERT.
    o.line({u" next_rowid := :old.", m.rowid, u";"});
    o.line({u"INSERT INTO ", h->table, u" "});
    o.put(u" VALUES (");
    history_values(o, m, *h);
    o.line({u"); "});
    o.line({u"END IF; "});
  }
  o.line({u" END IF; "});
  closing_flag(o, m, u" END IF; ");
  end(o);
}

// The text record over the caller's size and pointer.
struct ImvTextTarget {
  SQL_STRING s;
  bool fresh;
  // A size of zero or less asks for a newly built text. A positive size means that text already
  // points to a buffer of that size, which is written in place.
  ImvTextTarget(int32_t size, VYRWCHAR** text) : fresh(size <= 0) {
    if (fresh) db_sql_string_init(&s);
    else db_sql_string_init_fixed(&s, *text, uint64_t(size));
  }
  // A new text goes to the caller, also after a failure.
  int finish(int rc, VYRWCHAR** text) {
    if (fresh) {
      *text = s.text;
      // The caller now holds the text, so the record lets go of it.
      s.text = nullptr;
    }
    return rc;
  }
};

int raster_refusal(DB_INSTANCE* inst, const DB_REGINFO* r) {
  // Refuses raster columns that are stored in blocks. Without the raster flag, or without a hook
  // to describe the columns, there is nothing to examine and the result is 0.
  if (!(r->object_flags & DB_REG_RASTER)) return 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return 0;
  VYRWCHAR name[QO_LAYER_NAME_LEN + QO_LAYER_TABLE_LEN + 2] = {};
  if (int rc = DB_table_make_name(r->database_name, r->owner, r->table_name, name)) return rc;
  DB_COLUMN_REGINFO* defs = nullptr;
  int16_t count = 0;
  if (int rc = db_get_table_column_defs_hook(inst, name, &defs, &count)) return rc;
  int rc = 0;
  // Stops at the first refused column but still falls through to the release below, so the
  // definitions are handed back in both cases.
  for (int16_t i = 0; i < count && rc == 0; ++i)
    if (defs[i].vyr_type == kImvClientRaster && (defs[i].object_flags & kImvRasterInBlocks))
      rc = QO_MVV_UNSUPPORTED_COLUMN;
  if (h.column_defs_release) h.column_defs_release(count, defs);
  return rc;
}

}  // namespace

int db_imv_check_columns(DB_INSTANCE* inst, const DB_REGINFO* r) {
  if (r->object_flags & DB_REG_XML) return QO_MVV_UNSUPPORTED_COLUMN;
  return raster_refusal(inst, r);
}

bool db_imv_standard_form(const DB_REGINFO* r, const QO_LAYER* layer) {
  // Chooses between the two families of triggers. A null layer is allowed and leaves the decision
  // to the registration flag alone.
  return (r->object_flags & kImvRegMoveEditsToBase) || (layer && (layer->eflags & kStandardFormStorage));
}

// Fills the history table's name and date columns, and with with_columns also its row id, sequence
// and column list. On an error the record may be partly filled, and the caller drops it.
int db_imv_read_history(DB_INSTANCE* inst, const DB_REGINFO* r, bool with_columns, OraImvHistory* out) {
  Text history;
  if (int rc = db_registration_get_history_table_name(inst, r, &history)) return rc;
  DB_ARCHIVE_INFO info{};
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  const Text owned = Text(r->owner) + u"." + r->table_name;
  // A server that sets the hook answers by the qualified table name; otherwise the lookup goes by
  // registration id.
  if (int rc = hooks.archive_find_hook ? hooks.archive_find_hook(hooks.server_context, owned.c_str(), 0, &info)
                                       : DB_archive_get_info(inst, r->registration_id, -1, &info))
    return rc;
  for (Piece p : {Piece(info.from_date), Piece(info.to_date)})
    if (int rc = imv_checked(p)) return rc;
  out->table = history;
  out->from_date = info.from_date;
  out->to_date = info.to_date;
  // The delete trigger only closes or removes history rows, so the table and its dates are enough
  // for it.
  if (!with_columns) return 0;
  // The history table is registered in its own right, so its row id column and sequence come from
  // that registration and not from r.
  DB_REGINFO hreg{};
  if (int rc = db_registration_by_name(inst, history.c_str(), &hreg)) return rc;
  if (int c = imv_checked(hreg.rowid_column)) return c;
  out->rowid = hreg.rowid_column;
  out->sequence = db_make_rowid_sequence_name(hreg.owner, hreg.registration_id);
  std::vector<DB_COLUMN_DEF> cols;
  if (int rc = db_table_describe_columns(inst, history.c_str(), &hreg, &cols)) return rc;
  // The order is kept as described, because history_values writes its values by position.
  for (const DB_COLUMN_DEF& c : cols) {
    if (int k = imv_checked(c.name)) return k;
    out->columns.emplace_back(c.name);
  }
  return 0;
}

int db_imv_view_generate_sql(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* const* columns, int32_t count,
                             int32_t size, VYRWCHAR** text) {
  if (!inst || !r || !text) return QO_INVALID_POINTER;
  ImvTextTarget t(size, text);
  ImvOut o{&t.s};
  ImvNames m;
  // The view needs neither a layer nor a trigger, so null and 0 are passed; binary then stays
  // false and no shape names are formed.
  if ((o.rc = form_names(inst, r, nullptr, 0, &m)) != 0 || (o.rc = check_columns(columns, count)) != 0)
    return t.finish(o.rc, text);
  DB_STATE_SELECT_TABLE entry{};
  entry.column_count = int16_t(count);
  entry.columns = columns;
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, r->rowid_column);
  OraVersionListTable list;
  list.entry = &entry;
  list.table = m.table.c_str();
  // Both halves of the UNION ALL use the same column list and differ only in the alias, so their
  // columns line up.
  const auto select_list = [&](const VYRWCHAR* alias) {
    o.put(u"SELECT ");
    if (o.rc == 0) o.rc = S_make_select_list(inst, list, alias, false, nullptr, nullptr, o.s);
    o.line({u" "});
  };
  o.line({u"CREATE OR REPLACE VIEW ", m.owner, u".", m.view, u" AS "});
  select_list(u"b");
  o.line({u"FROM ", m.table, u" b,"});
  // The outer join with the IS NULL test below keeps the registered rows that have no matching
  // deletes row. Registered rows count as state 0, so only deletes rows for state 0 made within
  // the current lineage can hide them.
  o.line({u"(SELECT ", kImvDeletesRowId, u",VYR_STATE_ID", u" "});
  o.line({u"FROM ", m.deletes, u" "});
  o.line({u"WHERE ", kImvStateId, u" = 0 AND "});
  o.line({m.admin, u".version_util.in_current_lineage (", kImvDeletedAt, u") > 0) d "});
  o.line({u"WHERE b.", m.rowid, u" = d.", kImvDeletesRowId, u"(+) AND "});
  o.line({u"d.", kImvStateId, u" IS NULL "});
  o.line({u" AND ", m.admin, u".version_util.get_lineage_list > 0 "});
  o.line({u"UNION ALL "});
  select_list(u"a");
  o.line({u"FROM ", m.adds, u" a,"});
  // Here the join uses the row id and the state id together, since one row may have several
  // copies. With copies of row 7 in states 5 and 9 and a deletes row 9, 7, 5, a lineage holding
  // both states shows only the copy from 9, while a lineage holding 5 but not 9 still shows the
  // copy from 5.
  o.line({u"(SELECT ", kImvDeletesRowId, u",VYR_STATE_ID", u" "});
  o.line({u"FROM ", m.deletes, u" "});
  o.line({u"WHERE ", m.admin, u".version_util.in_current_lineage (", kImvDeletedAt, u") > 0) d "});
  o.line({u"WHERE a.", m.rowid, u" = d.", kImvDeletesRowId, u"(+) AND "});
  o.line({u"a.", kImvStateId, u" = d.", kImvStateId, u"(+) AND "});
  o.line({m.admin, u".version_util.in_current_lineage (a.", kImvStateId, u") > 0 AND "});
  o.line({u"d.", kImvStateId, u" IS NULL "});
  return t.finish(o.rc, text);
}

int db_imv_trigger_generate_sql(DB_INSTANCE* inst, const DB_REGINFO* r, const QO_LAYER* layer,
                                const VYRWCHAR* const* columns, int32_t count, int32_t kind, int32_t size,
                                VYRWCHAR** text) {
  if (!inst || !r || !text) return QO_INVALID_POINTER;
  ImvTextTarget t(size, text);
  ImvOut o{&t.s};
  const bool standard = db_imv_standard_form(r, layer);
  if ((o.rc = db_imv_check_columns(inst, r)) != 0) return t.finish(o.rc, text);
  // An unknown kind is no error: the caller gets 0 and a text to which nothing was appended. The
  // column check above has already run by then.
  if (kind < kImvInsertTrigger || kind > kImvUpdateTrigger) return t.finish(0, text);
  ImvNames m;
  if ((o.rc = form_names(inst, r, layer, kind, &m)) != 0 || (o.rc = check_columns(columns, count)) != 0)
    return t.finish(o.rc, text);
  // The standard form writes no history of its own; for an archiving table it only adds the test
  // that the version is not DEFAULT.
  if (standard) {
    if (kind == kImvInsertTrigger) S_imv_insert_trigger_sql(o, m, columns, count);
    else if (kind == kImvDeleteTrigger) S_imv_delete_trigger_sql(o, m);
    else S_imv_update_trigger_sql(o, m, columns, count);
    return t.finish(o.rc, text);
  }
  // An archiving registration's history is read before anything is written: a text
  // that names no history columns would make an invalid trigger.
  OraImvHistory history;
  // Stays null for a table without archiving, and the builders then leave out the history
  // statements and the archive_moment variable.
  const OraImvHistory* h = nullptr;
  if (m.archiving) {
    if ((o.rc = db_imv_read_history(inst, r, kind != kImvDeleteTrigger, &history)) != 0) return t.finish(o.rc, text);
    h = &history;
  }
  if (kind == kImvInsertTrigger) S_imv_default_insert_trigger_sql(o, m, columns, count, h);
  else if (kind == kImvDeleteTrigger) S_imv_default_delete_trigger_sql(o, m, h);
  else S_imv_default_update_trigger_sql(o, m, columns, count, h);
  return t.finish(o.rc, text);
}

}  // namespace vyr::ora
