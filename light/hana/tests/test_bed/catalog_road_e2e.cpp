// A client's catalogue road through the SAP HANA build and its server pairing: it lists
// the tables with their spatial columns, asks a column's shape type and the predicate
// text of a spatial filter, reads the indexes of a table, renames it and asks the next
// value of its identity column. The statements the server sends are the bed's script.
#include <vyr/client/query.h>
#include <vyr/client/table.h>

#include "server_e2e_fixture.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(CatalogRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(CatalogRoad)() {
    need({"DB_table_list_tables", "DB_table_get_shape_type", "DB_connection_get_spatial_filter_sql",
          "DB_table_describe_indexes", "DB_table_rename", "DB_table_get_next_aincr_id"});
  }
};

TEST_F(VYR_ON_BED(CatalogRoad), ListProbeFilterIndexesRenameAndIdentity) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());

  std::vector<vc::ListedTable> tables;
  ASSERT_EQ(0, vc::table_list_tables(c, 0x8, &tables));
  ASSERT_EQ(2u, tables.size());
  EXPECT_EQ(u"EDITOR1.PLACES", tables[0].name);
  EXPECT_EQ(u"HOME", tables[0].spatial_column);
  EXPECT_EQ(u"WORK", tables[1].spatial_column);

  vc::ShapeType shape;
  ASSERT_EQ(0, vc::table_get_shape_type(c, u"places", u"HOME", &shape));
  EXPECT_EQ(1, shape.values[0]);
  EXPECT_EQ(4326, shape.values[1]);

  std::u16string filter;
  ASSERT_EQ(0, vc::spatial_filter_sql_get(c, u"HOME", 12, 0, u"", &filter));
  EXPECT_EQ(u" HOME.ST_IntersectsRect(ST_GeomFromEWKT(?), ST_GeomFromEWKT(?)) = 1 ", filter);
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::spatial_filter_sql_get(c, u"HOME", 10, 2, u"", &filter));

  std::vector<vc::IndexInfo> indexes;
  ASSERT_EQ(0, vc::table_describe_indexes(c, u"places", &indexes));
  ASSERT_EQ(1u, indexes.size());
  EXPECT_EQ(u"PLACES_PK", indexes[0].name);
  EXPECT_EQ(1, indexes[0].unique);

  ASSERT_EQ(0, vc::table_rename(c, u"EDITOR1.PLACES", u"SPOTS"));
  int64_t next = 0;
  ASSERT_EQ(0, vc::table_get_next_aincr_id(c, u"spots", true, &next));
  EXPECT_EQ(42, next);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace

// Names too long for the build: refused before any statement.
#include "vyr/light/testing/long_names_e2e.h"
