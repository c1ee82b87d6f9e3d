// The georasterMetadata document of a new GeoRaster value as a golden text, and the
// rules that vary with its bands: the block counts, the band dimension, pixel
// interleaving and the default colour bands, the JPEG quality, a one-row raster's
// resolution.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "raster_store/ora_raster_column.h"
#include "vyr/core/raster.h"
#include "vyr/core/raster_tile.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;

// Builds a band record with id 1 and sequence 1; fields not set here stay zero. The cell code sits
// from bit 16 of band_types up, so a test can OR storage choices into the lower bits: 1 << 8 gives
// pixel interleaving, and a number shifted by 10 selects the compression.
QO_RASTERBAND band(int32_t cell, int32_t width, int32_t height) {
  QO_RASTERBAND b{};
  b.rasterband_id = 1;
  b.sequence_nbr = 1;
  b.band_types = cell << 16;
  b.band_width = width;
  b.band_height = height;
  b.block_width = b.block_height = 256;
  // The maxima stay 0 from the initialiser, so minima of 1 turn the extent inside out. A test that
  // wants an extent has to set all four bounds.
  b.eminx = b.eminy = 1;  // empty extent: no spatial reference
  return b;
}

// Pins the whole document character for character, so a change in element order, attribute order
// or spacing fails here. Partial blocks count as whole ones: 600 rows in blocks of 256 make 3 row
// blocks, and 1000 columns make 4.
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

// Each case changes one input of a plain raster and looks for fragments only. The quality is read
// from the upper half of the compression argument, so 40 << 16 is 40, and 0 falls back to 75 for
// JPEG. In the flags, (3 << 16) | 2 gives pyramid level 3 with bilinear resampling.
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
    // Only the first band gets the extra bits, even in the case of three bands: the document takes
    // its storage settings from that band.
    bands[0].band_types |= c.types_extra;
    bands[0].band_flags = c.flags;
    if (c.one_row) {
      // One row has no distance between row centres, so dividing by the height less one would
      // divide by zero. The whole extent of 50 is expected as the resolution, and -1/50 = -0.02 as
      // the coefficient: the row is 1 - 0.02 * y, which is 0 at y = 50 and 1 at y = 0.
      bands[0].eminx = 0, bands[0].eminy = 0, bands[0].emaxx = 999, bands[0].emaxy = 50;
    }
    std::string text;
    ASSERT_EQ(db_geor_metadata_text(bands.data(), c.count, c.compression, &text), 0);
    for (const char* p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
    // The search is case-sensitive, so "inf" does not hit the "Info" in element names. The quote
    // in BAND" limits that check to the dimension's type attribute, because the layerDimension
    // element holds BAND in every document.
    for (const char* a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
  }
  std::string text;
  // With a count of 1 and no band array, the call must return an error instead of reading the
  // first band.
  EXPECT_EQ(db_geor_metadata_text(nullptr, 1, 0, &text), QO_INVALID_POINTER);
}

// Statistics of the given values, as a stored object reads them.
QoStatistics statistics(int64_t pixels, double min, double max, double mean, double dev, std::vector<int64_t> bins) {
  // The stored form is a 52-byte head followed by 8 bytes a bin, so two bins make 68 bytes. The
  // head holds length, type and bin count in 4 bytes each, the pixel count at 12, and four doubles
  // from 20 to 51.
  std::vector<unsigned char> b(52 + bins.size() * 8);
  // Copying bytes avoids misaligned writes, since the 8-byte fields start at offsets such as 12
  // and 20.
  const auto put = [&b](size_t at, const void* v, size_t n) { std::memcpy(b.data() + at, v, n); };
  const uint32_t total = uint32_t(b.size()), type = 2, count = uint32_t(bins.size());
  put(0, &total, 4), put(4, &type, 4), put(8, &count, 4), put(12, &pixels, 8);
  put(20, &min, 8), put(28, &max, 8), put(36, &mean, 8), put(44, &dev, 8);
  for (size_t i = 0; i < bins.size(); ++i) put(52 + i * 8, &bins[i], 8);
  QoStatistics s;
  // An ASSERT cannot be used in a function that returns a value, so a failed read is reported and
  // the test goes on.
  EXPECT_EQ(0, s.deserialize(b.data(), b.size()));
  return s;
}

// Cuts from the first layerInfo tag to the end of the document, so an expected text must also
// include the closing georasterMetadata tag.
std::string layer_info(const std::string& text) {
  const size_t at = text.find("<layerInfo>");
  return at == std::string::npos ? "" : text.substr(at);
}

// A colour map's layer holds its cells and the bands' statistics layers; without a colour
// map those go straight into the layer information.
TEST(OraGeorMetadata, ColormapAndStatisticsLayersGolden) {
  QoStatistics first = statistics(16, 1, 200, 50.5, 2.25, {3, 13});
  std::vector<QO_RASTERBAND> bands(2, band(64, 1000, 600));
  // The band holds a pointer, so the statistics must outlive the call that writes the document.
  bands[0].statistics = &first;
  RasterColormap rgb;
  // Kind 1 means three components and entry type 0 means 8-bit values; an entry's position becomes
  // its cell value.
  ASSERT_EQ(0, rgb.setEntries(1, 0, {{255, 0, 0, 0}, {0, 128, 64, 0}}));
  std::string text;
  ASSERT_EQ(db_geor_metadata_text(bands.data(), 2, 0, &text, &rgb), 0);
  // Two nested layers both carry number 1: the outer one belongs to the colour map, the inner one
  // to band 1. Band 2 has no statistics and adds no layer. Histogram counts are written as reals,
  // 3 as "3.0", and each value is the bin's index.
  EXPECT_EQ(layer_info(text),
            "<layerInfo><layerDimension>BAND</layerDimension><subLayer><layerNumber>1</layerNumber>"
            "<layerDimensionOrdinate>0</layerDimensionOrdinate><layerID>subLayer1</layerID><colorMap><colors>"
            "<cell blue=\"0\" green=\"0\" red=\"255\" value=\"0\"/><cell blue=\"64\" green=\"128\" red=\"0\" "
            "value=\"1\"/></colors></colorMap><subLayer><layerNumber>1</layerNumber><layerDimensionOrdinate>0"
            "</layerDimensionOrdinate><layerID>subLayer1</layerID><statisticDataset><samplingFactor>1</samplingFactor>"
            "<MIN>1</MIN><MAX>200</MAX><MEAN>50.5</MEAN><MEDIAN>0</MEDIAN><MODEVALUE>0</MODEVALUE><STD>2.25</STD>"
            "</statisticDataset><histogram><counts><cell count=\"3.0\" value=\"0\"/><cell "
            "count=\"13.0\" value=\"1\"/></counts></histogram></subLayer></subLayer></layerInfo>"
            "</georasterMetadata>");
}

TEST(OraGeorMetadata, LayersByColormapAndStatistics) {
  QoStatistics s1 = statistics(4, 0, 9, 3, 1, {}), s2 = statistics(4, 2, 7, 4, 1, {4});
  RasterColormap rgba;
  ASSERT_EQ(0, rgba.setEntries(2, 0, {{1, 2, 3, 4}}));
  // A colour map that came as its stored bytes reads as what they hold.
  RasterColormap stored;
  RasterColormap made;
  // Entry type 1 stores 16-bit values, which the red of 300 needs; finding 300 in the document
  // shows that the stored width was respected.
  ASSERT_EQ(0, made.setEntries(1, 1, {{300, 2, 1, 0}}));
  const std::vector<unsigned char> bytes = made.serialize();
  ASSERT_EQ(0, stored.getSerializedObject()->setObject(bytes.data(), int32_t(bytes.size())));
  struct Case {
    const char* what;
    QoStatistics* first;
    QoStatistics* second;
    const RasterColormap* colormap;
    std::vector<const char*> present, absent;
  } cases[] = {
      {"statistics without a colour map", &s1, &s2, nullptr,
       {"<layerDimension>BAND</layerDimension><subLayer><layerNumber>1</layerNumber>",
        "<layerNumber>2</layerNumber><layerDimensionOrdinate>1</layerDimensionOrdinate><layerID>subLayer2",
        "<MIN>2</MIN><MAX>7</MAX>"},
       {"colorMap"}},
      {"the first band without statistics: none", nullptr, &s2, nullptr, {}, {"statisticDataset", "subLayer"}},
      {"a second band without statistics gets no layer", &s1, nullptr, nullptr, {"subLayer1"}, {"subLayer2"}},
      {"a colour map with alpha has no cells", nullptr, nullptr, &rgba, {"<colorMap><colors/></colorMap>"}, {"<cell"}},
      {"a colour map of stored bytes", nullptr, nullptr, &stored,
       {"<cell blue=\"1\" green=\"2\" red=\"300\" value=\"0\"/>"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QO_RASTERBAND> bands(2, band(64, 1000, 600));
    // The first band decides whether statistics are written at all: when it has none, those of the
    // second are left out too.
    bands[0].statistics = c.first;
    bands[1].statistics = c.second;
    std::string text;
    ASSERT_EQ(db_geor_metadata_text(bands.data(), 2, 0, &text, c.colormap), 0);
    const std::string layers = layer_info(text);
    for (const char* p : c.present) EXPECT_NE(layers.find(p), std::string::npos) << p << "\n" << layers;
    for (const char* a : c.absent) EXPECT_EQ(layers.find(a), std::string::npos) << a << "\n" << layers;
  }
}

}  // namespace
