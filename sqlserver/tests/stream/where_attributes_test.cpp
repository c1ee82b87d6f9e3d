// The geometry attributes of a WHERE text on a native layer: every occurrence, any case,
// qualified or not, while literals, quoted names and longer names stay as written.
#include <gtest/gtest.h>

#include "stream/mss_where_attributes.h"
#include "vyr/core/wstring.h"

namespace {

using vyr::sqlserver::db_where_map_geometry_attributes;

TEST(MssWhereAttributes, EveryOccurrenceOutsideLiterals) {
  struct Case {
    const char16_t* where;
    const char16_t* expected;
  } cases[] = {
      {u"shape.area > 10", u"shape.STArea() > 10"},
      {u"SHAPE.AREA > 10 AND Shape.Len < 5 OR shape.area < 1",
       u"SHAPE.STArea() > 10 AND Shape.STLength() < 5 OR shape.STArea() < 1"},
      {u"parcels.shape.numofpts = 4", u"parcels.shape.STNumPoints() = 4"},
      {u"name = 'Main St' AND shape.area > 1", u"name = 'Main St' AND shape.STArea() > 1"},
      {u"note = 'shape.area' AND [shape.area] = 1", u"note = 'shape.area' AND [shape.area] = 1"},
      {u"note = 'it''s shape.len'", u"note = 'it''s shape.len'"},
      {u"shape.areacode = 3 AND myshape.area = 2", u"shape.areacode = 3 AND myshape.area = 2"},
      {u"shape.length > 1", u"shape.length > 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vyr::core::narrow(db_where_map_geometry_attributes(c.where, u"SHAPE")), vyr::core::narrow(c.expected))
        << vyr::core::narrow(c.where);
}

}  // namespace
