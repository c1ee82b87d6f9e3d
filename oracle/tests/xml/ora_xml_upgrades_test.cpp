// Index tables of earlier releases given their string_tag column over the scripted
// client: a current table left alone, a table without it altered and indexed from its
// column's keyword, a string_tag that is not nullable (-26) or of another type (-53), a
// failed index kept as the instance's error while the run goes on.
#include <gtest/gtest.h>

#include <string>

#include "ora_xml_fixture.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::upgrades_test {

using namespace testing;

const char* kIndexed =
    "SELECT DISTINCT x.column_id, t.owner, t.config_keyword FROM VYR.table_registry t INNER JOIN VYR.vyr_xml_columns "
    "x ON t.registration_id = x.registration_id WHERE x.index_id > 0";

class OraXmlUpgradesTest : public OraXmlTest {
 protected:
  void columns(const Rows& rows) {
    script.expect(kIndexed);
    script.column("COLUMN_ID", SQLT_NUM, 22);
    script.column("OWNER", SQLT_CHR, 64);
    script.column("CONFIG_KEYWORD", SQLT_CHR, 64);
    for (const auto& r : rows) script.row(r);
  }
  void index_table(const char* name, bool with_string_tag, int type = SQLT_CHR, int form = SQLCS_NCHAR,
                   bool nullable = true) {
    script.describe_object(name, OCI_PTYPE_TABLE, 9100);
    script.describe_column("XML_KEY_COLUMN", SQLT_NUM, 22, 38, 0, false);
    if (with_string_tag) {
      script.describe_column("STRING_TAG", type, 512, 0, 0, nullable);
      script.describe_column_form(form);
    }
  }
};

TEST_F(OraXmlUpgradesTest, IndexTablesWithoutStringTagGetIt) {
  columns({{"3", "SCOTT", "XMLKW"}, {"5", "GIS", "GISKW"}, {"6", "GIS", "GISKW"}});
  index_table("SCOTT.VYR_XML_IDX3", true);
  index_table("GIS.VYR_XML_IDX5", false);
  index_table("GIS.VYR_XML_IDX6", false);
  script.expect("Alter table GIS.VYR_XML_IDX5 add (string_tag NVARCHAR2(256))");
  keyword("GISKW", {{"GISKW", "XML_IDX_INDEX_STRING", "PCTFREE 0 INITRANS 4 NOLOGGING"}});
  script.expect("CREATE INDEX GIS.xmlix5_st ON GIS.VYR_XML_IDX5 (string_tag) PCTFREE 0 INITRANS 4 NOLOGGING");
  script.expect("Alter table GIS.VYR_XML_IDX6 add (string_tag NVARCHAR2(256))");
  script.expect("CREATE INDEX GIS.xmlix6_st ON GIS.VYR_XML_IDX6 (string_tag) PCTFREE 0 INITRANS 4 NOLOGGING");
  script.fail(1652, "ORA-01652: unable to extend temp segment");
  EXPECT_EQ(db_update_xml_index_tables(&inst), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("DB_instance_upgrade_XML() Error (1652)"), std::string::npos);
  next();

  struct Case {
    const char* what;
    int type, form;
    bool nullable;
    int32_t rc;
  } cases[] = {{"not nullable", SQLT_CHR, SQLCS_NCHAR, false, QO_COLUMN_NOT_NULLABLE},
               {"of the database character set", SQLT_CHR, 1, true, QO_INVALID_COLUMN_TYPE},
               {"a number", SQLT_NUM, 0, true, QO_INVALID_COLUMN_TYPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.discard();
    columns({{"3", "SCOTT", nullptr}});
    index_table("SCOTT.VYR_XML_IDX3", true, c.type, c.form, c.nullable);
    EXPECT_EQ(db_update_xml_index_tables(&inst), c.rc);
    next();
  }

  // A failed alteration ends the upgrade.
  script.discard();
  columns({{"5", "GIS", "GISKW"}});
  index_table("GIS.VYR_XML_IDX5", false);
  script.expect("Alter table GIS.VYR_XML_IDX5 add (string_tag NVARCHAR2(256))");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(db_update_xml_index_tables(&inst), QO_DB_IO_ERROR);
}

}  // namespace vyr::ora::upgrades_test
