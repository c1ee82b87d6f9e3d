// Locators over the scripted client: reads by name, id and condition with their
// properties, and the delete that names the registrations losing their last locator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

std::string locator_text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

const std::string kSelect =
    "SELECT l.locator_id, l.name, l.owner, l.category, l.type, l.description, m.property, m.prop_value FROM "
    "VYR.LOCATORS l, VYR.METADATA m WHERE l.name = m.object_name(+) AND l.owner = m.object_owner(+) AND "
    "m.object_type(+) = 2";

class OraLocatorTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
  }
  void columns() {
    for (const char* c : {"LOCATOR_ID", "NAME", "OWNER", "CATEGORY", "TYPE", "DESCRIPTION", "PROPERTY", "PROP_VALUE"})
      script.column(c, SQLT_CHR, 512);
  }
  static void release(DB_LOCATOR_INFO* r) {
    std::free(r->property_names);
    std::free(r->property_values);
  }
};

TEST_F(OraLocatorTest, OneLocatorByNameWithItsPropertiesInOrder) {
  script.expect((kSelect + " AND l.name = :name AND l.owner = :owner ORDER BY m.record_id").c_str());
  columns();
  script.binds({":name 1/10=roads; :owner 1/10=SCOTT"});
  script.row({"3", "roads", "SCOTT", "address", "1", nullptr, "STREET", "MAIN"});
  script.row({"3", "roads", "SCOTT", "address", "1", nullptr, "CITY", nullptr});
  DB_LOCATOR_INFO r;
  ASSERT_EQ(DB_locator_get_info(&inst, u"roads", &r), 0);
  EXPECT_EQ(r.locator_id, 3);
  EXPECT_EQ(locator_text(r.category), "address");
  EXPECT_EQ(locator_text(r.description), "");
  ASSERT_EQ(r.property_count, 2);
  EXPECT_EQ(locator_text(r.property_names[1]), "CITY");
  EXPECT_EQ(locator_text(r.property_values[0]), "MAIN");
  EXPECT_EQ(locator_text(r.property_values[1]), "") << "a NULL value reads empty";
  release(&r);

  // An owner before the last dot is upper-cased unless quoted; a missing locator -275.
  struct Case {
    const char16_t* name;
    const char* binds;
  } cases[] = {{u"ed.roads", ":name 1/10=roads; :owner 1/4=ED"},
               {u"\"Ed\".roads", ":name 1/10=roads; :owner 1/8=\"Ed\""},
               {u"a.b.roads", ":name 1/10=roads; :owner 1/6=A.B"}};
  for (const Case& c : cases) {
    script.expect((kSelect + " AND l.name = :name AND l.owner = :owner ORDER BY m.record_id").c_str());
    columns();
    script.binds({c.binds});
    EXPECT_EQ(DB_locator_get_info(&inst, c.name, &r), QO_LOCATOR_NOEXIST);
  }
  script.expect((kSelect + " AND l.locator_id = :locator_id ORDER BY m.record_id").c_str());
  columns();
  script.binds({":locator_id 3/4=9"});
  EXPECT_EQ(DB_locator_get_info_by_id(&inst, 9, &r), QO_LOCATOR_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraLocatorTest, TheListGroupsPropertiesByLocatorUnderACheckedCondition) {
  DB_LOCATOR_INFO* list = nullptr;
  int32_t count = 0;
  EXPECT_EQ(DB_locator_get_info_list(&inst, u"1=1) OR (1=1", &list, &count), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_locator_get_info_list(&inst, u"type = 1; DROP TABLE x", &list, &count), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(script.statements(), "");

  script.expect((kSelect + " AND (type = 1) ORDER BY l.locator_id, m.record_id").c_str());
  columns();
  script.row({"3", "roads", "SCOTT", "address", "1", "streets", "STREET", "MAIN"});
  script.row({"3", "roads", "SCOTT", "address", "1", "streets", "CITY", "OSLO"});
  script.row({"5", "rivers", "ED", "water", "1", nullptr, nullptr, nullptr});
  ASSERT_EQ(DB_locator_get_info_list(&inst, u"where type = 1", &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].property_count, 2);
  EXPECT_EQ(locator_text(list[0].property_values[1]), "OSLO");
  EXPECT_EQ(list[1].property_count, 0);
  EXPECT_EQ(list[1].property_names, nullptr);
  EXPECT_EQ(locator_text(list[1].description), "") << "not the record before's";
  for (int32_t i = 0; i < count; ++i) release(&list[i]);
  std::free(list);

  script.expect((kSelect + " ORDER BY l.locator_id, m.record_id").c_str());
  columns();
  ASSERT_EQ(DB_locator_get_info_list(&inst, nullptr, &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraLocatorTest, ADeleteNamesTheTablesThatLoseTheirLastLocator) {
  script.expect(
      "SELECT registration_id, table_name, owner FROM VYR.table_registry WHERE (table_name, owner) IN (SELECT "
      "object_name, object_owner FROM VYR.METADATA WHERE object_type = 1 AND class_name = 'VYR internal' AND property "
      "= 'Locator ID' AND prop_value = :locator_id)");
  script.column("REGISTRATION_ID", SQLT_NUM, 22, 38, 0);
  script.column("TABLE_NAME", SQLT_CHR, 320);
  script.column("OWNER", SQLT_CHR, 64);
  script.binds({":locator_id 1/2=3"});
  script.row({"11", "ROADS", "SCOTT"});
  script.row({"12", "RIVERS", "ED"});
  const char* others =
      "SELECT record_id FROM VYR.METADATA WHERE object_name = :object_name AND object_owner = :object_owner AND "
      "object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value != :locator_id";
  script.expect(others);
  script.column("RECORD_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":object_name 1/10=ROADS; :object_owner 1/10=SCOTT; :locator_id 1/2=3"});
  script.expect(others);
  script.column("RECORD_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":object_name 1/12=RIVERS; :object_owner 1/4=ED; :locator_id 1/2=3"});
  script.row({"40"});  // RIVERS keeps another locator
  script.expect("BEGIN /* Wendal plsql */ VYR.locator_util.delete_locator (:locator_id); :sql_code := "
                "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
                "END;");
  script.binds({":locator_id 3/4=3; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "0");
  int32_t* ids = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_sp_vyrlocators_def_delete(&inst, 3, &ids, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], 11);
  std::free(ids);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

std::string locator_insert(const char* proc) {
  return std::string("DECLARE locator  VYR.locator_util.locator_record_t; BEGIN /* Wendal plsql */ locator.locator_id "
                     ":= :locator_id; locator.name := :name; locator.owner := :owner; locator.category := :category; "
                     "locator.type := :type; locator.description := :description; VYR.locator_util.") +
         proc +
         " (locator,                            :num_properties,                            :record_id_list,      "
         "                      :property_list,                            :value_list); :sql_code := "
         "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
}

TEST_F(OraLocatorTest, InsertAndUpdateHandTheListsToThePackage) {
  DB_LOCATOR_INFO l{};
  l.locator_id = 3;
  l.type = 1;
  vyr::core::wcopy(l.name, DB_LOCATOR_NAME_LEN, u"roads");
  vyr::core::wcopy(l.owner, DB_LOCATOR_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(l.category, DB_LOCATOR_NAME_LEN, u"address");
  // Without properties: one NULL element in each list.
  script.expect(locator_insert("insert_locator").c_str());
  script.binds({":locator_id 3/4=3; :name 5/12=roads; :owner 5/12=SCOTT; :category 5/16=address; :type 3/4=1; "
                ":description 5/2=<null>; :num_properties 3/4=0; :record_id_list 3/4=[<null>]; :property_list "
                "5/64=[<null>]; :value_list 5/510=[<null>]; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_sp_vyrlocators_def_insert(&inst, &l, nullptr, nullptr, nullptr), 0);

  l.property_count = 2;
  const int32_t ids[] = {21, 22};
  const VYRWCHAR* names[] = {u"STREET", u"CITY"};
  const VYRWCHAR* values[] = {u"MAIN", u""};
  script.expect(locator_insert("update_locator").c_str());
  script.binds({":locator_id 3/4=3; :name 5/12=roads; :owner 5/12=SCOTT; :category 5/16=address; :type 3/4=1; "
                ":description 5/2=<null>; :num_properties 3/4=2; :record_id_list 3/4=[21,22]; :property_list "
                "5/64=[STREET,CITY]; :value_list 5/510=[MAIN,<null>]; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "-20001");
  EXPECT_EQ(DB_sp_vyrlocators_def_update(&inst, &l, ids, names, values), -1) << "the package's refusal";
  EXPECT_EQ(locator_text(inst.common.xerr.message), "Error executing stored procedure vyr.locator_util.update_locator");
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
