// The band records of GeoRaster values: a GeoRaster column has no band table, so they
// are derived from each value's metadata document, read item by item with EXISTSNODE and
// EXTRACTVALUE in one statement, for one raster or for all rasters of a stream's fetch.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "raster_store/ora_raster_stream_calls.h"
#include "catalog/ora_ddl_names.h"
#include "raster_store/ora_geor_query.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream_sql.h"
#include "vyr/backend/raster_storage.h"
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

// GeoRaster writes these values in upper case; a reader may not.
bool same(const Text& a, std::u16string_view b) { return vyr::core::wequal_nocase(a, b); }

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

}  // namespace

// The items of result row `r` of a band statement, whose columns are arrays of its rows.
struct GeoRasterBandQuery::Row {
  const GeoRasterBandQuery& q;
  int32_t r;
  int32_t exists(int i) const { return q.exists[size_t(i) * size_t(q.n) + size_t(r)]; }
  bool null(int c) const { return q.ind[size_t(c - 1) * size_t(q.n) + size_t(r)] == OCI_IND_NULL; }
  // Column c (1-based) as text; a NULL value is empty.
  Text text(int c) const {
    if (null(c)) return Text();
    const VYRWCHAR* v =
        c <= kExists + kShort
            ? &q.shorts[(size_t(c - 1 - kExists) * size_t(q.n) + size_t(r)) * (kShortChars + 1)]
            : &q.longs[(size_t(c - 1 - kExists - kShort) * size_t(q.n) + size_t(r)) * (kLongChars + 1)];
    return Text(v);
  }
};

GeoRasterBandQuery::GeoRasterBandQuery(DB_STREAM* stream, const QO_RASTERCOLUMN& column, int32_t rows)
    : stream(stream), rasterColumn(column), n(rows) {
  rasterColumn.coordref = nullptr;
}

GeoRasterBandQuery::~GeoRasterBandQuery() {
  if (made) db_vya_free(&bandStatement);
}

void GeoRasterBandQuery::raiseError(DB_STREAM* s, int32_t code, const char* function, const char16_t* message) {
  s->common.xerr.code = code;
  vyr::core::wcopy(s->common.xerr.text, DB_XERR_TEXT_LEN, message);
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "\nError: %s\n       %U\n", function, message);
  throw code;
}

int32_t GeoRasterBandQuery::getPixelType(DB_STREAM* s, const Text& depth) {
  // No cell depth is 8-bit unsigned.
  if (depth.empty()) return 64;
  for (const OraGeorCellDepth& d : kOraGeorCellDepths)
    if (same(depth, Text(d.name, d.name + std::char_traits<char>::length(d.name)))) return d.pixel_type;
  raiseError(s, QO_GEORASTER_METADATA_INVALID, "GeoRasterBandQuery::getPixelType", u"Invalid cell depth");
}

int32_t GeoRasterQuery::getResamplingType(const Text& name) const {
  if (same(name, u"NN")) return 1;
  if (same(name, u"BILINEAR")) return 2;
  if (same(name, u"CUBIC")) return 3;
  GeoRasterBandQuery::raiseError(stream, QO_GEORASTER_METADATA_INVALID, "GeoRasterQuery::getResamplingType",
                                 u"Invalid resampling type");
}

int32_t GeoRasterQuery::getCompression(const Text& name) const {
  if (name.empty() || same(name, u"NONE")) return 0;
  if (same(name, u"DEFLATE")) return 4;
  if (same(name, u"JPEG-F")) return 6;
  GeoRasterBandQuery::raiseError(stream, QO_GEORASTER_METADATA_INVALID, "GeoRasterQuery::getCompression",
                                 u"Invalid compression type");
}

void GeoRasterBandQuery::processMetaData(int32_t row, int32_t raster_id, std::vector<QO_RASTERBAND>* out) const {
  const char* const fn = "GeoRasterBandQuery::processMetaData";
  const Row r{*this, row};
  const GeoRasterQuery meta(stream);
  const int32_t type = getPixelType(stream, r.text(4));
  const int32_t width = number(r.text(5)), height = number(r.text(6));
  const int32_t bands = r.null(7) ? 1 : number(r.text(7));
  const int32_t block_width = number(r.text(8)), block_height = number(r.text(9));
  const int32_t per_block = r.null(10) ? bands : number(r.text(10));
  int32_t interleave = 0;
  if (same(r.text(11), u"BIP") && per_block == 3) interleave = 1;
  else if (per_block > 1) raiseError(stream, QO_GEORASTER_METADATA_INVALID, fn, u"Invalid bandBlockSize");
  int32_t level = 0, resampling = 0;
  const Text pyramid = r.text(12);
  if (!pyramid.empty() && !same(pyramid, u"NONE")) {
    if (!same(pyramid, u"DECREASE")) raiseError(stream, QO_GEORASTER_METADATA_INVALID, fn, u"Invalid pyramid type");
    level = number(r.text(14));
    resampling = meta.getResamplingType(r.text(13));
  }
  const int32_t compression = meta.getCompression(r.text(15));
  const bool georeferenced = r.exists(0) != 0;
  double xres = 0, yres = 0, a[3] = {}, b[3] = {};
  if (georeferenced) {
    if (!same(r.text(16), u"FunctionalFitting"))
      raiseError(stream, QO_GEORASTER_METADATA_INVALID, fn, u"Invalid modelType");
    reals(r.text(17), &xres, 1);
    reals(r.text(18), &yres, 1);
    reals(r.text(19), a, 3);
    reals(r.text(20), b, 3);
  }
  for (int32_t o = 1; o <= bands; ++o) {
    QO_RASTERBAND rec{};
    rec.rasterband_id = o;
    rec.sequence_nbr = o;
    rec.band_flags = resampling | (level << 16) | (r.exists(1) ? 1 << 13 : 0) | (r.exists(2) ? 1 << 15 : 0);
    rec.band_types = (type << 16) | (compression << 10) | (interleave << 8);
    rec.band_width = width;
    rec.band_height = height;
    rec.block_width = block_width;
    rec.block_height = block_height;
    rec.raster_id = raster_id;
    rec.rastercolumn_id = rasterColumn.rastercolumn_id;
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

int32_t GeoRasterQuery::getDimension(const QO_RASTERCOLUMN& rasterColumn, OraRasterUpdateRow* row, bool by_id,
                                     int32_t out[4]) {
  try {
    return dimension(rasterColumn, row, by_id, out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t GeoRasterQuery::dimension(const QO_RASTERCOLUMN& rasterColumn, OraRasterUpdateRow* row, bool by_id,
                                  int32_t out[4]) {
  DB_STREAM* s = stream;
  const Text col = rasterColumn.column_name, ns = db_geor_namespace_argument();
  // Columns, rows and the two block sizes: the band statement's items 5, 6, 8 and 9.
  static constexpr int kItems[4] = {4, 5, 7, 8};
  Text sql = u"SELECT ";
  for (int i = 0; i < 4; ++i)
    sql += u"TO_NUMBER(EXTRACTVALUE(t." + col + u".metadata, " + kPaths[kItems[i]] + u", " + ns +
           (i < 3 ? u")), " : u")) ");
  if (by_id || row->where.compare(0, 2, u"t.") != 0)
    sql += u"FROM (SELECT " + col + u" FROM " + row->table + u" WHERE " + row->where + u") t";
  else
    sql += u"FROM " + row->table + u" t WHERE " + row->where;
  DB_VYA vya;
  db_vya_init(s->common.instance, &vya);
  vya.bind_count = s->sql_text.param_count + 1;
  vya.define_count = 4;
  int16_t in[4] = {};
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc > 0) rc = db_map_execute_error(s->common.instance, rc);
  for (int i = 0; rc == 0 && i < 4; ++i)
    if (db_vya_define_by_pos(&vya, i + 1, &out[i], sizeof(int32_t), SQLT_INT, &in[i], nullptr, nullptr) != 0)
      rc = db_stream_statement_error(s, &vya, QO_DB_IO_ERROR);
  if (rc == 0) rc = db_raster_bind_update_row(s, &vya, row);
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    if (rc == kOraNoData) rc = QO_RASTER_NOEXIST;
    else if (rc != 0) rc = db_stream_statement_error(s, &vya, rc);
  }
  for (int i = 0; rc == 0 && i < 4; ++i)
    if (in[i] == OCI_IND_NULL) out[i] = 0;
  db_vya_free(&vya);
  return rc;
}

void GeoRasterBandQuery::buildQuery() {
  const Text col = rasterColumn.column_name, ns = db_geor_namespace_argument();
  Text sql = u"SELECT /*+ NO_EXPAND */ ";
  for (int c = 0; c < kColumns; ++c)
    sql += Text(c < kExists ? u" EXISTSNODE(t." : u" EXTRACTVALUE(t.") + col + u".metadata, " + kPaths[c] + u", " +
           ns + (c + 1 < kColumns ? u"), " : u") ");
  sql += u"FROM " + Text(rasterColumn.owner) + u"." + Text(rasterColumn.table_name) + u" t WHERE t." + col +
         u".rasterid IN (:rid1";
  for (int32_t j = 2; j <= n; ++j) sql += u",:rid" + db_raster_number(j);
  bandSql = sql + u") ORDER BY t." + col + u".rasterid";
}

int32_t GeoRasterBandQuery::prepareQuery() {
  DB_STREAM* s = stream;
  if (int32_t rc = db_ddl_name_check(rasterColumn.column_name)) return rc;
  const size_t rows = size_t(n);
  ids.assign(rows, 0);
  exists.assign(kExists * rows, 0);
  shorts.assign(kShort * rows * (kShortChars + 1), 0);
  longs.assign(kLong * rows * (kLongChars + 1), 0);
  ind.assign(kColumns * rows, 0);
  rasterItems.clear();
  buildQuery();
  db_vya_init(s->common.instance, &bandStatement);
  made = true;
  bandStatement.bind_count = n;
  bandStatement.define_count = kColumns;
  int32_t rc = db_vya_prepare_stmt(&bandStatement, bandSql.c_str());
  if (rc > 0) return db_stream_statement_error(s, &bandStatement, QO_DB_IO_ERROR);
  if (rc != 0) return rc;
  for (int c = 0; c < kColumns; ++c) {
    int32_t got;
    int16_t* in = &ind[size_t(c) * rows];
    if (c < kExists)
      got = db_vya_define_by_pos(&bandStatement, c + 1, &exists[size_t(c) * rows], sizeof(int32_t), SQLT_INT, in,
                                 nullptr, nullptr);
    else if (c < kExists + kShort)
      got = db_vya_define_by_pos(&bandStatement, c + 1, &shorts[size_t(c - kExists) * rows * (kShortChars + 1)],
                                 (kShortChars + 1) * sizeof(VYRWCHAR), SQLT_STR, in, nullptr, nullptr);
    else
      got = db_vya_define_by_pos(&bandStatement, c + 1,
                                 &longs[size_t(c - kExists - kShort) * rows * (kLongChars + 1)],
                                 (kLongChars + 1) * sizeof(VYRWCHAR), SQLT_STR, in, nullptr, nullptr);
    if (got != 0) return db_stream_statement_error(s, &bandStatement, QO_DB_IO_ERROR);
  }
  for (int32_t j = 0; j < n; ++j) {
    const std::string name = ":rid" + std::to_string(j + 1);
    if (db_vya_bind_by_name(&bandStatement, name.c_str(), &ids[size_t(j)], sizeof(int32_t), SQLT_INT, nullptr,
                            nullptr) != 0)
      return db_stream_statement_error(s, &bandStatement, QO_DB_IO_ERROR);
  }
  return 0;
}

int32_t GeoRasterBandQuery::matchRasters(const OraStRasterFetch& fetch, int32_t fetched) {
  rasterItems.clear();
  fetched = std::clamp<int32_t>(fetched, 0, int32_t(fetch.objects.size()));
  for (int32_t j = 0; j < fetched; ++j) {
    int32_t id = 0;
    bool none = true;
    if (int32_t rc = db_geor_fetched_id(stream, fetch, j, &id, &none)) return rc;
    if (!none && id > 0) rasterItems.emplace_back(id, j);
  }
  std::sort(rasterItems.begin(), rasterItems.end());
  return 0;
}

int32_t GeoRasterBandQuery::executeBandQuery(int32_t rows, int32_t* found) {
  *found = 0;
  int32_t rc = db_vya_execute(&bandStatement, rows);
  if (rc != 0 && rc != kOraNoData) return db_stream_statement_error(stream, &bandStatement, rc);
  *found = int32_t(std::min<int64_t>(bandStatement.row_count, rows));
  return 0;
}

int32_t GeoRasterBandQuery::fetchBands(std::vector<std::vector<QO_RASTERBAND>>* slots) {
  if (rasterItems.empty()) return 0;
  // Each raster once: the statement answers a row a raster, so two rows of one raster
  // share its row. The ids left over match no raster.
  std::vector<int32_t> distinct;
  for (const auto& item : rasterItems)
    if (distinct.empty() || distinct.back() != item.first) distinct.push_back(item.first);
  std::fill(ids.begin(), ids.end(), 0);
  std::copy(distinct.begin(), distinct.end(), ids.begin());
  int32_t found = 0;
  if (int32_t rc = executeBandQuery(n, &found)) return rc;
  // A raster gone since the fetch leaves the rows unmatched: none gets bands then.
  if (found != int32_t(distinct.size())) {
    MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_DIAG,
                     "GeoRasterBandQuery::fetchBands: %d of %d rasters found\n", found, int32_t(distinct.size()));
    return 0;
  }
  size_t at = 0;
  for (int32_t d = 0; d < found; ++d) {
    std::vector<QO_RASTERBAND> bands;
    processMetaData(d, distinct[size_t(d)], &bands);
    for (; at < rasterItems.size() && rasterItems[at].first == distinct[size_t(d)]; ++at)
      (*slots)[size_t(rasterItems[at].second)] = bands;
  }
  return 0;
}

int32_t GeoRasterBandQuery::initFetchArrays(DB_STREAM* s, DB_VYA* vya, int32_t position, int32_t rows,
                                            OraStRasterFetch* out) {
  return db_define_raster_objects(s, vya, position, rows, "MDSYS.SDO_GEORASTER", "db_init_georaster_array()", out);
}

int32_t rs_init_georaster_array(DB_STREAM* s, DB_VYA* vya, int32_t position, int32_t rows, OraStRasterFetch* out) {
  return GeoRasterBandQuery::initFetchArrays(s, vya, position, rows, out);
}

void rs_geor_band_query_free(GeoRasterBandQuery* q) { delete q; }

int32_t rs_geor_query_bands(DB_STREAM* s, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            std::vector<QO_RASTERBAND>* bands) {
  bands->clear();
  try {
    GeoRasterBandQuery q(s, column, 1);
    if (int32_t rc = q.prepareQuery()) return rc;
    q.ids[0] = raster_id;
    int32_t rows = 0;
    if (int32_t rc = q.executeBandQuery(1, &rows)) return rc;
    if (rows == 0) return 0;
    q.processMetaData(0, raster_id, bands);
    return 0;
  } catch (int32_t code) {
    bands->clear();
    return code;
  } catch (const std::bad_alloc&) {
    bands->clear();
    return QO_OUT_OF_MEMORY;
  }
}

int32_t rs_geor_fetched_bands(DB_STREAM* s, const OraStRasterFetch& fetch, int32_t rows, OraGeorBandQueryPtr* query,
                              std::vector<std::vector<QO_RASTERBAND>>* slots) {
  try {
    rows = std::clamp<int32_t>(rows, 0, int32_t(fetch.objects.size()));
    slots->assign(size_t(rows), {});
    if (!*query) {
      // Made at the query's first fetch that holds a raster.
      bool any = false;
      for (int32_t j = 0; j < rows && !any; ++j) {
        int32_t id = 0;
        bool none = true;
        if (int32_t rc = db_geor_fetched_id(s, fetch, j, &id, &none)) return rc;
        any = !none && id > 0;
      }
      if (!any) return 0;
      QO_RASTERCOLUMN c{};
      if (int32_t rc = DB_rastercolumn_get_info_by_id(s->common.instance, s, s->raster.column_id, &c)) return rc;
      query->reset(new GeoRasterBandQuery(s, c, int32_t(fetch.objects.size())));
      if (int32_t rc = (*query)->prepareQuery()) {
        query->reset();
        return rc;
      }
    }
    GeoRasterBandQuery& q = **query;
    if (int32_t rc = q.matchRasters(fetch, rows)) return rc;
    return q.fetchBands(slots);
  } catch (int32_t code) {
    // The rasters before the refused one keep their bands.
    return code;
  } catch (const std::bad_alloc&) {
    slots->clear();
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
