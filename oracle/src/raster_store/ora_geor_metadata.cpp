// The georasterMetadata document of a new GeoRaster value, made from its band records:
// the object, raster and blocking information, the pyramid and compression, the
// spatial reference of a band with an extent, and the layer information.
#include <cmath>
#include <string>

#include "raster_store/ora_geor_edit.h"
#include "raster_store/ora_raster_column.h"
#include "vyr/common/xml_error.h"
#include "vyr/core/raster.h"
#include "vyr/core/raster_tile.h"
#include "vyr/common/xml_write.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

const char* cell_depth(int32_t code) {
  for (const OraGeorCellDepth& d : kOraGeorCellDepths)
    if (d.pixel_type == code) return d.name;
  return "UNKNOWN";
}

// Kinds 2, 5 and 6 are the JPEG ones and must match the test that writes a quality in
// db_geor_metadata_text. A kind outside 0 to 6 is written as "NONE".
const char* compression_name(int32_t kind) {
  static const char* const names[] = {"NONE", "DEFLATE", "JPEG-F", "NONE", "DEFLATE", "JPEG-B", "JPEG-F"};
  return kind >= 0 && kind <= 6 ? names[kind] : "NONE";
}

const char* resampling_name(int32_t kind) {
  switch (kind) {
    case 2: return "BILINEAR";
    case 3: return "CUBIC";
    default: return "NN";
  }
}

// Rounds up, so a partly filled last block counts: 1000 rows in blocks of 256 give (1000 + 255) /
// 256 = 4. A block size of 0 gives 0 instead of a division by zero.
int32_t blocks(int32_t size, int32_t block) { return block > 0 ? (size + block - 1) / block : 0; }

// An object's values: those it holds, or those of its stored form when it came as bytes.
template <class T>
T values_of(const T& given, bool held) {
  T v;
  const SerializedObject* stored = given.getSerializedObject();
  // The object itself is returned when it already holds values, has no stored bytes, or has bytes
  // that do not read, so a bad stored form gives an empty block and not an error.
  if (held || !stored->getObject() || v.deserialize(stored->getObject(), size_t(stored->getObjectLength())) != 0)
    return given;
  return v;
}

}  // namespace

// Appends to the end of the layer, the statistics first and then the histogram. An editor that
// needs them elsewhere asks for the two elements and moves them.
void db_geor_statistics_block(XmlDocWriter& w, XmlDocWriter::Element* layer, const QoStatistics& s,
                              XmlDocWriter::Element** set_out, XmlDocWriter::Element** histogram_out) {
  auto* set = w.addElement(layer, "statisticDataset");
  w.addIntElement(set, "samplingFactor", 1);
  w.addDoubleElement(set, "MIN", s.getMin());
  w.addDoubleElement(set, "MAX", s.getMax());
  w.addDoubleElement(set, "MEAN", s.getMean());
  w.addDoubleElement(set, "MEDIAN", 0);
  w.addDoubleElement(set, "MODEVALUE", 0);
  w.addDoubleElement(set, "STD", s.getStdDev());
  auto* histogram = w.addElement(layer, "histogram");
  auto* counts = w.addElement(histogram, "counts");
  for (int32_t i = 0; i < s.getNumBins(); ++i) {
    auto* cell = w.addElement(counts, "cell");
    // The value is the bin's index, not a pixel value. With no bins, "counts" is still written,
    // but empty.
    w.setIntAttribute(cell, "value", i);
    w.setDoubleAttribute(cell, "count", double(s.histogram()[size_t(i)]));
  }
  if (set_out) *set_out = set;
  if (histogram_out) *histogram_out = histogram;
}

// The layer number counts from 1 and the ordinate from 0: k = 3 gives number 3, ordinate 2 and id
// "subLayer3".
XmlDocWriter::Element* db_geor_layer_element(XmlDocWriter& w, XmlDocWriter::Element* parent, int32_t k) {
  auto* layer = w.addElement(parent, "subLayer");
  w.addIntElement(layer, "layerNumber", k);
  w.addIntElement(layer, "layerDimensionOrdinate", k - 1);
  const std::string id = "subLayer" + std::to_string(k);
  w.addTextElement(layer, "layerID", id.c_str());
  return layer;
}

namespace {

// Band k's statistics layer: its values, then its histogram's bins.
void statistics_layer(XmlDocWriter& w, XmlDocWriter::Element* parent, int32_t k, const QoStatistics& given) {
  // Statistics with neither pixels nor bins are taken as not yet unpacked, and their stored bytes
  // are tried.
  const QoStatistics s = values_of(given, given.getPixelCount() != 0 || given.getNumBins() != 0);
  db_geor_statistics_block(w, db_geor_layer_element(w, parent, k), s);
}

}  // namespace

XmlDocWriter::Element* db_geor_colormap_block(XmlDocWriter& w, XmlDocWriter::Element* parent, const RasterColormap& m) {
  auto* map = w.addElement(parent, "colorMap");
  auto* colors = w.addElement(map, "colors");
  // A map of another kind gets an empty "colors". The position in the table becomes the cell's
  // value, which the colour map read uses as its index again.
  if (m.getKind() == 1)
    for (int32_t i = 0; i < m.getEntryCount(); ++i) {
      const RasterColormap::Entry& e = m.getEntry(i);
      auto* cell = w.addElement(colors, "cell");
      w.setIntAttribute(cell, "value", i);
      w.setIntAttribute(cell, "red", e.red);
      w.setIntAttribute(cell, "green", e.green);
      w.setIntAttribute(cell, "blue", e.blue);
    }
  return map;
}

// The first band describes the whole raster: size, blocking, pyramid, compression and extent come
// from bands[0], and the other records are used only for their statistics. The array must hold at
// least count records.
int db_geor_metadata_text(const QO_RASTERBAND* bands, int32_t count, int32_t compression, std::string* out,
                          const RasterColormap* colormap) {
  if (!bands || count < 1 || !out) return QO_INVALID_POINTER;
  if (!XercesLib::initialize()) return QO_FAILURE;
  const QO_RASTERBAND& b = bands[0];
  const bool many = count >= 2;
  const int32_t rows = b.band_height, columns = b.band_width;
  // band_types packs several fields: the interleaving in bits 8 and 9, the compression kind in
  // bits 10 to 15 and the pixel type from bit 16 up. A value of 0x0800 gives kind 2, "JPEG-F".
  // Pixel interleaving is written only for exactly three bands.
  const bool bip = count == 3 && ((b.band_types >> 8) & 3) == 1;
  // Bits 16 to 23 of band_flags: 0x00030000 means three pyramid levels above the base.
  const int32_t max_level = (b.band_flags >> 16) & 0xff;
  const int32_t kind = (b.band_types >> 10) & 0x3f;
  try {
    XmlDocWriter w;
    w.create();
    auto* root = w.addElement(nullptr, "georasterMetadata");
    w.setAttribute(root, "xmlns", kGeoRasterNamespace);
    auto* object = w.addElement(root, "objectInfo");
    w.addIntElement(object, "rasterType", many ? 21001 : 20001);
    w.addBoolElement(object, "isBlank", false);
    // Three or more bands show bands 1, 2 and 3 as red, green and blue. One or two bands get these
    // elements only with the flag set, and then all three name band 1.
    if (count >= 3 || (b.band_flags & 0x2000)) {
      const bool rgb = count >= 3;
      w.addIntElement(object, "defaultRed", 1);
      w.addIntElement(object, "defaultGreen", rgb ? 2 : 1);
      w.addIntElement(object, "defaultBlue", rgb ? 3 : 1);
    }
    auto* info = w.addElement(root, "rasterInfo");
    w.addTextElement(info, "cellRepresentation", "UNDEFINED");
    w.addTextElement(info, "cellDepth", cell_depth(b.band_types >> 16));
    w.addIntElement(info, "totalDimensions", many ? 3 : 2);
    auto dimension = [&](const char* type, int32_t size) {
      auto* d = w.addElement(info, "dimensionSize");
      w.setAttribute(d, "type", type);
      w.addIntElement(d, "size", size);
    };
    dimension("ROW", rows);
    dimension("COLUMN", columns);
    if (many) dimension("BAND", count);
    auto* ult = w.addElement(info, "ULTCoordinate");
    w.addIntElement(ult, "row", 0);
    w.addIntElement(ult, "column", 0);
    if (many) w.addIntElement(ult, "band", 0);
    auto* blocking = w.addElement(info, "blocking");
    w.addTextElement(blocking, "type", "REGULAR");
    w.addIntElement(blocking, "totalRowBlocks", blocks(rows, b.block_height));
    w.addIntElement(blocking, "totalColumnBlocks", blocks(columns, b.block_width));
    if (many) w.addIntElement(blocking, "totalBandBlocks", count);
    w.addIntElement(blocking, "rowBlockSize", b.block_height);
    w.addIntElement(blocking, "columnBlockSize", b.block_width);
    if (many) w.addIntElement(blocking, "bandBlockSize", bip ? count : 1);
    w.addTextElement(info, "interleaving", bip ? "BIP" : "BSQ");
    auto* pyramid = w.addElement(info, "pyramid");
    // Resampling and the highest level are written only for a value that has pyramid levels; the
    // resampling kind is the low three bits of band_flags.
    if (max_level == 0) {
      w.addTextElement(pyramid, "type", "NONE");
    } else {
      w.addTextElement(pyramid, "type", "DECREASE");
      w.addTextElement(pyramid, "resampling", resampling_name(b.band_flags & 7));
      w.addIntElement(pyramid, "maxLevel", max_level);
    }
    auto* packed = w.addElement(info, "compression");
    w.addTextElement(packed, "type", compression_name(kind));
    if (kind == 2 || kind == 5 || kind == 6) {
      // The quality sits in the upper 16 bits of compression: 0x005A0000 gives 90. Zero there
      // means none was chosen, and 75 is written.
      const int32_t quality = (compression >> 16) & 0xffff;
      w.addIntElement(packed, "quality", quality ? quality : 75);
    }
    // A minimum above its maximum marks a band without an extent, and the whole spatial block is
    // then left out.
    if (b.eminx <= b.emaxx && b.eminy <= b.emaxy) {
      // The extent runs between the centres of the outermost cells, so it is divided by the steps
      // between cells and not by their number: 101 columns over 100 units give a resolution of 1.
      // A single row or column counts as one step.
      const double W = columns - 1 > 0 ? columns - 1 : 1, H = rows - 1 > 0 ? rows - 1 : 1;
      auto* sr = w.addElement(root, "spatialReferenceInfo");
      w.addBoolElement(sr, "isReferenced", true);
      w.addBoolElement(sr, "isRectified", true);
      w.addIntElement(sr, "SRID", 0);
      auto resolution = [&](const char* type, double v) {
        auto* r = w.addElement(sr, "spatialResolution");
        w.setAttribute(r, "dimensionType", type);
        w.addDoubleElement(r, "resolution", v);
      };
      resolution("X", (b.emaxx - b.eminx) / W);
      resolution("Y", (b.emaxy - b.eminy) / H);
      w.addTextElement(sr, "modelCoordinateLocation", "CENTER");
      w.addTextElement(sr, "modelType", "FunctionalFitting");
      auto* model = w.addElement(sr, "polynomialModel");
      for (const char* a : {"rowOff", "columnOff", "xOff", "yOff", "zOff"}) w.setDoubleAttribute(model, a, 0);
      for (const char* a : {"rowScale", "columnScale", "xScale", "yScale", "zScale"}) w.setDoubleAttribute(model, a, 1);
      // Row and column are each a quotient of two polynomials, p / q and r / s. As q and s are the
      // constant 1, the mapping is plainly linear.
      auto polynomial = [&](const char* name, int32_t vars, int32_t order, const double* c, int32_t n) {
        auto* p = w.addElement(model, name);
        w.setIntAttribute(p, "pType", 1);
        w.setIntAttribute(p, "nVars", vars);
        w.setIntAttribute(p, "order", order);
        w.setIntAttribute(p, "nCoefficients", n);
        w.addDoublesElement(p, "polynomialCoefficients", c, n);
      };
      const double dy = b.emaxy - b.eminy, dx = b.emaxx - b.eminx;
      // The coefficients are a constant, the weight of x and the weight of y. Rows count down from
      // the top: with y from 100 to 200 and 101 rows, p is {200, 0, -1}, so y = 200 gives row 0
      // and y = 100 gives row 100. With x from 500 to 600 and 101 columns, r is {-500, 1, 0}, so x
      // = 500 gives column 0.
      const double p[] = {b.emaxy * H / dy, 0, -H / dy}, one[] = {1}, r[] = {-b.eminx * W / dx, W / dx, 0};
      polynomial("pPolynomial", 2, 1, p, 3);
      polynomial("qPolynomial", 0, 0, one, 1);
      polynomial("rPolynomial", 2, 1, r, 3);
      polynomial("sPolynomial", 0, 0, one, 1);
    }
    auto* layers = w.addElement(root, "layerInfo");
    w.addTextElement(layers, "layerDimension", "BAND");
    // The statistics layers go inside the colour map's layer when there is one.
    auto* statistics_parent = layers;
    if (colormap) {
      const RasterColormap m = values_of(*colormap, colormap->getKind() != 0);
      auto* layer = db_geor_layer_element(w, layers, 1);
      db_geor_colormap_block(w, layer, m);
      // With a colour map and statistics for two bands, the outer layer 1 holds the map and, after
      // it, nested layers 1 and 2. The editors' search for a band's layers depends on this shape.
      statistics_parent = layer;
    }
    // The first band's statistics decide whether any are written. A later band without them is
    // skipped, and the others keep their own band numbers.
    if (b.statistics)
      for (int32_t k = 1; k <= count; ++k)
        if (bands[k - 1].statistics) statistics_layer(w, statistics_parent, k, *bands[k - 1].statistics);
    w.setOption("xml-declaration", false);
    const unsigned char* text = nullptr;
    size_t length = 0;
    w.serialize(&text, &length);
    // The text is copied before the writer is freed. This is also the first write to *out, so a
    // failure while the document is being built leaves the caller's string alone.
    out->assign(reinterpret_cast<const char*>(text), length);
    w.free();
  } catch (...) {
    return QO_FAILURE;
  }
  return 0;
}

}  // namespace vyr::ora
