// The INSTEAD OF DELETE trigger of a multiversioned view: one golden text for a plain
// table, the pieces a binary layer, a CAD side table and the edit-session flag change,
// the layout under VYRPRETTYSQL, the kinds not written yet answered, and every text
// through the grammar. The row-id allocation block on its own.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "archive_rows.h"
#include "trigger_text.h"
#include "versioning/mss_mv_view.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using msstest::N;
using msstest::Scripted;
using U = std::u16string;
using msstest::script_column_types_query;
using msstest::statements_of;

// Generates the INSTEAD OF triggers of a multiversioned view and checks their T-SQL, whole against
// a golden text or by fragments that must be present or absent. A test opens the scripted
// instance, sets flags on the fixture's registration and layer, scripts the catalogue answers the
// generator will ask for, and calls trigger() with kind 0 for INSERT, 1 for DELETE or 2 for
// UPDATE. INSERT and UPDATE need the column types of the adds table, DELETE does not. An archiving
// table edited in the DEFAULT version also needs its archive record and a way to look up
// registrations, by hooks or from the registry.
class MssMvTriggers : public Scripted {
 protected:
  // Registration 7 and layer 3 give the generated names their endings: a7, d7, v7_delete and
  // i7_get_ids from the one, f3, s3 and VYR_GEOMETRY3 from the other. When a text names an
  // unexpected table, look at these two ids first.
  void SetUp() override {
    Scripted::SetUp();
    reg_ = msstest::parcels_registration();
    // Assigned, not added, so a test starts from a plain multiversioned table whatever flags the
    // shared helper sets. The variants add their own bits to this one.
    reg_.object_flags = DB_REG_MULTIVERSION;
    layer_.layer_id = 3;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"gis");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
    // The same name stands in the column lists. With a native layer passed, the UPDATE trigger
    // fetches SHAPE into @new_spatial_column instead of @upd_SHAPE.
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  void TearDown() override {
    // An environment variable outlives the fixture, so a test that turns the layout on would
    // otherwise change the texts that later tests in the same process compare.
    unsetenv("VYRPRETTYSQL");
    Scripted::TearDown();
  }
  // The trigger text of a kind, checked by the grammar as one statement.
  std::string trigger(int32_t kind, const QO_LAYER* layer, int* rc) {
    // VYR_STATE_ID is in the list although the business table is written without it: the generated
    // INSERT into a7 names all four columns, the one into parcels just the first three.
    const std::vector<U> columns{u"OBJECTID", u"NAME", u"SHAPE", u"VYR_STATE_ID"};
    // The generator takes an array of pointers. They borrow the buffers of columns, so that vector
    // has to stay alive and unchanged until the call returns.
    std::vector<const VYRWCHAR*> ptrs;
    for (const U& c : columns) ptrs.push_back(c.c_str());
    VYRWCHAR* t = nullptr;
    *rc = vyr::sqlserver::db_imv_trigger_make_sql(inst_, &reg_, layer, ptrs.data(), int16_t(ptrs.size()), kind, 0, &t);
    // If no text was made the caller gets an empty string, so it has to look at rc before it reads
    // anything into a missing fragment.
    std::string out = t ? N(t) : "";
    std::free(t);
    if (*rc == 0) {
      std::string why;
      // ASSERT_TRUE would not compile in a function that returns a string. With EXPECT_TRUE a
      // rejected text also still reaches the caller, which can compare and print it.
      EXPECT_TRUE(msstest::tsql_grammar_accepts(statements_of(out), dir_, &why)) << why;
    }
    return out;
  }
  DB_REGINFO reg_{};
  // Zeroed, so eflags and layer_mask are 0 until a test sets them. The layer plays no part unless
  // a test passes its address to trigger().
  QO_LAYER layer_{};
};

// The session part runs when @g_is_default is '0'. With current state 9, a row from state 5 stays
// and is hidden by a d7 row (5, row id, 9), while a row of state 9 itself is deleted from a7. In
// the DEFAULT version @edit_cnt tells whether a higher state on a lineage through the current one
// has deleted the same row. If so, VYR_new_branch_state supplies a new current state and the
// deletion is recorded there; if not, state 0 deletes from parcels directly. The comparison is
// exact, so even the double blank before ON counts.
constexpr const char* kDeleteTrigger =
    "CREATE TRIGGER gis.v7_delete  ON gisdb.gis.parcels_mv INSTEAD OF DELETE AS \n"
    "BEGIN\n"
    "IF @@rowcount = 0 RETURN\n"
    "DECLARE @ret INTEGER\n"
    "DECLARE @current_state BIGINT\n"
    "-- Check if we are already in an edit session.\n"
    "DECLARE @g_state_id BIGINT\n"
    "DECLARE @g_protected CHAR(1)\n"
    "DECLARE @g_is_default CHAR(1)\n"
    "DECLARE @g_version_id INTEGER\n"
    "DECLARE @state_is_set INTEGER\n"
    "EXECUTE gisdb.vyr.VYR_get_globals @g_state_id OUTPUT,@g_protected OUTPUT,@g_is_default OUTPUT,@g_version_id "
    "OUTPUT,@state_is_set OUTPUT\n"
    "IF (@g_version_id = -1) AND (@g_is_default = '0')\n"
    "BEGIN\n"
    "  RAISERROR ('User must call edit_version before editing the view.',16,-1)\n"
    "  RETURN\n"
    "END\n\n"
    "IF (@g_version_id = -1) AND (@g_is_default = '1') AND (@state_is_set = 1)\n"
    "BEGIN\n"
    "  RAISERROR ('Cannot call set_current_version before editing default version. Call set_default before "
    "editing.',16,-1)\n"
    "  RETURN\n"
    "END\n\n"
    "IF @g_version_id != -1  -- standard editing\n"
    "BEGIN\n"
    "  EXECUTE @ret = gisdb.vyr.VYR_current_version_writable @current_state OUTPUT\n"
    "  IF @ret <> 0 RETURN\n"
    "END\n"
    "ELSE -- default version editing\n"
    "  SET @current_state = @g_state_id\n"
    "DECLARE @row_id INTEGER\n"
    "DECLARE @old_state_id BIGINT\n"
    "DECLARE @new_state BIGINT\n"
    "DECLARE @current_lineage BIGINT\n"
    "DECLARE @edit_cnt INTEGER\n"
    "DECLARE @error_string NVARCHAR(256)\n\n"
    "SELECT @current_lineage = lineage_name  FROM gisdb.vyr.VYR_states\n"
    "  WHERE state_id = @current_state\n"
    "DECLARE del_cursor CURSOR FOR SELECT OBJECTID,VYR_STATE_ID FROM deleted\n"
    "OPEN del_cursor\n"
    "FETCH NEXT FROM del_cursor INTO @row_id, @old_state_id\n"
    "WHILE @@FETCH_STATUS = 0\n"
    "BEGIN\n"
    "  IF @g_is_default = '0'\n"
    "  BEGIN\n"
    "    IF (@old_state_id != @current_state)\n"
    "      INSERT INTO gisdb.gis.d7 VALUES (@old_state_id,@row_id,@current_state)\n"
    "    ELSE\n"
    "    BEGIN\n"
    "      DELETE FROM gisdb.gis.a7 WHERE OBJECTID = @row_id AND VYR_STATE_ID = @current_state\n"
    "      DELETE FROM gisdb.gis.d7 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = @row_id AND DELETED_AT = "
    "@current_state\n"
    "    END\n"
    "  END\n"
    "  ELSE\n"
    "  BEGIN -- editing default version\n"
    "    SELECT @edit_cnt = COUNT(*)\n"
    "    FROM gisdb.vyr.VYR_state_lineages\n"
    "    WHERE lineage_id = @current_state AND lineage_id IN\n"
    "      (SELECT DISTINCT lineage_id\n"
    "       FROM gisdb.vyr.VYR_state_lineages\n"
    "       WHERE lineage_name IN\n"
    "        (SELECT lineage_name\n"
    "         FROM gisdb.vyr.VYR_state_lineages\n"
    "         WHERE lineage_id IN\n"
    "          (SELECT DELETED_AT\n"
    "           FROM gisdb.gis.d7 WITH (TABLOCKX,HOLDLOCK)\n"
    "           WHERE VYR_DELETES_ROW_ID = @row_id\n"
    "             AND DELETED_AT > @current_state)))\n\n"
    "    if @current_state = 0\n"
    "    BEGIN\n"
    "      IF @edit_cnt > 0\n"
    "      BEGIN\n"
    "        EXECUTE @ret = gisdb.vyr.VYR_new_branch_state @current_state, @current_lineage, @new_state OUTPUT\n"
    "        IF @ret <> 0\n"
    "        BEGIN\n"
    "          CLOSE del_cursor\n"
    "          DEALLOCATE del_cursor\n"
    "          SET @error_string = 'The DEFAULT version continues to be modified, commit, rollback or re-execute the "
    "last statement to proceed.'\n"
    "          RAISERROR (@error_string,16,-1)\n"
    "          RETURN\n"
    "        END\n"
    "        SET @current_state = @new_state\n"
    "        INSERT INTO gisdb.gis.d7 (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) VALUES\n"
    "         (@current_state, @row_id, @old_state_id)\n"
    "      END\n"
    "      ELSE\n"
    "        DELETE FROM gisdb.gis.parcels WHERE OBJECTID = @row_id\n"
    "    END\n"
    "    ELSE -- @current_state > 0\n"
    "    BEGIN\n"
    "      IF @old_state_id != @current_state\n"
    "      BEGIN\n"
    "        IF @edit_cnt > 0\n"
    "        BEGIN\n"
    "          EXECUTE @ret = gisdb.vyr.VYR_new_branch_state @current_state, @current_lineage, @new_state OUTPUT\n"
    "          IF @ret <> 0\n"
    "          BEGIN\n"
    "            CLOSE del_cursor\n"
    "            DEALLOCATE del_cursor\n"
    "            SET @error_string = 'The DEFAULT version continues to be modified, commit, rollback or re-execute "
    "the last statement to proceed.'\n"
    "            RAISERROR (@error_string,16,-1)\n"
    "            RETURN\n"
    "          END\n"
    "          SET @current_state = @new_state\n"
    "        END\n"
    "        INSERT INTO gisdb.gis.d7 (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) VALUES\n"
    "           (@current_state, @row_id, @old_state_id)\n"
    "      END\n"
    "      ELSE\n"
    "      BEGIN\n"
    "        IF @edit_cnt > 0\n"
    "        BEGIN\n"
    "          EXECUTE @ret = gisdb.vyr.VYR_new_branch_state @current_state, @current_lineage, @new_state OUTPUT\n"
    "          IF @ret <> 0\n"
    "          BEGIN\n"
    "            CLOSE del_cursor\n"
    "            DEALLOCATE del_cursor\n"
    "            SET @error_string = 'The DEFAULT version continues to be modified, commit, rollback or re-execute "
    "the last statement to proceed.'\n"
    "            RAISERROR (@error_string,16,-1)\n"
    "            RETURN\n"
    "          END\n"
    "          SET @current_state = @new_state\n"
    "          INSERT INTO gisdb.gis.d7 (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) VALUES\n"
    "           (@current_state, @row_id, @old_state_id)\n"
    "        END\n"
    "        ELSE\n"
    "        BEGIN\n"
    "          DELETE FROM gisdb.gis.a7\n"
    "            WHERE OBJECTID = @row_id AND VYR_STATE_ID = @old_state_id\n"
    "          DELETE FROM gisdb.gis.d7 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = @row_id AND DELETED_AT = "
    "@old_state_id\n"
    "        END\n"
    "      END\n\n"
    "    END\n"
    "  END\n"
    "  FETCH NEXT FROM del_cursor INTO @row_id, @old_state_id\n"
    "END\n"
    "CLOSE del_cursor\n"
    "DEALLOCATE del_cursor\n"
    "IF (SELECT COUNT (*) FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id = @current_state AND registration_id = "
    "7) = 0\n"
    " AND @current_state > 0\n"
    "EXECUTE gisdb.vyr.VYR_mvmodified_table_insert 7, @current_state\n"
    "END";

// A row of the state's own removed in place drops its kept-copy mark with it, in a session
// and in the DEFAULT version: else the save would take the row's hiding for another
// save's and keep the business row.
TEST_F(MssMvTriggers, DeleteTriggerGoldenText) {
  open_ready();
  int rc = -1;
  // No layer is passed, so SHAPE gets no treatment of its own. Nothing is scripted on the
  // connection for this call, because the DELETE text is made without the column types.
  EXPECT_EQ(trigger(1, nullptr, &rc), kDeleteTrigger);
  EXPECT_EQ(rc, 0);
  // The grammar does read the body: one broken statement in it is caught.
  std::string broken = kDeleteTrigger;
  // 35 is the length of the fragment searched for, from DELETE to WHERE; change both together. If
  // the golden text ever loses this statement, find returns npos and replace throws
  // std::out_of_range, so the check cannot pass by breaking nothing.
  broken.replace(broken.find("DELETE FROM gisdb.gis.parcels WHERE"), 35, "DELETE FROM gisdb.gis.parcels WHERE WHERE");
  std::string why;
  EXPECT_FALSE(msstest::tsql_grammar_accepts(statements_of(broken), dir_, &why));
  // Pretty-printed: whitespace only.
  setenv("VYRPRETTYSQL", "1", 1);
  // The setting stays on until TearDown, so a plain text generated after this point in the test
  // would come out pretty-printed as well.
  const std::string pretty = trigger(1, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  // Line breaks become blanks and a run of blanks shrinks to one, so RETURN and END separated by a
  // line break and four blanks give the same as RETURN END on one line. A blank where the other
  // text has none still counts as a difference: the layout may stretch a gap but not add one.
  auto tokens = [](const std::string& t) {
    std::string out;
    for (char c : t) {
      const char w = (c == '\n') ? ' ' : c;
      // An opening blank is kept, because out is still empty at that point. A pretty text that
      // began with a line break would therefore not match the golden one.
      if (!(w == ' ' && !out.empty() && out.back() == ' ')) out += w;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  EXPECT_EQ(tokens(pretty), tokens(kDeleteTrigger));
  // The token comparison alone would also pass if the setting did nothing, so the pretty text must
  // have more line breaks than the plain one.
  EXPECT_GT(std::count(pretty.begin(), pretty.end(), '\n'), std::count(kDeleteTrigger, kDeleteTrigger + std::strlen(kDeleteTrigger), '\n'));
}

// What the table's kind changes, by case: fragments that must stand in the text and
// fragments that must not.
TEST_F(MssMvTriggers, DeleteTriggerVariants) {
  open_ready();
  // The strict guard stops every edit while @g_version_id is -1, whether or not the DEFAULT
  // version is current. The fragment runs on to DECLARE @row_id, so nothing else, such as the
  // branch that takes @g_state_id, can stand between the two.
  const char* refusal =
      "IF @g_version_id = -1\nBEGIN\n  RAISERROR ('User must call edit_version before editing the view.',16,-1)\n  "
      "RETURN\nEND\nDECLARE @row_id INTEGER\n";
  // A remark in the generated SQL serves as the sign of the DEFAULT branch. Some cases require it
  // and others forbid it, so a change in its wording fails the former instead of quietly
  // satisfying the latter.
  const char* default_branch = "BEGIN -- editing default version\n";
  // One entry per kind of table. A fragment reaches across line breaks where the order matters: in
  // the binary layer the mark in d7 goes before the test on @spatial_column.
  struct Case {
    const char* what;
    int32_t reg_flags;
    // Both go into the fixture's layer. The last two cases share 0x400000 and differ in the other
    // bits and the mask: one has to delete from VYR_GEOMETRY3, the other must not name that table.
    int32_t eflags, mask;
    // When false, no layer is passed at all, which is a different input from a layer whose flags
    // are 0.
    bool is_layer;
    // In the binary case the fragments cover both the search for other rows that use the same
    // shape, in parcels and in a7 with the deleted row left out, and the removal of the shape from
    // f3 and s3.
    std::vector<const char*> present, absent;
  } cases[] = {
      {"edits only in a session", 0x10000, 0, 0, false, {refusal}, {default_branch, "ELSE -- default version editing"}},
      {"binary layer", 0, 0x1000000, 0, true,
       {refusal, "DECLARE @spatial_column INTEGER\n",
        "      DELETE FROM gisdb.gis.d7 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = @row_id AND DELETED_AT = "
        "@current_state\n      IF @spatial_column IS NOT NULL\n",
        "DECLARE del_cursor CURSOR FOR SELECT OBJECTID,VYR_STATE_ID,SHAPE FROM deleted\n",
        "FETCH NEXT FROM del_cursor INTO @row_id, @old_state_id,@spatial_column\nWHILE",
        "  FETCH NEXT FROM del_cursor INTO @row_id, @old_state_id,@spatial_column\nEND\n",
        "        SELECT SHAPE\n        FROM gisdb.gis.parcels\n        WHERE SHAPE = @spatial_column\n        UNION ALL\n"
        "        SELECT SHAPE\n        FROM gisdb.gis.a7\n        WHERE SHAPE = @spatial_column AND NOT (OBJECTID = "
        "@row_id AND VYR_STATE_ID = @current_state)\n",
        "          DELETE FROM gisdb.gis.f3 WHERE fid = @spatial_column\n          DELETE FROM gisdb.gis.s3 WHERE sp_fid = "
        "@spatial_column\n"},
       {default_branch, "VYR_GEOMETRY3"}},
      {"WKB binary layer", 0, 0x2000000, 0, true, {refusal, "DELETE FROM gisdb.gis.f3 WHERE fid"}, {default_branch}},
      {"native layer with a CAD side table", 0, 0x8000000 | 0x400000, 0, true,
       {"DECLARE @spatial_column INTEGER\n", default_branch,
        "DELETED_AT = @current_state\n      DELETE FROM gisdb.gis.VYR_GEOMETRY3 WHERE GEOMETRY_ID = @row_id AND "
        "VYR_STATE_ID = @current_state\n"},
       {refusal, "multiply_used_cursor", ",SHAPE FROM deleted"}},
      {"native layer, CAD data in the row", 0, 0x8000 | 0x400000, 0x2000000, true, {default_branch},
       {"VYR_GEOMETRY3", "multiply_used_cursor"}},
  };
  for (const Case& c : cases) {
    // Built from scratch on each round, so the session-only bit of the first case does not carry
    // over to the layers after it.
    reg_.object_flags = DB_REG_MULTIVERSION | c.reg_flags;
    layer_.eflags = c.eflags;
    layer_.layer_mask = c.mask;
    int rc = -1;
    // The grammar check inside trigger() runs on each variant too, so a fragment that is present
    // but breaks the statement around it is still caught.
    const std::string text = trigger(1, c.is_layer ? &layer_ : nullptr, &rc);
    // Leaves the test at the first failed generation: without a text the absent fragments would
    // all seem to be in order.
    ASSERT_EQ(rc, 0) << c.what;
    for (const char* f : c.present) EXPECT_NE(text.find(f), std::string::npos) << c.what << ": " << f << "\n" << text;
    for (const char* f : c.absent) EXPECT_EQ(text.find(f), std::string::npos) << c.what << ": " << f;
  }
}

// Unknown kinds answer
// the size and write nothing.
TEST_F(MssMvTriggers, UnknownKindsWriteNothing) {
  open_ready();
  VYRWCHAR* t = nullptr;
  // Kind 3 is the first number past INSERT, DELETE and UPDATE. The column list is null with a
  // count of 0, and the 0 before the output pointer is the size that comes back.
  EXPECT_EQ(vyr::sqlserver::db_imv_trigger_make_sql(inst_, &reg_, nullptr, nullptr, 0, 3, 0, &t), 0);
  EXPECT_EQ(t, nullptr);
  // A size of 17 goes in and 17 comes back, so for an unknown kind a nonzero result is not an
  // error code. The calls that expect 0 as success pass a size of 0.
  EXPECT_EQ(vyr::sqlserver::db_imv_trigger_make_sql(inst_, &reg_, nullptr, nullptr, 0, -1, 17, &t), 17);
}

// Plays the server's registration lookup for two tables: 7 is parcels with OBJECTID, 8 is its
// history table parcels_h with HISTID. Another id, say 9, still gets the parcels_h names written
// to out, so the return code has to be read before the names are used.
int32_t trigger_regs(void*, int64_t id, DB_REGINFO* out) {
  // Clears the fields that are not set below, such as the flags, so that nothing left from an
  // earlier lookup in the same struct is taken for this table's.
  std::memset(out, 0, sizeof *out);
  out->registration_id = int32_t(id);
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, id == 7 ? u"parcels" : u"parcels_h");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, id == 7 ? u"OBJECTID" : u"HISTID");
  return id == 7 || id == 8 ? 0 : QO_TABLE_NOEXIST;
}

// An archiving table edited in the DEFAULT version: its open history row is removed or
// closed inside the default-version branch, from the archive record read at generation.
// No archive record stops the generation with its code; a table edited only in
// sessions writes no history and reads no record.
TEST_F(MssMvTriggers, DeleteTriggerOfAnArchivingTable) {
  open_ready();
  // The archive record refers to its tables by registration id; this hook turns an id into the
  // table, owner and row-id names that the history statements need.
  inst_->common.hooks.registration_by_id_hook = &trigger_regs;
  reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  const char* info_sql = msstest::kArchiveInfoByArchiving;
  // The record is looked up by the id of the table being edited, 7, which is the one bound value.
  odbc_.expect(info_sql);
  odbc_.binds({"7"});
  msstest::script_parcels_archive(odbc_);
  int rc = -1;
  const std::string text = trigger(1, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  // The fragment begins with the END lines of the state branches and runs on to the next FETCH.
  // That fixes the block's place: after the paths for state 0 and for later states, still inside
  // the DEFAULT branch and once per row. An open history row is one whose VALID_TO is 12-31-9999.
  // A row of the current state loses it; a row of an earlier state keeps it with VALID_TO set to
  // the present moment.
  const std::string block =
      "      END\n\n    END\n    -- Archive rows\n    IF @old_state_id = @current_state\n        DELETE FROM "
      "gisdb.gis.parcels_h\n        WHERE OBJECTID = @row_id AND VALID_TO = CONVERT(datetime, '12-31-9999', 101)\n    "
      "ELSE\n        UPDATE gisdb.gis.parcels_h\n        SET VALID_TO = GETDATE()\n        WHERE OBJECTID = @row_id\n  "
      "      AND VALID_TO = CONVERT(datetime, '12-31-9999', 101)\n  END\n  FETCH NEXT FROM del_cursor";
  EXPECT_NE(text.find(block), std::string::npos) << text;

  // The generator reads the record again on each call, so the query has to be scripted a second
  // time.
  odbc_.expect(info_sql);
  odbc_.binds({"7"});
  // The query itself succeeds and just brings no record, which is why the code is QO_NOT_ARCHIVED
  // and not a database error.
  msstest::script_archive_row(odbc_, {});
  // The text is dropped, since the code alone matters here; trigger() skips its grammar check when
  // rc is not 0.
  trigger(1, nullptr, &rc);
  EXPECT_EQ(rc, QO_NOT_ARCHIVED);

  // The archiving flag stays set and 0x10000 is added to it. Nothing is scripted for the next
  // call, as it has no record to read.
  reg_.object_flags |= 0x10000;
  const std::string session_only = trigger(1, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  // Searches for the remark that opens the history block, the same words the fragment above
  // requires, so a change in wording would fail there first.
  EXPECT_EQ(session_only.find("Archive rows"), std::string::npos);
}

// One id asked for; more granted go back at once. The registration's own database and
// owner qualify the procedures, or the owner alone.
TEST_F(MssMvTriggers, RowIdAllocation) {
  struct Case {
    const char16_t* database;
    const char* get;
    const char* give;
  } cases[] = {{u"gisdb", "gisdb.gis.i7_get_ids", "gisdb.gis.i7_return_ids"},
               {u"", "gis.i7_get_ids", "gis.i7_return_ids"}};
  for (const Case& c : cases) {
    // Each round writes over the database name in place; owner and id stay as the fixture set
    // them.
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, c.database);
    SQL_STRING s;
    db_sql_string_init(&s);
    // The caller names the variable that receives the id. @num_ids, @return_row_id and
    // @num_return_ids are fixed in the text, so a trigger that takes in this block must declare
    // all three, as the INSERT trigger does.
    ASSERT_EQ(vyr::sqlserver::db_mv_row_id_allocation(&s, &reg_, u"@next_row_id"), 0);
    // Copied into a std::string before db_sql_string_free releases the buffer.
    const std::string text = N(s.text);
    db_sql_string_free(&s);
    // Suppose the procedure answers with @next_row_id 100 and @num_ids 5. The trigger keeps 100,
    // sets @return_row_id to 101 and @num_return_ids to 4, and so gives back 101 to 104. With
    // @num_ids 1 the second EXECUTE is skipped.
    EXPECT_EQ(text, std::string("    EXECUTE ") + c.get +
                        " 2, 1, @next_row_id OUTPUT, @num_ids OUTPUT\n    IF @num_ids > 1\n    BEGIN\n      SET "
                        "@return_row_id = @next_row_id + 1\n      SET @num_return_ids = @num_ids - 1\n      EXECUTE " +
                        c.give + " 2, @return_row_id, @num_return_ids\n    END\n");
  }
}

}  // namespace

namespace {

// The declared types a trigger copies, by the catalogue's rows: lengths of national types
// in characters, (max) for -1, precision and scale, the type alone otherwise, nothing for
// a column the catalogue lacks; which types count as long.
TEST_F(MssMvTriggers, ColumnTypesFromTheCatalogue) {
  open_ready();
  script_column_types_query(odbc_);
  // The types are read from the adds table a7, not from the business table parcels.
  odbc_.binds({"a7", "gis"});
  // The strings up to scale form one catalogue row; expected is the declaration made from it. NAME
  // has a length of 100 bytes and comes out as nvarchar(50), two bytes to a character. The blank
  // after a closing bracket is part of the expected type, and a type without brackets has none.
  struct Row {
    const char *name, *type, *length, *prec, *scale, *expected;
    bool is_long;
  } rows[] = {{"OBJECTID", "int", "4", "10", "0", "int", false},
              {"NAME", "nvarchar", "100", "50", "0", "nvarchar(50) ", false},
              {"NOTES", "nvarchar", "-1", "0", "0", "nvarchar(max) ", false},
              {"PRICE", "decimal", "9", "10", "2", "decimal(10,2) ", false},
              {"RATIO", "float", "8", "53", "0", "float(53) ", false},
              {"CODE", "char", "5", "5", "0", "char(5) ", false},
              {"DOC", "varbinary", "-1", "0", "0", "varbinary(max) ", true},
              {"PIC", "image", "16", "0", "0", "image", true},
              {"MEMO", "ntext", "16", "0", "0", "ntext", true}};
  // Owns the widened names. The pointers are collected in a second loop, once this vector has its
  // final size, because growing it would move the strings and leave earlier pointers dangling.
  std::vector<U> names;
  for (const Row& r : rows) {
    odbc_.row({r.name, r.type, r.length, r.prec, r.scale});
    names.push_back(vyr::core::widen(r.name));
  }
  // Ten names are asked for and nine rows are answered. The tenth has to come back as an empty
  // type without failing the call or shifting the others.
  names.push_back(u"GONE");
  std::vector<const VYRWCHAR*> ptrs;
  for (const U& n : names) ptrs.push_back(n.c_str());
  std::vector<U> types;
  ASSERT_EQ(vyr::sqlserver::db_mv_column_types(inst_, &reg_, ptrs.data(), int16_t(ptrs.size()), true, &types), 0);
  // The loop below uses one index for rows and types, so a mismatch in size has to stop the test
  // here.
  ASSERT_EQ(types.size(), names.size());
  // Runs over rows, not types, since the last type belongs to GONE and has no row to be compared
  // with.
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(vyr::core::narrow(types[i].c_str()), rows[i].expected) << rows[i].name;
    // Long is decided from the finished type text. varbinary(max), image and ntext count as long
    // and nvarchar(max) does not, so the word max alone settles nothing.
    EXPECT_EQ(vyr::sqlserver::db_mv_column_is_long(inst_, types[i]), rows[i].is_long) << rows[i].name;
  }
  EXPECT_TRUE(types.back().empty());
  // Looks at the values really bound: the table name first, the owner second.
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=a7;2=gis;");
}

}  // namespace

namespace {

// The catalogue's answer for the adds table's columns OBJECTID, NAME, SHAPE, VYR_STATE_ID;
// `name_type` is NAME's type ("ntext" makes the table one with a long column).
void script_adds_types(vyr::odbc::ScriptedOdbc& odbc, const char* name_type, const char* name_length) {
  // Query, bound values and rows make up the answer to one generation. A test calls this once
  // before each INSERT or UPDATE trigger it makes from the standard four columns.
  script_column_types_query(odbc);
  odbc.binds({"a7", "gis"});
  odbc.row({"OBJECTID", "int", "4", "10", "0"});
  // Precision and scale are 0 here, so the declared length rests on name_length alone: 100 gives
  // nvarchar(50).
  odbc.row({"NAME", name_type, name_length, "0", "0"});
  // A length of -1 does not add (max) to this type; the golden texts declare the variable as plain
  // geometry.
  odbc.row({"SHAPE", "geometry", "-1", "0", "0"});
  odbc.row({"VYR_STATE_ID", "bigint", "8", "19", "0"});
}

// @@rowcount is saved first, as later statements reset it. One row goes straight from inserted: a
// given OBJECTID, say 12, is kept, and a null one is replaced by an id from i7_get_ids. With
// several rows the cursor fetches the given id into @col1 but writes @next_row_id, so ids given
// there are not used. Current state 0 writes parcels without the state column; another state
// writes a7 with @current_state. The closing IF records table 7 for the state if it is not there
// yet, and skips state 0.
constexpr const char* kInsertTrigger =
    "CREATE TRIGGER gis.v7_insert ON gisdb.gis.parcels_mv INSTEAD OF INSERT AS \n"
    "BEGIN\n"
    "DECLARE @rowcount INTEGER\n"
    "SET @rowcount = @@rowcount\n"
    "IF @rowcount = 0 RETURN\n"
    "-- Check if we are already in an edit session.\n"
    "DECLARE @g_state_id BIGINT\n"
    "DECLARE @g_protected CHAR(1)\n"
    "DECLARE @g_is_default CHAR(1)\n"
    "DECLARE @g_version_id INTEGER\n"
    "DECLARE @state_is_set INTEGER\n"
    "EXECUTE gisdb.vyr.VYR_get_globals @g_state_id OUTPUT,@g_protected OUTPUT,@g_is_default OUTPUT,@g_version_id OUTPUT,@state_is_set OUTPUT\n"
    "IF (@g_version_id = -1) AND (@g_is_default = '0')\n"
    "BEGIN\n"
    "  RAISERROR ('User must call edit_version before editing the view.',16,-1)\n"
    "  RETURN\n"
    "END\n"
    "\n"
    "IF (@g_version_id = -1) AND (@g_is_default = '1') AND (@state_is_set = 1)\n"
    "BEGIN\n"
    "  RAISERROR ('Cannot call set_current_version before editing default version. Call set_default before editing.',16,-1)\n"
    "  RETURN\n"
    "END\n"
    "\n"
    "DECLARE @ret INTEGER\n"
    "DECLARE @current_state BIGINT\n"
    "IF @g_version_id != -1  -- standard editing\n"
    "BEGIN\n"
    "  EXECUTE @ret = gisdb.vyr.VYR_current_version_writable @current_state OUTPUT\n"
    "  IF @ret <> 0 RETURN\n"
    "END\n"
    "ELSE -- default version editing\n"
    "  SET @current_state = @g_state_id\n"
    "DECLARE @next_row_id INTEGER\n"
    "DECLARE @num_ids INTEGER\n"
    "DECLARE @return_row_id INTEGER\n"
    "DECLARE @num_return_ids INTEGER\n"
    "DECLARE @archive_oid INTEGER\n"
    "IF @rowcount = 1\n"
    "BEGIN\n"
    "  SELECT @next_row_id = OBJECTID FROM inserted\n"
    "    IF (@next_row_id IS NULL)\n"
    "    BEGIN\n"
    "    EXECUTE gisdb.gis.i7_get_ids 2, 1, @next_row_id OUTPUT, @num_ids OUTPUT\n"
    "    IF @num_ids > 1\n"
    "    BEGIN\n"
    "      SET @return_row_id = @next_row_id + 1\n"
    "      SET @num_return_ids = @num_ids - 1\n"
    "      EXECUTE gisdb.gis.i7_return_ids 2, @return_row_id, @num_return_ids\n"
    "    END\n"
    "  END\n"
    "\n"
    "  -- If editing state 0, then the insert being performed\n"
    "  -- must be written to the base table, not the adds table\n"
    "\n"
    "  IF @current_state = 0\n"
    "  BEGIN\n"
    "  INSERT INTO gisdb.gis.parcels\n"
    "  (OBJECTID,NAME,SHAPE)\n"
    "  SELECT \n"
    "  @next_row_id,i.NAME,i.SHAPE  FROM inserted i\n"
    "  END\n"
    "  ELSE\n"
    "  BEGIN\n"
    "  INSERT INTO gisdb.gis.a7\n"
    "  (OBJECTID,NAME,SHAPE,VYR_STATE_ID)\n"
    "  SELECT \n"
    "  @next_row_id,i.NAME,i.SHAPE,@current_state  FROM inserted i\n"
    "  END\n"
    "END\n"
    "ELSE\n"
    "BEGIN\n"
    "  --Multi-row insert, need to cursor through the changes.\n"
    "  DECLARE ins_cursor CURSOR FOR\n"
    "  SELECT OBJECTID,NAME,SHAPE,VYR_STATE_ID\n"
    "  FROM inserted\n"
    "  DECLARE @col1 int\n"
    "  DECLARE @col2 nvarchar(50) \n"
    "  DECLARE @col3 geometry\n"
    "  DECLARE @col4 bigint\n"
    "  OPEN ins_cursor\n"
    "  FETCH NEXT FROM ins_cursor INTO @col1,@col2,@col3,@col4\n"
    "  WHILE @@FETCH_STATUS = 0\n"
    "  BEGIN\n"
    "    EXECUTE gisdb.gis.i7_get_ids 2, 1, @next_row_id OUTPUT, @num_ids OUTPUT\n"
    "    IF @num_ids > 1\n"
    "    BEGIN\n"
    "      SET @return_row_id = @next_row_id + 1\n"
    "      SET @num_return_ids = @num_ids - 1\n"
    "      EXECUTE gisdb.gis.i7_return_ids 2, @return_row_id, @num_return_ids\n"
    "    END\n"
    "    IF @current_state = 0\n"
    "    BEGIN\n"
    "      -- If editing state 0, then the insert being performed\n"
    "      -- must be written to the base table, not the adds table\n"
    "\n"
    "      INSERT INTO gisdb.gis.parcels\n"
    "      (OBJECTID,NAME,SHAPE)\n"
    "      VALUES (@next_row_id,@col2,@col3 )\n"
    "    END\n"
    "    ELSE\n"
    "    BEGIN\n"
    "      INSERT INTO gisdb.gis.a7\n"
    "      (OBJECTID,NAME,SHAPE,VYR_STATE_ID)\n"
    "      VALUES (@next_row_id,@col2,@col3,@current_state )\n"
    "    END\n"
    "\n"
    "    FETCH NEXT FROM ins_cursor INTO @col1,@col2,@col3,@col4\n"
    "  END\n"
    "  CLOSE ins_cursor\n"
    "  DEALLOCATE ins_cursor\n"
    "END\n"
    "IF (SELECT COUNT (*) FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id = @current_state AND registration_id = 7) = 0\n"
    " AND @current_state > 0\n"
    "EXECUTE gisdb.vyr.VYR_mvmodified_table_insert 7, @current_state\n"
    "END";

// One row keeps a given row id or takes one; several go through a cursor with a variable
// of each column's type, each with a new row id; state 0 writes the business table.
TEST_F(MssMvTriggers, InsertTriggerGoldenText) {
  open_ready();
  // These types supply the DECLARE statements for @col1 to @col4 in the cursor branch, which the
  // text contains even though a single-row insert does not reach it.
  script_adds_types(odbc_, "nvarchar", "100");
  int rc = -1;
  const std::string text = trigger(0, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(text, kInsertTrigger);
}

// What the table's kind changes in the INSERT trigger, by case: a binary layer refuses
// shapes and edits outside a session; a long column sends the rows through #temp7; an
// archiving table writes an open history row per row with an id of the history table.
TEST_F(MssMvTriggers, InsertTriggerVariants) {
  open_ready();
  inst_->common.hooks.registration_by_id_hook = &trigger_regs;
  // Answers any name with registration 8, because the history table is the one looked up by name.
  // A lambda without captures converts to the plain function pointer a hook takes.
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    return trigger_regs(nullptr, 8, out);
  };
  // Cut off inside the message, so unlike the DELETE variants this does not fix what follows the
  // guard.
  const char* refusal = "IF @g_version_id = -1\nBEGIN\n  RAISERROR ('User must call edit_version";
  // The remark above the history block stands for the whole block in the absent lists.
  const char* history = "  -- If table is archiving and we are editing the default state, archive the rows.\n";
  struct Case {
    const char* what;
    int32_t reg_flags, eflags;
    // Picks the route for several rows. T-SQL does not allow local variables of type ntext or
    // image, so with those the rows go through #temp7 and the ntext case must have no @col1. The
    // length goes with the type: 16 for the long ones, 100 for nvarchar.
    const char* name_type;
    const char* name_length;
    // The archiving fragments keep two ids apart: OBJECTID of the history row takes @next_row_id,
    // the id of the edited row, while HISTID takes @archive_oid, which i8_get_ids hands out for
    // the history table.
    std::vector<const char*> present, absent;
  } cases[] = {
      {"binary layer", 0, 0x1000000, "nvarchar", "100",
       {"SELECT @count = count(*) FROM INSERTED WHERE SHAPE IS NOT NULL\n",
        "RAISERROR ('Attempted insert of non-NULL value into spatial column',16,-1)", refusal},
       {history}},
      {"long column", 0, 0, "ntext", "16",
       {"CREATE TABLE #temp7(\nOBJECTID int\n,NAME ntext\n,SHAPE geometry\n)\n",
        "INSERT INTO #temp7(\nOBJECTID,NAME,SHAPE) SELECT \nOBJECTID,NAME,SHAPE FROM inserted\n",
        "DECLARE ins_cursor CURSOR FOR SELECT OBJECTID FROM #temp7 FOR UPDATE OF OBJECTID\n",
        "  UPDATE #temp7 SET OBJECTID = @next_row_id WHERE CURRENT OF ins_cursor\n",
        "INSERT INTO gisdb.gis.a7(\nOBJECTID,NAME,SHAPE,VYR_STATE_ID) SELECT \nt.OBJECTID,t.NAME,t.SHAPE,@current_state "
        "FROM #temp7 t \n",
        "DROP TABLE #temp7\n"},
       {"DECLARE @col1", refusal}},
      {"archiving, cursor form", DB_REG_ARCHIVING, 0, "nvarchar", "100",
       {history, "    EXECUTE gisdb.gis.i8_get_ids 2, 1, @archive_oid OUTPUT, @num_ids OUTPUT\n",
        "    INSERT INTO gisdb.gis.parcels_h\n    (OBJECTID,NAME,SHAPE,VALID_FROM,VALID_TO,HISTID)\n    SELECT "
        "@next_row_id,i.NAME,i.SHAPE,GETDATE(),CONVERT(datetime, '12-31-9999', 101),@archive_oid\n    FROM inserted i\n",
        "    VALUES ( @next_row_id,@col2,@col3,GETDATE(),CONVERT(datetime, '12-31-9999', 101),@archive_oid\n    )\n"},
       {refusal}},
      // The edit-session rule of INSERT: the registration's flag or either binary kind.
      {"edits only in a session", 0x10000, 0, "nvarchar", "100", {refusal}, {"spatial column"}},
      {"WKB binary layer", 0, 0x2000000, "nvarchar", "100",
       {refusal, "RAISERROR ('Attempted insert of non-NULL value into spatial column',16,-1)"}, {history}},
      {"native layer", 0, 0x8000000, "nvarchar", "100", {"INSERT INTO gisdb.gis.a7"},
       {refusal, "Attempted insert of non-NULL value into spatial column"}},
      {"archiving, long column", DB_REG_ARCHIVING, 0, "image", "16",
       {",VALID_FROM DATETIME,VALID_TO DATETIME,HISTID INT)\n",
        "SET @moment = GETDATE()\n\n",
        "OBJECTID = @next_row_id,VALID_FROM = @moment,VALID_TO = CONVERT(datetime, '12-31-9999', 101),HISTID = "
        "@archive_oid WHERE CURRENT OF ins_cursor\n",
        "  INSERT INTO gisdb.gis.parcels_h(\nOBJECTID,NAME,SHAPE,VALID_FROM,VALID_TO,HISTID) SELECT "
        "\nt.OBJECTID,t.NAME,t.SHAPE,t.VALID_FROM,t.VALID_TO,t.HISTID FROM #temp7 t \n"},
       {}},
  };
  for (const Case& c : cases) {
    reg_.object_flags = DB_REG_MULTIVERSION | c.reg_flags;
    // Also decides further down whether the layer is passed: a case with eflags 0 is a table
    // without a layer. layer_mask stays 0 throughout this test.
    layer_.eflags = c.eflags;
    // The archive record is read for an archiving table alone, so the other cases must not script
    // it. The column types are scripted for each case.
    if (c.reg_flags & DB_REG_ARCHIVING) {
      odbc_.expect(msstest::kArchiveInfoByArchiving);
      odbc_.binds({"7"});
      msstest::script_parcels_archive(odbc_);
    }
    script_adds_types(odbc_, c.name_type, c.name_length);
    int rc = -1;
    const std::string text = trigger(0, c.eflags ? &layer_ : nullptr, &rc);
    ASSERT_EQ(rc, 0) << c.what;
    for (const char* f : c.present) EXPECT_NE(text.find(f), std::string::npos) << c.what << ": " << f << "\n" << text;
    for (const char* f : c.absent) EXPECT_EQ(text.find(f), std::string::npos) << c.what << ": " << f;
  }
}

// The OBJECTID guard refuses an update that names the column and touches several rows or changes
// the id: moving row 12 to 13 leaves the join of inserted and deleted with 0 rows against 1. With
// current state 9, a row from state 5 gets a new version in a7 under 9 and a d7 row (5, row id,
// 9); a row already in state 9 is updated in a7. In the DEFAULT version a state made by
// VYR_new_branch_state stays @current_state for the remaining rows, as the loop does not set it
// back.
constexpr const char* kUpdateTrigger =
    "CREATE TRIGGER gis.v7_update  ON gisdb.gis.parcels_mv INSTEAD OF UPDATE AS \n"
    "BEGIN\n"
    "IF @@rowcount = 0 RETURN\n"
    "DECLARE @current_state BIGINT\n"
    "DECLARE @ret INTEGER\n"
    "-- Check if we are already in an edit session.\n"
    "DECLARE @g_state_id BIGINT\n"
    "DECLARE @g_protected CHAR(1)\n"
    "DECLARE @g_is_default CHAR(1)\n"
    "DECLARE @g_version_id INTEGER\n"
    "DECLARE @state_is_set INTEGER\n"
    "EXECUTE gisdb.vyr.VYR_get_globals @g_state_id OUTPUT,@g_protected OUTPUT,@g_is_default OUTPUT,@g_version_id OUTPUT,@state_is_set OUTPUT\n"
    "IF (@g_version_id = -1) AND (@g_is_default = '0')\n"
    "BEGIN\n"
    "  RAISERROR ('User must call edit_version before editing the view.',16,-1)\n"
    "  RETURN\n"
    "END\n"
    "\n"
    "IF (@g_version_id = -1) AND (@g_is_default = '1') AND (@state_is_set = 1)\n"
    "BEGIN\n"
    "  RAISERROR ('Cannot call set_current_version before editing default version. Call set_default before editing.',16,-1)\n"
    "  RETURN\n"
    "END\n"
    "\n"
    "IF @g_version_id != -1  -- standard editing\n"
    "BEGIN\n"
    "  EXECUTE @ret = gisdb.vyr.VYR_current_version_writable @current_state OUTPUT\n"
    "  IF @ret <> 0 RETURN\n"
    "END\n"
    "ELSE -- default version editing\n"
    "  SET @current_state = @g_state_id\n"
    "DECLARE @new_state BIGINT\n"
    "DECLARE @current_lineage BIGINT\n"
    "DECLARE @edit_cnt INTEGER\n"
    "DECLARE @error_string NVARCHAR(256)\n"
    "\n"
    "SELECT @current_lineage = lineage_name  FROM gisdb.vyr.VYR_states\n"
    "  WHERE state_id = @current_state\n"
    "IF UPDATE(OBJECTID)\n"
    "BEGIN\n"
    "  DECLARE @row_count INTEGER\n"
    "  SELECT @row_count = COUNT(*) FROM deleted\n"
    "  IF @row_count > 1 OR (SELECT COUNT(*) FROM inserted i INNER JOIN deleted d\n"
    "  ON i.OBJECTID = d.OBJECTID\n"
    ") != @row_count\n"
    "  BEGIN\n"
    "    RAISERROR ('Attempted update of VYR row id column.',16,-1)\n"
    "    RETURN\n"
    "  END\n"
    "END\n"
    "DECLARE @new_row_id INTEGER\n"
    "DECLARE @old_row_id INTEGER\n"
    "DECLARE @old_state_id BIGINT\n"
    "DECLARE updt_cursor CURSOR FOR SELECT d.OBJECTID,d.VYR_STATE_ID,\n"
    " i.OBJECTID,\n"
    " i.NAME,\n"
    " i.SHAPE\n"
    "  FROM inserted i INNER JOIN deleted d\n"
    "  ON i.OBJECTID = d.OBJECTID\n"
    "DECLARE @upd_OBJECTID int\n"
    "DECLARE @upd_NAME nvarchar(50) \n"
    "DECLARE @upd_SHAPE geometry\n"
    "OPEN updt_cursor\n"
    "FETCH NEXT FROM updt_cursor INTO @old_row_id, @old_state_id, @upd_OBJECTID, @upd_NAME, @upd_SHAPE\n"
    "WHILE @@FETCH_STATUS = 0\n"
    "BEGIN\n"
    "  IF @g_is_default = '0'\n"
    "  BEGIN\n"
    "    IF (@old_state_id != @current_state)\n"
    "    BEGIN\n"
    "     INSERT INTO gisdb.gis.a7 (\n"
    "OBJECTID,NAME,SHAPE,VYR_STATE_ID)\n"
    "        VALUES(  @upd_OBJECTID, @upd_NAME, @upd_SHAPE, @current_state)\n"
    "\n"
    "     INSERT INTO gisdb.gis.d7 VALUES (@old_state_id, @old_row_id, @current_state)\n"
    "    END\n"
    "    ELSE\n"
    "    BEGIN\n"
    "     UPDATE gisdb.gis.a7 SET NAME = @upd_NAME,SHAPE = @upd_SHAPE \n"
    "WHERE OBJECTID = @old_row_id  AND VYR_STATE_ID = @current_state\n"
    "     DELETE FROM gisdb.gis.d7 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = @old_row_id AND DELETED_AT = @current_state\n"
    "    END\n"
    "  END\n"
    "  ELSE\n"
    "  BEGIN\n"
    "    SELECT @edit_cnt = COUNT(*)\n"
    "    FROM gisdb.vyr.VYR_state_lineages\n"
    "    WHERE lineage_id = @current_state AND lineage_id IN\n"
    "      (SELECT DISTINCT lineage_id\n"
    "       FROM gisdb.vyr.VYR_state_lineages\n"
    "       WHERE lineage_name IN\n"
    "        (SELECT lineage_name\n"
    "         FROM gisdb.vyr.VYR_state_lineages\n"
    "         WHERE lineage_id IN\n"
    "          (SELECT DELETED_AT\n"
    "           FROM gisdb.gis.d7 WITH (TABLOCKX,HOLDLOCK)\n"
    "           WHERE VYR_DELETES_ROW_ID = @old_row_id\n"
    "             AND DELETED_AT > @current_state)))\n"
    "\n"
    "    IF @current_state = 0\n"
    "    BEGIN\n"
    "      IF @edit_cnt > 0\n"
    "      BEGIN\n"
    "        EXECUTE @ret = gisdb.vyr.VYR_new_branch_state @current_state, @current_lineage, @new_state OUTPUT\n"
    "        IF @ret <> 0\n"
    "        BEGIN\n"
    "          CLOSE updt_cursor\n"
    "          DEALLOCATE updt_cursor\n"
    "          SET @error_string = 'The DEFAULT version continues to be modified, commit, rollback or re-execute the last statement to proceed.'\n"
    "          RAISERROR (@error_string,16,-1)\n"
    "          RETURN\n"
    "        END\n"
    "        SET @current_state = @new_state\n"
    "        INSERT INTO gisdb.gis.a7 (\n"
    "OBJECTID,NAME,SHAPE,VYR_STATE_ID)\n"
    "        VALUES(  @upd_OBJECTID, @upd_NAME, @upd_SHAPE, @current_state)\n"
    "\n"
    "        INSERT INTO gisdb.gis.d7 (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) VALUES (@current_state, @old_row_id, @old_state_id)\n"
    "      END\n"
    "      ELSE\n"
    "      BEGIN\n"
    "        UPDATE gisdb.gis.parcels SET NAME = @upd_NAME,SHAPE = @upd_SHAPE \n"
    "WHERE OBJECTID = @old_row_id \n"
    "      END\n"
    "    END\n"
    "    ELSE\n"
    "    BEGIN\n"
    "      IF (@old_state_id != @current_state)\n"
    "      BEGIN\n"
    "        IF @edit_cnt > 0\n"
    "        BEGIN\n"
    "          EXECUTE @ret = gisdb.vyr.VYR_new_branch_state @current_state, @current_lineage, @new_state OUTPUT\n"
    "          IF @ret <> 0\n"
    "          BEGIN\n"
    "            CLOSE updt_cursor\n"
    "            DEALLOCATE updt_cursor\n"
    "            SET @error_string = 'The DEFAULT version continues to be modified, commit, rollback or re-execute the last statement to proceed.'\n"
    "            RAISERROR (@error_string,16,-1)\n"
    "            RETURN\n"
    "          END\n"
    "          SET @current_state = @new_state\n"
    "        END\n"
    "        INSERT INTO gisdb.gis.a7 (\n"
    "OBJECTID,NAME,SHAPE,VYR_STATE_ID)\n"
    "        VALUES(  @upd_OBJECTID, @upd_NAME, @upd_SHAPE, @current_state)\n"
    "\n"
    "        INSERT INTO gisdb.gis.d7 (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) VALUES (@current_state, @old_row_id, @old_state_id)\n"
    "      END\n"
    "      ELSE\n"
    "      BEGIN\n"
    "        UPDATE gisdb.gis.a7 SET NAME = @upd_NAME,SHAPE = @upd_SHAPE \n"
    "WHERE OBJECTID = @old_row_id  AND VYR_STATE_ID = @current_state\n"
    "        DELETE FROM gisdb.gis.d7 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = @old_row_id AND DELETED_AT = @current_state\n"
    "      END\n"
    "    END\n"
    "\n"
    "  END\n"
    "FETCH NEXT FROM updt_cursor INTO @old_row_id, @old_state_id, @upd_OBJECTID, @upd_NAME, @upd_SHAPE\n"
    "END\n"
    "CLOSE updt_cursor\n"
    "DEALLOCATE updt_cursor\n"
    "IF (SELECT COUNT (*) FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id = @current_state AND registration_id = 7) = 0\n"
    " AND @current_state > 0\n"
    "  EXECUTE gisdb.vyr.VYR_mvmodified_table_insert 7, @current_state\n"
    "END";

// Variables form: every column fetched into @upd_<column>; an earlier state's row gets a
// new version and a deletes row, the state's own row changes in place and drops its mark
// if another version's save kept it there as a copy (else the state's own save would not
// write the edit); the DEFAULT version updates its base rows in place unless a later
// state deleted them.
TEST_F(MssMvTriggers, UpdateTriggerGoldenText) {
  open_ready();
  // The trigger declares one @upd_ variable per column from these types, except for VYR_STATE_ID,
  // whose value comes from @current_state.
  script_adds_types(odbc_, "nvarchar", "100");
  int rc = -1;
  // Without a layer SHAPE is fetched and written like a plain column, which is why the golden text
  // has @upd_SHAPE and no spatial variables.
  const std::string text = trigger(2, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(text, kUpdateTrigger);
}

// What the table's kind changes in the UPDATE trigger, by case.
TEST_F(MssMvTriggers, UpdateTriggerVariants) {
  open_ready();
  inst_->common.hooks.registration_by_id_hook = &trigger_regs;
  // The archiving case needs this to get from the name of the history table to registration 8 and
  // so to i8_get_ids.
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    return trigger_regs(nullptr, 8, out);
  };
  const char* refusal = "IF @g_version_id = -1\nBEGIN\n  RAISERROR ('User must call edit_version";
  // The DEFAULT branch of the UPDATE text carries no remark of its own, so its test for state 0 is
  // the sign that it was written. The leading blanks belong to the fragment.
  const char* default_branch = "    IF @current_state = 0\n";
  struct Case {
    const char* what;
    int32_t reg_flags, eflags;
    // ntext makes the update set-based: the values come straight from inserted, matched on the row
    // id, and no @upd_ variable may appear anywhere in the text.
    const char* name_type;
    // The WKB binary layer is treated differently here than in the other two triggers. DELETE and
    // INSERT expect the strict guard for it; UPDATE expects the DEFAULT branch and no such guard.
    std::vector<const char*> present, absent;
  } cases[] = {
      {"edits only in a session", 0x10000, 0, "nvarchar", {refusal}, {default_branch}},
      {"long column: set-based", 0, 0, "ntext",
       {"DECLARE updt_cursor CURSOR FOR SELECT i.OBJECTID,d.OBJECTID,d.VYR_STATE_ID  FROM inserted i INNER JOIN "
        "deleted d\n",
        "FETCH NEXT FROM updt_cursor INTO @new_row_id, @old_row_id, @old_state_id\nWHILE",
        "     INSERT INTO gisdb.gis.a7 (\nOBJECTID,NAME,SHAPE,VYR_STATE_ID)\n        SELECT "
        "@old_row_id,i.NAME,i.SHAPE,@current_state  FROM inserted i WHERE i.OBJECTID = @new_row_id\n\n    INSERT INTO "
        "gisdb.gis.d7 VALUES (@old_state_id, @old_row_id, @current_state)\n",
        "     UPDATE gisdb.gis.a7 SET NAME = i.NAME,SHAPE = i.SHAPE FROM gisdb.gis.a7  a INNER JOIN inserted i  ON "
        "(a.OBJECTID = i.OBJECTID)  AND (a.VYR_STATE_ID = i.VYR_STATE_ID) \n     WHERE a.OBJECTID = @old_row_id AND "
        "a.VYR_STATE_ID = @current_state\n     DELETE FROM gisdb.gis.d7 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = "
        "@old_row_id AND DELETED_AT = @current_state\n    END\n",
        // The DEFAULT version's adds row changed in place drops the mark too; its business
        // row has none.
        "        UPDATE gisdb.gis.parcels SET NAME = i.NAME,SHAPE = i.SHAPE FROM gisdb.gis.parcels  b INNER JOIN "
        "inserted i  ON (b.OBJECTID = i.OBJECTID) \n     WHERE b.OBJECTID = @old_row_id \n      END\n",
        "a.VYR_STATE_ID = @current_state\n        DELETE FROM gisdb.gis.d7 WHERE VYR_STATE_ID = -1 AND "
        "VYR_DELETES_ROW_ID = @old_row_id AND DELETED_AT = @current_state\n      END\n",
        "  FETCH NEXT FROM updt_cursor INTO @new_row_id, @old_row_id, @old_state_id\nEND\n"},
       {"@upd_"}},
      {"native layer", 0, 0x8000000, "nvarchar",
       {"DECLARE @new_spatial_column geometry\nDECLARE @old_spatial_column geometry\n",
        "DECLARE updt_cursor CURSOR FOR SELECT d.OBJECTID,d.VYR_STATE_ID,i.SHAPE,d.SHAPE,\n i.OBJECTID,\n i.NAME\n",
        "FETCH NEXT FROM updt_cursor INTO @old_row_id, @old_state_id, @new_spatial_column, @old_spatial_column, "
        "@upd_OBJECTID, @upd_NAME\nWHILE",
        "VALUES(  @upd_OBJECTID, @upd_NAME, @new_spatial_column, @current_state)\n",
        "SET NAME = @upd_NAME,SHAPE = @new_spatial_column \nWHERE OBJECTID = @old_row_id  AND VYR_STATE_ID = "
        "@current_state\n"},
       {"DECLARE @upd_SHAPE", "VYR_current_version_not_default"}},
      {"binary layer, edits only in a session", 0, 0x1000000, "nvarchar",
       {refusal, "DECLARE @old_spatial_column INTEGER\nDECLARE @new_spatial_column INTEGER\n",
        "  IF @new_spatial_column IS NOT NULL AND \n((@new_spatial_column <> @old_spatial_column) OR "
        "(@old_spatial_column IS NULL))\n  BEGIN\n    CLOSE updt_cursor\n    DEALLOCATE updt_cursor\n    RAISERROR "
        "('Attempted insert of non-NULL value into spatial column',16,-1)\n    RETURN\n  END\n",
        "AND VYR_STATE_ID = @current_state\n     DELETE FROM gisdb.gis.d7 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID "
        "= @old_row_id AND DELETED_AT = @current_state\n      IF @new_spatial_column IS NULL AND @old_spatial_column IS "
        "NOT NULL\n",
        "        WHERE SHAPE = @old_spatial_column AND NOT (OBJECTID = @old_row_id AND VYR_STATE_ID = @old_state_id)\n",
        "          DELETE FROM gisdb.gis.f3 WHERE fid = @old_spatial_column\n"},
       {default_branch}},
      {"WKB binary layer", 0, 0x2000000, "nvarchar", {default_branch, "DELETE FROM gisdb.gis.s3 WHERE sp_fid"}, {refusal}},
      {"CAD side table", 0, 0x8000000 | 0x400000, "nvarchar",
       {"     IF @old_spatial_column IS NOT NULL\n     BEGIN\n       IF NOT UPDATE(SHAPE)\n         INSERT INTO "
        "gisdb.gis.VYR_GEOMETRY3 (GEOMETRY_ID, CAD, VYR_STATE_ID) SELECT GEOMETRY_ID, \n CAD, @current_state FROM "
        "gisdb.gis.VYR_GEOMETRY3 WHERE GEOMETRY_ID = @old_row_id and VYR_STATE_ID = @old_state_id\n     END\n",
        "        IF @old_spatial_column IS NOT NULL\n        BEGIN\n          IF UPDATE(SHAPE) \n            DELETE FROM "
        "gisdb.gis.VYR_GEOMETRY3 WHERE GEOMETRY_ID = @old_row_id  AND VYR_STATE_ID = @current_state\n        END\n"},
       {"multiply_used_cursor"}},
      {"archiving", DB_REG_ARCHIVING, 0, "nvarchar",
       {"EXECUTE @ret = gisdb.vyr.VYR_current_version_not_default @current_state \nIF @ret <> 0 RETURN\n",
        "    IF @old_state_id = @current_state\n    BEGIN\nUPDATE gisdb.gis.parcels_h SET NAME = i.NAME,SHAPE = i.SHAPE "
        "FROM gisdb.gis.parcels_h  b INNER JOIN inserted i  ON (b.OBJECTID = i.OBJECTID) \n     WHERE b.OBJECTID = "
        "@old_row_id \n      AND VALID_TO = CONVERT(datetime, '12-31-9999', 101)\n    END\n",
        "     SET @next_row_id = @old_row_id\n\n     UPDATE gisdb.gis.parcels_h\n      SET VALID_TO = GETDATE() \n      "
        "WHERE OBJECTID = @old_row_id        AND VALID_TO = CONVERT(datetime, '12-31-9999', 101)\n\n",
        "    EXECUTE gisdb.gis.i8_get_ids 2, 1, @archive_oid OUTPUT, @num_ids OUTPUT\n",
        "    FROM inserted i\n       WHERE i.OBJECTID = @old_row_id\n    END\n  END\n"},
       {refusal}},
  };
  for (const Case& c : cases) {
    reg_.object_flags = DB_REG_MULTIVERSION | c.reg_flags;
    layer_.eflags = c.eflags;
    // The registration hooks supply names and row-id columns but no dates; VALID_FROM and VALID_TO
    // come with this record.
    if (c.reg_flags & DB_REG_ARCHIVING) {
      odbc_.expect(msstest::kArchiveInfoByArchiving);
      odbc_.binds({"7"});
      msstest::script_parcels_archive(odbc_);
    }
    // The length is derived from the second letter of the type: ntext has a t there and gets 16,
    // nvarchar has a v and gets 100. A case with another type has to fit this rule or bring its
    // own length.
    script_adds_types(odbc_, c.name_type, c.name_type[1] == 't' ? "16" : "100");
    int rc = -1;
    // With eflags 0 no layer is passed, so the long-column and archiving cases run as plain tables
    // although SHAPE is in their column list.
    const std::string text = trigger(2, c.eflags ? &layer_ : nullptr, &rc);
    ASSERT_EQ(rc, 0) << c.what;
    for (const char* f : c.present) EXPECT_NE(text.find(f), std::string::npos) << c.what << ": " << f << "\n" << text;
    for (const char* f : c.absent) EXPECT_EQ(text.find(f), std::string::npos) << c.what << ": " << f;
  }
}

// A table of only its row id (and the state) has nothing to change in place: the
// in-place branches are left out; the row-id guard stands in every UPDATE trigger.
TEST_F(MssMvTriggers, UpdateTriggerOfARowIdOnlyTable) {
  open_ready();
  // script_adds_types() answers with NAME and SHAPE as well, so this table scripts its own two
  // rows.
  script_column_types_query(odbc_);
  odbc_.binds({"a7", "gis"});
  odbc_.row({"OBJECTID", "int", "4", "10", "0"});
  odbc_.row({"VYR_STATE_ID", "bigint", "8", "19", "0"});
  const std::vector<U> columns{u"OBJECTID", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs{columns[0].c_str(), columns[1].c_str()};
  VYRWCHAR* t = nullptr;
  // trigger() has a fixed list of four columns, so the generator is called directly with two, and
  // the grammar check is repeated below.
  ASSERT_EQ(vyr::sqlserver::db_imv_trigger_make_sql(inst_, &reg_, nullptr, ptrs.data(), 2, 2, 0, &t), 0);
  const std::string text = N(t);
  // N has already copied the text, and the generator's buffer is the caller's to free.
  std::free(t);
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements_of(text), dir_, &why)) << why;
  // The qualified name keeps the trigger's own INSTEAD OF UPDATE and the guard's UPDATE(OBJECTID)
  // out of the search; what must be missing is an UPDATE of a table.
  EXPECT_EQ(text.find("UPDATE gisdb.gis."), std::string::npos) << text;
  EXPECT_NE(text.find("RAISERROR ('Attempted update of VYR row id column.',16,-1)"), std::string::npos);
  // With no column to change, a row of an earlier state still gets a new version, and the deletes
  // row that hides the old one has to be written with it.
  EXPECT_NE(text.find("INSERT INTO gisdb.gis.d7 (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) VALUES"), std::string::npos);
}

// A native layer keeping CAD data in KWX_GEOMATTR_DATA (a long column: set-based): a new
// version carries the data only while its shape is not updated, a changed shape clears
// it in place and in the archiving table's history.
TEST_F(MssMvTriggers, UpdateTriggerOfALayerWithCadInTheRow) {
  open_ready();
  inst_->common.hooks.registration_by_id_hook = &trigger_regs;
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    return trigger_regs(nullptr, 8, out);
  };
  reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  // The same flags and mask as the DELETE variant that keeps CAD data in the row and must not name
  // VYR_GEOMETRY3.
  layer_.eflags = 0x8000 | 0x400000;
  layer_.layer_mask = 0x2000000;
  odbc_.expect(msstest::kArchiveInfoByArchiving);
  odbc_.binds({"7"});
  msstest::script_parcels_archive(odbc_);
  script_column_types_query(odbc_);
  odbc_.binds({"a7", "gis"});
  odbc_.row({"OBJECTID", "int", "4", "10", "0"});
  // geography where the other tests have geometry: the spatial variables have to take the column's
  // own type from the catalogue.
  odbc_.row({"SHAPE", "geography", "-1", "0", "0"});
  // A length of -1 makes this varbinary(max), which counts as long and so leads to the set-based
  // form.
  odbc_.row({"KWX_GEOMATTR_DATA", "varbinary", "-1", "0", "0"});
  odbc_.row({"VYR_STATE_ID", "bigint", "8", "19", "0"});
  const std::vector<U> columns{u"OBJECTID", u"SHAPE", u"KWX_GEOMATTR_DATA", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs;
  for (const U& c : columns) ptrs.push_back(c.c_str());
  VYRWCHAR* t = nullptr;
  // The list in trigger() has no CAD column, so the call is made directly, with four columns and
  // kind 2.
  ASSERT_EQ(vyr::sqlserver::db_imv_trigger_make_sql(inst_, &reg_, &layer_, ptrs.data(), 4, 2, 0, &t), 0);
  const std::string text = N(t);
  std::free(t);
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements_of(text), dir_, &why)) << why;
  // The decisions come in pairs. For a new version, a row that had a shape and whose SHAPE is not
  // updated takes KWX_GEOMATTR_DATA from inserted; the ELSE writes NULL. For a change in place the
  // test is turned round: an updated SHAPE over an old one writes NULL, and the ELSE takes the
  // value from inserted. The history table follows the same two rules, so each condition has to
  // stay with its own branch.
  for (const char* f : {
           "DECLARE @new_spatial_column geography\n",
           "IF @old_spatial_column IS NOT NULL AND NOT UPDATE(SHAPE)\nINSERT INTO gisdb.gis.a7 (\n"
           "OBJECTID,SHAPE,KWX_GEOMATTR_DATA,VYR_STATE_ID)\n        SELECT "
           "@old_row_id,i.SHAPE,i.KWX_GEOMATTR_DATA,@current_state  FROM inserted i WHERE i.OBJECTID = @new_row_id\n\n"
           "     ELSE\nINSERT INTO gisdb.gis.a7 (\nOBJECTID,SHAPE,KWX_GEOMATTR_DATA,VYR_STATE_ID)\n        SELECT "
           "@old_row_id,i.SHAPE,NULL,@current_state",
           "IF @old_spatial_column IS NOT NULL AND UPDATE(SHAPE)\nUPDATE gisdb.gis.a7 SET SHAPE = "
           "i.SHAPE,KWX_GEOMATTR_DATA = NULL FROM gisdb.gis.a7  a",
           "     ELSE\n     UPDATE gisdb.gis.a7 SET SHAPE = i.SHAPE,KWX_GEOMATTR_DATA = i.KWX_GEOMATTR_DATA FROM",
           // The mark goes whichever of the two updates ran.
           "WHERE a.OBJECTID = @old_row_id AND a.VYR_STATE_ID = @current_state\n\n     DELETE FROM gisdb.gis.d7 WHERE "
           "VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = @old_row_id AND DELETED_AT = @current_state\n",
           "     IF @old_spatial_column IS NOT NULL AND UPDATE(SHAPE)\n       UPDATE gisdb.gis.parcels_h SET SHAPE = "
           "i.SHAPE,KWX_GEOMATTR_DATA = NULL FROM gisdb.gis.parcels_h  b",
           "     IF @old_spatial_column IS NOT NULL AND NOT UPDATE(SHAPE)\n       INSERT INTO gisdb.gis.parcels_h\n",
           "@next_row_id,i.SHAPE,NULL,GETDATE()",
       })
    EXPECT_NE(text.find(f), std::string::npos) << f << "\n" << text;
  // The archiving case without a layer expects a call of this procedure; with a native layer it
  // has to be missing.
  EXPECT_EQ(text.find("VYR_current_version_not_default"), std::string::npos) << "a native layer";
}

// Without the server's hooks (the administration entry points) the archive record's
// tables and the history table's id procedures come from the registry itself.
TEST_F(MssMvTriggers, WithoutHooksTheRegistryIsRead) {
  open_ready();
  // No hook is set here, unlike in the other archiving tests, so each registration the generator
  // needs shows up as a scripted query.
  reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  // The common start of three lookups. Its column list must stay in the order in which
  // registry_row declares the columns and fills in the values.
  const std::string registry =
      "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE ";
  // Scripts one lookup and its single answer. condition completes the WHERE clause; the other
  // arguments are what differs between parcels and parcels_h.
  auto registry_row = [&](const std::string& condition, const char* id, const char* table, const char* rowid) {
    odbc_.expect((registry + condition).c_str());
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
    // These five follow registration_id in the SELECT list and are declared alike, as nullable
    // text.
    for (const char* c : {"table_name", "owner", "database_name", "rowid_column", "description"})
      odbc_.column(c, SQL_WVARCHAR, 160, 0, true);
    odbc_.column("object_flags", SQL_INTEGER, 10, 0, false);
    odbc_.column("registration_date", SQL_INTEGER, 10, 0, false);
    odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("minimum_id", SQL_BIGINT, 19, 0, true);
    odbc_.column("imv_view_name", SQL_WVARCHAR, 160, 0, true);
    // Eleven values for eleven columns. The nulls stand for description, config_keyword and
    // imv_view_name, so the reader of the row has to cope with all three being absent.
    odbc_.row({id, table, "gis", "gisdb", rowid, nullptr, "8", "0", nullptr, "1", nullptr});
  };
  odbc_.expect(msstest::kArchiveInfoByArchiving);
  odbc_.binds({"7"});
  msstest::script_parcels_archive(odbc_);
  // Two lookups go by id, 7 for the edited table and 8 for its history table. The third goes by
  // name and finds registration 8 again.
  registry_row("registration_id = 7", "7", "parcels", "OBJECTID");
  registry_row("registration_id = 8", "8", "parcels_h", "HISTID");
  // The qualified name is parsed as a client's, names folded.
  registry_row("table_name = N'PARCELS_H' AND owner = N'GIS' AND database_name = N'GISDB'", "8", "parcels_h", "HISTID");
  script_adds_types(odbc_, "nvarchar", "100");
  int rc = -1;
  const std::string text = trigger(0, nullptr, &rc);
  ASSERT_EQ(rc, 0) << odbc_.faults();
  // HISTID closes the column list because the registry row of parcels_h names it as the row-id
  // column; VALID_FROM and VALID_TO come from the archive record.
  EXPECT_NE(text.find("    INSERT INTO gisdb.gis.parcels_h\n    (OBJECTID,NAME,SHAPE,VALID_FROM,VALID_TO,HISTID)\n"),
            std::string::npos)
      << text;
  // The number in i8_get_ids is the registration id of the history table, so this also shows that
  // its registry row was used and not that of parcels, which would give i7.
  EXPECT_NE(text.find("    EXECUTE gisdb.gis.i8_get_ids 2, 1, @archive_oid OUTPUT, @num_ids OUTPUT\n"), std::string::npos);
}

}  // namespace
