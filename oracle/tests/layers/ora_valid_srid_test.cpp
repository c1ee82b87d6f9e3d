// The srid a coordinate reference is stored under, over the scripted client: refusals
// before any statement, an SDO_GEOMETRY system's factory code taken when the DBMS knows
// it, and a system without a code looked up by its text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../statement/ora_test_instance.h"
#include "layers/ora_valid_srid.h"
#include "vyr/backend/layers.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace {

using namespace vyr::ora;

class OraValidSridTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -180, -90, 1e6, 0, 1, 0, 1), 0);
  }
  void TearDown() override {
    db_coordref_free_with_text(ref);
    OraInstanceTest::TearDown();
  }
  void text(const char* definition) { std::strncpy(ref->description, definition, 1023); }
  KxCoordRef* ref = nullptr;
  int32_t srid = 0;
};

TEST_F(OraValidSridTest, RefusalsBeforeAnyStatement) {
  text("EPSG:4326");
  EXPECT_EQ(db_connection_valid_srid(&inst, 5, ref, &srid), QO_UNSUPPORTED_STORAGE);
  EXPECT_EQ(srid, -999);
  text("");
  EXPECT_EQ(db_connection_valid_srid(&inst, 4, ref, &srid), QO_COORDSYS_UNKNOWN);
  KxCoordRef* idle = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&idle, 1024), 0);
  EXPECT_EQ(db_connection_valid_srid(&inst, 4, idle, &srid), QO_COORDREF_INACTIVE);
  db_coordref_free_with_text(idle);
  // The export without the layers code's search set at the open.
  EXPECT_EQ(DB_connection_get_valid_srid(&inst, 4, ref, &srid), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraValidSridTest, SdoGeometryFactoryCodeTheDbmsKnows) {
  inst.valid_srid = &db_connection_valid_srid;
  text("EPSG:4326");
  script.expect("select 1 from MDSYS.SDO_COORD_REF_SYSTEM where srid = :srid");
  script.binds({":srid 3/4=4326"});
  script.column("1", SQLT_NUM, 22);
  script.row({"1"});
  ASSERT_EQ(DB_connection_get_valid_srid(&inst, 4, ref, &srid), 0);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(script.faults(), "");
}

// A system of no factory code under any authority: the DBMS's system of the same text,
// and -999 (no failure) when it has none.
TEST_F(OraValidSridTest, SdoGeometrySystemWithoutCodeByItsText) {
  text("+proj=longlat +ellps=GRS80");
  for (const char* found : {"8260", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(found ? found : "none");
    script.expect("SELECT srid from MDSYS.CS_SRS WHERE wktext = :srtext");
    script.binds({":srtext 1/52=+proj=longlat +ellps=GRS80"});
    script.column("SRID", SQLT_NUM, 22, 38, 0);
    if (found) script.row({found});
    ASSERT_EQ(db_connection_valid_srid(&inst, 4, ref, &srid), 0);
    EXPECT_EQ(srid, found ? 8260 : -999);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

}  // namespace
