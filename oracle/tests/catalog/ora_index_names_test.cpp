// The catalogue lookups of index names, over the scripted Oracle client.
#include <string>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_object_names.h"
#include "vyr/errors.h"

namespace ora_index_names_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

using OraIndexNamesTest = OraInstanceTest;

constexpr const char* kSdoIndexTable =
    "SELECT sdo_index_table FROM all_sdo_index_metadata asim, all_ind_columns aic WHERE asim.sdo_index_owner = "
    "aic.index_owner AND asim.sdo_index_name = aic.index_name AND aic.index_owner = :owner AND aic.table_name = "
    ":table_name AND column_name = :column_name";

// Each lookup is scripted first (statement, binds, then a row or an error) and only then called.
// The table runs the first lookup through its three outcomes, and the two others are tried on a
// found row alone.
TEST_F(OraIndexNamesTest, LookupsAnswerTheNameNoRowOrTheDbmsError) {
  struct Case {
    const char* what;
    const char* row;  // nullptr: no row
    int ora;          // the lookup fails with this code
    int rc;
    const char* name;
  } cases[] = {
      {"found", "MDRT_1A2B$", 0, 0, "MDRT_1A2B$"},
      {"no row", nullptr, 0, 1403, "kept"},
      {"refused", nullptr, 942, QO_DB_IO_ERROR, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one instance, so a code left by an earlier case could be taken for this
    // one's in the dbms_code check.
    vyr_xerr_clear(&inst.common.xerr);
    script.expect(kSdoIndexTable);
    // A quoted owner is bound without its quotes.
    script.binds({":owner 5/8=Gis", ":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    // With neither a row nor an error scripted, the statement yields nothing, which is the "no
    // row" case.
    if (c.row) script.row({c.row});
    if (c.ora) script.fail(c.ora, "table or view does not exist");
    // The preset text shows that a lookup without a result leaves the caller's name alone.
    Name name = u"kept";
    EXPECT_EQ(db_get_sdo_index_table_name(&inst, u"\"Gis\"", u"ROADS", u"SHAPE", &name), c.rc);
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), c.name);
    // No row is told by the return code 1403 alone and dbms_code stays 0; a refusal returns
    // QO_DB_IO_ERROR and keeps 942 here.
    EXPECT_EQ(inst.common.xerr.dbms_code, c.ora);
  }

  script.expect(
      "select upper(substr(atc.column_name,1,6))||'_'||ao.object_id||'_'||atc.column_id||'_SIDX' from user_objects "
      "ao, user_tab_columns atc where ao.object_name = atc.table_name and atc.table_name = :table_name and "
      "atc.column_name = :column_name");
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  // The query builds this name itself: SHAPE, object id 70123 and column id 3 give
  // SHAPE_70123_3_SIDX.
  script.row({"SHAPE_70123_3_SIDX"});
  Name name;
  ASSERT_EQ(db_get_spatial_index_name(&inst, u"ROADS", u"SHAPE", &name), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "SHAPE_70123_3_SIDX");

  script.expect(
      "select ai.index_name from all_indexes ai,all_ind_columns aic where ai.index_name = aic.index_name and ai.owner "
      "= aic.index_owner and aic.index_owner = :owner_name and aic.table_name = :table_name and aic.column_name = "
      ":column_name and ai.index_type = :index_type");
  // The caller passes no index type; the lookup binds DOMAIN itself.
  script.binds({":owner_name 5/8=GIS", ":table_name 5/12=ROADS", ":column_name 5/12=SHAPE", ":index_type 5/14=DOMAIN"});
  script.row({"ROADS_SHAPE_IDX"});
  // The name still holds the spatial index's, so the lookup must overwrite it.
  ASSERT_EQ(db_get_domain_index_name(&inst, u"GIS", u"ROADS", u"SHAPE", &name), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(name), "ROADS_SHAPE_IDX");
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_index_names_test
