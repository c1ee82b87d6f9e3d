// Orphan shapes of a binary layer deleted over the scripted client: without and with an
// adds table and a log file (a dedicated data table without a bind, a shared one bound
// by its data id), the commit flag, and a failure of the feature rows that leaves the
// grid rows alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_layer_orphans.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

class OraLayerOrphansTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    l.layer_id = 7;
    l.eflags = 0x1000000 | 0x10;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  QO_LAYER l{};
};

std::string orphans(const char* t, const char* key, const std::string& log, bool adds) {
  std::string s = std::string("DELETE FROM ") + t + " WHERE " + log +
                  "NOT EXISTS (SELECT SHAPE FROM GIS.ROADS WHERE GIS.ROADS.SHAPE = " + t + "." + key + ")";
  if (adds) s += std::string(" AND  NOT EXISTS (SELECT SHAPE FROM GIS.A4 WHERE GIS.A4.SHAPE = ") + t + "." + key + ")";
  return s;
}

TEST_F(OraLayerOrphansTest, FeatureRowsThenGridRows) {
  struct Case {
    const char* what;
    bool adds, commit;
    int commits;
  } cases[] = {{"the caller's transaction keeps them", false, false, 0}, {"each committed, adds kept", true, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(orphans("F7", "fid", "", c.adds).c_str());
    script.expect(orphans("S7", "sp_fid", "", c.adds).c_str());
    EXPECT_EQ(db_layer_delete_orphan_shapes(&inst, l, c.adds ? 4 : 0, nullptr, c.commit), 0);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, c.commits);
    script.reset();
  }
  // The native kinds keep their shapes in the business table.
  QO_LAYER sdo = l;
  sdo.eflags = 0x8000000;
  EXPECT_EQ(db_layer_delete_orphan_shapes(&inst, sdo, 0, nullptr, true), 0);
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraLayerOrphansTest, TheIdsOfALogFile) {
  DB_LOGFILE_INFO shared{};
  shared.data_id = 55;
  vyr::core::wcopy(shared.name, DB_LOG_NAME_LEN, u"GIS.SEL");
  const std::string log = "fid IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE logfile_data_id = :logfile_data_id) AND ";
  script.expect(orphans("F7", "fid", log, false).c_str());
  script.binds({":logfile_data_id 3/4=55"});
  const std::string grid_log =
      "sp_fid IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE logfile_data_id = :logfile_data_id) AND ";
  script.expect(orphans("S7", "sp_fid", grid_log, false).c_str());
  script.binds({":logfile_data_id 3/4=55"});
  EXPECT_EQ(db_layer_delete_orphan_shapes(&inst, l, 0, &shared, false), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A data table of its own holds only this log file's ids: no data id, a blank.
  DB_LOGFILE_INFO own = shared;
  own.flags = DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME;
  vyr::core::wcopy(own.data_table, DB_LOG_PART_LEN, u"SEL_IDS");
  script.expect(orphans("F7", "fid", "fid IN (SELECT vyr_row_id FROM SEL_IDS  ) AND ", false).c_str());
  script.expect(orphans("S7", "sp_fid", "sp_fid IN (SELECT vyr_row_id FROM SEL_IDS  ) AND ", false).c_str());
  EXPECT_EQ(db_layer_delete_orphan_shapes(&inst, l, 0, &own, false), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A failure of the feature rows leaves the grid rows alone.
  script.expect(orphans("F7", "fid", "", false).c_str());
  script.fail(1013, "ORA-01013: user requested cancel");
  EXPECT_EQ(db_layer_delete_orphan_shapes(&inst, l, 0, nullptr, false), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_layer_delete_orphan_shapes (7) Execute  error (1013)."), std::string::npos);
  EXPECT_NE(log_text().find("Error when deleting orphan shapes from the feature table."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
