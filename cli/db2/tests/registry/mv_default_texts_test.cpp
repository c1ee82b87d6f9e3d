// The multiversioned view's triggers that also edit the DEFAULT version, as one case
// table over (registration flags x kind), every text through the DB2 grammar: both modes
// in each trigger, DEFAULT's checks (not yet set, its version writable), the deletes
// table locked and a new state branched where a child lineage deleted the row, the base
// table edited at state 0; with archiving the history table's open row replaced when the
// row is of DEFAULT's own state, else closed (and for an update a new one opened), the
// history values read before any text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_open_fixture.h"
#include "registry/db2_mv_texts.h"
#include "vyr/archive_record.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_mv_default_texts_test {

using db2test::scripted_db2;

// Checks the trigger texts that db_mv_trigger_create_sql writes for a view whose edits may also go
// to DEFAULT. Three hooks answer the registry lookups from fixed data, so the archive record is
// the one query scripted on the driver. The first test runs a table of flags and kinds, looks for
// fragments that must or must not appear in each text, and passes all texts to the grammar
// together. The second makes the history lookup fail in two ways and expects an empty text. Hooks,
// registration and columns are set in SetUp; each test sets the flags before it calls.
DB_REGINFO registration(int32_t id, const char16_t* table) {
  DB_REGINFO r{};
  r.registration_id = id;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return r;
}

// OWNER.T (12) archives into OWNER.T_H (13), whose own row ids are HID.
int32_t archive_of(void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) {
  *out = DB_ARCHIVE_INFO{};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"OWNER.T_H");
  return 0;
}
// The name asked for is ignored: each lookup by name is answered with the history table's
// registration.
int32_t by_name(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = registration(13, u"T_H");
  // The history table needs a row id column of its own, since it also keeps the base row's
  // OBJECTID as an ordinary value. The expected history INSERT therefore fills OBJECTID from
  // L_ROWID and HID from L_HISTORY_ROWID.
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"HID");
  return 0;
}
// Id 13 gives OWNER.T_H with HID; another id gives OWNER.T under that id, so 12 gives the
// archiving table itself.
int32_t by_id(void*, int64_t id, DB_REGINFO* out) {
  if (id == 13) return by_name(nullptr, nullptr, out);
  *out = registration(int32_t(id), u"T");
  return 0;
}

class Db2MvDefaultTexts : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("OWNER", u"owner");
    reg_ = registration(12, u"T");
    vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
    // The state column is part of the definition, yet the expected edits of the base table leave
    // it out: INSERT INTO OWNER.T names just NAME and OBJECTID.
    for (const char16_t* c : {u"OBJECTID", u"NAME", u"VYR_STATE_ID"}) {
      DB_COLUMN_DEF d{};
      vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, c);
      columns_.push_back(d);
    }
    inst_->common.hooks.archive_find_hook = archive_of;
    inst_->common.hooks.registration_by_name_hook = by_name;
    inst_->common.hooks.registration_by_id_hook = by_id;
  }
  // The archive record of registration 12, read from the catalogue.
  void expect_archive_record() {
    scripted_db2().expect(
        "SELECT   archiving_regid,   history_regid,   from_date,   to_date,   archive_date,   archive_flags FROM "
        "GISDB.VYR.VYR_ARCHIVES WHERE archiving_regid = ?");
    scripted_db2().binds({"12"});
    scripted_db2().column("ARCHIVING_REGID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("HISTORY_REGID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("FROM_DATE", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("TO_DATE", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("ARCHIVE_DATE", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().column("ARCHIVE_FLAGS", SQL_BIGINT, 19, 0, false);
    // FROM_DATE and TO_DATE hold column names, not dates. VALID_FROM and VALID_TO come back in the
    // expected history statements, so a change here must be made there too.
    scripted_db2().row({"12", "13", "VALID_FROM", "VALID_TO", "2040-07-01 12:00:00", "0"});
  }
  DB_REGINFO reg_{};
  std::vector<DB_COLUMN_DEF> columns_;
};

// Counts hits that may overlap, because the search resumes one character after the last hit: "aa"
// in "aaa" gives 2.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Db2MvDefaultTexts, EachFlagAndKindGivesBothModes) {
  // The lock is on the deletes table, so the insert trigger must lack this text while delete and
  // update must hold it.
  const std::string lock = "CALL VYR.S_LOCK_TABLE('GISDB.OWNER.D12', 1, L_MSGCODE, L_MESSAGE)";
  // A history row is open while its VALID_TO is at or above the maximum timestamp. Closing it sets
  // VALID_TO to the current time, and the condition keeps rows closed earlier unchanged.
  const std::string close = "UPDATE OWNER.T_H SET VALID_TO = L_CURRENT_TIMESTAMP WHERE OBJECTID = Old.OBJECTID AND "
                            "VALID_TO >= L_MAXIMUM_TIMESTAMP ;";
  const struct {
    int32_t flags;
    int kind;
    const char* head;
    // Each fragment is searched for on its own, so the list's order proves nothing about the order
    // in the text. Spacing counts, double blanks and the blank before a comma included.
    std::vector<std::string> holds;
    // Without 0x40000 these show that no history work slips in. With it, the delete case still
    // lacks L_HISTORY_ROWID, since a delete opens no new history row and needs no id for one.
    std::vector<std::string> lacks;
  } cases[] = {
      {0x8, 0, "CREATE TRIGGER OWNER.V12_INSERT INSTEAD OF INSERT ON OWNER.T_MV ",
       {" IF VYR.G_EDIT_MODE_DEFAULT = 0 THEN ", "'70507'",
        "IF L_CURRENT_STATE_ID = 0 THEN  /** INSERT INTO business table. **/  INSERT INTO OWNER.T (NAME , OBJECTID ) "
        "VALUES ( NEW.NAME , L_ROWID ) ;  ELSE  /** INSERT INTO adds table. **/  INSERT INTO GISDB.OWNER.A12",
        "IF L_CURRENT_STATE_ID > 0 THEN  /** Flag the table modified in the current state. **/  CALL "
        "VYR.vyr_flag_modified ( 12 ,"},
       {"L_CURRENT_TIMESTAMP", "L_HISTORY_ROWID", lock, "INSERT INTO vyr.mvtables_modified"}},
      {0x8, 1, "CREATE TRIGGER OWNER.V12_DELETE INSTEAD OF DELETE ON OWNER.T_MV ",
       {" IF VYR.G_EDIT_MODE_DEFAULT = 0 THEN ", "'70507'", lock, "CALL VYR.vyr_new_branch_state (",
        "IF L_MSGCODE = -20174 THEN    SIGNAL SQLSTATE '70174'",
        "SELECT deleted_at FROM GISDB.OWNER.D12 WHERE vyr_deletes_row_id = Old.OBJECTID AND deleted_at > "
        "L_CURRENT_STATE_ID",
        "/** DELETE FROM business table. **/  DELETE FROM OWNER.T WHERE OBJECTID = Old.OBJECTID ;"},
       {"L_CURRENT_TIMESTAMP", "history"}},
      {0x8, 2, "CREATE TRIGGER OWNER.V12_UPDATE INSTEAD OF UPDATE ON OWNER.T_MV ",
       {"'70499'", " IF VYR.G_EDIT_MODE_DEFAULT = 0 THEN ", lock,
        "/** UPDATE business table. **/  UPDATE OWNER.T SET NAME = New.NAME WHERE OBJECTID = Old.OBJECTID ;"},
       {"L_CURRENT_TIMESTAMP"}},
      {0x8 | 0x40000, 0, "CREATE TRIGGER OWNER.V12_INSERT ",
       {"DECLARE L_HISTORY_ROWID", "SET L_CURRENT_TIMESTAMP =  CURRENT TIMESTAMP ;",
        "CALL VYR.vyr_get_rowids ('GISDB.OWNER.I13',  C_ID_TYPE,  C_NUM_REQUESTED_IDS,  L_HISTORY_ROWID,",
        "INSERT INTO OWNER.T_H (NAME , OBJECTID , VALID_FROM , VALID_TO , HID ) VALUES ( NEW.NAME , L_ROWID  , "
        "L_CURRENT_TIMESTAMP  , L_MAXIMUM_TIMESTAMP  , L_HISTORY_ROWID ) ;"},
       {}},
      {0x8 | 0x40000, 1, "CREATE TRIGGER OWNER.V12_DELETE ",
       {"IF Old.VYR_STATE_ID = L_CURRENT_STATE_ID THEN  /** DELETE FROM history table. **/  DELETE FROM OWNER.T_H "
        "WHERE OBJECTID = Old.OBJECTID AND VALID_TO >= L_MAXIMUM_TIMESTAMP ;  ELSE  /** UPDATE history table. **/  " +
            close + "  END IF ;"},
       {"L_HISTORY_ROWID"}},
      {0x8 | 0x40000, 2, "CREATE TRIGGER OWNER.V12_UPDATE ",
       {"IF Old.VYR_STATE_ID = L_CURRENT_STATE_ID THEN  /** UPDATE history table. **/  UPDATE OWNER.T_H SET NAME = "
        "New.NAME WHERE OBJECTID = Old.OBJECTID AND VALID_TO >= L_MAXIMUM_TIMESTAMP ;  ELSE ",
        close + "  /** Generate new ROWID value for history table. **/",
        "INSERT INTO OWNER.T_H (OBJECTID , NAME , VALID_FROM , VALID_TO , HID ) VALUES ( NEW.OBJECTID ,  NEW.NAME , "
        "L_CURRENT_TIMESTAMP  , L_MAXIMUM_TIMESTAMP  , L_HISTORY_ROWID ) ;  END IF ;"},
       {}},
  };
  std::string texts;
  for (const auto& c : cases) {
    // The flags are printed in decimal: 0x8 | 0x40000 with kind 1 is traced as 262152/1.
    SCOPED_TRACE(std::to_string(c.flags) + "/" + std::to_string(c.kind));
    reg_.object_flags = c.flags;
    // Scripted before the call and only for archiving flags, as the other cases have no archive
    // record to read.
    if (c.flags & 0x40000) expect_archive_record();
    std::u16string sql;
    ASSERT_EQ(vyr::db2::db_mv_trigger_create_sql(inst_, reg_, columns_.data(), int16_t(columns_.size()), c.kind, &sql),
              0);
    const std::string text = vyr::core::narrow(sql);
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(text.rfind(c.head, 0), 0u) << text;
    for (const std::string& h : c.holds) EXPECT_NE(text.find(h), std::string::npos) << h << "\n" << text;
    for (const std::string& l : c.lacks) EXPECT_EQ(text.find(l), std::string::npos) << l << "\n" << text;
    // The version's writable test in both modes; DEFAULT's edit ends with its record.
    EXPECT_EQ(count_of(text, "IF VYR.vyr_v_is_writable () <> 0 THEN  SIGNAL SQLSTATE '70025'"), 2u) << text;
    // The ending compared is six characters long: two blanks, END and one blank.
    EXPECT_EQ(text.substr(text.size() - 6), "  END ");
    texts += text + "\n";
  }
  // The grammar runs once over all six texts, one after the other, and puts its reason in why if
  // it refuses them.
  std::string why;
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(texts, &why)) << why;
}

// Covers both steps of the lookup: first no hook to find the archive, then a hook that answers but
// an archive record the DBMS refuses to read.
TEST_F(Db2MvDefaultTexts, AFailedHistoryLookupWritesNoText) {
  reg_.object_flags = 0x8 | 0x40000;
  inst_->common.hooks.archive_find_hook = nullptr;
  // Starting with text in the string shows that a failing call empties it instead of leaving it as
  // it was.
  std::u16string sql = u"left over";
  EXPECT_EQ(vyr::db2::db_mv_trigger_create_sql(inst_, reg_, columns_.data(), int16_t(columns_.size()), 0, &sql),
            QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(sql, u"");
  // Put back so that the second call gets past the hook and reaches the query scripted to fail.
  inst_->common.hooks.archive_find_hook = archive_of;
  scripted_db2().expect(
      "SELECT   archiving_regid,   history_regid,   from_date,   to_date,   archive_date,   archive_flags FROM "
      "GISDB.VYR.VYR_ARCHIVES WHERE archiving_regid = ?");
  scripted_db2().binds({"12"});
  scripted_db2().fail("42501", -551, "no privilege");
  // Any negative code will do here. The string is already empty from the first call, so the check
  // after it shows that no partial text was written.
  EXPECT_LT(vyr::db2::db_mv_trigger_create_sql(inst_, reg_, columns_.data(), int16_t(columns_.size()), 2, &sql), 0);
  EXPECT_EQ(sql, u"");
}

}  // namespace db2_mv_default_texts_test
