// Autoincrement columns through the scripted driver: the table's id read from the
// dictionary, the sequence, trigger and comment named from it, the next value, the reset
// and the drop, with their failures.
#include "../ab_scripted.h"
#include "catalog/ab_autoincrement.h"
#include "vyr/backend/table_catalog.h"

namespace {

using abtest::N;
using abtest::Scripted;

constexpr const char* kTableIdSql =
    " SELECT t.table_id FROM   system_.sys_tables_ t        INNER JOIN        system_.sys_users_ u        ON "
    "(t.user_id = u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        "
    "t.table_type = 'T'";

class AbAutoincrement : public Scripted {
 protected:
  // The id query of owner.table, as bound.
  void expect_table_id(const char* id, const char* owner = "EDITOR1", const char* table = "ROADS") {
    odbc_.expect(kTableIdSql);
    odbc_.binds({owner, table});
    if (id) odbc_.row({id});
  }
  std::string new_params() {
    const std::string all = odbc_.params_log();
    const std::string out = all.substr(params_seen_);
    params_seen_ = all.size();
    return out;
  }
  size_t params_seen_ = 0;
};

TEST_F(AbAutoincrement, AddWritesSequenceTriggerAndMarker) {
  open_ready();
  new_params();
  expect_table_id("1234");
  odbc_.expect("CREATE SEQUENCE EDITOR1.SEQ_1234 INCREMENT BY 1 START WITH 42 CACHE 2 ");
  odbc_.expect(
      "CREATE TRIGGER EDITOR1.BIFER_1234 BEFORE INSERT ON EDITOR1.ROADS REFERENCING NEW ROW new_row FOR EACH ROW AS "
      "BEGIN IF new_row.ID IS NULL THEN SELECT EDITOR1.SEQ_1234.NEXTVAL INTO new_row.ID FROM DUAL; END IF; EXCEPTION "
      "WHEN OTHERS THEN RAISE; END;");
  odbc_.expect("COMMENT ON COLUMN EDITOR1.ROADS.ID IS 'Tulo auto-incrementing' ");
  // The marker is no part of the result.
  odbc_.fail("42000", 0, "no comment right");
  EXPECT_EQ(vyr::altibase::S_table_add_autoincrement(inst_, u"roads", u"ID", 42), 0);
  // Owner and table bound to the id query; the three DDL texts bind nothing.
  EXPECT_EQ(new_params(), "1=EDITOR1;2=ROADS;\n\n\n\n");
  EXPECT_EQ(inst_->common.xerr.code, 0);

  // A failing trigger is the caller's failure; names must be names before any statement.
  expect_table_id("7", "GIS", "PARCELS");
  odbc_.expect("CREATE SEQUENCE GIS.SEQ_7 INCREMENT BY 1 START WITH 1 CACHE 2 ");
  odbc_.expect(
      "CREATE TRIGGER GIS.BIFER_7 BEFORE INSERT ON GIS.PARCELS REFERENCING NEW ROW new_row FOR EACH ROW AS BEGIN IF "
      "new_row.PID IS NULL THEN SELECT GIS.SEQ_7.NEXTVAL INTO new_row.PID FROM DUAL; END IF; EXCEPTION WHEN OTHERS "
      "THEN RAISE; END;");
  odbc_.fail("42000", 0, "no trigger right");
  EXPECT_EQ(vyr::altibase::S_table_add_autoincrement(inst_, u"gis.parcels", u"PID", 1), QO_SQL_SYNTAX_ERROR);
  const int executes = odbc_.counts().executes;
  EXPECT_EQ(vyr::altibase::S_table_add_autoincrement(inst_, u"roads", u"ID IS NULL THEN NULL; END; --", 1),
            QO_INVALID_NAME);
  EXPECT_EQ(vyr::altibase::S_table_add_autoincrement(inst_, u"roads;DROP TABLE X", u"ID", 1), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.counts().executes, executes);
}

TEST_F(AbAutoincrement, TableIdFailures) {
  open_ready();
  int32_t id = -1;
  const struct {
    const char* row;  // null: no row
    int expected;
  } cases[] = {{"2147483647", 0}, {"2147483648", QO_VALUE_TOO_LARGE_FOR_CLIENT}, {nullptr, QO_TABLE_NOEXIST}};
  for (const auto& c : cases) {
    expect_table_id(c.row);
    EXPECT_EQ(vyr::altibase::db_table_get_id(inst_, u"EDITOR1", u"ROADS", &id), c.expected) << (c.row ? c.row : "-");
  }
  EXPECT_EQ(id, 2147483647);
}

TEST_F(AbAutoincrement, NextValueComesFromTheTablesSequence) {
  open_ready();
  expect_table_id("1234");
  odbc_.expect("SELECT EDITOR1.SEQ_1234.NEXTVAL FROM dual");
  odbc_.row({"17"});
  int64_t next = 0;
  EXPECT_EQ(DB_table_get_next_aincr_id(inst_, u"roads", &next), 0);
  EXPECT_EQ(next, 17);

  expect_table_id("5", "EDITOR1", "PLAIN");
  odbc_.expect("SELECT EDITOR1.SEQ_5.NEXTVAL FROM dual");
  odbc_.fail("42S02", 0, "sequence not found");
  EXPECT_EQ(DB_table_get_next_aincr_id(inst_, u"plain", &next), QO_NO_AUTOINCREMENT);
  EXPECT_EQ(next, 0);

  expect_table_id(nullptr, "EDITOR1", "MISSING");
  EXPECT_EQ(DB_table_get_next_aincr_id(inst_, u"missing", &next), QO_TABLE_NOEXIST);
}

TEST_F(AbAutoincrement, ResetStartsTheSequenceAgainBehindADisabledTrigger) {
  open_ready();
  expect_table_id("9");
  odbc_.expect("ALTER TRIGGER EDITOR1.BIFER_9 DISABLE");
  odbc_.expect("DROP SEQUENCE EDITOR1.SEQ_9");
  odbc_.expect("CREATE SEQUENCE EDITOR1.SEQ_9 INCREMENT BY 1 START WITH 1 CACHE 2 ");
  odbc_.expect("ALTER TRIGGER EDITOR1.BIFER_9 COMPILE");
  odbc_.expect("ALTER TRIGGER EDITOR1.BIFER_9 ENABLE");
  EXPECT_EQ(DB_table_reset_autoincrement(inst_, u"roads"), 0);
  EXPECT_EQ(odbc_.faults(), "");

  // Without a sequence the reset ends, the trigger left disabled.
  expect_table_id("9");
  odbc_.expect("ALTER TRIGGER EDITOR1.BIFER_9 DISABLE");
  odbc_.expect("DROP SEQUENCE EDITOR1.SEQ_9");
  odbc_.fail("42S02", 0, "no sequence");
  EXPECT_EQ(DB_table_reset_autoincrement(inst_, u"roads"), 0);

  // A table without the trigger has no autoincrement column: nothing to restart, which
  // the server takes as done when it empties the table. Another failure stays.
  expect_table_id("9");
  odbc_.expect("ALTER TRIGGER EDITOR1.BIFER_9 DISABLE");
  odbc_.fail("42S02", 0, "no trigger");
  EXPECT_EQ(DB_table_reset_autoincrement(inst_, u"roads"), QO_NO_AUTOINCREMENT);
  EXPECT_EQ(odbc_.faults(), "");
  expect_table_id("9");
  odbc_.expect("ALTER TRIGGER EDITOR1.BIFER_9 DISABLE");
  odbc_.fail("HY000", 4, "no space");
  EXPECT_EQ(DB_table_reset_autoincrement(inst_, u"roads"), QO_DB_IO_ERROR);
  // A table that is none is named so before any trigger.
  expect_table_id(nullptr, "EDITOR1", "MISSING");
  EXPECT_EQ(DB_table_reset_autoincrement(inst_, u"missing"), QO_TABLE_NOEXIST);
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(AbAutoincrement, DropToleratesObjectsAlreadyGone) {
  open_ready();
  expect_table_id("9");
  odbc_.expect("DROP TRIGGER EDITOR1.BIFER_9");
  odbc_.fail("42S02", 0, "no trigger");
  odbc_.expect("DROP SEQUENCE EDITOR1.SEQ_9");
  odbc_.fail("42S02", 0, "no sequence");
  EXPECT_EQ(vyr::altibase::S_table_drop_autoincrement(inst_, u"roads"), 0);

  expect_table_id("9");
  odbc_.expect("DROP TRIGGER EDITOR1.BIFER_9");
  odbc_.fail("42000", 201137, "no right");
  EXPECT_EQ(vyr::altibase::S_table_drop_autoincrement(inst_, u"roads"), QO_NO_PERMISSIONS);
}

}  // namespace
