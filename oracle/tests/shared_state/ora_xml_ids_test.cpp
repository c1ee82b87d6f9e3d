// Document ids of XML columns over the scripted client: blocks of ten from the column's
// own generator, made by the table's owner after the stored ids when it is missing.
#include <gtest/gtest.h>

#include <string>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/common/id_generators.h"
#include "vyr/errors.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::xml_ids_test {

using vyr::ora::testing::OraInstanceTest;

OraSharedStateStore& store() {
  static OraSharedStateStore s;
  return s;
}

constexpr int32_t kColumnThree = vyr::common::kIdXmlBase + 3;

class OraXmlIdsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"MAP";
    inst.admin_schema = u"VYR";
  }
  int draw(int64_t* first, int64_t* obtained) {
    return store().registration_ids_get(&inst, u"", u"MAP", 7, kColumnThree, 400, first, obtained);
  }
};

TEST_F(OraXmlIdsTest, OneNextValueIsABlockOfTen) {
  script.expect("SELECT MAP.xml_doc3_id_generator.NEXTVAL FROM dual");
  script.row({"31"});
  int64_t first = 0, obtained = 0;
  ASSERT_EQ(draw(&first, &obtained), 0);
  EXPECT_EQ(first, 31);
  EXPECT_EQ(obtained, 10);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraXmlIdsTest, TheOwnerMakesAMissingGeneratorAfterTheStoredIds) {
  script.expect("SELECT MAP.xml_doc3_id_generator.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  script.expect("SELECT MAX(VYR_XML_ID) FROM MAP.vyr_xml_doc3");
  script.column("MAX", SQLT_NUM, 22, 0, -127);
  script.row({"40"});
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE MAP.xml_doc3_id_generator INCREMENT BY 10 START WITH 41 NOCYCLE NOCACHE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON MAP.xml_doc3_id_generator TO PUBLIC").c_str());
  script.expect("SELECT MAP.xml_doc3_id_generator.NEXTVAL FROM dual");
  script.row({"41"});
  int64_t first = 0, obtained = 0;
  ASSERT_EQ(draw(&first, &obtained), 0);
  EXPECT_EQ(first, 41);
  EXPECT_EQ(obtained, 10);
  EXPECT_EQ(script.faults(), "");
}

// Another user makes nothing; other kinds of ids and counts are not this generator's.
TEST_F(OraXmlIdsTest, RefusalsLeaveTheGeneratorAlone) {
  inst.current_user = u"ED";
  script.expect("SELECT MAP.xml_doc3_id_generator.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  int64_t first = 9, obtained = 9;
  EXPECT_EQ(draw(&first, &obtained), QO_DB_IO_ERROR);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(obtained, 0);
  EXPECT_EQ(store().registration_ids_get(&inst, u"", u"MAP", 7, kColumnThree, 0, &first, &obtained),
            QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(store().registration_ids_get(&inst, u"", u"MAP", 7, 2, 16, &first, &obtained), QO_FUNCTION_NOT_SUPPORTED);
  // Ids a block did not hand out are not given back.
  EXPECT_EQ(store().registration_ids_return(&inst, u"", u"MAP", 7, kColumnThree, 45, 6), 0);
  EXPECT_EQ(script.faults(), "");
}

// A restart of the column's ids makes its generator again, in the current user's schema.
TEST_F(OraXmlIdsTest, ARestartMakesTheGeneratorAgainAtItsBase) {
  // In the table owner's schema, also when the admin user resets it for the owner.
  for (const char16_t* user : {u"MAP", u"VYR"}) {
    inst.current_user = user;
    script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE MAP.xml_doc3_id_generator").c_str());
    script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE MAP.xml_doc3_id_generator INCREMENT BY 10 START WITH 1 NOCYCLE ").c_str());
    if (user[0] == u'M') {
      script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON MAP.xml_doc3_id_generator TO PUBLIC").c_str());
    } else {  // the owner's procedure grants on the owner's sequence
      script.expect(vyr::ora::testing::autonomous_ddl(
                        "CREATE PROCEDURE MAP.gs2p_XML_DOC3_ID_GENERATOR IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN /* "
                        "Wendal plsql */ EXECUTE IMMEDIATE 'GRANT SELECT ON XML_DOC3_ID_GENERATOR TO PUBLIC'; END;")
                        .c_str());
      script.expect("BEGIN /* Wendal plsql */ MAP.gs2p_XML_DOC3_ID_GENERATOR; END;");
      script.expect(vyr::ora::testing::autonomous_ddl("DROP PROCEDURE MAP.gs2p_XML_DOC3_ID_GENERATOR").c_str());
    }
    EXPECT_EQ(store().registration_ids_reset(&inst, u"", u"MAP", 7, kColumnThree, 1), 0);
  }
  inst.current_user = u"MAP";
  EXPECT_EQ(store().registration_ids_reset(&inst, u"", u"MAP", 7, 2, 1), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(script.faults(), "");
}

// The column's id by its name in any case; a registration without it has none.
TEST_F(OraXmlIdsTest, AColumnIsFoundByItsName) {
  const char* kRead =
      "SELECT column_id FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id AND UPPER(column_name) = "
      "UPPER(:column_name)";
  script.expect(kRead);
  script.binds({":registration_id 3/4=7; :column_name 1/6=doc"});
  script.row({"3"});
  int32_t id = 0;
  ASSERT_EQ(store().xml_column_id(&inst, 7, u"doc", &id), 0);
  EXPECT_EQ(id, 3);
  script.expect(kRead);
  script.binds({":registration_id 3/4=7; :column_name 1/10=notes"});
  script.column("COLUMN_ID", SQLT_NUM, 22, 38, 0);
  EXPECT_EQ(store().xml_column_id(&inst, 7, u"notes", &id), QO_NOT_XML_COLUMN);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace vyr::ora::xml_ids_test
