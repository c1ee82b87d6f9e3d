// Truncation of an XML column with its constraints disabled and always enabled again,
// and the switch between load mode and normal mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using namespace testing;

// Holds the registration, number 7 for SCOTT.DOCS, and the scripted column lookup that the
// truncation test leans on; the load mode test fills its own column record instead.
class OraXmlMaintenanceTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    // reg has no initializer, so this zeroes the fields the tests leave unset. It must come before
    // the id and names are filled in, or it would wipe them.
    reg = DB_REGINFO{};
    reg.registration_id = 7;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"DOCS");
  }
  // Scripts the lookup from registration 7 and column BODY to a column id. A null id describes the
  // result column but adds no row, the answer for a column that isn't registered as XML.
  void column_id(const char* id) {
    script.expect("SELECT column_id FROM VYR.vyr_xml_columns WHERE registration_id = :reg_id AND column_name = :col_name");
    script.binds({join({num(":reg_id", 7), wide(":col_name", "BODY")})});
    script.column("COLUMN_ID", SQLT_NUM, 22);
    if (id) script.row({id});
  }
  DB_REGINFO reg;
};

// The statements of each case in order, the failing one marked with its ORA code: the
// constraints disabled come back on every path, the first failure decides the result.
TEST_F(OraXmlMaintenanceTest, TruncateReenablesConstraints) {
  struct Step {
    const char* sql;
    int ora;
  };
  struct Case {
    const char* name;
    bool multiversioned;
    std::vector<Step> steps;
    // Two errors are absorbed: 942 on the index table's truncation means there is no such table,
    // and 2443 on a disable drops that constraint from the later enables. But 54 on the document
    // table gives QO_DB_IO_ERROR, and 2430 on an enable gives QO_CONSTRAINT_MISSING even though
    // the truncation went through.
    int rc;
  } cases[] = {
      {"indexed, multiversioned",
       true,
       {{"TRUNCATE TABLE vyr_xml_idx5", 0},
        {"ALTER TABLE vyr_xml_idx5 DISABLE CONSTRAINT xmlix5_fk1", 0},
        {"ALTER TABLE A7 DISABLE CONSTRAINT vyr_xmlid_afk5", 0},
        {"ALTER TABLE SCOTT.DOCS DISABLE CONSTRAINT vyr_xmlid_fk5", 0},
        {"TRUNCATE TABLE vyr_xml_doc5", 0},
        {"ALTER TABLE SCOTT.DOCS ENABLE CONSTRAINT vyr_xmlid_fk5", 0},
        {"ALTER TABLE A7 ENABLE CONSTRAINT vyr_xmlid_afk5", 0},
        {"ALTER TABLE vyr_xml_idx5 ENABLE CONSTRAINT xmlix5_fk1", 0}},
       0},
      {"no index table",
       false,
       {{"TRUNCATE TABLE vyr_xml_idx5", 942},
        {"ALTER TABLE SCOTT.DOCS DISABLE CONSTRAINT vyr_xmlid_fk5", 0},
        {"TRUNCATE TABLE vyr_xml_doc5", 0},
        {"ALTER TABLE SCOTT.DOCS ENABLE CONSTRAINT vyr_xmlid_fk5", 0}},
       0},
      {"the document table's truncation fails",
       true,
       {{"TRUNCATE TABLE vyr_xml_idx5", 0},
        {"ALTER TABLE vyr_xml_idx5 DISABLE CONSTRAINT xmlix5_fk1", 0},
        {"ALTER TABLE A7 DISABLE CONSTRAINT vyr_xmlid_afk5", 2443},
        {"ALTER TABLE SCOTT.DOCS DISABLE CONSTRAINT vyr_xmlid_fk5", 0},
        {"TRUNCATE TABLE vyr_xml_doc5", 54},
        {"ALTER TABLE SCOTT.DOCS ENABLE CONSTRAINT vyr_xmlid_fk5", 0},
        {"ALTER TABLE vyr_xml_idx5 ENABLE CONSTRAINT xmlix5_fk1", 0}},
       QO_DB_IO_ERROR},
      {"a constraint gone at enable",
       false,
       {{"TRUNCATE TABLE vyr_xml_idx5", 942},
        {"ALTER TABLE SCOTT.DOCS DISABLE CONSTRAINT vyr_xmlid_fk5", 0},
        {"TRUNCATE TABLE vyr_xml_doc5", 0},
        {"ALTER TABLE SCOTT.DOCS ENABLE CONSTRAINT vyr_xmlid_fk5", 2430}},
       QO_CONSTRAINT_MISSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg.object_flags = c.multiversioned ? DB_REG_MULTIVERSION : 0;
    column_id("5");
    for (const Step& s : c.steps) {
      script.expect(s.sql);
      if (s.ora) script.fail(s.ora, "ORA failure");
    }
    EXPECT_EQ(DB_xml_column_truncate(&inst, &reg, u"BODY"), c.rc);
    // This case meets 2443 first and 54 later. The code left behind must be 54, so neither the
    // tolerated error nor the enables that follow may replace it.
    if (c.rc == QO_DB_IO_ERROR) EXPECT_EQ(inst.common.xerr.dbms_code, 54);
    next();
  }
  // No TRUNCATE or ALTER is scripted after this lookup, so the call has to stop at the empty
  // result.
  column_id(nullptr);
  EXPECT_EQ(DB_xml_column_truncate(&inst, &reg, u"BODY"), QO_NOT_XML_COLUMN);
  next();
}

// Load mode drops two indexes without an index table and seven with one; normal mode
// makes them again with the keyword's clauses, the text parameters quoted.
TEST_F(OraXmlMaintenanceTest, LoadAndNormalMode) {
  DB_XMLCOLUMN_INFO c{};
  c.column_id = 5;
  vyr::core::wcopy(c.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, u"XMLK");
  for (const char* name : {"xml_doc5_ix", "xmldocix5_tx"}) script.expect((std::string("DROP INDEX ") + name + " ").c_str());
  EXPECT_EQ(DB_xml_set_load_mode(&inst, &c), 0);
  next();

  // A non-zero index_id adds the five xmlix5 indexes to the two above. The names carry the column
  // id 5, not 41.
  c.index_id = 41;
  const char* all[] = {"xml_doc5_ix", "xmldocix5_tx", "xmlix5_id", "xmlix5_tg", "xmlix5_db", "xmlix5_tx", "xmlix5_st"};
  for (const char* name : all) script.expect((std::string("DROP INDEX ") + name + " ").c_str());
  EXPECT_EQ(DB_xml_set_load_mode(&inst, &c), 0);
  next();
  script.expect("DROP INDEX xml_doc5_ix ");
  script.expect("DROP INDEX xmldocix5_tx ");
  // This fails the second drop. index_id is still 41, yet the other five drops aren't scripted:
  // the run ends at the first error.
  script.fail(1418, "ORA-01418: specified index does not exist");
  EXPECT_EQ(DB_xml_set_load_mode(&inst, &c), QO_DB_IO_ERROR);
  next();

  // The first row gives xml_doc5_ix its clause, and the second serves both _tx indexes. The
  // remaining four are expected with PCTFREE 0 INITRANS 4 NOLOGGING, although the keyword has no
  // row for them.
  keyword("XMLK", {{"XMLK", "XML_DOC_INDEX", "PCTFREE 1"}, {"XMLK", "XML_IDX_INDEX_TEXT", "SYNC (ON COMMIT) X'"}});
  // The value ends in X', whose quote is doubled inside the literal and then followed by the
  // closing quote, giving three in a row.
  const std::string params = " PARAMETERS('SYNC (ON COMMIT) X''')";
  const std::string steps[] = {
      "CREATE INDEX xml_doc5_ix ON vyr_xml_doc5 (doc_property) PCTFREE 1",
      "CREATE INDEX xmldocix5_tx ON vyr_xml_doc5 (xml_doc_val) INDEXTYPE IS CTXSYS.CONTEXT" + params,
      "CREATE INDEX xmlix5_id ON vyr_xml_idx5 (VYR_XML_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
      "CREATE INDEX xmlix5_tg ON vyr_xml_idx5 (tag_id) PCTFREE 0 INITRANS 4 NOLOGGING",
      "CREATE INDEX xmlix5_db ON vyr_xml_idx5 (double_tag) PCTFREE 0 INITRANS 4 NOLOGGING",
      "CREATE INDEX xmlix5_tx ON vyr_xml_idx5 (text_tag) INDEXTYPE IS CTXSYS.CONTEXT" + params,
      "CREATE INDEX xmlix5_st ON vyr_xml_idx5 (string_tag) PCTFREE 0 INITRANS 4 NOLOGGING"};
  for (const std::string& s : steps) {
    script.expect(s.c_str());
    if (s.find("PARAMETERS") != std::string::npos) not_oracle().insert(s);
  }
  EXPECT_EQ(DB_xml_set_normal_mode(&inst, &c), 0);
  next();
}

}  // namespace
}  // namespace vyr::ora
