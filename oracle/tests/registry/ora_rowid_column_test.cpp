// A registered table's row-id column over the scripted client: taken over as it is,
// added when missing, numbered when its values are duplicated, NULL or below 1, the
// unique index made last; a view and the refusals that send nothing; a DBMS failure kept
// in the extended error.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();

namespace ora_rowid_column_test {

using testing::OraInstanceTest;

constexpr const char* kDescribe = "SELECT t.OBJECTID FROM GIS.PARCELS t";
constexpr const char* kIndex = "CREATE UNIQUE INDEX R7_vyr_rowid_uk on GIS.PARCELS (OBJECTID) ";
constexpr const char* kLeast = "SELECT MIN(OBJECTID) FROM GIS.PARCELS";
constexpr const char* kNotNull = "ALTER TABLE GIS.PARCELS MODIFY (OBJECTID NOT NULL)";

// The numbering block of the registered table, 100,000 rows a range without an
// AUTOCOMMIT interval.
std::string numbering() {
  return "DECLARE TYPE row_range_t IS RECORD (start_rowid   ROWID, end_rowid     ROWID, update_count  PLS_INTEGER); "
         "TYPE row_range_table_t IS TABLE OF row_range_t INDEX BY BINARY_INTEGER; CURSOR update_query_cursor IS "
         "SELECT ROWID FROM GIS.PARCELS ORDER BY ROWID; row_range_table      row_range_table_t; row_range_count      "
         "BINARY_INTEGER DEFAULT 0; start_rowid          ROWID; end_rowid            ROWID; update_query_record  "
         "update_query_cursor%ROWTYPE; update_count PLS_INTEGER DEFAULT 0;end_of_table BOOLEAN DEFAULT FALSE; "
         "commit_interval PLS_INTEGER := 100000; new_row_id PLS_INTEGER := 1;BEGIN /* Wendal plsql */ OPEN "
         "update_query_cursor; WHILE NOT end_of_table LOOP WHILE NOT end_of_table AND update_count < commit_interval "
         "LOOP FETCH update_query_cursor INTO update_query_record; end_of_table := update_query_cursor%NOTFOUND; IF NOT "
         "end_of_table THEN IF start_rowid IS NULL THEN start_rowid := update_query_record.ROWID; END IF; update_count "
         ":= update_count + 1; end_rowid := update_query_record.ROWID; END IF; END LOOP; row_range_table "
         "(row_range_count).start_rowid := start_rowid; row_range_table (row_range_count).end_rowid := end_rowid; "
         "row_range_table (row_range_count).update_count := update_count; row_range_count := row_range_count + 1; "
         "update_count := 0; start_rowid := NULL; END LOOP; CLOSE update_query_cursor; FOR row_range_table_pos IN 0 .. "
         "(row_range_count - 1) LOOP start_rowid := row_range_table (row_range_table_pos).start_rowid; end_rowid := "
         "row_range_table (row_range_table_pos).end_rowid; update_count := row_range_table "
         "(row_range_table_pos).update_count; IF update_count > 0 THEN UPDATE /*+ FIRST_ROWS */ GIS.PARCELS SET    "
         "OBJECTID = (new_row_id - 1) + ROWNUM WHERE  ROWID >= start_rowid AND ROWID <= end_rowid; COMMIT; new_row_id "
         ":= new_row_id + update_count; END IF; END LOOP; END; ";
}

class OraRowidColumnTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    reg.registration_id = 7;
    reg.object_flags = 0x1 | 0x2;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  }
  void describe(int type, int precision, bool nullable) {
    script.expect(kDescribe);
    script.column("OBJECTID", type, type == SQLT_NUM ? 22 : 40, precision, 0, nullable);
  }
  void least(const char* value) {
    script.expect(kLeast);
    script.column("MIN(OBJECTID)", SQLT_NUM, 22, 0, -127);
    script.row({value});
  }
  DB_REGINFO reg{};
};

// Each way the column stands, the statements sent in order, and what the call answers.
TEST_F(OraRowidColumnTest, TheColumnIsTakenOverAddedOrNumbered) {
  struct Case {
    const char* what;
    std::vector<std::function<void()>> steps;
  } cases[] = {
      {"an integer column of unique positive values: the index, its least value",
       {[this] { describe(SQLT_NUM, 9, false); }, [this] { script.expect(kIndex); },
        [this] { least("1"); }}},
      {"missing: added allowing NULL, numbered, made NOT NULL, then indexed",
       {[this] {
          script.expect(kDescribe);
          script.fail(904, "ORA-00904: \"T\".\"OBJECTID\": invalid identifier");
        },
        [this] { script.expect("ALTER TABLE GIS.PARCELS ADD OBJECTID INTEGER NULL"); },
        [this] { script.expect(numbering().c_str()); }, [this] { script.expect(kNotNull); },
        [this] { script.expect(kIndex); }}},
      {"duplicated values: numbered before the index",
       {[this] { describe(SQLT_NUM, 38, true); },
        [this] {
          script.expect(kIndex);
          script.fail(1452, "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found");
        },
        [this] { script.expect(numbering().c_str()); }, [this] { script.expect(kNotNull); },
        [this] { script.expect(kIndex); }}},
      {"a value below 1: numbered, the index already there",
       {[this] { describe(SQLT_NUM, 9, false); }, [this] { script.expect(kIndex); },
        [this] { least("0"); }, [this] { script.expect(numbering().c_str()); }}},
      {"NULL values: the NOT NULL refused, numbered, then NOT NULL",
       {[this] { describe(SQLT_NUM, 9, true); }, [this] { script.expect(kIndex); },
        [this] { least("3"); },
        [this] {
          script.expect(kNotNull);
          script.fail(2296, "ORA-02296: cannot enable (GIS.) - null values found");
        },
        [this] { script.expect(numbering().c_str()); }, [this] { script.expect(kNotNull); }}},
      {"a view: nothing to index",
       {[this] { describe(SQLT_NUM, 9, false); },
        [this] {
          script.expect(kIndex);
          script.fail(1702, "ORA-01702: a view is not appropriate here");
        }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& step : c.steps) step();
    int64_t highest = 0;
    EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, &highest), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
}

// A keyword's B_INDEX_ROWID text follows the index's columns.
TEST_F(OraRowidColumnTest, TheIndexTakesTheKeywordsStorage) {
  vyr::core::wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, u"K");
  describe(SQLT_NUM, 9, false);
  script.expect("SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  "
                "OR keyword = :default_keyword");
  script.binds({":upper_lyr_keyword 1/2=K; :default_keyword 1/16=DEFAULTS"});
  script.row({"K", "B_INDEX_ROWID", "TABLESPACE RIX"});
  script.expect("CREATE UNIQUE INDEX R7_vyr_rowid_uk on GIS.PARCELS (OBJECTID) TABLESPACE RIX");
  least("1");
  int64_t highest = 0;
  EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, &highest), 0);
  EXPECT_EQ(script.faults(), "");
}

// A text column, a name that is more than one name, and a DBMS failure.
TEST_F(OraRowidColumnTest, RefusalsAndFailures) {
  int64_t highest = 0;
  describe(SQLT_CHR, 0, false);
  EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, &highest), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(script.statements(), std::string(kDescribe) + "\n") << "nothing after the describe";
  script.reset();

  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID FROM X; DROP TABLE Y");
  EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, &highest), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
  script.reset();
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");

  describe(SQLT_NUM, 9, false);
  script.expect(kIndex);
  script.fail(1652, "ORA-01652: unable to extend temp segment");
  EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, &highest), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1652) << "the DBMS's code stays the instance's";
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_rowid_column_test
}  // namespace vyr::ora
