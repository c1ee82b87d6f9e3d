// srid 0 of the ST_Geometry type: made only when missing, with its fixed values and the
// projection library's texts bound, renumbered 0 after the trigger numbered it, and the
// engine's own srid-0 row only where its table exists.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "spatial_ref/ora_stgeom_srid0.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

class OraStgeomSrid0Test : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  void model(bool present, std::string sql_code = "0") {
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [=, this](vyr::oci::ScriptedCall& c) {
                   // Only the probe of the engine's table is described alone.
                   if (c.describe_only && c.sql.rfind("SELECT * FROM", 0) != 0) return;
                   sent.push_back(c.sql);
                   bound.push_back(c.bound);
                   if (c.sql.rfind("select 1 from VYR.st_spatial_references", 0) == 0) {
                     if (present) c.rows.push_back({"1"});
                   } else if (c.sql.find("st_spref_util") != std::string::npos) {
                     c.output(":SRID_OUT", "300007");
                     c.output(":SQL_CODE", sql_code);
                     if (sql_code != "0") c.output(":ERROR_STRING", "ORA-20040: srid in use");
                   } else if (c.sql.rfind("SELECT * FROM", 0) == 0) {
                     c.error = 942;
                     c.error_message = "table or view does not exist";
                   }
                 },
                 true);
  }
  std::vector<std::string> sent;
  std::vector<std::map<std::string, std::string>> bound;
};

TEST_F(OraStgeomSrid0Test, MadeOnlyWhenMissingWithItsFixedValues) {
  model(true);
  EXPECT_EQ(db_stgeom_create_srid0(&inst), 0);
  EXPECT_EQ(sent, std::vector<std::string>{"select 1 from VYR.st_spatial_references where srid = 0"});

  sent.clear();
  bound.clear();
  script.discard();
  model(false);
  EXPECT_EQ(db_stgeom_create_srid0(&inst), 0);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[1].rfind("DECLARE spref VYR.st_spref_util.spatial_ref_record_t; BEGIN /* Wendal plsql */ "
                          "spref.sr_name := :sr_name; spref.srid := :srid; spref.x_offset := :x_offset; ",
                          0),
            0u)
      << sent[1];
  EXPECT_NE(sent[1].find("spref.description := :description; VYR.st_spref_util.insert_spref(spref, :srid_out); "
                         ":sql_code := VYR.st_type_user.QO_SUCCESS;"),
            std::string::npos)
      << sent[1];
  const std::map<std::string, std::string>& b = bound[1];
  EXPECT_EQ(b.at(":SR_NAME"), "GCS_WGS_1984");
  EXPECT_EQ(b.at(":SRID"), "0");
  EXPECT_EQ(b.at(":CS_ID"), "4326");
  EXPECT_EQ(b.at(":CS_TYPE"), "GEOGRAPHIC");
  EXPECT_EQ(b.at(":DESCRIPTION"), "Default Spatial Reference SRID 0");
  EXPECT_EQ(b.at(":CS_NAME"), b.at(":ORGANIZATION"));
  EXPECT_NE(b.at(":CS_NAME"), "");
  EXPECT_EQ(b.at(":DEFINITION").rfind("GEOGCS[", 0), 0u) << b.at(":DEFINITION");
  for (const auto& [name, value] : std::map<std::string, double>{{":X_OFFSET", -400},
                                                                {":Y_OFFSET", -400},
                                                                {":XYUNITS", 1e9},
                                                                {":Z_OFFSET", -100000},
                                                                {":Z_SCALE", 10000},
                                                                {":M_OFFSET", -100000},
                                                                {":M_SCALE", 10000},
                                                                {":MIN_X", -180},
                                                                {":MAX_X", 180},
                                                                {":MIN_Y", -90},
                                                                {":MAX_Y", 90},
                                                                {":MIN_Z", 0},
                                                                {":MAX_M", 0}})
    EXPECT_DOUBLE_EQ(std::stod(b.at(name)), value) << name;
  EXPECT_EQ(sent[2], "update VYR.st_spatial_references set srid = 0 where srid = 300007");
  // Without the engine's own table there is no second row to make.
  EXPECT_EQ(sent.back().rfind("SELECT * FROM", 0), 0u) << sent.back();
}

TEST_F(OraStgeomSrid0Test, ThePackagesFailureIsItsProductCode) {
  model(false, "-20040");
  EXPECT_EQ(db_stgeom_create_srid0(&inst), -40);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
            "Error executing stored procedure VYR.spref_util.insert_spatial_ref");
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-20040: srid in use");
}

// One default reference per coordinate system the core library knows, none for the
// others, then the unknown system's 300000; each with its values bound.
TEST_F(OraStgeomSrid0Test, DefaultReferencesForTheKnownSystemsAndTheUnknownOne) {
  std::string failing_code = "0";
  script.model([](const std::string&, std::vector<std::string>* columns) {
                 *columns = {"ID", "DEFINITION", "NAME", "TYPE", "ORGANIZATION", "DESCRIPTION"};
                 return true;
               },
               [&](vyr::oci::ScriptedCall& c) {
                 sent.push_back(c.sql);
                 bound.push_back(c.bound);
                 if (c.sql.rfind("SELECT ID,DEFINITION", 0) == 0) {
                   c.rows = {{"4326", "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                                      "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]",
                              "GCS_WGS_1984", "GEOGRAPHIC", "EPSG", "WGS 84"},
                             {"299999", "LOCAL_CS[\"x\"]", "nowhere", "UNSPECIFIED", "<null>", "<null>"}};
                 } else if (c.sql.find("st_spref_util") != std::string::npos) {
                   c.output(":SQL_CODE", bound.back().at(":SRID") == "300000" ? "0" : failing_code);
                   if (failing_code != "0") c.output(":ERROR_STRING", "ORA-20040: srid in use");
                 }
               });
  const int commits = script.counts().commits;
  EXPECT_EQ(db_stgeom_create_default_sprefs(&inst), 0);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "SELECT ID,DEFINITION,NAME,TYPE,ORGANIZATION,DESCRIPTION FROM VYR.ST_COORDINATE_SYSTEMS WHERE ID "
                     ">= :min_id AND ID <= :max_id");
  EXPECT_EQ(bound[0].at(":MIN_ID"), "2000");
  EXPECT_EQ(bound[0].at(":MAX_ID"), "300000");
  EXPECT_NE(sent[1].find("spref.x_offset := :falsex; spref.y_offset := :falsey; spref.xyunits := :xyunits; "
                         "spref.z_offset := :falsez; spref.z_scale := :zunits; spref.m_offset := :falsem; "
                         "spref.m_scale := :munits;"),
            std::string::npos)
      << sent[1];
  EXPECT_NE(sent[1].find("insert_spref(spref);"), std::string::npos) << sent[1];
  const auto& wgs = bound[1];
  EXPECT_EQ(wgs.at(":SRID"), "4326");
  EXPECT_EQ(wgs.at(":CS_ID"), "4326");
  EXPECT_EQ(wgs.at(":SR_NAME"), "GCS_WGS_1984");
  EXPECT_EQ(wgs.at(":ORGANIZATION"), "EPSG");
  EXPECT_EQ(wgs.at(":DESCRIPTION"), "WGS 84");
  EXPECT_DOUBLE_EQ(std::stod(wgs.at(":FALSEX")), -400);
  EXPECT_DOUBLE_EQ(std::stod(wgs.at(":XYUNITS")), 1e9);
  EXPECT_DOUBLE_EQ(std::stod(wgs.at(":MIN_X")), 9.999e35);
  EXPECT_DOUBLE_EQ(std::stod(wgs.at(":MAX_M")), -9.999e35);
  const auto& unknown = bound[2];
  EXPECT_EQ(unknown.at(":SRID"), "300000");
  EXPECT_EQ(unknown.at(":SR_NAME"), "Unknown_CoordSys");
  EXPECT_EQ(unknown.at(":CS_TYPE"), "UNSPECIFIED");
  EXPECT_EQ(unknown.at(":DEFINITION"), "UNKNOWN");
  EXPECT_EQ(unknown.at(":DESCRIPTION"), "Wendal SpRef");
  EXPECT_DOUBLE_EQ(std::stod(unknown.at(":FALSEX")), -450359962737.05);
  EXPECT_DOUBLE_EQ(std::stod(unknown.at(":ZUNITS")), 1);
  EXPECT_EQ(script.counts().commits - commits, 1);

  // A failing insert is the package's code; the unknown system is not added then.
  sent.clear();
  bound.clear();
  failing_code = "-20040";
  EXPECT_EQ(db_stgeom_create_default_sprefs(&inst), -40);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
            "Error executing stored procedure VYR.spref_util.insert_spatial_ref");
}

}  // namespace
}  // namespace vyr::ora
