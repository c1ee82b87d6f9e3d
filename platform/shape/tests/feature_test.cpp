// Compressed features: golden bytes, round trips with heights, measures, annotation
// and CAD, the N + 8 length rule, and refusal of truncated or corrupt forms.
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/relation.h"

namespace {

// Runs shapes through the compressed transfer form and back, checking exact bytes, dimensions,
// annotation, CAD data and error codes. The holder here sets up a record against a reference and
// frees it at scope end, so a test that stops early releases it too. One helper goes from text
// through a full shape to compressed bytes, and another copies only those bytes into a fresh
// record and decodes them, so nothing but the bytes can carry the result. The first four bytes
// hold a size N, and the whole form is N + 8 bytes long.
struct Feature {
  COMPRESSED_FEATURE f;
  explicit Feature(KxCoordRef* ref) { KxsShapeInit(ref, &f); }
  ~Feature() { MUB_comp_feature_free(&f); }
};

// Compressed copy of a shape given as text, with annotation and CAD when given.
void compress_from(KxCoordRef* ref, const char* wkt, int32_t flags, Feature* out,
                   const char16_t* anno = nullptr, const std::vector<uint8_t>& cad = {}) {
  TestShape s(ref, wkt);
  // Room for the points has to exist before the shape is copied in, so the count is taken from the
  // parsed text first.
  ASSERT_EQ(MUB_comp_feature_alloc(&out->f, KxShapeGetNumPoints(s.s), flags, 1), 0);
  ASSERT_EQ(KxsShapeMemcpy(&out->f, s.s), 0);
  if (anno) {
    ASSERT_EQ(MUB_anno_create(&out->f.anno), 0);
    // The length is in 16-bit units, hence the factor 2. It does not include the closing zero, so
    // the text relies on the new block already holding one.
    std::memcpy(out->f.anno->text, anno, std::char_traits<char16_t>::length(anno) * 2);
  }
  if (!cad.empty()) {
    ASSERT_EQ(MUB_set_cad_buffer(&out->f, cad.data(), static_cast<int32_t>(cad.size())), 0);
  }
  ASSERT_EQ(MUB_feature_compress(&out->f, flags), 0);
}

// The transfer form alone, in a fresh record.
std::string uncompressed_wkt(KxCoordRef* ref, const COMPRESSED_FEATURE& src, Feature* out) {
  int32_t size = MUB_get_compressed_buffer_size(&src);
  // Checks here use EXPECT because ASSERT needs a function that returns void; a failed allocation
  // is reported, but the helper goes on.
  EXPECT_EQ(MUB_comp_feature_alloc_by_size(&out->f, 0, size), 0);
  std::memcpy(out->f.data, src.data, size);
  EXPECT_EQ(MUB_feature_uncompress(1, &out->f, nullptr), 0);
  TestShape view(ref);
  EXPECT_EQ(KxShapeDuplicate(&out->f, view.s), 0);
  // The text is taken from a duplicate, so the decoded record stays unchanged for the caller's own
  // checks.
  return view.wkt();
}

const std::vector<uint8_t> kCadBlock = {0x04, 0, 0, 0, 0xac, 0xdb, 0x91, 0x3a, 9, 8, 7, 6};

}  // namespace

// The stored form is frozen: these bytes must never change without a new version.
TEST(CompressedFeature, GoldenBytesOfAPoint) {
  TestRef r;
  Feature f(r.ref);
  compress_from(r.ref, "POINT (1 2)", 0, &f);
  const std::vector<uint8_t> golden = {0x0c, 0, 0, 0, 0, 0, 1, 0, 2, 2, 2, 2, 2, 2,
                                       0xd0, 0x98, 0x7a, 0xa0, 0xa8, 0x7a};
  // The size word is 12, and 12 + 8 = 20 bytes. Asserting the size first gives a clear failure
  // before the bytes are compared.
  ASSERT_EQ(f.f.data_size, static_cast<int32_t>(golden.size()));
  EXPECT_EQ(std::vector<uint8_t>(f.f.data, f.f.data + f.f.data_size), golden);
}

TEST(CompressedFeature, RoundTripKeepsPointsDimensionsAnnotationAndCad) {
  TestRef r;
  // Flags decide what is stored, whatever the record holds, so a row that expects annotation or
  // CAD must also pass flags that keep them.
  struct Case { const char* wkt; int32_t flags; bool anno; bool cad; };
  // The last row repeats a point and then jumps far away, with 0.001 being one step of a grid of
  // 1000 units, so both zero and large differences between neighbouring points are covered.
  const Case cases[] = {
      {"POINT (1 2)", 0, false, false},
      {"POINT ZM (1 2 3 4)", MUB_COMP_Z | MUB_COMP_M, false, false},
      {"LINESTRING Z (0 0 -5, 10 10 7.5, 20 0 1)", MUB_COMP_Z, false, false},
      {"MULTILINESTRING M ((0 0 1, 1 1 2), (5 5 -3, 6 6 -4))", MUB_COMP_M | 0x200000, true, false},
      {"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))", 0x200000, true, true},
      {"MULTIPOLYGON ZM (((0 0 1 2, 0 1 1 2, 1 1 1 2, 0 0 1 2)), ((5 5 0 0, 5 6 0 0, 6 6 0 0, 5 5 0 0)))",
       MUB_COMP_Z | MUB_COMP_M | 0x400000, false, true},
      {"MULTIPOINT ((1 1), (1 1), (900 0.001))", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wkt);
    Feature f(r.ref);
    compress_from(r.ref, c.wkt, c.flags, &f, c.anno ? u"Main Street \u00e9" : nullptr,
                  c.cad ? kCadBlock : std::vector<uint8_t>{});
    // N + 8: the leading var-int is the size of everything after the 8-byte header.
    int32_t n = f.f.data[0] | (f.f.data[1] << 8) | (f.f.data[2] << 16) | (f.f.data[3] << 24);
    EXPECT_EQ(n + 8, f.f.data_size);
    EXPECT_EQ(MUB_get_compressed_buffer_size(&f.f), f.f.data_size);
    EXPECT_EQ(MUB_comp_feature_has_3D(&f.f), (c.flags & MUB_COMP_Z) ? 1 : 0);
    EXPECT_EQ(MUB_comp_feature_has_measure(&f.f), (c.flags & MUB_COMP_M) ? 1 : 0);

    Feature back(r.ref);
    EXPECT_EQ(uncompressed_wkt(r.ref, f.f, &back), c.wkt);
    // Stored as whole system units, so exact equality is right.
    EXPECT_EQ(back.f.minx, f.f.minx);
    EXPECT_EQ(back.f.maxy, f.f.maxy);
    EXPECT_EQ(MUB_comp_feature_entity_has_cad(&back.f), c.cad ? 1 : 0);
    const uint8_t* cad = nullptr;
    // Starts at -1 so that a length of 0 is known to have been written by the call.
    int32_t cad_len = -1;
    ASSERT_EQ(MUB_get_cad_buffer(&back.f, &cad, &cad_len), 0);
    if (c.cad) {
      ASSERT_EQ(cad_len, static_cast<int32_t>(kCadBlock.size()));
      EXPECT_EQ(std::vector<uint8_t>(cad, cad + cad_len), kCadBlock);
      EXPECT_EQ(MUB_is_cad_block(cad, cad_len), 1);
    } else {
      EXPECT_EQ(cad_len, 0);
    }
    MUB_ANNO anno;
    // Annotation is read from the compressed source, not from the decoded copy, and a shape
    // without any must give an empty string rather than an error.
    ASSERT_EQ(MUB_uncompress_anno(&f.f, &anno), 0);
    EXPECT_EQ(std::u16string(anno.text), c.anno ? u"Main Street \u00e9" : u"");
  }
}

TEST(CompressedFeature, FlagsLeaveOutWhatTheLayerDoesNotStore) {
  TestRef r;
  Feature f(r.ref);
  // The record holds heights, measures, text and CAD, but flags of 0 ask for none of them.
  compress_from(r.ref, "POINT ZM (1 2 3 4)", 0, &f, u"text", kCadBlock);
  Feature back(r.ref);
  EXPECT_EQ(uncompressed_wkt(r.ref, f.f, &back), "POINT (1 2)");
  EXPECT_EQ(MUB_comp_feature_entity_has_cad(&back.f), 0);
}

TEST(CompressedFeature, NilShapeCompressesToAHeaderAndBody) {
  TestRef r;
  Feature f(r.ref);
  compress_from(r.ref, "POINT EMPTY", MUB_COMP_Z, &f);
  EXPECT_EQ(MUB_get_compressed_buffer_size(&f.f), f.f.data_size);
  Feature back(r.ref);
  uncompressed_wkt(r.ref, f.f, &back);
  // The returned text is ignored; what counts is that a form without points decodes to nil, even
  // with the height flag set.
  EXPECT_EQ(KxShapeIsNil(&back.f), 1);
}

TEST(CompressedFeature, TruncatedOrCorruptFormsGiveACode) {
  TestRef r;
  Feature f(r.ref);
  compress_from(r.ref, "POLYGON Z ((0 0 1, 0 10 1, 10 10 1, 10 0 1, 0 0 1))", MUB_COMP_Z | 0x400000,
                &f, u"label", kCadBlock);
  const std::vector<uint8_t> good(f.f.data, f.f.data + f.f.data_size);
  // Decodes the given bytes in a new record each time, so that one refusal cannot affect the next
  // try.
  auto try_bytes = [&](const std::vector<uint8_t>& bytes) {
    Feature g(r.ref);
    EXPECT_EQ(MUB_comp_feature_alloc_by_size(&g.f, 0, static_cast<int32_t>(bytes.size())), 0);
    // An empty vector may return a null pointer, which memcpy must not be given even for a length
    // of zero.
    if (!bytes.empty()) std::memcpy(g.f.data, bytes.data(), bytes.size());
    int32_t rc = MUB_feature_uncompress(1, &g.f, nullptr);
    return rc;
  };
  // Proves that the undamaged form decodes, so the later refusals come from the damage.
  ASSERT_EQ(try_bytes(good), 0);
  // Every shorter prefix, even with the header's length left as it was.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_NE(try_bytes(std::vector<uint8_t>(good.begin(), good.begin() + n)), 0) << n;
  }
  struct Damage { size_t at; uint8_t value; };
  // Mostly header bytes, changed one at a time. A 0x80 in byte 3 sets the sign bit of the size,
  // and byte 6 holds the version, where both 0 and 9 must be refused.
  for (const Damage& d : {Damage{0, 0xff}, Damage{3, 0x80}, Damage{4, 0x30}, Damage{5, 0x01},
                          Damage{6, 0x00}, Damage{6, 0x09}, Damage{7, 0x01}, Damage{8, 0x7f},
                          Damage{9, 0x7f}}) {
    std::vector<uint8_t> bad = good;
    bad[d.at] = d.value;
    EXPECT_NE(try_bytes(bad), 0) << d.at;
  }
  // A longer value whose header still says N: the tail is ignored, the shape reads.
  std::vector<uint8_t> longer = good;
  longer.push_back(0xee);
  EXPECT_EQ(try_bytes(longer), 0);
  // Bytes appended inside N (N raised) are refused: nothing may be left unread.
  std::vector<uint8_t> padded = good;
  padded.push_back(0);
  // N grows with the added byte so that N + 8 still matches the length, which leaves the unread
  // byte as the only reason to refuse. Raising the low byte alone works as long as it is below
  // 0xff.
  padded[0] += 1;
  EXPECT_EQ(try_bytes(padded), KX_CORRUPT);
  // A newer version is recognised as such.
  std::vector<uint8_t> newer = good;
  newer[6] = 2;
  EXPECT_EQ(try_bytes(newer), KX_VERSION_UNKNOWN);
}

TEST(CompressedFeature, RandomDamageIsAnsweredWithoutCrashing) {
  TestRef r;
  Feature f(r.ref);
  compress_from(r.ref, "MULTIPOLYGON ZM (((0 0 1 2, 0 1 1 2, 1 1 1 2, 0 0 1 2)), ((5 5 0 0, 5 6 0 0, 6 6 0 0, 5 5 0 0)))",
                MUB_COMP_Z | MUB_COMP_M | 0x400000, &f, u"x", kCadBlock);
  uint32_t seed = 99;
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 16; };
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bad(f.f.data, f.f.data + f.f.data_size);
    // Damage starts after the 8-byte header, so the size and version checks still pass and the
    // decoder of the body gets the bad bytes.
    for (int k = 0; k < 2; ++k) bad[8 + next() % (bad.size() - 8)] = static_cast<uint8_t>(next());
    Feature g(r.ref);
    ASSERT_EQ(MUB_comp_feature_alloc_by_size(&g.f, 0, static_cast<int32_t>(bad.size())), 0);
    std::memcpy(g.f.data, bad.data(), bad.size());
    if (MUB_feature_uncompress(1, &g.f, nullptr) == 0) {
      // The source has 8 points; the limit catches a damaged count that would be taken at its
      // word.
      EXPECT_LE(g.f.numofpts, 1000);  // whatever decodes is a bounded shape
    }
  }
}

TEST(CompressedFeature, CadBlockRecognitionAndSizeFromBytes) {
  EXPECT_EQ(MUB_is_cad_block(kCadBlock.data(), static_cast<int32_t>(kCadBlock.size())), 1);
  std::vector<uint8_t> not_cad = kCadBlock;
  not_cad[4] = 0;
  EXPECT_EQ(MUB_is_cad_block(not_cad.data(), static_cast<int32_t>(not_cad.size())), 0);
  // Seven bytes are too few to decide, so the answer is negative, an error, as distinct from 0 for
  // bytes that are not CAD.
  EXPECT_LT(MUB_is_cad_block(kCadBlock.data(), 7), 0);
  // The leading word is 4, and 4 + 8 = 12. Four bytes are enough to learn how long the whole form
  // is; three are not.
  EXPECT_EQ(MUB_compressed_size_from_bytes(kCadBlock.data(), 4), 12);
  EXPECT_LT(MUB_compressed_size_from_bytes(kCadBlock.data(), 3), 0);
  const uint8_t negative[] = {0xff, 0xff, 0xff, 0xff};
  // All bits set reads as -1, which would give a plausible size of 7 if only 8 were added.
  EXPECT_LT(MUB_compressed_size_from_bytes(negative, 4), 0);
  COMPRESSED_FEATURE empty{};
  EXPECT_EQ(MUB_get_compressed_buffer_size(&empty), 0);
}

TEST(CompressedFeature, NotTransmittedFieldsAreComputed) {
  TestRef r;
  Feature f(r.ref);
  compress_from(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))", 0, &f);
  Feature back(r.ref);
  ASSERT_EQ(MUB_comp_feature_alloc_by_size(&back.f, 0, f.f.data_size), 0);
  std::memcpy(back.f.data, f.f.data, f.f.data_size);
  ASSERT_EQ(MUB_calc_notransmit_fields(&back.f), 0);
  // The hole is taken off the area, 100 - 4 = 96, but its edge adds to the length, 40 + 8 = 48.
  // Both are in plane units.
  EXPECT_DOUBLE_EQ(back.f.area, 96.0);
  EXPECT_DOUBLE_EQ(back.f.len, 48.0);
  // The envelope is in system units: with an origin of -1000 and 1000 units, x = 0 is stored as
  // 1000000.
  EXPECT_EQ(back.f.minx, 1000 * 1000);
  EXPECT_EQ(back.f.maxx, 1010 * 1000);
}

// A feature as it comes from a table or the channel: only its transfer form.
TEST(CompressedFeature, ShapesHeldOnlyInTransferFormAreReadable) {
  TestRef r;
  Feature full(r.ref);
  compress_from(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", 0, &full);
  Feature f(r.ref);
  ASSERT_EQ(MUB_comp_feature_alloc_by_size(&f.f, 0, full.f.data_size), 0);
  std::memcpy(f.f.data, full.f.data, full.f.data_size);
  // The transfer form alone does not fill the record, so kind and point count are set by hand
  // while the points stay undecoded.
  f.f.entity = KX_SHAPE_AREA;
  f.f.numofpts = 5;
  EXPECT_EQ(KxsShapeVerify(&f.f), 0);
  double area = 0;
  EXPECT_EQ(KxShapeGetArea(&f.f, 0, &area), 0);
  EXPECT_EQ(area, 100);
  TestShape search(r.ref, "POINT (5 5)");
  KxSearchRecord rec{};
  rec.shape = search.s;
  // The point (5 5) lies inside the square, so both the shape test and the envelope test must
  // answer 0 although the feature has no decoded points.
  EXPECT_EQ(KxsSrchComp(&rec, &f.f, KX_SM_CONTAINS, nullptr, nullptr, 0), 0);
  EXPECT_EQ(KxsSrchComp(&rec, &f.f, KX_SM_ENVELOPE, nullptr, nullptr, 0), 0);
  KxsSearchRecordRelease(&rec);
  TestShape copy(r.ref);
  ASSERT_EQ(KxShapeDuplicate(&f.f, copy.s), 0);
  EXPECT_EQ(copy.wkt(), "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  double env[4];
  ASSERT_EQ(KxShapeGetExtent(&f.f, env), 0);
  // This extent is in plane units, 10, while the field checked after KxsNvelop is in system units,
  // (10 + 1000) * 1000.
  EXPECT_EQ(env[2], 10);
  EXPECT_EQ(f.f.pts, nullptr);  // readers leave the feature as it came
  ASSERT_EQ(KxsNvelop(&f.f), 0);
  EXPECT_EQ(f.f.maxx, 1010 * 1000);
  // Damaged transfer form: readers answer the decoder's code.
  Feature bad(r.ref);
  // Nine bytes hold the header and a single byte of body, although the size word still promises
  // the full form.
  ASSERT_EQ(MUB_comp_feature_alloc_by_size(&bad.f, 0, 9), 0);
  std::memcpy(bad.f.data, full.f.data, 9);
  bad.f.entity = KX_SHAPE_AREA;
  bad.f.numofpts = 5;
  EXPECT_EQ(KxsShapeVerify(&bad.f), KX_TRUNCATED);
  EXPECT_EQ(KxShapeDuplicate(&bad.f, copy.s), KX_TRUNCATED);
}

TEST(CompressedFeature, ShapeErrorsMapToProductAndClientCodes) {
  struct Map { int32_t kx, vyr, client; };
  // Out of memory is the one case where product and client codes differ. Codes that already belong
  // to the product pass through, as do 0 and -1, and an unknown number falls back to an invalid
  // shape.
  const Map maps[] = {{0, 0, 0},
                      {-1, -1, -1},
                      {KX_OUT_OF_MEMORY, QO_CORE_OUT_OF_MEMORY, QO_OUT_OF_MEMORY},
                      {QO_CORE_OUT_OF_MEMORY, QO_CORE_OUT_OF_MEMORY, QO_OUT_OF_MEMORY},
                      {KX_COORDREF_MISMATCH, QO_COORDREF_MISMATCH, QO_COORDREF_MISMATCH},
                      {KX_INVALID_SHAPE_TYPE, QO_INVALID_SHAPE_TYPE, QO_INVALID_SHAPE_TYPE},
                      {KX_SELF_INTERSECTING, QO_INVALID_SHAPE, QO_INVALID_SHAPE},
                      {KX_TRUNCATED, QO_INVALID_SHAPE, QO_INVALID_SHAPE},
                      {KX_UNKNOWN_COORDSYS, QO_COORDSYS_UNKNOWN, QO_COORDSYS_UNKNOWN},
                      {QO_INVALID_POINTER, QO_INVALID_POINTER, QO_INVALID_POINTER},
                      {-123456, QO_INVALID_SHAPE, QO_INVALID_SHAPE}};
  for (const Map& m : maps) {
    EXPECT_EQ(MUB_map_shape_error_to_vyr(m.kx), m.vyr) << m.kx;
    EXPECT_EQ(MUB_map_shape_error_to_client(m.kx), m.client) << m.kx;
  }
}

// Encoding and decoding follow one another on a thread: a huge shape, a refused form and
// a small shape after them each give exactly their own bytes and points.
TEST(CompressedFeature, FormsInSuccessionKeepNothingOfTheFormBefore) {
  TestRef r;
  std::string huge = "LINESTRING (";
  for (int i = 0; i < 70000; ++i) huge += (i ? ", " : "") + std::to_string(i % 997) + " " + std::to_string(i % 89);
  huge += ")";
  const char* small = "POLYGON Z ((0 0 1, 0 10 1, 10 10 1, 10 0 1, 0 0 1))";
  Feature first(r.ref);
  // The small shape is encoded before the huge one to give reference bytes for the same shape
  // encoded afterwards.
  compress_from(r.ref, small, MUB_COMP_Z, &first);
  const std::vector<uint8_t> small_bytes(first.f.data, first.f.data + first.f.data_size);
  Feature big(r.ref);
  compress_from(r.ref, huge.c_str(), 0, &big);
  Feature big_back(r.ref);
  // Compares all 70000 points as text, so the separators built above must match the writer's
  // exactly.
  EXPECT_EQ(uncompressed_wkt(r.ref, big.f, &big_back), huge);
  // A refused form leaves the record as it was.
  Feature refused(r.ref);
  compress_from(r.ref, small, MUB_COMP_Z, &refused);
  refused.f.flags &= ~KX_SF_ACTIVE;
  // One byte less than the size word promises, so decoding must fail.
  refused.f.data_size -= 1;
  // Saved before the call: a decoder that wrote points as it went would change these before
  // noticing the short form.
  const int32_t points = refused.f.numofpts;
  const int64_t x0 = refused.f.pts[0];
  EXPECT_NE(MUB_feature_uncompress(1, &refused.f, nullptr), 0);
  EXPECT_EQ(refused.f.numofpts, points);
  EXPECT_EQ(refused.f.pts[0], x0);
  Feature again(r.ref);
  compress_from(r.ref, small, MUB_COMP_Z, &again);
  // Matching bytes show that neither the huge shape nor the refused decode left anything behind in
  // the encoder.
  EXPECT_EQ(std::vector<uint8_t>(again.f.data, again.f.data + again.f.data_size), small_bytes);
  Feature back(r.ref);
  EXPECT_EQ(uncompressed_wkt(r.ref, again.f, &back), small);
}
