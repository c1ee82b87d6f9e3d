// A client's session through the Altibase build and its reduced server pairing: the
// built-in DEFAULT version and the versioning the server does not serve, the predicate
// text of a spatial filter, and the definition of the unknown system. The statements the
// server sends are the bed's script.
#include <string>

#include <vyr/client/catalog.h>
#include <vyr/client/query.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(SessionRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(SessionRoad)() { need({"DB_connection_get_spatial_filter_sql", "DB_connection_get_srtext"}); }
};

TEST_F(VYR_ON_BED(SessionRoad), VersionFilterAndReferences) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());

  DB_VERSION_INFO v{};
  ASSERT_EQ(0, vc::version_get_by_name(c, u"default", &v));
  EXPECT_EQ(std::u16string(u"DEFAULT"), v.name);
  EXPECT_EQ(std::u16string(u"VYR"), v.owner);
  EXPECT_EQ(1, v.version_id);
  EXPECT_EQ(QO_VERSION_NOEXIST, vc::version_get_by_name(c, u"edits", &v));
  DB_VERSION_INFO made{};
  EXPECT_EQ(QO_REDUCED_BUILD, vc::version_create(c, v, 1, &made));
  DB_STATE_INFO state{};
  EXPECT_EQ(QO_REDUCED_BUILD, vc::state_get_by_id(c, 0, true, &state));

  std::u16string filter;
  ASSERT_EQ(0, vc::spatial_filter_sql_get(c, u"SHAPE", 13, 8, u"T*F**F***", &filter));
  EXPECT_EQ(u"RELATE( GEOMFROMWKB(?), SHAPE, 'T*F**F***' ) AND (? IS NOT NULL)", filter);
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::spatial_filter_sql_get(c, u"SHAPE", 10, 2, u"", &filter));

  std::string srtext;
  ASSERT_EQ(0, vc::srtext_get(c, 0, &srtext));
  EXPECT_EQ("UNKNOWN", srtext);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace

// The main road on the bed's model: the shape column's kind, the search shape as WKB or
// text, the reduced server, the codes of a table made twice and of a row without its key,
// what the DBMS keeps of a client's point, and whether the insert stream is told its units
// before its set-up.
#define VYR_LIGHT_ROAD_TRAITS \
  lightroad::RoadTraits { 13, false, true, QO_OBJECT_EXISTS, QO_DB_IO_ERROR, "MULTIPOINT", false }
#include "vyr/light/testing/main_road_e2e.h"
#undef VYR_LIGHT_ROAD_TRAITS
