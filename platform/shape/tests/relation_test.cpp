// Relations between a search shape and features, the envelope pre-test and the
// DE-9IM pattern match, and the client/kx method numbering.
#include "fixtures.h"
#include "vyr/errors.h"
#include "vyr/shape/relation.h"

namespace {

// Runs search shape and feature pairs through KxsSrchComp, then checks the prepared state kept in
// a search record, the relation matrix and its patterns, the envelope pre-test and the two method
// numberings. KxsSrchComp returns 0 when a relation holds, -1 when it does not, and other codes
// for faults. Relations read from the feature towards the search shape, so a small feature inside
// kSquare is WITHIN it. A record borrows its shape but owns its prepared state, so it is released
// after use while the shape is still alive.
const char* kSquare = "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))";

// The order of the two shapes matters: swapping search and feature turns WITHIN into CONTAINS.
struct RelCase {
  const char* search;
  const char* feature;
  int32_t method;
  bool holds;
};

// Edge touches, shared boundaries and containment in both directions.
const RelCase kRelations[] = {
    {kSquare, "POINT (5 5)", KX_SM_INTERSECTS, true},
    {kSquare, "POINT (10 5)", KX_SM_INTERSECTS, true},  // on the edge
    {kSquare, "POINT (11 5)", KX_SM_INTERSECTS, false},
    {kSquare, "POINT (10 5)", KX_SM_TOUCHES, true},
    {kSquare, "POINT (5 5)", KX_SM_TOUCHES, false},
    {kSquare, "POLYGON ((10 0, 10 10, 20 10, 20 0, 10 0))", KX_SM_TOUCHES, true},  // shared edge
    {kSquare, "POLYGON ((10 0, 10 10, 20 10, 20 0, 10 0))", KX_SM_INTERSECTS, true},
    {kSquare, "POLYGON ((10 0, 10 10, 20 10, 20 0, 10 0))", KX_SM_OVERLAPS, false},
    {kSquare, "POLYGON ((10 10, 10 20, 20 20, 20 10, 10 10))", KX_SM_TOUCHES, true},  // corner
    {kSquare, "POLYGON ((5 5, 5 15, 15 15, 15 5, 5 5))", KX_SM_OVERLAPS, true},
    {kSquare, "POLYGON ((5 5, 5 15, 15 15, 15 5, 5 5))", KX_SM_TOUCHES, false},
    {kSquare, "POLYGON ((2 2, 2 4, 4 4, 4 2, 2 2))", KX_SM_WITHIN, true},
    {kSquare, "POLYGON ((2 2, 2 4, 4 4, 4 2, 2 2))", KX_SM_CONTAINS, false},
    {kSquare, "POLYGON ((-1 -1, -1 11, 11 11, 11 -1, -1 -1))", KX_SM_CONTAINS, true},
    {kSquare, "POLYGON ((-1 -1, -1 11, 11 11, 11 -1, -1 -1))", KX_SM_WITHIN, false},
    {kSquare, "LINESTRING (0 10, 10 10)", KX_SM_WITHIN, false},  // boundary only
    {kSquare, "LINESTRING (0 10, 10 10)", KX_SM_TOUCHES, true},
    {kSquare, "LINESTRING (-5 5, 15 5)", KX_SM_CROSSES, true},
    {kSquare, "LINESTRING (-5 5, 0 5)", KX_SM_CROSSES, false},
    {"LINESTRING (0 0, 10 10)", "LINESTRING (0 10, 10 0)", KX_SM_CROSSES, true},
    {"LINESTRING (0 0, 10 10)", "LINESTRING (10 10, 20 20)", KX_SM_TOUCHES, true},
    {"MULTIPOINT ((1 1), (20 20))", kSquare, KX_SM_INTERSECTS, true},
    {kSquare, "POLYGON ((12 0, 12 10, 20 10, 20 0, 12 0))", KX_SM_ENVELOPE, false},
    {kSquare, "POLYGON ((10 0, 10 10, 20 10, 20 0, 10 0))", KX_SM_ENVELOPE, true},  // edges meet
    {kSquare, "LINESTRING (11 -1, 20 5)", KX_SM_ENVELOPE_BY_GRID, false},
    {kSquare, "POINT EMPTY", KX_SM_INTERSECTS, false},
};

}  // namespace

TEST(ShapeRelations, SearchShapeAgainstFeatureByMethod) {
  TestRef r;
  for (const RelCase& c : kRelations) {
    SCOPED_TRACE(std::string(c.search) + " / " + c.feature + " / " + std::to_string(c.method));
    TestShape search(r.ref, c.search), feature(r.ref, c.feature);
    // A fresh zeroed record for each case, since prepared state belongs to one search shape.
    KxSearchRecord rec{};
    rec.shape = search.s;
    int32_t result = 0x1000;  // what an earlier stage recorded stays
    EXPECT_EQ(KxsSrchComp(&rec, feature.s, c.method, &result, nullptr, 0), c.holds ? 0 : -1);
    // The holds flag is or-ed into the result, and a miss leaves the value as it was.
    EXPECT_EQ(result, c.holds ? 0x1000 | KX_RESULT_HOLDS : 0x1000);
    KxsSearchRecordRelease(&rec);
  }
}

TEST(ShapeRelations, PreparedOnceAndReusedAcrossFeatures) {
  TestRef r;
  TestShape search(r.ref, kSquare);
  KxSearchRecord rec{};
  rec.shape = search.s;
  TestShape in(r.ref, "POINT (1 1)"), out(r.ref, "POINT (50 50)");
  // Result and matrix pointers may be null when only the return code is wanted. This first call
  // fills rec.prepared.
  ASSERT_EQ(KxsSrchComp(&rec, in.s, KX_SM_INTERSECTS, nullptr, nullptr, 0), 0);
  void* prepared = rec.prepared;
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(KxsSrchComp(&rec, out.s, KX_SM_INTERSECTS, nullptr, nullptr, 0), -1);
  EXPECT_EQ(KxsSrchComp(&rec, in.s, KX_SM_WITHIN, nullptr, nullptr, 0), 0);
  // The same pointer after a miss and after a change of method: the prepared state depends on the
  // search shape alone.
  EXPECT_EQ(rec.prepared, prepared);
  KxsSearchRecordRelease(&rec);
  EXPECT_EQ(rec.prepared, nullptr);
  KxsSearchRecordRelease(&rec);  // twice is harmless
}

TEST(ShapeRelations, MatrixMethodFillsTheBufferForPatternMatching) {
  TestRef r;
  TestShape search(r.ref, kSquare), feature(r.ref, "POLYGON ((10 0, 10 10, 20 10, 20 0, 10 0))");
  KxSearchRecord rec{};
  rec.shape = search.s;
  char rel[KX_RELATION_BUFFER_SIZE];
  ASSERT_EQ(KxsSrchComp(&rec, feature.s, KX_SM_RELATE, nullptr, rel, 0), 0);
  // Rows are the feature's interior, boundary and exterior, columns those of the search shape. The
  // fifth character, boundary against boundary, is 1 because the shared edge is a line; the
  // leading F says the interiors do not meet.
  EXPECT_STREQ(rel, "FF2F11212");  // feature against search shape: shared edge
  struct Pattern { const char* p; int32_t expect; };
  // Letters match in either case, and a digit must match exactly: a last character of 1 against 2
  // answers 0. A pattern of eight characters or with an X is a code, not a plain mismatch.
  for (const Pattern& p : {Pattern{"FF*F1****", 1}, Pattern{"ff*f1****", 1},
                           Pattern{"T********", 0}, Pattern{"*********", 1},
                           Pattern{"FF2F11212", 1}, Pattern{"FF2F11211", 0},
                           Pattern{"FF*F1***", KX_INVALID_RELATION},
                           Pattern{"FF*F1***X", KX_INVALID_RELATION}})
    EXPECT_EQ(KxEvaluateRelation(8, 8, 0, rel, p.p), p.expect) << p.p;
  KxsSearchRecordRelease(&rec);
}

TEST(ShapeRelations, EnvelopePretestAnswersOnlyWhatTheEnvelopeProves) {
  TestRef r;
  TestShape search(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  // System units: origin -1000, 1000 per unit.
  auto sys = [](double v) { return static_cast<int64_t>((v + 1000) * 1000); };
  struct EnvCase { int32_t method; double e[4]; int32_t answer; };
  // OPEN leaves the decision to the full comparison. Take 9 9 12 12: a line from 9 12 to 12 9 has
  // that envelope yet passes outside the corner 10 10, so an intersection is not proven. Inside
  // the square every feature with that envelope must intersect, whatever its form.
  const EnvCase cases[] = {
      {KX_SM_INTERSECTS, {2, 2, 3, 3}, KX_ENV_HOLDS},       // inside the interior
      {KX_SM_WITHIN, {2, 2, 3, 3}, KX_ENV_HOLDS},
      {KX_SM_TOUCHES, {2, 2, 3, 3}, KX_ENV_OPEN},           // a touch is not proven
      {KX_SM_INTERSECTS, {9, 9, 12, 12}, KX_ENV_OPEN},      // straddles the boundary
      {KX_SM_INTERSECTS, {20, 20, 30, 30}, KX_ENV_CANNOT_HOLD},
      {KX_SM_TOUCHES, {10, 2, 12, 3}, KX_ENV_OPEN},         // meets the edge
      {KX_SM_RELATE, {20, 20, 30, 30}, KX_ENV_OPEN},        // a pattern may ask for disjoint
      {-1, {20, 20, 30, 30}, KX_ENV_OPEN},                  // method not known
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.method);
    KxSearchRecord rec{};
    rec.shape = search.s;
    // The record stores the method plus one, so a zeroed record names no method; the -1 case
    // produces just that 0.
    rec.method = c.method + 1;
    // The pre-test takes system units, so 2 is passed as 1002000.
    const int64_t env[4] = {sys(c.e[0]), sys(c.e[1]), sys(c.e[2]), sys(c.e[3])};
    EXPECT_EQ(KxsEnvSect(&rec, env), c.answer);
    KxsSearchRecordRelease(&rec);
  }
  KxSearchRecord rec{};
  rec.shape = search.s;
  rec.method = KX_SM_INTERSECTS + 1;
  // Already in system units; only the order counts here, with the minimum 10 above the maximum 5.
  // The answer is an error below zero.
  const int64_t upside_down[4] = {10, 10, 5, 5};
  EXPECT_LT(KxsEnvSect(&rec, upside_down), 0);
  KxsSearchRecordRelease(&rec);
}

TEST(ShapeRelations, UnknownMethodAndMissingSearchShapeAreCodes) {
  TestRef r;
  TestShape f(r.ref, "POINT (1 1)");
  // Zeroed, so its shape is null; the same record works on once a shape is set.
  KxSearchRecord rec{};
  EXPECT_EQ(KxsSrchComp(&rec, f.s, KX_SM_INTERSECTS, nullptr, nullptr, 0), KX_NO_SEARCH_SHAPE);
  TestShape s(r.ref, kSquare);
  rec.shape = s.s;
  // 2 is the client's number for intersects but no kx method, so here an unconverted number is
  // refused. That does not catch them all: client 6 would run as kx intersects.
  EXPECT_EQ(KxsSrchComp(&rec, f.s, 2, nullptr, nullptr, 0), KX_INVALID_RELATION);
  EXPECT_EQ(KxsSrchComp(&rec, f.s, 99, nullptr, nullptr, 0), KX_INVALID_RELATION);
  KxsSearchRecordRelease(&rec);
}

// The client numbers filter methods differently from the in-memory tests.
TEST(ShapeRelations, ClientMethodNumberingMapsBothWays) {
  struct Pair { int32_t client, kx; };
  // Each pair is checked in both directions, so a number survives the trip to kx and back.
  const Pair pairs[] = {{0, KX_SM_ENVELOPE}, {1, KX_SM_ENVELOPE_BY_GRID}, {2, KX_SM_INTERSECTS},
                        {3, KX_SM_TOUCHES},  {4, KX_SM_OVERLAPS},         {5, KX_SM_CROSSES},
                        {6, KX_SM_WITHIN},   {7, KX_SM_CONTAINS},         {8, KX_SM_RELATE}};
  for (const Pair& p : pairs) {
    EXPECT_EQ(KxsMethodFromClient(p.client), p.kx) << p.client;
    EXPECT_EQ(KxsMethodToClient(p.kx), p.client) << p.kx;
  }
  // Client numbers run from 0 to 8; 9 and -1 lie just past either end.
  EXPECT_EQ(KxsMethodFromClient(9), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(KxsMethodFromClient(-1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(KxsMethodToClient(2), QO_INVALID_PARAM_VALUE);
  // The two numberings really differ where it matters: client "intersects" is kx 6,
  // client "within" (6) is not kx "intersects".
  EXPECT_NE(KxsMethodFromClient(6), KX_SM_INTERSECTS);
}
