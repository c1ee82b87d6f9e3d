// A client's insert through the Netezza build and its server pairing: the table without
// registration described by its named columns, its shape column handed the stream's own
// layer, and a row with its shape written in the spatial package's binary form. The
// stream's statements run on a DBMS connection of its own. (The query road with a
// spatial filter is the server suite's SqlQuery case, scripted by the bed.) Then the main
// road of the light builds, on the bed's model.
#include <vyr/client/edit.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(InsertRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(InsertRoad)() {
    need({"DB_stream_init_insert_noreg_table", "DB_table_get_column_defs", "DB_stream_init_array_insert",
          "DB_stream_execute_insert_table"});
  }
};

TEST_F(VYR_ON_BED(InsertRoad), ARowWithItsShapeIntoATableWithoutRegistration) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  namespace vc = vyr::client;
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"places", {u"id", u"name", u"shape"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(3u, cols.defs.size());
  EXPECT_EQ(DB_CT_SHAPE, cols.defs[2].type);
  EXPECT_EQ(-1, cols.registration_id);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                     {vc::EditValue::of(6), vc::EditValue::of_text(u"new"),
                                      vc::EditValue::of_bytes(vc::point_shape_bytes(100000, 100000))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace

// The main road on the bed's model: the shape column's kind, the search shape as WKB or
// text, the reduced server, the codes of a table made twice and of a row without its key,
// what the DBMS keeps of a client's point, and whether the insert stream is told its units
// before its set-up: this build writes the SRID into the INSERT's text at the set-up, and a
// reference named afterwards is only recorded, so a client names it first.
#define VYR_LIGHT_ROAD_TRAITS \
  lightroad::RoadTraits { 9, false, false, QO_OBJECT_EXISTS, QO_DB_IO_ERROR, "POINT", true }
#include "vyr/light/testing/main_road_e2e.h"
#undef VYR_LIGHT_ROAD_TRAITS
