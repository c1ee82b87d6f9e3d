// The tables that hang on a registration over the scripted client: each candidate
// probed by a describe, one the DBMS refuses left out, the names bare; XML columns read
// from the admin schema's table; the kinds the back-end cannot look up answer so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

class OraDependentTablesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    inst.admin_schema = u"VYR";
    reg.registration_id = 7;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  }
  // A probe the DBMS describes, or refuses as a missing table.
  void probe(const std::string& table, bool there) {
    script.expect(("SELECT count(*) FROM " + table + " ").c_str());
    script.column("COUNT(*)", SQLT_NUM, 22, 0, -127);
    if (!there) script.fail(942, "ORA-00942: table or view does not exist");
  }
  // The call's answer and the names it listed, joined by ','.
  std::string listed(int* rc) {
    VYRWCHAR** names = nullptr;
    int32_t count = 0;
    *rc = DB_registration_get_dependent_tables(&inst, &reg, u"PARCELS", &names, &count);
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
      out += (i ? "," : "") + vyr::core::narrow(names[i]);
      std::free(names[i]);
    }
    std::free(names);
    return out;
  }
  DB_REGINFO reg{};
};

TEST_F(OraDependentTablesTest, EachKindsTablesThatExistByBareName) {
  struct Case {
    const char* what;
    int32_t flags;
    bool adds, deletes;
    std::vector<int64_t> xml_ids;
    const char* listed;
  } cases[] = {
      {"a versioned table: both delta tables", DB_REG_MULTIVERSION, true, true, {}, "A7,D7"},
      {"the deletes table gone: left out", DB_REG_MULTIVERSION, true, false, {}, "A7"},
      {"XML columns: each column's document and index tables", DB_REG_XML, false, false, {3, 4},
       "vyr_xml_doc3,vyr_xml_idx3,vyr_xml_doc4,vyr_xml_idx4"},
      {"a plain table: none", 0, false, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reg.object_flags = 0x3 | c.flags;
    if (c.flags & DB_REG_MULTIVERSION) {
      probe("GIS.A7", c.adds);
      probe("GIS.D7", c.deletes);
    }
    if (c.flags & DB_REG_XML) {
      script.expect("SELECT column_id FROM VYR.vyr_xml_columns WHERE registration_id = 7");
      script.column("COLUMN_ID", SQLT_NUM, 22, 38, 0);
      for (int64_t id : c.xml_ids) script.row({std::to_string(id).c_str()});
      for (int64_t id : c.xml_ids)
        for (const char* kind : {"doc", "idx"}) probe("GIS.vyr_xml_" + std::string(kind) + std::to_string(id), true);
    }
    int rc = -1;
    EXPECT_EQ(c.listed, listed(&rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A raster column's tables come from its catalogue row: a table the catalogue does not
// know answers as the lookup does, nothing probed.
TEST_F(OraDependentTablesTest, ARasterColumnAnswersAsItsLookup) {
  reg.object_flags = 0x3 | DB_REG_RASTER;
  script.expect(
      "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
      "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN "
      "VYR.spatial_references b ON a.srid = b.srid WHERE owner = :owner AND table_name = :table_name");
  script.binds({":owner 1/6=GIS", ":table_name 1/14=PARCELS"});
  for (int i = 1; i <= 23; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 200);
  int rc = 0;
  EXPECT_EQ("", listed(&rc));
  EXPECT_EQ(rc, QO_NO_RASTER_COLUMN);
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
