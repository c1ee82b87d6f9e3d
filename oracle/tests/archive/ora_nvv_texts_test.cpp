// The edit view of a table archived in place and its INSTEAD OF triggers, as texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "statement/ora_vya.h"
#include "versioning/ora_nvv_texts.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;
using U = std::u16string;

DB_REGINFO roads() {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  return r;
}

// As the table is described: the archive columns after the user's.
const std::vector<U> kColumns = {u"OBJECTID", u"NAME", u"SHAPE", u"KWX_FROM_DATE", u"KWX_TO_DATE",
                                 u"KWX_ARCHIVE_OID"};

constexpr const char* kOpenEnd = "to_timestamp('12.31.9999 23:59:59.000','mm.dd.yyyy HH24:MI:SS.FF3')";

class OraNvvTextTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
  }
  // The view (kind -1) or a trigger's text.
  std::string text(int kind, const DB_REGINFO& r = roads(), const std::vector<U>& columns = kColumns) {
    U out = u"unchanged";
    EXPECT_EQ(kind < 0 ? db_nvv_view_generate_sql(&inst, r, columns, &out)
                       : db_nvv_trigger_generate_sql(&inst, r, columns, kind, &out),
              0);
    return vyr::core::narrow(out.c_str());
  }
};

// The view shows the current versions only, without the three archive columns; it goes
// through the grammar as the back-end sends it.
TEST_F(OraNvvTextTest, TheViewShowsCurrentVersionsWithoutArchiveColumns) {
  const std::string view = text(-1);
  EXPECT_EQ(view, std::string("CREATE OR REPLACE VIEW GIS.ROADS_EVW AS SELECT OBJECTID,NAME,SHAPE FROM GIS.ROADS "
                              "WHERE KWX_TO_DATE = ") + kOpenEnd);
  script.expect(view.c_str());
  EXPECT_EQ(db_execute_immediate(&inst, vyr::core::widen(view).c_str(), 0, kExecPlain), 0);
  EXPECT_EQ(script.faults(), "");
}

// Each trigger whole: the insert takes a missing row id from the registration, the
// update closes the current version and opens the next at one UTC moment, the delete
// only closes.
TEST_F(OraNvvTextTest, TheTriggersKeepEveryVersion) {
  const std::string open_end = kOpenEnd;
  EXPECT_EQ(text(kNvvInsert),
            "CREATE OR REPLACE TRIGGER GIS.NVV12_INSERT INSTEAD OF INSERT ON GIS.ROADS_EVW REFERENCING NEW AS NEW "
            "DECLARE next_rowid INTEGER;BEGIN /* Wendal plsql */ If :new.OBJECTID IS NOT NULL Then next_rowid := "
            ":new.OBJECTID; Else next_rowid := VYR.version_user_ddl.next_row_id ('GIS',12); End If; INSERT INTO "
            "GIS.ROADS (OBJECTID,NAME,SHAPE,KWX_FROM_DATE,KWX_TO_DATE) VALUES (next_rowid,:new.NAME,:new.SHAPE,"
            "sys_extract_utc(systimestamp)," +
                open_end + "); END;");
  EXPECT_EQ(text(kNvvUpdate),
            "CREATE OR REPLACE TRIGGER GIS.NVV12_UPDATE INSTEAD OF UPDATE ON GIS.ROADS_EVW REFERENCING OLD AS OLD "
            "DECLARE curr_time TIMESTAMP := SYS_EXTRACT_UTC(SYSTIMESTAMP);BEGIN /* Wendal plsql */ UPDATE GIS.ROADS "
            "SET KWX_TO_DATE = curr_time WHERE OBJECTID = :old.OBJECTID AND KWX_TO_DATE = " +
                open_end +
                "; INSERT INTO GIS.ROADS (OBJECTID,NAME,SHAPE,KWX_FROM_DATE,KWX_TO_DATE) VALUES (:old.OBJECTID,"
                ":new.NAME,:new.SHAPE,curr_time," +
                open_end + "); END;");
  EXPECT_EQ(text(kNvvDelete),
            "CREATE OR REPLACE TRIGGER GIS.NVV12_DELETE INSTEAD OF DELETE ON GIS.ROADS_EVW REFERENCING OLD AS OLD "
            "DECLARE BEGIN /* Wendal plsql */ UPDATE GIS.ROADS SET KWX_TO_DATE = sys_extract_utc(systimestamp) WHERE "
            "OBJECTID = :old.OBJECTID AND KWX_TO_DATE = " +
                open_end + ";END;");
  // Another kind: no text, no failure.
  EXPECT_EQ(text(3), "");
}

// The values follow the column list one for one, whatever the archive id's place; the
// owner inside the PL/SQL string is escaped; a name that could change the text is
// refused with no text.
TEST_F(OraNvvTextTest, ShapesOfTheTableAndNames) {
  const std::vector<U> oid_first = {u"KWX_ARCHIVE_OID", u"OBJECTID", u"kwx_from_date", u"NAME", u"KWX_TO_DATE"};
  const std::string insert = text(kNvvInsert, roads(), oid_first);
  EXPECT_NE(insert.find("INSERT INTO GIS.ROADS (OBJECTID,kwx_from_date,NAME,KWX_TO_DATE) VALUES (next_rowid,"
                        "sys_extract_utc(systimestamp),:new.NAME," +
                        std::string(kOpenEnd) + ")"),
            std::string::npos)
      << insert;
  EXPECT_EQ(text(-1, roads(), oid_first).find("kwx_from_date"), std::string::npos) << "names compared without case";

  DB_REGINFO quoted = roads();
  vyr::core::wcopy(quoted.owner, DB_REGINFO_NAME_LEN, u"\"O'Neil\"");
  const std::string q = text(kNvvInsert, quoted);
  EXPECT_NE(q.find("next_row_id ('O''Neil',12)"), std::string::npos) << q;
  EXPECT_NE(q.find("ON \"O'Neil\".ROADS_EVW"), std::string::npos) << q;

  struct Bad {
    const char* what;
    U owner, view, column;
  } bad[] = {{"a statement in the owner", u"GIS; DROP TABLE X", u"ROADS_EVW", u"NAME"},
             {"a view with a blank", u"GIS", u"ROADS EVW", u"NAME"},
             {"no view name", u"GIS", u"", u"NAME"},
             {"a column closing the list", u"GIS", u"ROADS_EVW", u"NAME) --"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    DB_REGINFO r = roads();
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, b.owner.c_str());
    vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, b.view.c_str());
    const std::vector<U> columns = {u"OBJECTID", b.column};
    U out = u"left";
    EXPECT_EQ(db_nvv_view_generate_sql(&inst, r, columns, &out), QO_INVALID_NAME);
    EXPECT_EQ(out, U());
    EXPECT_EQ(db_nvv_trigger_generate_sql(&inst, r, columns, kNvvUpdate, &out), QO_INVALID_NAME);
    EXPECT_EQ(out, U());
  }
}

}  // namespace
}  // namespace vyr::ora
