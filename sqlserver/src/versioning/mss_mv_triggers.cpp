// The INSTEAD OF triggers of a multiversioned view. Each trigger checks the edit session,
// picks the state to edit once, walks the affected rows with a cursor and records the
// table as modified in that state at the end.
#include <cstdlib>
#include <string>
#include <vector>

#include "versioning/mss_kept_copies.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "shared_state/mss_sm_store.h"
#include "versioning/mss_mv_view.h"
#include "stream/mss_sql_text.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Tested in the registration's object_flags. It makes a trigger refuse edits outside an edit
// session, also those to the DEFAULT version.
constexpr int32_t kRegEditSessionOnly = 0x10000;
// Tested in the layer's eflags. Either bit makes the spatial column an integer feature id; the
// second is left out of the session rule of the UPDATE trigger.
constexpr int32_t kLayerBinary = 0x1000000, kLayerBinaryWkbKind = 0x2000000;

// Everything a trigger names, built once.
struct MvTrigger {
  // The pointers are borrowed and must outlive the builder. The first four members are filled by
  // position where the trigger is made, so their order matters there.
  DB_INSTANCE* inst;
  const DB_REGINFO* r;
  const QO_LAYER* layer;
  SQL_STRING* s;
  Text owner, rowid, n, business, adds, deletes, states, lineages, mvtables_modified;
  Text get_globals, writable, not_default, new_branch, mm_insert;
  // These four stay empty without a layer; the code that writes them into the SQL must have tested
  // for one first.
  Text shape, feature, spix, cad;
  // Archiving tables: the history table and its dates, from the archive record.
  DB_ARCHIVE_INFO archive{};
  // Filled for the INSERT and UPDATE triggers, which add history rows and need the id procedures
  // of the history table. The DELETE trigger closes or removes history rows and gets along without
  // it.
  DB_REGINFO history{};
  const VYRWCHAR* const* columns = nullptr;
  int16_t count = 0;
  bool session_only = false;
  // Depends on session_only, which has to be set before the first call. A session-only table
  // reports no archiving here even if its flag is set, so no history statement is written for it.
  bool archiving() const { return (r->object_flags & DB_REG_ARCHIVING) && !session_only; }

  // Both append the pieces in the order given and return non-zero on failure, hence the MV_TRY
  // around the calls below.
  int g(std::initializer_list<SqlPiece> p) { return db_sql_group(s, p); }
  int p(std::initializer_list<SqlPiece> p) { return db_sql_plain(s, p); }

  bool binary_any() const { return layer && (layer->eflags & (kLayerBinary | kLayerBinaryWkbKind)); }
  bool native() const { return layer && (layer->eflags & kLayerNativeStorage); }
  // CAD data in the row's KWX_GEOMATTR_DATA.
  bool cad_inline() const { return layer && (layer->layer_mask & DB_HAS_GEOM_COL_MASK); }
  // native() stands first because it also rules out a null layer, which the following tests would
  // dereference. This kind and cad_inline() exclude each other through the same mask bit.
  bool cad_side_table() const {
    return native() && (layer->eflags & kLayerCad) && !(layer->layer_mask & DB_HAS_GEOM_COL_MASK);
  }
};

// Leaves the enclosing function with the first non-zero code. The do-while form keeps it a single
// statement, so it can stand under an if or else without braces. Inside a lambda it leaves just
// the lambda, and so the call of the lambda needs an MV_TRY as well. The commas of a piece list do
// no harm because they stand within the parentheses of the call.
#define MV_TRY(x)                    \
  do {                               \
    if (int rc_ = (x)) return rc_;   \
  } while (0)

// Must run after inst, r and layer are set and before text is written. The layer's names are
// filled only when there is a layer.
void mv_trigger_names(MvTrigger* t) {
  const DB_REGINFO* r = t->r;
  DB_INSTANCE* inst = t->inst;
  t->owner = vyr::core::wstr(r->owner);
  t->rowid = vyr::core::wstr(r->rowid_column);
  t->n = vyr::core::widen(std::to_string(r->registration_id));
  t->business = db_make_table_name(r->database_name, t->owner, vyr::core::wstr(r->table_name));
  t->adds = db_make_adds_table_name(inst, r->registration_id, r->database_name, r->owner);
  t->deletes = db_make_deletes_table_name(inst, r->registration_id, r->database_name, r->owner);
  t->states = db_make_states_table_name(inst);
  t->lineages = db_make_state_lineages_table_name(inst);
  t->mvtables_modified = db_make_mvtables_modified_table_name(inst);
  t->get_globals = db_make_vyr_object_name(inst, u"VYR_get_globals", 1);
  t->writable = db_make_vyr_object_name(inst, u"VYR_current_version_writable", 1);
  t->new_branch = db_make_vyr_object_name(inst, u"VYR_new_branch_state", 1);
  t->not_default = db_make_vyr_object_name(inst, u"VYR_current_version_not_default", 1);
  t->mm_insert = db_make_vyr_object_name(inst, u"VYR_mvmodified_table_insert", 1);
  if (t->layer) {
    t->shape = vyr::core::wstr(t->layer->spatial_column);
    t->feature = db_make_feature_table_name_for_layer(t->layer, true);
    t->spix = db_make_spix_table_name_for_layer(t->layer, true);
    t->cad = db_make_geometry_table_name(t->layer->layer_id, t->layer->database_name, t->layer->owner);
  }
}

// `kind` is 0 for insert, 1 for delete and 2 for update and indexes the action texts directly, so
// the caller must have checked its range. The BEGIN written last is closed by the END of
// mv_epilogue; a trigger body needs both calls.
int mv_header(MvTrigger& t, int32_t kind) {
  static const char* const actions[3] = {" INSTEAD OF INSERT AS \n", " INSTEAD OF DELETE AS \n",
                                         " INSTEAD OF UPDATE AS \n"};
  Text name;
  db_make_mv_trigger_name(t.r->registration_id, kind, &name);
  MV_TRY(t.g({"CREATE TRIGGER ", t.owner, ".", name, kind == 0 ? "" : " "}));
  MV_TRY(t.g({" ON ", t.r->database_name, ".", t.owner, ".", t.r->imv_view_name, actions[kind]}));
  return t.g({"BEGIN\n"});
}

// Outside an edit session only the DEFAULT version is edited, and only when no state
// was set explicitly.
int mv_session_check(MvTrigger& t) {
  // Declares the @g_ variables that the later parts read, so it has to come before them. Whoever
  // passes both tests with @g_version_id = -1 is on the DEFAULT version with no state set by hand.
  // The default branch may therefore simply take @g_state_id as the state to edit.
  return t.g({"-- Check if we are already in an edit session.\n", "DECLARE @g_state_id BIGINT\n",
              "DECLARE @g_protected CHAR(1)\n", "DECLARE @g_is_default CHAR(1)\n", "DECLARE @g_version_id INTEGER\n",
              "DECLARE @state_is_set INTEGER\n", "EXECUTE ", t.get_globals,
              " @g_state_id OUTPUT,@g_protected OUTPUT,@g_is_default OUTPUT,@g_version_id OUTPUT,@state_is_set "
              "OUTPUT\n",
              "IF (@g_version_id = -1) AND (@g_is_default = '0')\n", "BEGIN\n",
              "  RAISERROR ('User must call edit_version before editing the view.',16,-1)\n", "  RETURN\n", "END\n\n",
              "IF (@g_version_id = -1) AND (@g_is_default = '1') AND (@state_is_set = 1)\n", "BEGIN\n",
              "  RAISERROR ('Cannot call set_current_version before editing default version. Call set_default before "
              "editing.',16,-1)\n",
              "  RETURN\n", "END\n\n"});
}

// The text ends with the END of an IF block. mv_default_state begins with ELSE and has to follow
// directly, since a statement between them would make the trigger invalid. @ret and @current_state
// must be declared already.
int mv_standard_state(MvTrigger& t) {
  MV_TRY(t.g({"IF @g_version_id != -1  -- standard editing\n"}));
  MV_TRY(t.g({"BEGIN\n"}));
  MV_TRY(t.g({"  EXECUTE @ret = ", t.writable, " @current_state OUTPUT\n"}));
  MV_TRY(t.g({"  IF @ret <> 0 RETURN\n"}));
  return t.g({"END\n"});
}

// Stricter than mv_session_check: @g_version_id = -1 is refused whatever version is current, so a
// session-only table never reaches the default version's path.
int mv_refusal(MvTrigger& t) {
  return t.p({"IF @g_version_id = -1\n", "BEGIN\n",
              "  RAISERROR ('User must call edit_version before editing the view.',16,-1)\n", "  RETURN\n", "END\n"});
}

int mv_default_state(MvTrigger& t) {
  MV_TRY(t.g({"ELSE -- default version editing\n"}));
  return t.g({"  SET @current_state = @g_state_id\n"});
}

// Reads the lineage name that mv_new_branch passes to its procedure. It must come after
// @current_state has been given its value.
int mv_lineage_lookup(MvTrigger& t) {
  return t.g({"SELECT @current_lineage = lineage_name", "  FROM ", t.states, "\n", "  WHERE state_id = @current_state\n"});
}

// Notes the table as modified in the state, once: for registration 5 in state 12 the procedure
// runs when no row (5, 12) exists yet, and a second statement in the same state skips it. State 0
// is not recorded. Because @current_state is read after the loop, a move to a new state during the
// loop is what gets recorded. The last END closes the trigger.
int mv_epilogue(MvTrigger& t, const char* execute) {
  MV_TRY(t.g({"IF (SELECT COUNT (*) FROM ", t.mvtables_modified,
              " WHERE state_id = @current_state AND registration_id = ", t.n, ") = 0\n", " AND @current_state > 0\n"}));
  MV_TRY(t.g({execute, t.mm_insert, " ", t.n, ", @current_state\n"}));
  return t.g({"END"});
}

// Later states on a lineage through the current one that already deleted this row; the
// deletes table stays locked to the end of the transaction.
int mv_edit_count(MvTrigger& t, const char* row) {
  // Leaves a number above 0 in @edit_cnt when such a state exists. With current state 10 and the
  // row deleted at state 14, the innermost query yields 14, the next two find the lineage names of
  // 14 and the lineages that carry them, and the count is above 0 if 10 is among these. A delete
  // made at state 10 or earlier is not counted. `row` must bring its own comparison and line end,
  // as in " = @row_id\n".
  return t.g({"    SELECT @edit_cnt = COUNT(*)\n", "    FROM ", t.lineages, "\n",
              "    WHERE lineage_id = @current_state AND lineage_id IN\n", "      (SELECT DISTINCT lineage_id\n",
              "       FROM ", t.lineages, "\n", "       WHERE lineage_name IN\n", "        (SELECT lineage_name\n",
              "         FROM ", t.lineages, "\n", "         WHERE lineage_id IN\n", "          (SELECT ", "DELETED_AT",
              "\n", "           FROM ", t.deletes, " WITH (TABLOCKX,HOLDLOCK)\n", "           WHERE ",
              "VYR_DELETES_ROW_ID", row, "             AND ", "DELETED_AT", " > @current_state)))\n\n"});
}

// The DEFAULT version moves to a new state; `depth` 8 or 10 leading blanks.
int mv_new_branch(MvTrigger& t, int depth, const char* cursor) {
  // On failure the trigger returns from the middle of the loop, so the cursor is closed and
  // deallocated first; left open, its name could still be taken when the trigger next fires on the
  // connection. With depth 8 the outer lines get 8 blanks and those inside the block 10.
  const std::string in(size_t(depth), ' '), in2 = in + "  ";
  const std::string close = in2 + "CLOSE " + cursor + "\n", free = in2 + "DEALLOCATE " + cursor + "\n";
  MV_TRY(t.g({in.c_str(), "EXECUTE @ret = ", t.new_branch, " @current_state, @current_lineage, @new_state OUTPUT\n"}));
  MV_TRY(t.p({in.c_str(), "IF @ret <> 0\n"}));
  MV_TRY(t.p({in.c_str(), "BEGIN\n"}));
  MV_TRY(t.g({close.c_str()}));
  MV_TRY(t.g({free.c_str()}));
  MV_TRY(t.g({in2.c_str(), "SET @error_string = 'The DEFAULT version continues to be",
              " modified, commit, rollback or re-execute the last statement to proceed.'\n"}));
  MV_TRY(t.p({in2.c_str(), "RAISERROR (@error_string,16,-1)\n"}));
  MV_TRY(t.p({in2.c_str(), "RETURN\n"}));
  MV_TRY(t.p({in.c_str(), "END\n"}));
  // From here on the statements for this row, and those for the rows still to come, write to the
  // new state. A loop that began in state 0 therefore continues in the branch for states above 0.
  return t.p({in.c_str(), "SET @current_state = @new_state\n"});
}

// A feature the current state's adds row gave up goes when no other row uses it. The
// DELETE trigger names the value @spatial_column and the row @row_id in the current
// state; the UPDATE trigger @old_spatial_column and @old_row_id in @old_state_id, and
// releases the feature only when the update cleared the value.
int mv_shape_cleanup(MvTrigger& t, bool update) {
  // Looks for another user of the feature in the business table and in the adds table, leaving out
  // the row at hand. If the row had feature 88 in state 12 and its version in state 10 still has
  // it, the fetch finds that one and the feature stays. Should the first fetch find nothing, the
  // feature and its spatial-index rows are deleted together, so neither is left pointing at the
  // other.
  const char* value = update ? "@old_spatial_column" : "@spatial_column";
  if (update)
    MV_TRY(t.g({"      IF @new_spatial_column IS NULL AND @old_spatial_column IS NOT NULL\n", "      BEGIN\n",
                "        DECLARE @shape_found INTEGER\n", "        DECLARE multiply_used_cursor CURSOR FOR\n"}));
  else
    MV_TRY(t.g({"      IF @spatial_column IS NOT NULL\n", "      BEGIN\n", "        DECLARE @shape_found INTEGER\n",
                "        DECLARE multiply_used_cursor CURSOR FOR\n"}));
  MV_TRY(t.g({"        SELECT ", t.shape, "\n", "        FROM ", t.business, "\n", "        WHERE ", t.shape, " = ", value,
              "\n", "        UNION ALL\n"}));
  MV_TRY(t.g({"        SELECT ", t.shape, "\n", "        FROM ", t.adds, "\n", "        WHERE ", t.shape, " = ", value,
              " AND NOT (", t.rowid, update ? " = @old_row_id AND " : " = @row_id AND ", "VYR_STATE_ID",
              update ? " = @old_state_id)\n" : " = @current_state)\n"}));
  MV_TRY(t.g({"        OPEN multiply_used_cursor\n", "        FETCH NEXT FROM multiply_used_cursor INTO @shape_found\n",
              "        IF @@FETCH_STATUS != 0\n", "        BEGIN\n"}));
  MV_TRY(t.g({"          DELETE FROM ", t.feature, " WHERE fid = ", value, "\n", "          DELETE FROM ", t.spix,
              " WHERE sp_fid = ", value, "\n"}));
  return t.g({"        END\n", "        CLOSE multiply_used_cursor\n", "        DEALLOCATE multiply_used_cursor\n",
              "      END\n"});
}

// A binary layer's spatial column carries feature ids the engine writes itself: an
// update may keep the value or clear it, nothing else.
int mv_binary_value_check(MvTrigger& t, bool variables) {
  // Writes the check at the head of the loop body, before the row has been changed. In SQL a
  // comparison with NULL is neither true nor false, so <> alone would let a value through when the
  // old one was NULL; the separate IS NULL test catches that case. A new value of NULL passes.
  MV_TRY(t.g({"  IF @new_spatial_column IS NOT NULL AND \n"}));
  MV_TRY(t.g({"((@new_spatial_column <> @old_spatial_column) OR ",
              variables ? "(@old_spatial_column IS NULL))\n" : "(@old_spatial_column IS NULL))"}));
  MV_TRY(t.g({"  BEGIN\n"}));
  // The RETURN below leaves the loop, so the cursor has to be released here.
  MV_TRY(t.g({"    CLOSE updt_cursor\n"}));
  MV_TRY(t.g({"    DEALLOCATE updt_cursor\n"}));
  MV_TRY(t.g({"    RAISERROR ('Attempted insert of non-NULL value into ", "spatial column',16,-1)\n"}));
  return t.g({"    RETURN\n  END\n"});
}

// A new version whose shape was not updated takes the CAD row along.
int mv_cad_copy(MvTrigger& t, const char* in) {
  // UPDATE(column) is true as soon as the column appears in the SET list, even when the value
  // stays the same. A statement that sets the shape to itself thus counts as a change and the CAD
  // row is not copied. The copy is written under @current_state, so this must follow any move to a
  // new state.
  MV_TRY(t.g({in, "IF @old_spatial_column IS NOT NULL\n"}));
  MV_TRY(t.g({in, "BEGIN\n"}));
  MV_TRY(t.g({in, "  IF NOT UPDATE(", t.shape, ")\n"}));
  MV_TRY(t.g({in, "    INSERT INTO ", t.cad, " (GEOMETRY_ID, CAD, VYR_STATE_ID) SELECT GEOMETRY_ID, \n"}));
  MV_TRY(t.g({" CAD, @current_state FROM ", t.cad, " WHERE GEOMETRY_ID = @old_row_id and VYR_STATE_ID = @old_state_id\n"}));
  return t.g({in, "END\n"});
}

// A row changed in place whose shape changed loses its CAD row of the state.
int mv_cad_delete(MvTrigger& t, const char* in) {
  // Restricted to the current state, so CAD rows that belong to other states' versions of the row
  // stay.
  MV_TRY(t.g({in, "IF @old_spatial_column IS NOT NULL\n"}));
  MV_TRY(t.g({in, "BEGIN\n"}));
  MV_TRY(t.g({in, "  IF UPDATE(", t.shape, ") \n"}));
  MV_TRY(t.g({in, "    DELETE FROM ", t.cad, " WHERE GEOMETRY_ID = @old_row_id"}));
  MV_TRY(t.g({"  AND VYR_STATE_ID = @current_state\n"}));
  return t.g({in, "END\n"});
}

// The end date that marks a history row as still open. The inserts into the history write the same
// date; if one of the two texts were changed alone, open rows would no longer be found and closed.
// It brings its own equals sign and line end.
constexpr const char* kOpenEnd = " = CONVERT(datetime, '12-31-9999', 101)\n";

// A row deleted in the state that made it loses its open history row; an older one has
// its open history row closed now.
int mv_history_delete(MvTrigger& t) {
  // Runs after the delete itself, which may have moved @current_state. A row of state 10 deleted
  // after the move from 10 to 11 compares 10 with 11, takes the ELSE and has its history row
  // closed rather than removed. The test on the open end keeps earlier, closed history rows of the
  // same id out of both statements.
  MV_TRY(t.p({"    -- Archive rows\n", "    IF @old_state_id = @current_state\n"}));
  MV_TRY(t.g({"        DELETE FROM ", t.archive.history_table_name, "\n", "        WHERE ", t.rowid, " = @row_id AND ",
              t.archive.to_date, kOpenEnd}));
  MV_TRY(t.p({"    ELSE\n"}));
  return t.g({"        UPDATE ", t.archive.history_table_name, "\n", "        SET ", t.archive.to_date, " = GETDATE()\n",
              "        WHERE ", t.rowid, " = @row_id\n", "        AND ", t.archive.to_date, kOpenEnd});
}


// A copy another version's save kept in the state, changed or deleted in place, is the
// state's own edit from now on: its mark goes, as a stream's in-place edit drops it.
int mv_unpin(MvTrigger& t, const char* in, const char* row, const char* state) {
  // The mark is a row of the deletes table whose VYR_STATE_ID holds kPinnedRowMark instead of a
  // state, so the three conditions hit that row and leave ordinary deletes alone. `row` and
  // `state` are names of trigger variables, not values.
  return t.g({in, "DELETE FROM ", t.deletes, " WHERE VYR_STATE_ID = ", std::to_string(kPinnedRowMark).c_str(),
              " AND VYR_DELETES_ROW_ID = ", row, " AND DELETED_AT = ", state, "\n"});
}

// An exact, case-sensitive comparison, unlike the row id and shape columns, which are compared
// under the instance's name rules.
bool is_state_column(const VYRWCHAR* c) { return vyr::core::narrow(c) == "VYR_STATE_ID"; }
bool is_geomattr_column(const VYRWCHAR* c) { return vyr::core::narrow(c) == "KWX_GEOMATTR_DATA"; }
// Numbers start at 1, so callers pass the index plus one. The number counts the position in the
// full column list, VYR_STATE_ID included, which keeps it the same in the DECLARE, the FETCH and
// the value lists.
Text column_variable(int k) { return u"@col" + vyr::core::widen(std::to_string(k)); }

// The column list, with or without VYR_STATE_ID; every item and separator a group.
int mv_column_list(MvTrigger& t, bool with_state) {
  // The comma depends on what has been written, not on the index, as the skipped column may be the
  // first. Columns VYR_STATE_ID, A, B give "A,B" without the state.
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    if (!with_state && is_state_column(t.columns[i])) continue;
    if (!first) MV_TRY(t.g({","}));
    MV_TRY(t.g({t.columns[i]}));
    first = false;
  }
  return 0;
}

// The values of an inserted row: the new row id, the state (adds rows), NULL for the
// geometry attributes, else the column of `alias` ("i.") or its variable.
int mv_value_list(MvTrigger& t, bool adds, bool variables) {
  // Goes with mv_column_list: `adds` here must equal `with_state` there, or the columns and the
  // values shift against each other. The row id a user supplied is not used, as @next_row_id
  // stands in its place, and the geometry attributes are written as NULL whatever was inserted.
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    const VYRWCHAR* c = t.columns[i];
    Text item;
    if (t.inst && db_compare_names(t.inst, c, t.r->rowid_column) == 0) item = u"@next_row_id";
    else if (is_state_column(c)) {
      if (!adds) continue;
      item = u"@current_state";
    } else if (is_geomattr_column(c)) item = u"NULL";
    else item = variables ? column_variable(i + 1) : u"i." + vyr::core::wstr(c);
    if (!first) MV_TRY(t.g({","}));
    MV_TRY(t.g({item}));
    first = false;
  }
  return 0;
}

// One history row: the row as inserted, open from now to the open end.
int mv_history_insert(MvTrigger& t, bool values_form, bool clear_geomattr) {
  // The columns are written in two passes that must skip the same ones. The three history columns
  // come last in both: start, end and the history table's own row id, matched by GETDATE(), the
  // open end and @archive_oid.
  MV_TRY(t.g({"    INSERT INTO ", t.archive.history_table_name, "\n    ("}));
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    if (is_state_column(t.columns[i])) continue;
    if (!first) MV_TRY(t.g({","}));
    MV_TRY(t.g({t.columns[i]}));
    first = false;
  }
  MV_TRY(t.g({",", t.archive.from_date}));
  MV_TRY(t.g({",", t.archive.to_date}));
  MV_TRY(t.g({",", t.archive.history_rowid_column, ")\n"}));
  MV_TRY(t.p({values_form ? "    VALUES ( " : "    SELECT "}));
  first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    const VYRWCHAR* c = t.columns[i];
    Text item;
    // The history row carries the business row's id from @next_row_id. A caller that archives an
    // existing row must set that variable to the old id first.
    if (db_compare_names(t.inst, c, t.r->rowid_column) == 0) item = u"@next_row_id";
    else if (is_state_column(c)) continue;
    else if (is_geomattr_column(c) && clear_geomattr) item = u"NULL";
    else item = values_form ? column_variable(i + 1) : u"i." + vyr::core::wstr(c);
    if (!first) MV_TRY(t.g({","}));
    MV_TRY(t.g({item}));
    first = false;
  }
  MV_TRY(t.p({",GETDATE(),CONVERT(datetime, '12-31-9999', 101)"}));
  MV_TRY(t.p({",@archive_oid\n"}));
  // The SELECT form ends after the FROM without a WHERE, so that a caller can add one. Without it,
  // the statement would write a history row for each inserted row under one and the same
  // @archive_oid.
  return values_form ? t.p({"    )\n"}) : t.g({"    FROM inserted i\n"});
}

// The history rows of inserted rows, each with a new id of the history table. No layer
// is given by the INSERT trigger.
int mv_history_rows(MvTrigger& t, bool values_form, bool wrapped, bool with_layer = false) {
  // `wrapped` adds the test for the DEFAULT version; a caller that is already inside the branch
  // for it leaves the wrapping out.
  MV_TRY(t.p({"  -- If table is archiving and we are editing the default state, archive the rows.\n"}));
  if (wrapped) {
    MV_TRY(t.g({"  IF @g_is_default = '1'\n"}));
    MV_TRY(t.g({"  BEGIN\n"}));
  }
  // Takes the id from the history table's registration, not the business table's. The result goes
  // to @archive_oid, so @next_row_id keeps the business id.
  MV_TRY(db_mv_row_id_allocation(t.s, &t.history, u"@archive_oid"));
  // Writes two INSERT statements as the arms of an IF and ELSE without BEGIN. The CAD data is kept
  // only if the shape was not updated, else it becomes NULL. The first arm receives its WHERE
  // here, while the second is left open for the caller to complete with the same condition.
  if (with_layer && t.cad_inline()) {
    MV_TRY(t.g({"     IF @old_spatial_column IS NOT NULL AND NOT UPDATE(", t.shape, ")\n   "}));
    MV_TRY(mv_history_insert(t, values_form, false));
    MV_TRY(t.g({"       WHERE i.", t.rowid, " = @old_row_id\n"}));
    MV_TRY(t.g({"     ELSE\n   "}));
    MV_TRY(mv_history_insert(t, values_form, true));
  } else {
    MV_TRY(mv_history_insert(t, values_form, false));
  }
  return wrapped ? t.g({"  END\n"}) : 0;
}

// Rows pass through a temporary table when a column is too long for a variable.
int mv_insert_through_temp(MvTrigger& t, const std::vector<Text>& types) {
  // T-SQL does not allow local variables of type text, ntext or image, so the rows are copied to a
  // temporary table, given their ids there and then inserted as a set.
  const Text temp = u"#temp" + t.n;
  const DB_ARCHIVE_INFO& a = t.archive;
  MV_TRY(t.g({"CREATE TABLE ", temp, "(\n"}));
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    // The state is left out of the temporary table; it is the same for the whole statement and is
    // supplied as @current_state in the final insert.
    if (is_state_column(t.columns[i])) continue;
    if (!first) MV_TRY(t.p({","}));
    MV_TRY(t.g({t.columns[i], " ", types[size_t(i)], "\n"}));
    first = false;
  }
  if (t.archiving())
    MV_TRY(t.g({",", a.from_date, " DATETIME,", a.to_date, " DATETIME,", a.history_rowid_column, " INT"}));
  MV_TRY(t.p({")\n"}));
  MV_TRY(t.g({"INSERT INTO ", temp, "(\n"}));
  MV_TRY(mv_column_list(t, false));
  MV_TRY(t.g({") SELECT \n"}));
  MV_TRY(mv_column_list(t, false));
  MV_TRY(t.p({" FROM inserted\n"}));
  // The cursor is declared under one name in both arms, and a single arm runs. They differ in the
  // columns opened for update, since the history columns are filled for the DEFAULT version only.
  if (t.archiving()) {
    MV_TRY(t.g({"IF @g_is_default = '1'\n"}));
    MV_TRY(t.p({"BEGIN\n"}));
    MV_TRY(t.g({"DECLARE ins_cursor CURSOR FOR SELECT ", t.rowid, " FROM "}));
    MV_TRY(t.g({temp, " FOR UPDATE OF "}));
    MV_TRY(t.g({t.rowid, ",", a.from_date, ",", a.to_date, ",", a.history_rowid_column, "\n"}));
    MV_TRY(t.p({"END\n", "ELSE\n", "BEGIN\n"}));
  }
  MV_TRY(t.g({"DECLARE ins_cursor CURSOR FOR SELECT ", t.rowid, " FROM "}));
  MV_TRY(t.g({temp, " FOR UPDATE OF "}));
  MV_TRY(t.g({t.rowid, "\n"}));
  if (t.archiving()) {
    MV_TRY(t.p({"END\n\n"}));
    MV_TRY(t.g({"DECLARE @moment DATETIME\n"}));
    // The time is taken once before the loop, so the history rows of one statement share their
    // start date however long the loop takes.
    MV_TRY(t.g({"SET @moment = GETDATE()\n\n"}));
  }
  for (const char* line : {"OPEN ins_cursor\n", "DECLARE @rowid INTEGER\n", "FETCH NEXT FROM ins_cursor INTO @rowid\n",
                           "WHILE @@FETCH_STATUS = 0\n", "BEGIN\n"})
    MV_TRY(t.g({line}));
  // Runs inside the loop, so each row gets an id of its own, and an id given by the user is
  // replaced.
  MV_TRY(db_mv_row_id_allocation(t.s, t.r, u"@next_row_id"));
  if (t.archiving()) {
    MV_TRY(t.g({"IF @g_is_default = '1'\n"}));
    MV_TRY(t.p({"BEGIN\n"}));
    MV_TRY(db_mv_row_id_allocation(t.s, &t.history, u"@archive_oid"));
    MV_TRY(t.g({"  UPDATE ", temp, " SET "}));
    MV_TRY(t.g({t.rowid, " = @next_row_id,", a.from_date, " = @moment,", a.to_date,
                " = CONVERT(datetime, '12-31-9999', 101),", a.history_rowid_column, " = @archive_oid ",
                "WHERE CURRENT OF ins_cursor\n"}));
    // The ELSE governs the one UPDATE written next. Without archiving no ELSE is written and the
    // same UPDATE stands by itself; another statement put between them would be executed in the
    // wrong cases.
    MV_TRY(t.p({"END\n", "ELSE\n"}));
  }
  MV_TRY(t.g({"  UPDATE ", temp, " SET "}));
  MV_TRY(t.g({t.rowid, " = @next_row_id WHERE CURRENT OF ins_cursor\n"}));
  MV_TRY(t.g({"  FETCH NEXT FROM ins_cursor INTO @rowid\n"}));
  MV_TRY(t.g({"END\n"}));
  MV_TRY(t.g({"  -- If editing state 0, then the insert being performed\n",
              "  -- must be written to the base table, not the adds table\n\n"}));
  // Writes the select list that fits the column lists below. `adds` puts @current_state at the
  // place of VYR_STATE_ID and `history` appends the three history columns, so both must agree with
  // the INSERT they complete.
  auto temp_values = [&](bool adds, bool history) -> int {
    bool first_value = true;
    for (int16_t i = 0; i < t.count; ++i) {
      const bool state = is_state_column(t.columns[i]);
      if (state && !adds) continue;
      if (!first_value) MV_TRY(t.p({","}));
      if (state) MV_TRY(t.p({"@current_state"}));
      else MV_TRY(t.g({"t.", t.columns[i]}));
      first_value = false;
    }
    if (history) {
      MV_TRY(t.g({",t.", a.from_date}));
      MV_TRY(t.g({",t.", a.to_date}));
      MV_TRY(t.g({",t.", a.history_rowid_column}));
    }
    return t.g({" FROM ", temp, " t \n"});
  };
  // After the loop the rows go over in one statement: to the business table in state 0, otherwise
  // to the adds table.
  MV_TRY(t.p({"IF @current_state = 0\n", "BEGIN\n"}));
  MV_TRY(t.g({"INSERT INTO ", t.business, "(\n"}));
  MV_TRY(mv_column_list(t, false));
  MV_TRY(t.g({") SELECT \n"}));
  MV_TRY(temp_values(false, false));
  MV_TRY(t.p({"END\n", "ELSE\n", "BEGIN\n"}));
  MV_TRY(t.g({"INSERT INTO ", t.adds, "(\n"}));
  MV_TRY(mv_column_list(t, true));
  MV_TRY(t.g({") SELECT \n"}));
  MV_TRY(temp_values(true, false));
  MV_TRY(t.p({"END\n"}));
  if (t.archiving()) {
    MV_TRY(t.g({"IF @g_is_default = '1'\n"}));
    MV_TRY(t.p({"BEGIN\n"}));
    MV_TRY(t.g({"  INSERT INTO ", a.history_table_name, "(\n"}));
    MV_TRY(mv_column_list(t, false));
    MV_TRY(t.g({",", a.from_date}));
    MV_TRY(t.g({",", a.to_date}));
    MV_TRY(t.g({",", a.history_rowid_column}));
    MV_TRY(t.g({") SELECT \n"}));
    MV_TRY(temp_values(false, true));
    MV_TRY(t.p({"END\n"}));
  }
  // The cursor reads the temporary table, so it is closed and deallocated before the table is
  // dropped.
  MV_TRY(t.g({"CLOSE ins_cursor\n"}));
  MV_TRY(t.g({"DEALLOCATE ins_cursor\n"}));
  return t.g({"DROP TABLE ", temp, "\n"});
}

// Rows pass through a cursor, one variable per column.
int mv_insert_through_cursor(MvTrigger& t, const std::vector<Text>& types) {
  // The cursor selects the full list, state included, although the state's value is not used
  // afterwards. This keeps the number of selected columns equal to the number of variables in the
  // FETCH.
  MV_TRY(t.g({"  DECLARE ins_cursor CURSOR FOR\n  SELECT "}));
  MV_TRY(mv_column_list(t, true));
  MV_TRY(t.g({"\n  FROM inserted\n"}));
  for (int16_t i = 0; i < t.count; ++i) {
    MV_TRY(t.g({"  DECLARE ", column_variable(i + 1), " "}));
    MV_TRY(t.g({types[size_t(i)], "\n"}));
  }
  // One lambda writes the variable list for the first FETCH and for the one at the end of the
  // loop, so the two cannot drift apart.
  auto fetch_into = [&]() -> int {
    for (int16_t i = 0; i < t.count; ++i) {
      MV_TRY(t.g({column_variable(i + 1)}));
      MV_TRY(t.g({i + 1 == t.count ? "\n" : ","}));
    }
    return 0;
  };
  MV_TRY(t.g({"  OPEN ins_cursor\n"}));
  MV_TRY(t.g({"  FETCH NEXT FROM ins_cursor INTO "}));
  MV_TRY(fetch_into());
  MV_TRY(t.g({"  WHILE @@FETCH_STATUS = 0\n"}));
  MV_TRY(t.g({"  BEGIN\n"}));
  // Each row is given a new id here. A row id the user put into a multi-row insert ends up in its
  // @col variable and is not written.
  MV_TRY(db_mv_row_id_allocation(t.s, t.r, u"@next_row_id"));
  MV_TRY(t.p({"    IF @current_state = 0\n", "    BEGIN\n"}));
  MV_TRY(t.g({"      -- If editing state 0, then the insert being performed\n",
              "      -- must be written to the base table, not the adds table\n\n"}));
  MV_TRY(t.g({"      INSERT INTO ", t.business, "\n      ("}));
  MV_TRY(mv_column_list(t, false));
  MV_TRY(t.p({")\n", "      VALUES ("}));
  MV_TRY(mv_value_list(t, false, true));
  MV_TRY(t.p({" )\n", "    END\n", "    ELSE\n", "    BEGIN\n"}));
  MV_TRY(t.g({"      INSERT INTO ", t.adds, "\n      ("}));
  MV_TRY(mv_column_list(t, true));
  MV_TRY(t.p({")\n", "      VALUES ("}));
  MV_TRY(mv_value_list(t, true, true));
  MV_TRY(t.p({" )\n", "    END\n"}));
  // Comes after the insert and before the next FETCH, while @next_row_id and the @col variables
  // still belong to this row.
  if (t.archiving()) MV_TRY(mv_history_rows(t, true, true));
  MV_TRY(t.g({"\n    FETCH NEXT FROM ins_cursor INTO "}));
  MV_TRY(fetch_into());
  MV_TRY(t.g({"  END\n"}));
  MV_TRY(t.g({"  CLOSE ins_cursor\n"}));
  return t.g({"  DEALLOCATE ins_cursor\n"});
}

int mv_insert_trigger(MvTrigger& t) {
  MV_TRY(mv_header(t, 0));
  MV_TRY(t.g({"DECLARE @rowcount INTEGER\n"}));
  // @@rowcount is reset by almost every statement, so it is saved before anything else. The value
  // decides later between the single-row and the multi-row path.
  MV_TRY(t.g({"SET @rowcount = @@rowcount\n"}));
  MV_TRY(t.g({"IF @rowcount = 0 RETURN\n"}));
  if (t.binary_any()) {
    // A binary layer's features are written by the engine, never through the view.
    MV_TRY(t.g({"DECLARE @count INTEGER\n"}));
    MV_TRY(t.g({"SELECT @count = count(*) FROM INSERTED WHERE ", t.shape, " IS NOT NULL\n"}));
    MV_TRY(t.g({"IF @count > 0 \nBEGIN\n"}));
    MV_TRY(t.g({"RAISERROR ('Attempted insert of non-NULL value into spatial column',16,-1)"}));
    MV_TRY(t.g({"RETURN\nEND\n"}));
  }
  MV_TRY(mv_session_check(t));
  // Written before the state is chosen, so a user outside an edit session is turned away before
  // the procedure for a writable version runs.
  if (t.session_only) MV_TRY(mv_refusal(t));
  MV_TRY(t.g({"DECLARE @ret INTEGER\n"}));
  MV_TRY(t.g({"DECLARE @current_state BIGINT\n"}));
  MV_TRY(mv_standard_state(t));
  MV_TRY(mv_default_state(t));
  MV_TRY(t.g({"DECLARE @next_row_id INTEGER\n"}));
  // The text of db_mv_row_id_allocation uses @num_ids, @return_row_id and @num_return_ids without
  // declaring them. They are declared once here for the allocations further down.
  MV_TRY(t.g({"DECLARE @num_ids INTEGER\n"}));
  MV_TRY(t.p({"DECLARE @return_row_id INTEGER\n"}));
  MV_TRY(t.p({"DECLARE @num_return_ids INTEGER\n"}));
  MV_TRY(t.g({"DECLARE @archive_oid INTEGER\n"}));
  // One row keeps a row id the user gave.
  MV_TRY(t.g({"IF @rowcount = 1\n"}));
  MV_TRY(t.g({"BEGIN\n"}));
  MV_TRY(t.g({"  SELECT @next_row_id = ", t.rowid, " FROM inserted\n"}));
  // An id is drawn only when the inserted row brought none. The END after the allocation closes
  // this block, as the allocated text closes just its own.
  MV_TRY(t.p({"    IF (@next_row_id IS NULL)\n"}));
  MV_TRY(t.p({"    BEGIN\n"}));
  MV_TRY(db_mv_row_id_allocation(t.s, t.r, u"@next_row_id"));
  MV_TRY(t.p({"  END\n\n"}));
  MV_TRY(t.g({"  -- If editing state 0, then the insert being performed\n",
              "  -- must be written to the base table, not the adds table\n\n"}));
  MV_TRY(t.p({"  IF @current_state = 0\n"}));
  MV_TRY(t.p({"  BEGIN\n"}));
  MV_TRY(t.g({"  INSERT INTO ", t.business, "\n  ("}));
  MV_TRY(mv_column_list(t, false));
  MV_TRY(t.p({")\n"}));
  MV_TRY(t.g({"  SELECT \n  "}));
  MV_TRY(mv_value_list(t, false, false));
  MV_TRY(t.g({"  FROM inserted i\n"}));
  MV_TRY(t.p({"  END\n"}));
  MV_TRY(t.p({"  ELSE\n"}));
  MV_TRY(t.p({"  BEGIN\n"}));
  MV_TRY(t.g({"  INSERT INTO ", t.adds, "\n  ("}));
  MV_TRY(mv_column_list(t, true));
  MV_TRY(t.p({")\n"}));
  MV_TRY(t.g({"  SELECT \n  "}));
  MV_TRY(mv_value_list(t, true, false));
  MV_TRY(t.g({"  FROM inserted i\n"}));
  MV_TRY(t.p({"  END\n"}));
  // With a single inserted row the SELECT form needs no WHERE, and it is wrapped in the test for
  // the DEFAULT version.
  if (t.archiving()) MV_TRY(mv_history_rows(t, false, true));
  MV_TRY(t.g({"END\n"}));
  MV_TRY(t.g({"ELSE\n"}));
  MV_TRY(t.g({"BEGIN\n"}));
  MV_TRY(t.p({"  --Multi-row insert, need to cursor through the changes.\n"}));
  std::vector<Text> types;
  MV_TRY(db_mv_column_types(t.inst, t.r, t.columns, t.count, true, &types));
  bool has_long = false;
  for (const Text& type : types) has_long = has_long || db_mv_column_is_long(t.inst, type);
  // One long column is enough to send the whole statement through the temporary table. With the
  // types int and "varbinary(max) " the table is used; with int and "nvarchar(50) " the cursor and
  // its variables are.
  MV_TRY(has_long ? mv_insert_through_temp(t, types) : mv_insert_through_cursor(t, types));
  MV_TRY(t.g({"END\n"}));
  return mv_epilogue(t, "EXECUTE ");
}


// ---- the UPDATE trigger ------------------------------------------------------------

bool is_rowid_column(const MvTrigger& t, const VYRWCHAR* c) { return db_compare_names(t.inst, c, t.r->rowid_column) == 0; }
bool is_shape_column(const MvTrigger& t, const VYRWCHAR* c) {
  return t.layer && db_compare_names(t.inst, c, t.layer->spatial_column) == 0;
}
// No layer and only the row id and the state: nothing to update in place.
bool only_rowid_and_state(const MvTrigger& t) {
  // An update that reached such a table could not set a column, and the UPDATE statement would
  // have an empty SET list.
  if (t.layer || t.count != 2) return false;
  bool rowid = false, state = false;
  for (int16_t i = 0; i < t.count; ++i) {
    rowid = rowid || is_rowid_column(t, t.columns[i]);
    state = state || is_state_column(t.columns[i]);
  }
  return rowid && state;
}

// A new version of the updated row in the state being edited.
int mv_adds_insert(MvTrigger& t, bool variables, bool copy_geomattr = false) {
  // The column list takes in VYR_STATE_ID and the values follow in the same order, so no column
  // may be skipped in one loop alone. In the variables form the shape has its own variable, since
  // it is not among the @upd_ ones; in the SELECT form the WHERE picks the row the cursor stands
  // on.
  MV_TRY(t.g({"INSERT INTO ", t.adds, " (\n"}));
  for (int16_t i = 0; i < t.count; ++i) MV_TRY(t.g({t.columns[i], i + 1 == t.count ? ")\n" : ","}));
  MV_TRY(t.p({variables ? "        VALUES( " : "        SELECT "}));
  for (int16_t i = 0; i < t.count; ++i) {
    const VYRWCHAR* c = t.columns[i];
    if (i > 0) MV_TRY(t.p({","}));
    if (variables) {
      if (is_state_column(c)) MV_TRY(t.p({" @current_state"}));
      else if (is_shape_column(t, c)) MV_TRY(t.p({" @new_spatial_column"}));
      else MV_TRY(t.p({" @upd_", c}));
    } else {
      if (is_rowid_column(t, c)) MV_TRY(t.p({"@old_row_id"}));
      else if (is_state_column(c)) MV_TRY(t.p({"@current_state"}));
      else if (is_geomattr_column(c) && !copy_geomattr) MV_TRY(t.p({"NULL"}));
      else MV_TRY(t.p({"i.", c}));
    }
  }
  return variables ? t.p({")\n\n"}) : t.g({"  FROM inserted i WHERE i.", t.rowid, " = @new_row_id\n\n"});
}

// The row changed in place from the inserted row: alias "a" (the adds table, in the
// state) or "b" (the business or history table).
int mv_join_update(MvTrigger& t, const Text& table, const char* alias, bool state_condition, bool clear = false) {
  // The row id and the state identify the version and are never set. The text ends after the WHERE
  // conditions with a mere line end, so a caller can append a further AND, as the history update
  // does.
  MV_TRY(t.g({"UPDATE ", table}));
  MV_TRY(t.p({" SET "}));
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    const VYRWCHAR* c = t.columns[i];
    if (is_rowid_column(t, c) || is_state_column(c)) continue;
    if (!first) MV_TRY(t.p({","}));
    if (clear && is_geomattr_column(c)) MV_TRY(t.p({c, " = NULL"}));
    else MV_TRY(t.p({c, " = i.", c}));
    first = false;
  }
  MV_TRY(t.g({" FROM ", table, "  ", alias, " INNER JOIN inserted i "}));
  MV_TRY(t.g({" ON (", alias, ".", t.rowid, " = i.", t.rowid, ") "}));
  // The condition names the alias "a" literally, so state_condition goes with that alias only.
  if (state_condition) MV_TRY(t.g({" AND (a.", "VYR_STATE_ID", " = i.", "VYR_STATE_ID", ") "}));
  MV_TRY(t.g({"\n     WHERE ", alias, ".", t.rowid, " = @old_row_id "}));
  if (state_condition) MV_TRY(t.g({"AND a.", "VYR_STATE_ID", " = @current_state"}));
  return t.g({"\n"});
}


// A CAD-in-the-row layer: the CAD data follows a new version only while its shape is
// not changed.
int mv_adds_insert_select(MvTrigger& t) {
  // The IF and ELSE each govern the single INSERT that follows. An update that names the shape
  // takes the second, where the CAD data becomes NULL.
  if (!t.cad_inline()) return mv_adds_insert(t, false);
  MV_TRY(t.g({"IF @old_spatial_column IS NOT NULL AND NOT UPDATE(", t.shape, ")\n"}));
  MV_TRY(mv_adds_insert(t, false, true));
  MV_TRY(t.g({"     ELSE\n"}));
  return mv_adds_insert(t, false);
}

// The same for a row changed in place: a changed shape clears the CAD data.
int mv_join_update_any(MvTrigger& t, const Text& table, const char* alias, bool state_condition, const char* in) {
  // For other layers, and without a layer, one plain update is enough. Otherwise both arms are
  // written and the trigger decides at run time by UPDATE(shape).
  if (!(t.native() && t.cad_inline())) return mv_join_update(t, table, alias, state_condition);
  MV_TRY(t.g({"IF @old_spatial_column IS NOT NULL AND UPDATE(", t.shape, ")\n"}));
  MV_TRY(mv_join_update(t, table, alias, state_condition, true));
  MV_TRY(t.g({in, "ELSE\n", in}));
  MV_TRY(mv_join_update(t, table, alias, state_condition));
  return t.g({"\n"});
}

// The row changed in place from the fetched variables.
int mv_vars_update(MvTrigger& t, const Text& table, bool state_condition) {
  // Needs at least one column besides the row id and the state, which is why the callers test
  // only_rowid_and_state first. The shape comes from @new_spatial_column, since no @upd_ variable
  // is declared for it.
  MV_TRY(t.g({"UPDATE ", table}));
  MV_TRY(t.p({" SET "}));
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    const VYRWCHAR* c = t.columns[i];
    if (is_rowid_column(t, c) || is_state_column(c)) continue;
    if (!first) MV_TRY(t.p({","}));
    if (is_shape_column(t, c)) MV_TRY(t.p({c, " = @new_spatial_column"}));
    else MV_TRY(t.p({c, " = @upd_", c}));
    first = false;
  }
  MV_TRY(t.g({" \nWHERE ", t.rowid, " = @old_row_id "}));
  if (state_condition) MV_TRY(t.g({" AND ", "VYR_STATE_ID", " = @current_state"}));
  return t.g({"\n"});
}

int mv_deletes_insert_for_update(MvTrigger& t) {
  // Hides the old version from the current state on. For row 7 made in state 4 and edited in state
  // 9 it writes (9, 7, 4). It must follow mv_new_branch, so that DELETED_AT is the new state and
  // not the one that was left.
  return t.g({"        INSERT INTO ", t.deletes, " (DELETED_AT,VYR_DELETES_ROW_ID,", "VYR_STATE_ID)",
              " VALUES (@current_state, @old_row_id, @old_state_id)\n"});
}

// The open history row: overwritten when the row changed in its own state (close 0),
// else given the current time as its end (close 1).
int mv_history_update(MvTrigger& t, bool close) {
  // mv_join_update leaves its WHERE open, and the condition on the open end is added behind it, so
  // closed periods of the row stay as they were.
  const DB_ARCHIVE_INFO& a = t.archive;
  if (!close) {
    if (t.native() && t.cad_inline()) {
      MV_TRY(t.g({"     IF @old_spatial_column IS NOT NULL AND UPDATE(", t.shape, ")\n       "}));
      MV_TRY(mv_join_update(t, a.history_table_name, "b", false, true));
      MV_TRY(t.g({"     "}));
      MV_TRY(t.g({" AND ", a.to_date, kOpenEnd}));
      MV_TRY(t.g({"     ELSE\n       "}));
    }
    MV_TRY(mv_join_update(t, a.history_table_name, "b", false));
    MV_TRY(t.g({"     "}));
    return t.g({" AND ", a.to_date, kOpenEnd});
  }
  MV_TRY(t.g({"     UPDATE ", a.history_table_name, "\n    "}));
  MV_TRY(t.p({"  SET "}));
  MV_TRY(t.g({a.to_date, " = GETDATE()"}));
  MV_TRY(t.g({" \n      WHERE ", t.rowid, " = @old_row_id  "}));
  MV_TRY(t.g({"     "}));
  return t.g({" AND ", a.to_date, kOpenEnd});
}

int mv_update_default_branch(MvTrigger& t, bool variables) {
  // False for a table that has just the row id and the state. The arms that would change a row in
  // place are then left out altogether.
  const bool in_place = !(variables && only_rowid_and_state(t));
  // The text starts with the ELSE to the IF on @g_is_default that mv_update_version_branch wrote,
  // so it must come right after that one.
  MV_TRY(t.p({"  ELSE\n", "  BEGIN\n"}));
  // Counted for each row before it is changed, as the rows of a statement can differ in whether a
  // later state deleted them.
  MV_TRY(mv_edit_count(t, " = @old_row_id\n"));
  MV_TRY(t.g({"    IF @current_state = 0\n"}));
  MV_TRY(t.p({"    BEGIN\n"}));
  // In state 0 a row that a later state has deleted cannot be changed in the business table, as
  // that would alter what other versions see. It is written as a new version in a new state, and
  // the old one is hidden there. With a count of 0 the business row is changed directly.
  MV_TRY(t.g({"      IF @edit_cnt > 0\n"}));
  MV_TRY(t.p({"      BEGIN\n"}));
  MV_TRY(mv_new_branch(t, 8, "updt_cursor"));
  MV_TRY(t.g({"        "}));
  MV_TRY(variables ? mv_adds_insert(t, true) : mv_adds_insert_select(t));
  MV_TRY(mv_deletes_insert_for_update(t));
  if (t.cad_side_table()) MV_TRY(mv_cad_copy(t, "        "));
  MV_TRY(t.p({"      END\n"}));
  if (in_place) {
    MV_TRY(t.p({"      ELSE\n", "      BEGIN\n"}));
    MV_TRY(t.g({"        "}));
    MV_TRY(variables ? mv_vars_update(t, t.business, false) : mv_join_update_any(t, t.business, "b", false, "     "));
    if (t.cad_side_table()) MV_TRY(mv_cad_delete(t, "        "));
    MV_TRY(t.p({"      END\n"}));
  }
  MV_TRY(t.p({"    END\n", "    ELSE\n", "    BEGIN\n"}));
  // Above state 0, a row of an earlier state gets a new version: a row of state 4 edited in state
  // 9 gives an adds row in 9. If the count is above 0 the DEFAULT version moves on first, and the
  // adds row belongs to the state it moved to.
  for (const char* line : {"      IF (@old_state_id != @current_state)\n", "      BEGIN\n", "        IF @edit_cnt > 0\n",
                           "        BEGIN\n"})
    MV_TRY(t.g({line}));
  MV_TRY(mv_new_branch(t, 10, "updt_cursor"));
  MV_TRY(t.p({"        END\n"}));
  MV_TRY(t.g({"        "}));
  MV_TRY(variables ? mv_adds_insert(t, true) : mv_adds_insert_select(t));
  MV_TRY(mv_deletes_insert_for_update(t));
  if (t.cad_side_table()) MV_TRY(mv_cad_copy(t, "        "));
  MV_TRY(t.g({"      END\n"}));
  if (in_place) {
    MV_TRY(t.g({"      ELSE\n"}));
    MV_TRY(t.g({"      BEGIN\n"}));
    MV_TRY(t.g({"        "}));
    MV_TRY(variables ? mv_vars_update(t, t.adds, true) : mv_join_update_any(t, t.adds, "a", true, "     "));
    // The row now carries the user's change, so it must no longer count as a copy that was merely
    // kept.
    MV_TRY(mv_unpin(t, "        ", "@old_row_id", "@current_state"));
    if (t.cad_side_table()) MV_TRY(mv_cad_delete(t, "        "));
    MV_TRY(t.g({"      END\n"}));
  }
  MV_TRY(t.g({"    END\n\n"}));
  // Compares after a possible move. A row of state 0 changed in state 0 overwrites its open
  // history row; if the edit moved to state 15, the comparison of 0 with 15 leads to the ELSE,
  // which closes the old row and opens a new one.
  if (t.archiving()) {
    MV_TRY(t.g({"    IF @old_state_id = @current_state\n"}));
    MV_TRY(t.g({"    BEGIN\n"}));
    MV_TRY(mv_history_update(t, false));
    MV_TRY(t.g({"    END\n"}));
    MV_TRY(t.g({"    ELSE\n"}));
    MV_TRY(t.g({"    BEGIN\n"}));
    // A DECLARE in T-SQL holds for the whole trigger wherever it stands, so it does no harm inside
    // the loop. @next_row_id is set to the old id because the history insert writes that variable
    // as the business id.
    for (const char* d : {"     DECLARE @num_ids INTEGER\n", "     DECLARE @return_row_id INTEGER\n",
                          "     DECLARE @num_return_ids INTEGER\n", "     DECLARE @archive_oid INTEGER\n",
                          "     DECLARE @next_row_id INTEGER\n\n", "     SET @next_row_id = @old_row_id\n\n"})
      MV_TRY(t.g({d}));
    // Closing has to come before the insert. In the other order the new history row, which also
    // has the open end and the same row id, would be closed at once along with the old one.
    MV_TRY(mv_history_update(t, true));
    MV_TRY(t.g({"\n"}));
    MV_TRY(mv_history_rows(t, false, false, true));
    // Completes the INSERT ... SELECT that mv_history_rows left open, limiting it to the row the
    // cursor stands on.
    MV_TRY(t.g({"       WHERE i.", t.rowid, " = @old_row_id\n"}));
    MV_TRY(t.g({"    END\n"}));
  }
  return t.g({"  END\n"});
}

// The state-edit part both loops share: a new version for a row of an earlier state,
// the row changed in place in its own state.
int mv_update_version_branch(MvTrigger& t, bool variables) {
  MV_TRY(t.g({"  IF @g_is_default = '0'\n"}));
  MV_TRY(t.p({"  BEGIN\n"}));
  MV_TRY(t.g({"    IF (@old_state_id != @current_state)\n"}));
  MV_TRY(t.g({"    BEGIN\n"}));
  MV_TRY(t.g({"     "}));
  MV_TRY(variables ? mv_adds_insert(t, true) : mv_adds_insert_select(t));
  // The VALUES have no column list and depend on the order of the deletes table: state of the row,
  // row id, state that deleted it. For row 7 of state 4 edited in state 9 this is (4, 7, 9).
  MV_TRY(t.g({variables ? "     INSERT INTO " : "    INSERT INTO ", t.deletes,
              " VALUES (@old_state_id, @old_row_id, @current_state)\n"}));
  if (t.cad_side_table()) MV_TRY(mv_cad_copy(t, "     "));
  MV_TRY(t.g({"    END\n"}));
  if (!(variables && only_rowid_and_state(t))) {
    MV_TRY(t.g({"    ELSE\n"}));
    MV_TRY(t.g({"    BEGIN\n"}));
    MV_TRY(t.g({"     "}));
    MV_TRY(variables ? mv_vars_update(t, t.adds, true) : mv_join_update_any(t, t.adds, "a", true, "     "));
    MV_TRY(mv_unpin(t, "     ", "@old_row_id", "@current_state"));
    if (t.cad_side_table()) MV_TRY(mv_cad_delete(t, "     "));
    // Stands only in the branch that changes a row in place. When a new version is made the
    // earlier one remains and still refers to its feature.
    if (t.binary_any()) MV_TRY(mv_shape_cleanup(t, true));
    MV_TRY(t.g({"    END\n"}));
  }
  return t.g({"  END\n"});
}

int mv_update_rows(MvTrigger& t, bool variables, const std::vector<Text>& types) {
  // The columns that travel in @upd_ variables. The state is fetched from `deleted` and the shape
  // has its own pair of variables, so both are left out.
  std::vector<const VYRWCHAR*> selected;
  for (int16_t i = 0; i < t.count; ++i)
    if (!is_state_column(t.columns[i]) && !is_shape_column(t, t.columns[i])) selected.push_back(t.columns[i]);
  // The variables form selects the old id and state; the other form also takes the inserted row's
  // id, which its INSERT uses to find the row. The FETCH below must name its variables in the same
  // order, with the new shape before the old.
  if (variables) {
    MV_TRY(t.g({"DECLARE updt_cursor CURSOR FOR SELECT d.", t.rowid, ",d.", "VYR_STATE_ID"}));
  } else {
    MV_TRY(t.g({"DECLARE updt_cursor CURSOR FOR SELECT i.", t.rowid, ",d.", t.rowid, ",d.", "VYR_STATE_ID"}));
  }
  if (t.layer) {
    MV_TRY(t.g({",i.", t.shape}));
    MV_TRY(t.g({",d.", t.shape, variables ? "" : "\n"}));
  }
  if (variables)
    for (const VYRWCHAR* c : selected) MV_TRY(t.g({",\n i.", c}));
  MV_TRY(t.g({variables ? "\n  FROM inserted i INNER JOIN deleted d\n" : "  FROM inserted i INNER JOIN deleted d\n"}));
  // Old and new rows can be paired by id because the guard written earlier refuses statements that
  // change it.
  MV_TRY(t.g({"  ON i.", t.rowid, " = d.", t.rowid, "\n"}));
  if (variables) {
    for (int16_t i = 0; i < t.count; ++i) {
      const VYRWCHAR* c = t.columns[i];
      if (is_state_column(c) || is_shape_column(t, c)) continue;
      MV_TRY(t.g({"DECLARE @upd_", c, " ", types[size_t(i)], "\n"}));
    }
  }
  auto fetch_into = [&]() -> int {
    MV_TRY(t.g({variables ? "FETCH NEXT FROM updt_cursor INTO @old_row_id, @old_state_id"
                          : "FETCH NEXT FROM updt_cursor INTO @new_row_id, @old_row_id, @old_state_id"}));
    if (t.layer) {
      MV_TRY(t.g({", @new_spatial_column"}));
      MV_TRY(t.g({", @old_spatial_column"}));
    }
    if (variables)
      for (const VYRWCHAR* c : selected) MV_TRY(t.g({", @upd_", c}));
    return 0;
  };
  MV_TRY(t.g({"OPEN updt_cursor\n"}));
  MV_TRY(fetch_into());
  MV_TRY(t.g({"\nWHILE @@FETCH_STATUS = 0\n"}));
  MV_TRY(t.g({"BEGIN\n"}));
  // Stands first in the loop body so that a row with a forbidden shape value is refused before it
  // has been written.
  if (t.binary_any()) MV_TRY(mv_binary_value_check(t, variables));
  MV_TRY(mv_update_version_branch(t, variables));
  // A session-only table has turned the default version away already, so its branch is not
  // written.
  if (!t.session_only) MV_TRY(mv_update_default_branch(t, variables));
  if (!variables) MV_TRY(t.p({"  "}));
  MV_TRY(fetch_into());
  MV_TRY(t.g({"\nEND\n"}));
  MV_TRY(t.g({"CLOSE updt_cursor\n"}));
  return t.g({"DEALLOCATE updt_cursor\n"});
}

int mv_update_trigger(MvTrigger& t) {
  MV_TRY(mv_header(t, 2));
  // Has to be the first statement of the body, as those that follow would reset @@rowcount. An
  // INSTEAD OF trigger also fires when no row is affected, and the work is then skipped.
  MV_TRY(t.g({"IF @@rowcount = 0 RETURN\n"}));
  MV_TRY(t.g({"DECLARE @current_state BIGINT\n"}));
  MV_TRY(t.g({"DECLARE @ret INTEGER\n"}));
  MV_TRY(mv_session_check(t));
  if (t.session_only) MV_TRY(mv_refusal(t));
  MV_TRY(mv_standard_state(t));
  MV_TRY(mv_default_state(t));
  // Written after the state has been chosen, because @current_state is passed to the procedure. A
  // non-zero result ends the trigger before a row has been touched.
  if ((t.r->object_flags & DB_REG_ARCHIVING) && (!t.layer || (t.layer->eflags & kLayerBinary))) {
    MV_TRY(t.g({"EXECUTE @ret = ", t.not_default, " @current_state \n"}));
    MV_TRY(t.g({"IF @ret <> 0 RETURN\n"}));
  }
  MV_TRY(t.g({"DECLARE @new_state BIGINT\n"}));
  MV_TRY(t.g({"DECLARE @current_lineage BIGINT\n"}));
  MV_TRY(t.g({"DECLARE @edit_cnt INTEGER\n"}));
  MV_TRY(t.p({"DECLARE @error_string NVARCHAR(256)\n\n"}));
  MV_TRY(mv_lineage_lookup(t));
  // Must precede the cursor, whose join pairs old and new rows by the row id.
  MV_TRY(db_mv_rowid_guard(t.s, t.rowid));
  MV_TRY(t.g({"DECLARE @new_row_id INTEGER\n"}));
  MV_TRY(t.g({"DECLARE @old_row_id INTEGER\n"}));
  MV_TRY(t.g({"DECLARE @old_state_id BIGINT\n"}));
  MV_TRY(db_mv_spatial_declarations(t.s, t.layer));
  std::vector<Text> types;
  MV_TRY(db_mv_column_types(t.inst, t.r, t.columns, t.count, true, &types));
  bool has_long = false;
  for (const Text& type : types) has_long = has_long || db_mv_column_is_long(t.inst, type);
  // Without a long column the values travel in variables; with one they are read from `inserted`
  // by a join, and no variable of a long type is declared.
  MV_TRY(mv_update_rows(t, !has_long, types));
  return mv_epilogue(t, "  EXECUTE ");
}

int mv_delete_trigger(MvTrigger& t) {
  const bool session_only = t.session_only;
  MV_TRY(mv_header(t, 1));
  MV_TRY(t.g({"IF @@rowcount = 0 RETURN\n"}));
  MV_TRY(t.g({"DECLARE @ret INTEGER\n"}));
  MV_TRY(t.g({"DECLARE @current_state BIGINT\n"}));
  MV_TRY(mv_session_check(t));
  MV_TRY(mv_standard_state(t));
  // Both texts may follow here. mv_default_state supplies the ELSE to the block just written,
  // while mv_refusal is an IF of its own that ends the trigger where no state was chosen.
  MV_TRY(session_only ? mv_refusal(t) : mv_default_state(t));
  for (const char* d : {"DECLARE @row_id INTEGER\n", "DECLARE @old_state_id BIGINT\n", "DECLARE @new_state BIGINT\n",
                        "DECLARE @current_lineage BIGINT\n"})
    MV_TRY(t.g({d}));
  // Declared for any layer, but selected and fetched for the binary kinds alone. The three tests
  // of binary_any() on the cursor and its two FETCH statements must stay alike, or the number of
  // columns and variables differs.
  if (t.layer) MV_TRY(t.g({"DECLARE @spatial_column INTEGER\n"}));
  MV_TRY(t.g({"DECLARE @edit_cnt INTEGER\n"}));
  MV_TRY(t.p({"DECLARE @error_string NVARCHAR(256)\n\n"}));
  MV_TRY(mv_lineage_lookup(t));
  MV_TRY(t.g({"DECLARE del_cursor CURSOR FOR SELECT ", t.rowid, ",", "VYR_STATE_ID"}));
  if (t.binary_any()) MV_TRY(t.g({",", t.shape}));
  MV_TRY(t.g({" FROM deleted\n"}));
  MV_TRY(t.g({"OPEN del_cursor\n"}));
  MV_TRY(t.g({"FETCH NEXT FROM del_cursor INTO @row_id, @old_state_id"}));
  if (t.binary_any()) MV_TRY(t.g({",@spatial_column"}));
  MV_TRY(t.g({"\nWHILE @@FETCH_STATUS = 0\n"}));
  MV_TRY(t.g({"BEGIN\n"}));
  // A version other than DEFAULT: an earlier state's row is hidden, the state's own
  // adds row removed.
  MV_TRY(t.g({"  IF @g_is_default = '0'\n"}));
  MV_TRY(t.p({"  BEGIN\n"}));
  MV_TRY(t.g({"    IF (@old_state_id != @current_state)\n"}));
  // Again without a column list, in the order row state, row id, deleting state. The default
  // branch below names its columns and lists them the other way round.
  MV_TRY(t.g({"      INSERT INTO ", t.deletes, " VALUES (@old_state_id,@row_id,@current_state)\n"}));
  MV_TRY(t.g({"    ELSE\n"}));
  MV_TRY(t.g({"    BEGIN\n"}));
  MV_TRY(t.g({"      DELETE FROM ", t.adds, " WHERE ", t.rowid, " = @row_id AND ", "VYR_STATE_ID",
              " = @current_state\n"}));
  MV_TRY(mv_unpin(t, "      ", "@row_id", "@current_state"));
  if (t.cad_side_table())
    MV_TRY(t.g({"      DELETE FROM ", t.cad, " WHERE GEOMETRY_ID = @row_id AND ", "VYR_STATE_ID",
                " = @current_state\n"}));
  // Comes after the adds row has been removed, and only for a row of the state itself; a hidden
  // row of an earlier state still needs its feature.
  if (t.binary_any()) MV_TRY(mv_shape_cleanup(t, false));
  MV_TRY(t.g({"    END\n"}));
  MV_TRY(t.p({"  END\n"}));
  if (!session_only) {
    const char* insert_deletes = " (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) VALUES\n";
    MV_TRY(t.p({"  ELSE\n", "  BEGIN -- editing default version\n"}));
    // The count decides in the three cases below whether the DEFAULT version has to move to a new
    // state before the row is deleted.
    MV_TRY(mv_edit_count(t, " = @row_id\n"));
    // In state 0 a row deleted by a later state stays in the business table and is hidden in the
    // new state. With a count of 0 nobody further on depends on it in this way, and the business
    // row itself is deleted.
    MV_TRY(t.p({"    if @current_state = 0\n", "    BEGIN\n", "      IF @edit_cnt > 0\n", "      BEGIN\n"}));
    MV_TRY(mv_new_branch(t, 8, "del_cursor"));
    MV_TRY(t.g({"        INSERT INTO ", t.deletes, insert_deletes, "         (@current_state, @row_id, @old_state_id)\n"}));
    MV_TRY(t.p({"      END\n", "      ELSE\n"}));
    MV_TRY(t.g({"        DELETE FROM ", t.business, " WHERE ", t.rowid, " = @row_id\n"}));
    // A row of an earlier state is hidden, never removed: row 7 of state 4 deleted in state 9
    // gives DELETED_AT 9, row id 7, state 4.
    MV_TRY(t.p({"    END\n", "    ELSE -- @current_state > 0\n", "    BEGIN\n", "      IF @old_state_id != @current_state\n",
                "      BEGIN\n", "        IF @edit_cnt > 0\n", "        BEGIN\n"}));
    MV_TRY(mv_new_branch(t, 10, "del_cursor"));
    MV_TRY(t.p({"        END\n"}));
    MV_TRY(t.g({"        INSERT INTO ", t.deletes, insert_deletes, "           (@current_state, @row_id, @old_state_id)\n"}));
    // The state's own row is removed from the adds table unless a later state already deleted it.
    // In that case the version moves, say from 9 to 10, and the row is hidden with DELETED_AT 10
    // and state 9.
    MV_TRY(t.p({"      END\n", "      ELSE\n", "      BEGIN\n", "        IF @edit_cnt > 0\n", "        BEGIN\n"}));
    MV_TRY(mv_new_branch(t, 10, "del_cursor"));
    MV_TRY(t.g({"          INSERT INTO ", t.deletes, insert_deletes,
                "           (@current_state, @row_id, @old_state_id)\n"}));
    MV_TRY(t.p({"        END\n", "        ELSE\n", "        BEGIN\n"}));
    // @old_state_id equals @current_state in this arm, since the version has not moved.
    MV_TRY(t.g({"          DELETE FROM ", t.adds, "\n", "            WHERE ", t.rowid, " = @row_id AND ", "VYR_STATE_ID",
                " = @old_state_id\n"}));
    MV_TRY(mv_unpin(t, "          ", "@row_id", "@old_state_id"));
    MV_TRY(t.p({"        END\n", "      END\n\n", "    END\n"}));
    // Placed after the three cases and inside the default branch, so edits of other versions leave
    // the history alone.
    if (t.archiving()) MV_TRY(mv_history_delete(t));
    MV_TRY(t.p({"  END\n"}));
  }
  MV_TRY(t.g({"  FETCH NEXT FROM del_cursor INTO @row_id, @old_state_id"}));
  if (t.binary_any()) MV_TRY(t.g({",@spatial_column"}));
  MV_TRY(t.g({"\nEND\n"}));
  MV_TRY(t.g({"CLOSE del_cursor\n"}));
  MV_TRY(t.g({"DEALLOCATE del_cursor\n"}));
  return mv_epilogue(t, "EXECUTE ");
}

}  // namespace

// Asks the table's id procedure for one id and gives a surplus back. If it answers with first id
// 100 and @num_ids 5, the row takes 100 and the 4 ids from 101 on are returned. `v` names the
// variable that receives the id; it and the three helper variables must be declared by the
// trigger. The procedures belong to `r`, so a history table's registration draws from the
// history's ids.
int db_mv_row_id_allocation(SQL_STRING* s, const DB_REGINFO* r, const char16_t* v) {
  const Text get = db_make_get_ids_procedure_name(r->database_name, r->owner, r->registration_id);
  const Text give = db_make_return_ids_procedure_name(r->database_name, r->owner, r->registration_id);
  MV_TRY(db_sql_group(s, {"    EXECUTE ", get, " ", "2", ", 1, ", v, " OUTPUT, @num_ids OUTPUT\n"}));
  MV_TRY(db_sql_plain(s, {"    IF @num_ids > 1\n", "    BEGIN\n"}));
  MV_TRY(db_sql_group(s, {"      SET @return_row_id = ", v, " + 1\n"}));
  MV_TRY(db_sql_plain(s, {"      SET @num_return_ids = @num_ids - 1\n"}));
  MV_TRY(db_sql_group(s, {"      EXECUTE ", give, " ", "2", ", @return_row_id, @num_return_ids\n"}));
  return db_sql_plain(s, {"    END\n"});
}

// Changing id 7 to 8 leaves the join of old and new rows with 0 matches against 1 row, which
// raises the error. With several rows the join proves nothing, since two rows that swap their ids
// still match twice, so such statements are refused outright.
int db_mv_rowid_guard(SQL_STRING* s, const std::u16string& rowid) {
  // SET <row id> = <row id> passes on one row; another id, or several rows, do not.
  MV_TRY(db_sql_group(s, {"IF UPDATE(", rowid, ")\n"}));
  MV_TRY(db_sql_group(s, {"BEGIN\n"}));
  MV_TRY(db_sql_group(s, {"  DECLARE @row_count INTEGER\n"}));
  MV_TRY(db_sql_group(s, {"  SELECT @row_count = COUNT(*) FROM deleted\n"}));
  MV_TRY(db_sql_group(s, {"  IF @row_count > 1 OR (SELECT COUNT(*) FROM inserted i ", "INNER JOIN deleted d\n"}));
  MV_TRY(db_sql_group(s, {"  ON i.", rowid, " = d.", rowid, "\n) != @row_count\n"}));
  MV_TRY(db_sql_group(s, {"  BEGIN\n"}));
  MV_TRY(db_sql_group(s, {"    RAISERROR ('Attempted update of VYR row id column.',16,-1)\n"}));
  MV_TRY(db_sql_group(s, {"    RETURN\n"}));
  MV_TRY(db_sql_group(s, {"  END\n"}));
  return db_sql_group(s, {"END\n"});
}

// A binary layer's column is declared as an integer, since it holds feature ids; otherwise the
// flag chooses between geometry and geography. The UPDATE trigger's cursor fetches into both
// variables whenever there is a layer, and without one neither is declared.
int db_mv_spatial_declarations(SQL_STRING* s, const QO_LAYER* layer) {
  if (!layer) return 0;
  if (layer->eflags & (kLayerBinary | kLayerBinaryWkbKind)) {
    MV_TRY(db_sql_group(s, {"DECLARE @old_spatial_column INTEGER\n"}));
    return db_sql_group(s, {"DECLARE @new_spatial_column INTEGER\n"});
  }
  const char* type = (layer->eflags & QO_STORAGE_GEOMETRY_TYPE) ? "geometry" : "geography";
  MV_TRY(db_sql_group(s, {"DECLARE @new_spatial_column ", type, "\n"}));
  return db_sql_group(s, {"DECLARE @old_spatial_column ", type, "\n"});
}

int db_imv_trigger_make_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const QO_LAYER* layer,
                            const VYRWCHAR* const* columns, int16_t count, int32_t kind, int32_t size,
                            VYRWCHAR** text) {
  // A kind outside 0 to 2 returns `size` and leaves *text as it was. This test comes before the
  // pointer checks, so it also applies when a pointer is null.
  if (kind < 0 || kind > 2) return size;
  if (!inst || !registration || !text || (count > 0 && !columns)) return QO_INVALID_POINTER;
  *text = nullptr;
  SQL_STRING s;
  db_sql_text_start(&s);
  // Relies on the order inst, r, layer, s in MvTrigger; the members after them start from their
  // defaults and are filled below.
  MvTrigger t{inst, registration, layer, &s};
  mv_trigger_names(&t);
  t.columns = columns;
  t.count = count;
  // History is written only where the DEFAULT version is edited outside a session: the
  // rule holds for the binary kinds, in UPDATE for 0x1000000 only.
  const int32_t binary = kind == 2 ? kLayerBinary : kLayerBinary | kLayerBinaryWkbKind;
  // Has to be set before the first call of archiving(), which reads it. A layer with 0x2000000
  // alone makes the INSERT and DELETE triggers session-only but not the UPDATE trigger.
  t.session_only = (registration->object_flags & kRegEditSessionOnly) || (layer && (layer->eflags & binary));
  int rc = 0;
  if (t.archiving()) rc = DB_archive_get_info(inst, registration->registration_id, 0, &t.archive);
  // The history table's own registration gives the id procedures of its rows.
  if (rc == 0 && t.archiving() && kind != 1) {
    // The archive record gives the history table by name only. The registration found under that
    // name supplies the database, owner and id from which the names of the id procedures are
    // built.
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (h.registration_by_name_hook) {
      rc = h.registration_by_name_hook(h.server_context, t.archive.history_table_name, &t.history);
    } else {
      // Without the server's hooks the registry is read.
      rc = db_shared_state_store().registration_get_by_name(inst, t.archive.history_table_name, &t.history);
    }
  }
  if (rc == 0) {
    if (kind == 0)
      rc = mv_insert_trigger(t);
    else if (kind == 1)
      rc = mv_delete_trigger(t);
    else
      rc = mv_update_trigger(t);
  }
  // The text is taken from the builder after a failure too. An earlier error still wins over the
  // result of the taking, so the caller has to go by the return code and not by whether *text is
  // set.
  const int taken = db_sql_text_take(&s, text);
  return rc != 0 ? rc : taken;
}

#undef MV_TRY

}  // namespace vyr::sqlserver
