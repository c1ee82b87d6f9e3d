// The multiversioned view's text and its standard-mode triggers as one case table over
// (registration flags x kind), every text through the DB2 grammar: XML columns give
// -556 and no text, a kind beyond UPDATE 0 and no text, and each trigger its event, the
// adds and deletes rows and the edit-mode, writable and row-id checks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_open_fixture.h"
#include "registry/db2_mv_texts.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_mv_texts_test {

// Checks the CREATE VIEW text whole and the trigger texts by fragments, for a registration without
// archiving. SetUp builds registration 12 with its view name and three columns; the tests pass
// these to the two text writers and compare what comes back. The view test compares the full
// string, so any change of spacing shows there, while the trigger test sets the flags for each
// case and also covers the two outcomes that give no text. Accepted texts go through the DB2
// grammar as well.
class Db2MvTexts : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("OWNER", u"owner");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"OWNER");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"T");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
    // The state column is in lower case here on purpose of the comparison: the adds half of the
    // view repeats it as a.vyr_state_id, while the base half still recognises it and selects 0
    // VYR_STATE_ID in its place.
    for (const char16_t* c : {u"OBJECTID", u"NAME", u"vyr_state_id"}) {
      DB_COLUMN_DEF d{};
      vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, c);
      columns_.push_back(d);
    }
  }
  DB_REGINFO reg_{};
  std::vector<DB_COLUMN_DEF> columns_;
};

TEST_F(Db2MvTexts, TheViewShowsTheBaseRowsAndTheLineagesAddsRows) {
  std::u16string sql;
  ASSERT_EQ(vyr::db2::db_mv_view_create_sql(inst_, reg_, columns_.data(), int16_t(columns_.size()), &sql), 0);
  // The states visible from the current one: ids in its lineage up to its own. At state 7, lineage
  // ids above 7 are left out. The view uses this list three times, for the deletes of each half
  // and for the adds rows.
  const std::string lineage =
      " IN (  SELECT sl.lineage_id  FROM vyr.state_lineages sl, vyr.states s  WHERE s.state_id = "
      "VYR.vyr_current_state()  AND sl.lineage_name = s.lineage_name  AND sl.lineage_id <= s.state_id ) ";
  // A base row counts as state 0, so only deletes rows of state 0 can hide it. An adds row is
  // hidden only by a deletes row with the same row id and the same state, which keeps a newer
  // version of the row visible when an older one is deleted.
  EXPECT_EQ(vyr::core::narrow(sql),
            " CREATE VIEW OWNER.T_MV AS  SELECT b.OBJECTID,b.NAME,0 VYR_STATE_ID  FROM OWNER.T b WHERE NOT EXISTS  ( "
            "SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM GISDB.OWNER.D12 d  WHERE d.VYR_STATE_ID = 0 AND  "
            "d.DELETED_AT" +
                lineage +
                "AND  b.OBJECTID = d.VYR_DELETES_ROW_ID )  UNION ALL  SELECT a.OBJECTID,a.NAME,a.vyr_state_id  FROM "
                "GISDB.OWNER.A12 a  WHERE NOT EXISTS  ( SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM GISDB.OWNER.D12 "
                "d  WHERE d.DELETED_AT" +
                lineage +
                "AND  a.OBJECTID = d.VYR_DELETES_ROW_ID AND  a.VYR_STATE_ID = d.VYR_STATE_ID ) AND  a.VYR_STATE_ID" +
                lineage);
  std::string why;
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(vyr::core::narrow(sql) + "\n", &why)) << why;
}

TEST_F(Db2MvTexts, EachFlagAndKindGivesItsTriggerOrItsRefusal) {
  const struct {
    int32_t flags;
    int kind;
    // The code alone does not tell whether a text was written: kind 3 returns 0 and still gives
    // none.
    int rc;
    const char* head;  // the text's start; null: no text
    std::vector<const char*> holds;
  } cases[] = {
      {0x8 | 0x2000, 0, -556, nullptr, {}},
      {0x8 | 0x10000, 0, 0, "CREATE TRIGGER OWNER.V12_INSERT INSTEAD OF INSERT ON OWNER.T_MV ",
       {"'70504'", "'70025'", "'70051'", "CALL VYR.vyr_get_rowids ('GISDB.OWNER.I12',",
        "INSERT INTO GISDB.OWNER.A12 (NAME , OBJECTID , VYR_STATE_ID ) VALUES ( NEW.NAME , L_ROWID",
        "CALL VYR.vyr_flag_modified ( 12 , L_CURRENT_STATE_ID , L_MSGCODE , L_MESSAGE ) ;"}},
      {0x8 | 0x10000, 1, 0, "CREATE TRIGGER OWNER.V12_DELETE INSTEAD OF DELETE ON OWNER.T_MV ",
       {"REFERENCING OLD AS Old", "INSERT INTO GISDB.OWNER.D12 ( VYR_STATE_ID , VYR_DELETES_ROW_ID , DELETED_AT )",
        "DELETE FROM GISDB.OWNER.A12 WHERE OBJECTID = Old.OBJECTID AND VYR_STATE_ID = Old.VYR_STATE_ID"}},
      {0x8 | 0x10000, 2, 0, "CREATE TRIGGER OWNER.V12_UPDATE INSTEAD OF UPDATE ON OWNER.T_MV ",
       {"'70499'", "UPDATE GISDB.OWNER.A12 SET NAME = New.NAME WHERE OBJECTID = Old.OBJECTID",
        "VALUES (  New.NAME , Old.OBJECTID , L_CURRENT_STATE_ID )"}},
      {0x8 | 0x10000, 3, 0, nullptr, {}},
  };
  std::string texts;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + "/" + std::to_string(c.kind));
    reg_.object_flags = c.flags;
    // Filled anew for each case, so the two cases without a text prove that the call clears the
    // string.
    std::u16string sql = u"left over";
    EXPECT_EQ(vyr::db2::db_mv_trigger_create_sql(inst_, reg_, columns_.data(), int16_t(columns_.size()), c.kind, &sql),
              c.rc);
    const std::string text = vyr::core::narrow(sql);
    // Leaving here keeps the empty texts away from the checks on start and end, and out of the
    // grammar's input.
    if (!c.head) {
      EXPECT_EQ(text, "");
      continue;
    }
    // Matches at position 0 only, so the trigger's name, event and view must open the text.
    EXPECT_EQ(text.rfind(c.head, 0), 0u) << text;
    for (const char* h : c.holds) EXPECT_NE(text.find(h), std::string::npos) << h << "\n" << text;
    EXPECT_EQ(text.find("G_EDIT_MODE_DEFAULT"), std::string::npos) << "standard mode only";
    EXPECT_EQ(text.find("INSERT INTO vyr.mvtables_modified"), std::string::npos) << "no write right on it needed";
    EXPECT_EQ(text.substr(text.size() - 6), "  END ");
    texts += text + "\n";
  }
  // Only the three trigger texts have been gathered by now, and they are checked in one run.
  std::string why;
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(texts, &why)) << why;
}

}  // namespace db2_mv_texts_test
