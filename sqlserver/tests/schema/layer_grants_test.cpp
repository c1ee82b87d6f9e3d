// The admin user's SELECT on a layer's business table, granted and revoked with the
// stored names as identifiers.
#include "../mss_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"

namespace {

using msstest::Scripted;
using MssLayerGrants = Scripted;

TEST_F(MssLayerGrants, AdminSelectGrantedAndRevoked) {
  open_ready();
  QO_LAYER layer{};
  vyr::core::wcopy(layer.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"gis");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"odd]name");
  odbc_.expect("GRANT SELECT ON [gis].[odd]]name] TO [vyr]");
  ASSERT_EQ(DB_layer_grant_vyr_privileges(inst_, &layer, 1), 0);
  // Revoking what was never granted leaves the wanted state.
  odbc_.expect("REVOKE SELECT ON [gis].[odd]]name] FROM [vyr]");
  odbc_.fail("42000", 3358, "no such grant");
  ASSERT_EQ(DB_layer_grant_vyr_privileges(inst_, &layer, 0), 0);
  layer.owner[0] = 0;
  EXPECT_EQ(DB_layer_grant_vyr_privileges(inst_, &layer, 1), QO_INVALID_NAME);
}

}  // namespace
