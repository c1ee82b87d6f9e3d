// The band records of a GeoRaster value: a GeoRaster column has no band table, so they
// are derived from the value's metadata document, read item by item with EXISTSNODE and
// EXTRACTVALUE in one statement.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

constexpr int32_t kOraNoData = 1403;
constexpr int kExists = 3, kShort = 15, kLong = 2, kColumns = kExists + kShort + kLong;
constexpr int kShortChars = 28, kLongChars = 84;

// Columns 1-3 are tests, 4-20 values, in this order.
const char16_t* const kPaths[kColumns] = {
    u"'/georasterMetadata/spatialReferenceInfo'",
    u"'/georasterMetadata/layerInfo/subLayer/colorMap'",
    u"'/georasterMetadata/layerInfo/subLayer/statisticDataset'",
    u"'/georasterMetadata/rasterInfo/cellDepth'",
    u"'/georasterMetadata/rasterInfo/dimensionSize[@type=\"COLUMN\"]/size'",
    u"'/georasterMetadata/rasterInfo/dimensionSize[@type=\"ROW\"]/size'",
    u"'/georasterMetadata/rasterInfo/dimensionSize[@type=\"BAND\"]/size'",
    u"'/georasterMetadata/rasterInfo/blocking/columnBlockSize'",
    u"'/georasterMetadata/rasterInfo/blocking/rowBlockSize'",
    u"'/georasterMetadata/rasterInfo/blocking/bandBlockSize'",
    u"'/georasterMetadata/rasterInfo/interleaving'",
    u"'/georasterMetadata/rasterInfo/pyramid/type'",
    u"'/georasterMetadata/rasterInfo/pyramid/resampling'",
    u"'/georasterMetadata/rasterInfo/pyramid/maxLevel'",
    u"'/georasterMetadata/rasterInfo/compression/type'",
    u"'/georasterMetadata/spatialReferenceInfo/modelType'",
    u"'/georasterMetadata/spatialReferenceInfo/spatialResolution[@dimensionType=\"X\"]/resolution'",
    u"'/georasterMetadata/spatialReferenceInfo/spatialResolution[@dimensionType=\"Y\"]/resolution'",
    u"'/georasterMetadata/spatialReferenceInfo/polynomialModel/pPolynomial/polynomialCoefficients'",
    u"'/georasterMetadata/spatialReferenceInfo/polynomialModel/rPolynomial/polynomialCoefficients'"};

struct MetadataRow {
  int32_t exists[kExists] = {};
  VYRWCHAR shorts[kShort][kShortChars + 1] = {};
  VYRWCHAR longs[kLong][kLongChars + 1] = {};
  int16_t ind[kColumns] = {};
  // Column c (1-based) as text; a NULL value is empty.
  Text text(int c) const {
    if (ind[c - 1] == OCI_IND_NULL) return Text();
    return c <= kExists + kShort ? Text(shorts[c - 1 - kExists]) : Text(longs[c - 1 - kExists - kShort]);
  }
  bool null(int c) const { return ind[c - 1] == OCI_IND_NULL; }
};

// GeoRaster writes these values in upper case; a reader may not.
bool same(const Text& a, std::u16string_view b) { return vyr::core::wequal_nocase(a, b); }

struct Refused {
  const char* function;
  const char16_t* message;
};

int32_t pixel_type(const Text& depth) {
  // No cell depth is 8-bit unsigned.
  if (depth.empty()) return 64;
  for (const OraGeorCellDepth& d : kOraGeorCellDepths)
    if (same(depth, Text(d.name, d.name + std::char_traits<char>::length(d.name)))) return d.pixel_type;
  throw Refused{"GeoRasterBandQuery::getPixelType", u"Invalid cell depth"};
}

int32_t resampling_type(const Text& name) {
  if (same(name, u"NN")) return 1;
  if (same(name, u"BILINEAR")) return 2;
  if (same(name, u"CUBIC")) return 3;
  throw Refused{"GeoRasterQuery::getResamplingType", u"Invalid resampling type"};
}

int32_t compression_kind(const Text& name) {
  if (name.empty() || same(name, u"NONE")) return 0;
  if (same(name, u"DEFLATE")) return 4;
  if (same(name, u"JPEG-F")) return 6;
  throw Refused{"GeoRasterQuery::getCompression", u"Invalid compression type"};
}

int32_t number(const Text& t) { return t.empty() ? 0 : MUB_wtoi(t.c_str()); }

// Up to `count` reals of a text of reals parted by blanks; missing ones are 0.
void reals(const Text& t, double* out, int count) {
  const std::string s = vyr::core::narrow(t);
  const char* p = s.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    out[i] = std::strtod(p, &end);
    if (end == p) out[i] = 0;
    p = end;
  }
}

void metadata_bands(const MetadataRow& r, int32_t raster_id, int32_t column_id, std::vector<QO_RASTERBAND>* out) {
  const char* const fn = "GeoRasterBandQuery::processMetaData";
  const int32_t type = pixel_type(r.text(4));
  const int32_t width = number(r.text(5)), height = number(r.text(6));
  const int32_t bands = r.null(7) ? 1 : number(r.text(7));
  const int32_t block_width = number(r.text(8)), block_height = number(r.text(9));
  const int32_t per_block = r.null(10) ? bands : number(r.text(10));
  int32_t interleave = 0;
  if (same(r.text(11), u"BIP") && per_block == 3) interleave = 1;
  else if (per_block > 1) throw Refused{fn, u"Invalid bandBlockSize"};
  int32_t level = 0, resampling = 0;
  const Text pyramid = r.text(12);
  if (!pyramid.empty() && !same(pyramid, u"NONE")) {
    if (!same(pyramid, u"DECREASE")) throw Refused{fn, u"Invalid pyramid type"};
    level = number(r.text(14));
    resampling = resampling_type(r.text(13));
  }
  const int32_t compression = compression_kind(r.text(15));
  const bool georeferenced = r.exists[0] != 0;
  double xres = 0, yres = 0, a[3] = {}, b[3] = {};
  if (georeferenced) {
    if (!same(r.text(16), u"FunctionalFitting")) throw Refused{fn, u"Invalid modelType"};
    reals(r.text(17), &xres, 1);
    reals(r.text(18), &yres, 1);
    reals(r.text(19), a, 3);
    reals(r.text(20), b, 3);
  }
  for (int32_t o = 1; o <= bands; ++o) {
    QO_RASTERBAND rec{};
    rec.rasterband_id = o;
    rec.sequence_nbr = o;
    rec.band_flags = resampling | (level << 16) | (r.exists[1] ? 1 << 13 : 0) | (r.exists[2] ? 1 << 15 : 0);
    rec.band_types = (type << 16) | (compression << 10) | (interleave << 8);
    rec.band_width = width;
    rec.band_height = height;
    rec.block_width = block_width;
    rec.block_height = block_height;
    rec.raster_id = raster_id;
    rec.rastercolumn_id = column_id;
    if (georeferenced) {
      const double x0 = -b[0] / b[1], y0 = -a[0] / a[2];
      rec.eminx = x0;
      rec.emaxx = x0 + (width - 1) * xres;
      rec.emaxy = y0;
      rec.eminy = y0 - (height - 1) * yres;
      rec.block_origin_x = x0;
      rec.block_origin_y = y0;
    } else {
      rec.eminx = rec.eminy = 1.0;
      rec.emaxx = rec.emaxy = 0.0;
    }
    out->push_back(rec);
  }
}

int32_t failed(DB_STREAM* s, DB_VYA* vya, int32_t rc) {
  DB_OCI_ERROR e{};
  db_vya_get_error(&e, vya);
  db_stream_set_dbms_error(s, &e);
  return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
}

}  // namespace

int32_t db_geor_query_bands(DB_STREAM* s, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            std::vector<QO_RASTERBAND>* bands) {
  bands->clear();
  if (int32_t rc = db_ddl_name_check(column.column_name)) return rc;
  const Text col = column.column_name, ns = db_geor_namespace_argument();
  Text sql = u"SELECT /*+ NO_EXPAND */ ";
  for (int c = 0; c < kColumns; ++c)
    sql += Text(c < kExists ? u" EXISTSNODE(t." : u" EXTRACTVALUE(t.") + col + u".metadata, " + kPaths[c] + u", " +
           ns + (c + 1 < kColumns ? u"), " : u") ");
  sql += u"FROM " + Text(column.owner) + u"." + Text(column.table_name) + u" t WHERE t." + col +
         u".rasterid IN (:rid1) ORDER BY t." + col + u".rasterid";
  DB_VYA vya;
  db_vya_init(s->common.instance, &vya);
  vya.bind_count = 1;
  vya.define_count = kColumns;
  MetadataRow row;
  int32_t id = raster_id;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc > 0) rc = failed(s, &vya, QO_DB_IO_ERROR);
  for (int c = 0; rc == 0 && c < kColumns; ++c) {
    int32_t got;
    if (c < kExists)
      got = db_vya_define_by_pos(&vya, c + 1, &row.exists[c], sizeof(int32_t), SQLT_INT, &row.ind[c], nullptr, nullptr);
    else if (c < kExists + kShort)
      got = db_vya_define_by_pos(&vya, c + 1, row.shorts[c - kExists], sizeof row.shorts[0], SQLT_STR, &row.ind[c],
                                 nullptr, nullptr);
    else
      got = db_vya_define_by_pos(&vya, c + 1, row.longs[c - kExists - kShort], sizeof row.longs[0], SQLT_STR,
                                 &row.ind[c], nullptr, nullptr);
    if (got != 0) rc = failed(s, &vya, QO_DB_IO_ERROR);
  }
  if (rc == 0 && db_vya_bind_by_name(&vya, ":rid1", &id, sizeof id, SQLT_INT, nullptr, nullptr) != 0)
    rc = failed(s, &vya, QO_DB_IO_ERROR);
  bool found = false;
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    if (rc == 0) found = true;
    else if (rc == kOraNoData) rc = 0;
    else rc = failed(s, &vya, rc);
  }
  db_vya_free(&vya);
  if (rc != 0 || !found) return rc;
  try {
    metadata_bands(row, raster_id, column.rastercolumn_id, bands);
  } catch (const Refused& r) {
    bands->clear();
    s->common.xerr.code = QO_GEORASTER_METADATA_INVALID;
    vyr::core::wcopy(s->common.xerr.text, DB_XERR_TEXT_LEN, r.message);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "\nError: %s\n       %U\n", r.function,
                     r.message);
    return QO_GEORASTER_METADATA_INVALID;
  } catch (const std::bad_alloc&) {
    bands->clear();
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

}  // namespace vyr::ora
