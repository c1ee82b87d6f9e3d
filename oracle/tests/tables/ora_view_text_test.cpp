// A view's text read over the scripted client with both names bound, and the
// multiversioned view's table found in the admin schema's registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

const char* kViewLength = "SELECT text_length FROM all_views WHERE owner = :o_name AND view_name = :v_name";
const char* kViewText = "SELECT text FROM all_views WHERE owner = :o_name AND view_name = :v_name";
const char* kMvView =
    "SELECT table_name from VYR.table_registry WHERE imv_view_name = :imv_view_name \t\t\t     and owner = :owner";

std::string text_bind(const std::string& name, const std::string& value) {
  return name + " 1/" + std::to_string(value.size() * 2) + "=" + value;
}

class OraViewTextTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
  }
  void names(const std::string& owner, const std::string& view) {
    script.binds({text_bind(":o_name", owner), text_bind(":v_name", view)});
  }
};

// The owner defaults to the current user; unquoted parts fold to upper case, quoted
// ones keep their case and lose their quotes; the text is cut at its length.
TEST_F(OraViewTextTest, DefinitionReadWithBothNamesBound) {
  struct Case {
    const char16_t* name;
    const char *owner, *view, *length, *stored, *text;
  } cases[] = {
      {u"roads_v", "GIS", "ROADS_V", "24", "SELECT a, b FROM GIS.RDS", "SELECT a, b FROM GIS.RDS"},
      {u"maps.\"Mixed\"", "MAPS", "Mixed", "8", "SELECT 1xx", "SELECT 1"},
      {u"GIS.EMPTY_V", "GIS", "EMPTY_V", "0", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    script.expect(kViewLength);
    names(c.owner, c.view);
    script.row({c.length});
    script.expect(kViewText);
    names(c.owner, c.view);
    script.column("TEXT", SQLT_LNG, 0);
    script.row({c.stored});
    VYRWCHAR* text = nullptr;
    ASSERT_EQ(DB_table_get_view_definition(&inst, c.name, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(vyr::core::narrow(text), c.text);
    std::free(text);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

TEST_F(OraViewTextTest, DefinitionFailures) {
  VYRWCHAR* text = nullptr;
  EXPECT_EQ(DB_table_get_view_definition(&inst, nullptr, &text), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_get_view_definition(&inst, u"V", nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_get_view_definition(&inst, u"V; DROP USER X", &text), QO_INVALID_NAME);
  EXPECT_EQ(script.statements(), "");

  // No such view, at the length or (dropped in between) at the text.
  script.expect(kViewLength);
  names("GIS", "GONE");
  script.column("TEXT_LENGTH", SQLT_NUM, 22, 38);
  EXPECT_EQ(DB_table_get_view_definition(&inst, u"GONE", &text), QO_VIEW_NOEXIST);
  script.expect(kViewLength);
  names("GIS", "GONE");
  script.row({"5"});
  script.expect(kViewText);
  names("GIS", "GONE");
  script.column("TEXT", SQLT_LNG, 0);
  EXPECT_EQ(DB_table_get_view_definition(&inst, u"GONE", &text), QO_VIEW_NOEXIST);
  // A DBMS failure keeps its error.
  script.expect(kViewLength);
  names("GIS", "V");
  script.column("TEXT_LENGTH", SQLT_NUM, 22, 38);
  script.fail_execution(1, 1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_table_get_view_definition(&inst, u"V", &text), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits + script.counts().rollbacks, 0);
}

// Found in the admin schema's registry: no other instance is asked.
TEST_F(OraViewTextTest, MultiversionedViewOfTheAdminSchema) {
  script.expect(kMvView);
  script.binds({text_bind(":imv_view_name", "ROADS_MV"), text_bind(":owner", "GIS")});
  script.row({"ROADS"});
  VYRWCHAR table[DB_REGINFO_TABLE_LEN] = {u'x'};
  EXPECT_EQ(DB_is_mv_view(&inst, u"\"GIS\".roads_mv", table), 0);
  EXPECT_EQ(vyr::core::narrow(table), "ROADS");
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The registry's prepare failing is a DBMS error; a name that is no identifier is no view.
  script.expect(kMvView);
  script.fail_prepare(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_is_mv_view(&inst, u"ROADS_MV", table), QO_DB_IO_ERROR);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  EXPECT_EQ(DB_is_mv_view(&inst, u"A B", table), 0);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace

namespace {

class OraViewDropTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
  }
};

// Unquoted parts fold to upper case, a quoted part keeps its case; Oracle's refusals by
// code; a name that is no identifier never reaches the DBMS.
TEST_F(OraViewDropTest, DropByNameAndRefusals) {
  struct Case {
    const char16_t* name;
    const char* sql;
    int ora, rc;
  } cases[] = {
      {u"roads_v", "drop view ROADS_V", 0, 0},
      {u"maps.\"Roads_v\"", "drop view MAPS.\"Roads_v\"", 0, 0},
      {u"GONE", "drop view GONE", 942, QO_VIEW_NOEXIST},
      {u"MAPS.V", "drop view MAPS.V", 1031, QO_NO_PERMISSIONS},
      {u"V", "drop view V", 1403, QO_ROW_NOEXIST},
      {u"V", "drop view V", 54, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    script.expect(c.sql);
    if (c.ora) script.fail(c.ora, "ORA-failure");
    EXPECT_EQ(DB_view_drop(&inst, c.name), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  EXPECT_EQ(DB_view_drop(&inst, u"V; DROP USER X"), QO_INVALID_NAME);
  EXPECT_EQ(DB_view_drop(&inst, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace
