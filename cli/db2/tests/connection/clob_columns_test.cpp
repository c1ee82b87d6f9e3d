// DB2's character large objects (CLOB and DBCLOB, its own SQL types) as the CLI cursor
// meets them: a described result column is the client's long text, read whole as text
// and NULL as NULL, and a marker the driver describes as one takes the text bound to it.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

using db2test::scripted_db2;

class Db2ClobColumns : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
};

struct LongText {
  const char* what;
  int sql_type;
  int32_t client_type;
};
constexpr LongText kLongTexts[] = {
    {"CLOB", -99, DB_CT_CLOB},
    {"DBCLOB", -350, DB_CT_NCLOB},
};

TEST_F(Db2ClobColumns, ADescribedLargeTextColumnIsReadAsTextAndNullAsNull) {
  for (const LongText& k : kLongTexts) {
    SCOPED_TRACE(k.what);
    const char* sql = "SELECT vyr_xml_id,text_tag FROM GIS.VYR_XML_IDX1";
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
    scripted_db2().column("VYR_XML_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("TEXT_TAG", k.sql_type, 1048576, 0, true);
    scripted_db2().row_bytes({"1", "Rivers of stone"});
    scripted_db2().row_bytes({"2", ""}, {false, true});
    vyr::odbc::CliCursor c;
    ASSERT_EQ(c.prepareAndExecuteDefault(inst_, nullptr, vyr::core::widen(sql)), 0);
    EXPECT_EQ(c.columnType(2), k.client_type);
    std::u16string text;
    bool null = true;
    ASSERT_EQ(vyr::cli::db_cursor_text(c, 2, &null, &text), 0);
    EXPECT_FALSE(null);
    EXPECT_EQ(text, u"Rivers of stone");
    ASSERT_EQ(c.fetch(), 0);
    ASSERT_EQ(vyr::cli::db_cursor_text(c, 2, &null, &text), 0);
    EXPECT_TRUE(null);
    EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

TEST_F(Db2ClobColumns, AMarkerDescribedAsALargeTextTakesItsText) {
  for (const LongText& k : kLongTexts) {
    SCOPED_TRACE(k.what);
    const char* sql = "UPDATE GIS.BOOKS SET NOTES = ? WHERE OBJECTID = 1";
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
    scripted_db2().describe_param(k.sql_type, 1048576, 0);
    scripted_db2().binds({"Caf\xc3\xa9 noir"});
    vyr::odbc::CliCursor c;
    ASSERT_EQ(c.prepare(inst_, nullptr, vyr::core::widen(sql), vyr::odbc::kCursorPrimary), 0);
    ASSERT_EQ(c.setNClob(1, 0, std::u16string_view(u"Caf\u00e9 noir")), 0);
    EXPECT_EQ(c.execute(), 0);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

}  // namespace
