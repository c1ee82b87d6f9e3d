// The georasterMetadata document of a new GeoRaster value as a golden text, and the
// rules that vary with its bands: the block counts, the band dimension, pixel
// interleaving and the default colour bands, the JPEG quality, a one-row raster's
// resolution.
#include <gtest/gtest.h>

#include <string>

#include "raster_store/ora_raster_column.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;

QO_RASTERBAND band(int32_t cell, int32_t width, int32_t height) {
  QO_RASTERBAND b{};
  b.rasterband_id = 1;
  b.sequence_nbr = 1;
  b.band_types = cell << 16;
  b.band_width = width;
  b.band_height = height;
  b.block_width = b.block_height = 256;
  b.eminx = b.eminy = 1;  // empty extent: no spatial reference
  return b;
}

TEST(OraGeorMetadata, OneBandGolden) {
  const QO_RASTERBAND b = band(64, 1000, 600);
  std::string text;
  ASSERT_EQ(db_geor_metadata_text(&b, 1, 0, &text), 0);
  EXPECT_EQ(text,
            "<georasterMetadata xmlns=\"http://xmlns.oracle.com/spatial/georaster\"><objectInfo><rasterType>20001"
            "</rasterType><isBlank>false</isBlank></objectInfo><rasterInfo><cellRepresentation>UNDEFINED"
            "</cellRepresentation><cellDepth>8BIT_U</cellDepth><totalDimensions>2</totalDimensions><dimensionSize "
            "type=\"ROW\"><size>600</size></dimensionSize><dimensionSize type=\"COLUMN\"><size>1000</size>"
            "</dimensionSize><ULTCoordinate><row>0</row><column>0</column></ULTCoordinate><blocking><type>REGULAR"
            "</type><totalRowBlocks>3</totalRowBlocks><totalColumnBlocks>4</totalColumnBlocks><rowBlockSize>256"
            "</rowBlockSize><columnBlockSize>256</columnBlockSize></blocking><interleaving>BSQ</interleaving>"
            "<pyramid><type>NONE</type></pyramid><compression><type>NONE</type></compression></rasterInfo>"
            "<layerInfo><layerDimension>BAND</layerDimension></layerInfo></georasterMetadata>");
}

TEST(OraGeorMetadata, RulesByBands) {
  struct Case {
    const char* what;
    int32_t count, types_extra, flags, compression;
    bool one_row;
    std::vector<const char*> present, absent;
  } cases[] = {
      {"three bands pixel interleaved", 3, 1 << 8, 0, 0, false,
       {"<rasterType>21001</rasterType>", "<defaultRed>1</defaultRed><defaultGreen>2</defaultGreen><defaultBlue>3",
        "<totalDimensions>3</totalDimensions>", "type=\"BAND\"><size>3</size>", "<band>0</band>",
        "<totalBandBlocks>3</totalBandBlocks>", "<bandBlockSize>3</bandBlockSize>", "<interleaving>BIP"},
       {}},
      {"one band with a colormap", 1, 0, 0x2000, 0, false,
       {"<defaultRed>1</defaultRed><defaultGreen>1</defaultGreen><defaultBlue>1</defaultBlue>"}, {"BAND\""}},
      {"JPEG without quality", 1, 2 << 10, 0, 0, false,
       {"<compression><type>JPEG-F</type><quality>75</quality></compression>"}, {}},
      {"JPEG-B with quality 40", 1, 5 << 10, 0, 40 << 16, false, {"<type>JPEG-B</type><quality>40</quality>"}, {}},
      {"DEFLATE has no quality", 1, 1 << 10, 0, 40 << 16, false, {"<type>DEFLATE</type></compression>"}, {"quality"}},
      {"a pyramid", 1, 0, (3 << 16) | 2, 0, false,
       {"<pyramid><type>DECREASE</type><resampling>BILINEAR</resampling><maxLevel>3</maxLevel></pyramid>"}, {}},
      {"one row with an extent", 1, 0, 0, 0, true,
       {"<spatialReferenceInfo><isReferenced>true</isReferenced>", "dimensionType=\"Y\"><resolution>50</resolution>",
        "<pPolynomial nCoefficients=\"3\" nVars=\"2\" order=\"1\" pType=\"1\"><polynomialCoefficients>1 0 -0.02"},
       {"inf", "nan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QO_RASTERBAND> bands(size_t(c.count), band(64, 1000, c.one_row ? 1 : 600));
    bands[0].band_types |= c.types_extra;
    bands[0].band_flags = c.flags;
    if (c.one_row) {
      bands[0].eminx = 0, bands[0].eminy = 0, bands[0].emaxx = 999, bands[0].emaxy = 50;
    }
    std::string text;
    ASSERT_EQ(db_geor_metadata_text(bands.data(), c.count, c.compression, &text), 0);
    for (const char* p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
    for (const char* a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
  }
  std::string text;
  EXPECT_EQ(db_geor_metadata_text(nullptr, 1, 0, &text), QO_INVALID_POINTER);
}

}  // namespace
