// The archive view of a table archived in place and its three INSTEAD OF triggers:
// golden texts (the view hides the archive columns, the insert never writes the archive
// row id, an update keeps the old row id and closes and opens at one UTC time), and their
// creation, where any failure after the view exists drops it again and is the answer.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_open_fixture.h"
#include "versioning/db2_archive_view.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_archive_view_test {

using db2test::scripted_db2;

// Compares the SQL generated for an archive view and its triggers with exact texts, then scripts
// the creation and the dropping of that view statement by statement. The tests share one
// registration, number 12 for OWNER.T, and its column list, both filled anew before each test. The
// connection numbers and the instance come from the base fixture. Expectations are queued in the
// order the statements must arrive, so a change in the order of steps in the tested code has to be
// matched here.
class Db2ArchiveView : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("OWNER", u"owner");
    // The number shows up in generated names: NVV12_INSERT for a trigger, I12 in the row id call.
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"OWNER");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"T");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_EVW");
    reg_.object_flags = 0x1 | 0x2;
    reg_.minimum_id = 1;
    // The order here is the order of the column lists in the golden texts.
    for (const char16_t* c : kColumns) {
      DB_COLUMN_DEF d{};
      vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, c);
      columns_.push_back(d);
    }
  }
  static constexpr const char16_t* kColumns[] = {u"OBJECTID", u"NAME", u"KWX_FROM_DATE", u"KWX_TO_DATE",
                                                 u"KWX_ARCHIVE_OID"};
  // The text comes back allocated and the caller frees it. A null result becomes "<null>", so it
  // can be compared like any other string.
  std::string view() {
    VYRWCHAR* text = nullptr;
    EXPECT_EQ(vyr::db2::db_archive_view_sql(inst_, reg_, columns_.data(), int16_t(columns_.size()), &text), 0);
    std::string out = text ? vyr::core::narrow(text) : "<null>";
    std::free(text);
    return out;
  }
  // The expected code is a parameter because a refusal returns an error, while an unknown kind
  // returns 0 with no text.
  std::string trigger(int kind, int expected = 0) {
    VYRWCHAR* text = nullptr;
    EXPECT_EQ(vyr::db2::db_archive_trigger_sql(inst_, reg_, columns_.data(), int16_t(columns_.size()), kind, &text),
              expected);
    std::string out = text ? vyr::core::narrow(text) : "<null>";
    std::free(text);
    return out;
  }
  DB_REGINFO reg_{};
  std::vector<DB_COLUMN_DEF> columns_;
};

// Compared character for character, double spaces included. A New.OBJECTID above 0 is kept; 0, a
// negative number or null falls to the ELSE branch, which fetches one new id. A nonzero code from
// that call raises SQLSTATE 70051, so no row is inserted.
const std::string kInsert =
    "CREATE OR REPLACE TRIGGER OWNER.NVV12_INSERT INSTEAD OF INSERT ON OWNER.T_EVW REFERENCING NEW AS New FOR EACH ROW "
    "MODE DB2SQL  BEGIN ATOMIC  DECLARE C_ID_TYPE              INTEGER DEFAULT 2 ; DECLARE C_NUM_REQUESTED_IDS    "
    "BIGINT DEFAULT 1 ; DECLARE L_ROWID                BIGINT ;  DECLARE L_NUM_OBTAINED_IDS     BIGINT DEFAULT NULL ;  "
    "DECLARE L_MSGCODE              INTEGER ;  DECLARE L_MESSAGE              VARCHAR(1024) ;  DECLARE QO_SUCCESS       "
    "      INTEGER DEFAULT 0 ;  /** Generate new ROWID value if appropriate. **/  IF New.OBJECTID > 0 THEN  SET L_ROWID "
    "=  New.OBJECTID ;  ELSE  CALL VYR.vyr_get_rowids ('GISDB.OWNER.I12',  C_ID_TYPE,  C_NUM_REQUESTED_IDS,  L_ROWID,  "
    "L_NUM_OBTAINED_IDS,  L_MSGCODE,  L_MESSAGE ) ;   IF L_MSGCODE != QO_SUCCESS THEN  SIGNAL SQLSTATE '70051' /* "
    "QO_DB_IO_ERROR (-51) */  SET MESSAGE_TEXT = L_MESSAGE ;  END IF ;  END IF ;  /** INSERT INTO business table. **/  "
    "INSERT INTO OWNER.T (OBJECTID , NAME , KWX_FROM_DATE , KWX_TO_DATE) VALUES ( L_ROWID  ,  New.NAME , CURRENT "
    "TIMESTAMP - CURRENT TIMEZONE , TIMESTAMP '9999-12-31 23:59:59.000000' );  END ";
// The current row is closed before the new one is inserted. The other way round, the new row would
// also match the id and the maximum date and be closed at once. The id comes from Old, so an
// OBJECTID set by the user's update has no effect.
const std::string kUpdate =
    "CREATE OR REPLACE TRIGGER OWNER.NVV12_UPDATE INSTEAD OF UPDATE ON OWNER.T_EVW REFERENCING NEW AS New OLD AS Old "
    "FOR EACH ROW MODE DB2SQL  BEGIN ATOMIC  DECLARE L_CURRENT_TIMESTAMP    TIMESTAMP ;  DECLARE L_MAXIMUM_TIMESTAMP    "
    "TIMESTAMP ;  SET L_CURRENT_TIMESTAMP =  CURRENT TIMESTAMP - CURRENT TIMEZONE;  SET L_MAXIMUM_TIMESTAMP = "
    "TIMESTAMP '9999-12-31 23:59:59.000000'; UPDATE OWNER.T SET KWX_TO_DATE = L_CURRENT_TIMESTAMP WHERE OBJECTID = "
    "Old.OBJECTID AND KWX_TO_DATE = L_MAXIMUM_TIMESTAMP;  INSERT INTO OWNER.T (OBJECTID , NAME , KWX_FROM_DATE , "
    "KWX_TO_DATE) VALUES (Old.OBJECTID ,  New.NAME , CURRENT TIMESTAMP - CURRENT TIMEZONE , TIMESTAMP '9999-12-31 "
    "23:59:59.000000' );  END ";
// No row is removed: the current one gets an end date, which takes it out of the view. Rows closed
// earlier don't match the maximum date and keep theirs.
const std::string kDelete =
    "CREATE OR REPLACE TRIGGER OWNER.NVV12_DELETE INSTEAD OF DELETE ON OWNER.T_EVW REFERENCING OLD AS Old FOR EACH ROW "
    "MODE DB2SQL  BEGIN ATOMIC UPDATE OWNER.T SET KWX_TO_DATE = CURRENT TIMESTAMP - CURRENT TIMEZONE WHERE OBJECTID = "
    "Old.OBJECTID AND KWX_TO_DATE = TIMESTAMP '9999-12-31 23:59:59.000000' ;  END ";
// Only rows still open, those with the maximum end date, are visible.
const std::string kView =
    "CREATE VIEW OWNER.T_EVW AS SELECT OBJECTID,NAME FROM OWNER.T WHERE KWX_TO_DATE = TIMESTAMP '9999-12-31 "
    "23:59:59.000000'";

TEST_F(Db2ArchiveView, TheViewAndEachKindsTriggerAsGoldenTexts) {
  EXPECT_EQ(view(), kView);
  // Kinds 0, 1 and 2 are insert, delete and update. Other numbers, here 5 and -1, give no text and
  // no error.
  const struct {
    int kind;
    std::string text;
  } cases[] = {{0, kInsert}, {1, kDelete}, {2, kUpdate}, {5, "<null>"}, {-1, "<null>"}};
  std::string texts = kView + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(trigger(c.kind), c.text);
    // The "<null>" marker isn't SQL and must stay out of the grammar check.
    if (c.text != "<null>") texts += c.text + "\n";
  }
  std::string why;
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(texts, &why)) << why;

  // A name that no statement can hold is refused before any text.
  vyr::core::wcopy(columns_[1].name, DB_COLUMN_NAME_LEN, u"NA\u0001ME");
  VYRWCHAR* text = nullptr;
  EXPECT_EQ(vyr::db2::db_archive_view_sql(inst_, reg_, columns_.data(), int16_t(columns_.size()), &text),
            QO_INVALID_NAME);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(trigger(0, QO_INVALID_NAME), "<null>");
}

// Made for a table that archives in place: the view, the INSERT, UPDATE and DELETE
// triggers, the table's grants on the view, then the registry row with the view's name
// and flag 0x40000 and its stamp. A failure at
// any step after the view drops the view (its triggers go with it) and is the answer.
TEST_F(Db2ArchiveView, CreationDropsTheViewWhenAnyLaterStepFails) {
  // With the clock marked as read, the script below needs no query for it.
  inst_->clock_read = 1;
  inst_->clock_offset = 0;
  DB_REGINFO reg = reg_;
  // Creation starts without a view name and has to arrive at T_EVW itself.
  reg.imv_view_name[0] = 0;
  reg.object_flags |= 0x40000;
  enum Step { kTrigger = 1, kGrants, kRegistry, kNone };
  // Each pass scripts the steps up to the failing one; the last pass runs through to the end.
  for (int fail_at : {kTrigger, kGrants, kRegistry, kNone}) {
    SCOPED_TRACE(fail_at);
    scripted_db2().expect("SELECT * FROM OWNER.T");
    for (const char* c : {"OBJECTID", "NAME", "KWX_FROM_DATE", "KWX_TO_DATE", "KWX_ARCHIVE_OID"})
      scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
    scripted_db2().expect(kView.c_str());
    scripted_db2().on_connection(primary_);
    scripted_db2().expect(kInsert.c_str());
    scripted_db2().expect(kUpdate.c_str());
    // The failure belongs to the statement queued last, the UPDATE trigger, so the view and one
    // trigger already exist when it strikes.
    if (fail_at == kTrigger) {
      scripted_db2().fail("42501", -551, "OWNER may not create the trigger");
    } else {
      scripted_db2().expect(kDelete.c_str());
      scripted_db2().expect(
          "SELECT DISTINCT auth.grantee, auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || auth.INSERTAUTH || "
          "auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH, auth.granteetype FROM syscat.tabauth "
          "auth WHERE auth.tabschema = ? AND auth.tabname = ? AND auth.grantee != ? ORDER BY auth.grantee, "
          "auth.granteetype");
      scripted_db2().binds({"OWNER", "T", "OWNER"});
      if (fail_at == kGrants) {
        scripted_db2().fail("42501", -551, "no privilege on SYSCAT");
      } else {
        // Columns but no rows: nobody besides the owner holds a grant, so no GRANT statement
        // follows.
        scripted_db2().column("GRANTEE", SQL_VARCHAR, 128, 0, false);
        scripted_db2().column("AUTHS", SQL_VARCHAR, 8, 0, false);
        scripted_db2().column("GRANTEETYPE", SQL_CHAR, 1, 0, false);
        scripted_db2().expect("call VYR.vyr_update_registr (?,?,?,?,?,?,?,?,?)");
        scripted_db2().on_connection(primary_);
        // The flags are 0x1, 0x2 and 0x40000 together, bound as "262147".
        scripted_db2().binds({"12", "OBJECTID", "<null>", std::to_string(reg.object_flags), "<null>", "1",
                              "T_EVW", "<out>", "<out>"});
        if (fail_at == kRegistry) {
          scripted_db2().fail("40001", -911, "deadlock");
        } else {
          scripted_db2().output(8, "0");
          scripted_db2().expect("call VYR.vyr_upd_lastMod (?,?,?,?,?) ");
          // The stamp goes out on the autonomous connection, unlike the registry row before it.
          scripted_db2().on_connection(autonomous_);
          scripted_db2().binds({"TABLE_REGISTRY", "<now>", "<out>", "<out>", "<out>"});
          scripted_db2().output(3, "2027-01-02-05.00.01.000000");
          scripted_db2().output(4, "0");
        }
      }
    }
    if (fail_at != kNone) {
      scripted_db2().expect("DROP VIEW OWNER.T_EVW");
      scripted_db2().on_connection(primary_);
    }
    // A fresh copy for each pass, so that a name written by one doesn't reach the next.
    DB_REGINFO r = reg;
    const size_t mark = scripted_db2().transactions().size();
    const int rc = DB_registered_table_create_imv_view(inst_, &r);
    // The request is one unit of work on the primary connection.
    const std::string end = (fail_at != kNone ? "rollback " : "commit ") + std::to_string(primary_) + ";";
    // Searched for rather than compared whole, since the log may hold ends of the other connection
    // too.
    EXPECT_NE(scripted_db2().transactions().substr(mark).find(end), std::string::npos)
        << scripted_db2().transactions().substr(mark);
    if (fail_at != kNone) {
      EXPECT_LT(rc, 0);
      EXPECT_EQ(r.object_flags, reg.object_flags) << "the caller's record is untouched";
      // The drop runs after the failure and succeeds, yet the error kept must still be the first
      // one: -911 from the registry step, -551 from the trigger or the grants.
      DB_XERR x{};
      DB_instance_get_xerr(&x, inst_);
      EXPECT_EQ(x.dbms_code, fail_at == kRegistry ? -911 : -551) << "the cause survives the drop";
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(vyr::core::narrow(r.imv_view_name), "T_EVW");
    EXPECT_EQ(r.object_flags, reg.object_flags);
  }
}

// Dropped: the view, then each trigger, a trigger already gone passed over; a
// registration without a view has nothing to drop; a view that cannot be dropped is the
// answer and no trigger is tried.
TEST_F(Db2ArchiveView, DroppingPassesOverTriggersAlreadyGone) {
  scripted_db2().expect("DROP VIEW OWNER.T_EVW");
  scripted_db2().on_connection(primary_);
  for (const char* t : {"NVV12_INSERT", "NVV12_UPDATE", "NVV12_DELETE"}) {
    scripted_db2().expect(("DROP TRIGGER OWNER." + std::string(t)).c_str());
    // SQLCODE -204 means the object doesn't exist, which counts as dropped, so the call still
    // returns 0.
    scripted_db2().fail("42704", -204, "an undefined name");
  }
  EXPECT_EQ(vyr::db2::db_archive_drop_view(inst_, reg_), 0);

  // No trigger drop is queued after this failure, so the call has to stop at the view. SQLCODE
  // -551 is reported as QO_NO_PERMISSIONS.
  scripted_db2().expect("DROP VIEW OWNER.T_EVW");
  scripted_db2().fail("42501", -551, "no privilege");
  EXPECT_EQ(vyr::db2::db_archive_drop_view(inst_, reg_), QO_NO_PERMISSIONS);

  // Nothing is scripted for this call: an empty view name returns 0 before any statement.
  DB_REGINFO none = reg_;
  none.imv_view_name[0] = 0;
  EXPECT_EQ(vyr::db2::db_archive_drop_view(inst_, none), 0);
}

}  // namespace db2_archive_view_test
