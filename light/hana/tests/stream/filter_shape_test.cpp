// The stream's own search shape: its values bound ahead of the caller's at every
// execute, two EWKT points for the envelope test (clamped to the globe for 4326, six
// decimals in any locale) or the shape's WKB for a relation; methods the predicate has
// no text for, and shapes WKB cannot carry, refused at execute.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../hn_scripted.h"
#include "stream/hn_stream.h"
#include "vyr/light/testing/shapes.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

constexpr const char* kQuery = "SELECT id FROM EDITOR1.PLACES WHERE shape.ST_Intersects(ST_GeomFromWKB(?)) = 1 "
                               "AND id > ? AND id < ?";
constexpr const char16_t* kQueryW = u"SELECT id FROM EDITOR1.PLACES WHERE shape.ST_Intersects(ST_GeomFromWKB(?)) = 1 "
                                    u"AND id > ? AND id < ?";

// A search shape as the server receives it: its transfer form only, in a geographic
// reference.
struct SearchShape {
  lighttest::Ref ref;
  COMPRESSED_FEATURE shape{};
  explicit SearchShape(const char* wkt) {
    EXPECT_EQ(0, KxCoordRefSetOriginsUnits(ref.ref, -400, -400, 1e9, -100000, 10000, -100000, 10000));
    KxShape s = nullptr;
    EXPECT_EQ(0, KxShapeCreate(ref.ref, &s));
    if (wkt) EXPECT_EQ(0, KxShapeFromText(KX_TEXT_OGC, wkt, nullptr, s));
    EXPECT_EQ(0, MUB_feature_compress(s, 0));
    KxsShapeInit(ref.ref, &shape);
    shape.data = static_cast<uint8_t*>(std::malloc(size_t(s->data_size)));
    std::memcpy(shape.data, s->data, size_t(s->data_size));
    shape.data_size = shape.data_capacity = s->data_size;
    KxShapeFree(s);
  }
  ~SearchShape() {
    shape.coordref = nullptr;
    MUB_comp_feature_free(&shape);
  }
};

class HnFilterShape : public hntest::Scripted {
 protected:
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
    hntest::Scripted::TearDown();
  }
  // A stream with the query prepared and its two caller parameters described first, as
  // the server does before the search shape comes.
  void prepare(const char* sql = kQuery, const char16_t* text = kQueryW) {
    open_ready();
    DB_STREAM_CALLER caller{u"EDITOR1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, nullptr), 0);
    DB_stream_set_parameter_info(stream_, 2, defs_, values_);
    odbc_.expect(sql);
    odbc_.column("ID", 4, 10, 0, false);
    ASSERT_EQ(DB_stream_prepare_sql(stream_, text, 0), 0);
  }
  int set(int32_t method, int32_t srid, SearchShape& s) {
    const double envelope[4] = {}, zm[4] = {};
    return DB_stream_set_spatial_filter_shape(stream_, 12, method, srid, 0, 0, 0, envelope, zm, &s.shape);
  }
  int32_t low_ = 10, high_ = 20;
  DB_INPUT_DESC defs_[2] = {{DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE values_[2] = {{&low_, DB_IND_VALUE}, {&high_, DB_IND_VALUE}};
  DB_STREAM* stream_ = nullptr;
};

// The envelope test on 4326: the two points clamped to the globe and numbered 1000004326,
// the caller's values as markers 3 and 4; a second execute sends all four again.
TEST_F(HnFilterShape, EnvelopeTestAheadOfTheCallersParameters) {
  const char* sql = "SELECT id FROM EDITOR1.PLACES WHERE shape.ST_IntersectsRect(ST_GeomFromEWKT(?), "
                    "ST_GeomFromEWKT(?)) = 1 AND id > ? AND id < ?";
  const std::u16string text(sql, sql + std::strlen(sql));
  prepare(sql, text.c_str());
  SearchShape box("POLYGON ((-200 -100, 200 -100, 200 100, -200 100, -200 -100))");
  ASSERT_EQ(set(0, 4326, box), 0);
  EXPECT_EQ(stream_->sql->srid_filter, 1000004326);
  // The markers change their types: the statement is prepared again for them.
  odbc_.expect(sql);
  odbc_.binds({"SRID=1000004326;POINT(-180.000000 -90.000000)", "SRID=1000004326;POINT(180.000000 90.000000)", "10",
               "20"});
  odbc_.binds({"SRID=1000004326;POINT(-180.000000 -90.000000)", "SRID=1000004326;POINT(180.000000 90.000000)", "10",
               "30"});
  odbc_.column("ID", 4, 10, 0, false);
  // The decimal separator of a comma locale, where one is installed, changes nothing.
  const std::string old_locale = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* l : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, l)) break;
  const size_t before = odbc_.params_log().size();
  const int first = DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr);
  high_ = 30;
  const int second = DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr);
  std::setlocale(LC_NUMERIC, old_locale.c_str());
  ASSERT_EQ(first, 0);
  ASSERT_EQ(second, 0);
  const std::string points =
      "1=SRID=1000004326;POINT(-180.000000 -90.000000);2=SRID=1000004326;POINT(180.000000 90.000000);";
  EXPECT_EQ(odbc_.params_log().substr(before), points + "3=10;4=20;\n" + points + "3=10;4=30;\n");
  EXPECT_EQ(odbc_.faults(), "");
}

// A relation: the shape's WKB as marker 1, the caller's values as 2 and 3; another SRID
// stays as it is and nothing is clamped.
TEST_F(HnFilterShape, RelationShapeAsWkbAheadOfTheCallersParameters) {
  prepare();
  SearchShape point("POINT (3 4)");
  ASSERT_EQ(set(2, 3857, point), 0);
  EXPECT_EQ(stream_->sql->srid_filter, 3857);
  const std::vector<uint8_t> wkb = lighttest::wkb_point(3, 4);
  odbc_.expect(kQuery);
  // The second execute, after the caller released its shape, sends the same.
  for (int execute = 0; execute < 2; ++execute) odbc_.binds({std::string(wkb.begin(), wkb.end()), "10", "20"});
  odbc_.column("ID", 4, 10, 0, false);
  const size_t before = odbc_.params_log().size();
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(odbc_.params_log().substr(before), "1=" + std::string(wkb.begin(), wkb.end()) + ";2=10;3=20;\n");
  // The caller may release its shape: the stream keeps a copy of its own.
  MUB_comp_feature_free(&point.shape);
  KxsShapeInit(point.ref.ref, &point.shape);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(odbc_.params_log().substr(before), "1=" + std::string(wkb.begin(), wkb.end()) + ";2=10;3=20;\n" +
                                                   "1=" + std::string(wkb.begin(), wkb.end()) + ";2=10;3=20;\n");
  EXPECT_EQ(odbc_.faults(), "");
}

// What the execute refuses before anything goes to the DBMS: a method without predicate
// text (-66), a nil shape for a relation (-208); a later search shape replaces the
// earlier one.
TEST_F(HnFilterShape, RefusedAtExecute) {
  prepare();
  SearchShape point("POINT (3 4)"), nil(nullptr);
  const int executes = odbc_.counts().executes;
  struct Case {
    int32_t method;
    SearchShape* shape;
    int rc;
  };
  for (const Case& c : {Case{1, &point, QO_INVALID_PARAM_VALUE}, Case{9, &point, QO_INVALID_PARAM_VALUE},
                        Case{-1, &point, QO_INVALID_PARAM_VALUE}, Case{2, &nil, QO_NIL_SHAPE_NOT_ALLOWED}}) {
    ASSERT_EQ(set(c.method, 4326, *c.shape), 0) << c.method;
    if (c.method == 2) {
      odbc_.expect(kQuery);  // prepared again for the relation's marker
      odbc_.column("ID", 4, 10, 0, false);
    }
    EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), c.rc) << c.method;
    EXPECT_EQ(stream_->sql->filter_method, c.method);
  }
  EXPECT_EQ(odbc_.counts().executes, executes) << "nothing was executed";
  EXPECT_EQ(odbc_.faults(), "");
}

// The search shape lasts as long as the statement block: a close lets it go.
TEST_F(HnFilterShape, CloseLetsTheShapeGo) {
  prepare();
  SearchShape point("POINT (3 4)");
  ASSERT_EQ(set(2, 4326, point), 0);
  ASSERT_TRUE(stream_->sql->filter_set);
  ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
  EXPECT_FALSE(stream_->sql->filter_set);
  EXPECT_EQ(stream_->sql->filter_shape, nullptr);
}

}  // namespace
