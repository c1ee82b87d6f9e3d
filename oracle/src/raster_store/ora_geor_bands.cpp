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

#include "catalog/ora_ddl_names.h"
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

// The items of result row `r` of a band statement, whose columns are arrays of its rows.
struct MetadataRow {
  const OraGeorBandQuery& q;
  int32_t r;
  int32_t exists(int i) const;
  // Column c (1-based) as text; a NULL value is empty.
  Text text(int c) const;
  bool null(int c) const;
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
  const bool georeferenced = r.exists(0) != 0;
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
    rec.band_flags = resampling | (level << 16) | (r.exists(1) ? 1 << 13 : 0) | (r.exists(2) ? 1 << 15 : 0);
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

// One statement for up to `n` rasters: its column arrays hold a result row each, and its
// binds point at `ids`.
struct OraGeorBandQuery {
  DB_VYA vya{};
  bool made = false;
  int32_t n = 0;
  QO_RASTERCOLUMN column{};
  std::vector<int32_t> ids, exists;
  std::vector<VYRWCHAR> shorts, longs;
  std::vector<int16_t> ind;
  ~OraGeorBandQuery() {
    if (made) db_vya_free(&vya);
  }
};

namespace {

int32_t MetadataRow::exists(int i) const { return q.exists[size_t(i) * size_t(q.n) + size_t(r)]; }
bool MetadataRow::null(int c) const { return q.ind[size_t(c - 1) * size_t(q.n) + size_t(r)] == OCI_IND_NULL; }
Text MetadataRow::text(int c) const {
  if (null(c)) return Text();
  const VYRWCHAR* v =
      c <= kExists + kShort
          ? &q.shorts[(size_t(c - 1 - kExists) * size_t(q.n) + size_t(r)) * (kShortChars + 1)]
          : &q.longs[(size_t(c - 1 - kExists - kShort) * size_t(q.n) + size_t(r)) * (kLongChars + 1)];
  return Text(v);
}

// "SELECT /*+ NO_EXPAND */ " with the twenty items, of the rasters ":rid1" to ":rid<n>".
Text band_sql(const QO_RASTERCOLUMN& column, int32_t n) {
  const Text col = column.column_name, ns = db_geor_namespace_argument();
  Text sql = u"SELECT /*+ NO_EXPAND */ ";
  for (int c = 0; c < kColumns; ++c)
    sql += Text(c < kExists ? u" EXISTSNODE(t." : u" EXTRACTVALUE(t.") + col + u".metadata, " + kPaths[c] + u", " +
           ns + (c + 1 < kColumns ? u"), " : u") ");
  sql += u"FROM " + Text(column.owner) + u"." + Text(column.table_name) + u" t WHERE t." + col +
         u".rasterid IN (:rid1";
  for (int32_t j = 2; j <= n; ++j) sql += u",:rid" + db_raster_number(j);
  return sql + u") ORDER BY t." + col + u".rasterid";
}

int32_t prepare(DB_STREAM* s, OraGeorBandQuery& q, const QO_RASTERCOLUMN& column, int32_t n) {
  if (int32_t rc = db_ddl_name_check(column.column_name)) return rc;
  q.column = column;
  q.column.coordref = nullptr;
  q.n = n;
  const size_t rows = size_t(n);
  q.ids.assign(rows, 0);
  q.exists.assign(kExists * rows, 0);
  q.shorts.assign(kShort * rows * (kShortChars + 1), 0);
  q.longs.assign(kLong * rows * (kLongChars + 1), 0);
  q.ind.assign(kColumns * rows, 0);
  const Text sql = band_sql(column, n);
  db_vya_init(s->common.instance, &q.vya);
  q.made = true;
  q.vya.bind_count = n;
  q.vya.define_count = kColumns;
  int32_t rc = db_vya_prepare_stmt(&q.vya, sql.c_str());
  if (rc > 0) return failed(s, &q.vya, QO_DB_IO_ERROR);
  if (rc != 0) return rc;
  for (int c = 0; c < kColumns; ++c) {
    int32_t got;
    int16_t* ind = &q.ind[size_t(c) * rows];
    if (c < kExists)
      got = db_vya_define_by_pos(&q.vya, c + 1, &q.exists[size_t(c) * rows], sizeof(int32_t), SQLT_INT, ind, nullptr,
                                 nullptr);
    else if (c < kExists + kShort)
      got = db_vya_define_by_pos(&q.vya, c + 1, &q.shorts[size_t(c - kExists) * rows * (kShortChars + 1)],
                                 (kShortChars + 1) * sizeof(VYRWCHAR), SQLT_STR, ind, nullptr, nullptr);
    else
      got = db_vya_define_by_pos(&q.vya, c + 1, &q.longs[size_t(c - kExists - kShort) * rows * (kLongChars + 1)],
                                 (kLongChars + 1) * sizeof(VYRWCHAR), SQLT_STR, ind, nullptr, nullptr);
    if (got != 0) return failed(s, &q.vya, QO_DB_IO_ERROR);
  }
  for (int32_t j = 0; j < n; ++j) {
    const std::string name = ":rid" + std::to_string(j + 1);
    if (db_vya_bind_by_name(&q.vya, name.c_str(), &q.ids[size_t(j)], sizeof(int32_t), SQLT_INT, nullptr, nullptr) !=
        0)
      return failed(s, &q.vya, QO_DB_IO_ERROR);
  }
  return 0;
}

// Runs the statement for the ids bound: its result rows, one a raster found, in the
// order of the ids.
int32_t run(DB_STREAM* s, OraGeorBandQuery& q, int32_t* rows) {
  *rows = 0;
  int32_t rc = db_vya_execute(&q.vya, q.n);
  if (rc != 0 && rc != kOraNoData) return failed(s, &q.vya, rc);
  *rows = int32_t(std::min<int64_t>(q.vya.row_count, q.n));
  return 0;
}

// The band records of result row `r`; a refusal becomes -446 with its reason in the
// stream and the log.
int32_t row_bands(DB_STREAM* s, const OraGeorBandQuery& q, int32_t r, int32_t raster_id,
                  std::vector<QO_RASTERBAND>* bands) {
  try {
    metadata_bands(MetadataRow{q, r}, raster_id, q.column.rastercolumn_id, bands);
  } catch (const Refused& refused) {
    bands->clear();
    s->common.xerr.code = QO_GEORASTER_METADATA_INVALID;
    vyr::core::wcopy(s->common.xerr.text, DB_XERR_TEXT_LEN, refused.message);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "\nError: %s\n       %U\n", refused.function,
                     refused.message);
    return QO_GEORASTER_METADATA_INVALID;
  }
  return 0;
}

}  // namespace

void db_geor_band_query_free(OraGeorBandQuery* q) { delete q; }

int32_t db_geor_query_bands(DB_STREAM* s, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            std::vector<QO_RASTERBAND>* bands) {
  bands->clear();
  try {
    OraGeorBandQuery q;
    if (int32_t rc = prepare(s, q, column, 1)) return rc;
    q.ids[0] = raster_id;
    int32_t rows = 0;
    if (int32_t rc = run(s, q, &rows)) return rc;
    if (rows == 0) return 0;
    return row_bands(s, q, 0, raster_id, bands);
  } catch (const std::bad_alloc&) {
    bands->clear();
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_geor_fetched_bands(DB_STREAM* s, const OraStRasterFetch& fetch, int32_t rows, OraGeorBandQueryPtr* query,
                              std::vector<std::vector<QO_RASTERBAND>>* slots) {
  try {
    rows = std::clamp<int32_t>(rows, 0, int32_t(fetch.objects.size()));
    slots->assign(size_t(rows), {});
    // The rows with a raster, by raster id.
    std::vector<std::pair<int32_t, int32_t>> items;
    for (int32_t j = 0; j < rows; ++j) {
      int32_t id = 0;
      bool none = true;
      if (int32_t rc = db_geor_fetched_id(s, fetch, j, &id, &none)) return rc;
      if (!none && id > 0) items.emplace_back(id, j);
    }
    if (items.empty()) return 0;
    std::sort(items.begin(), items.end());
    if (!*query) {
      QO_RASTERCOLUMN c{};
      if (int32_t rc = DB_rastercolumn_get_info_by_id(s->common.instance, s, s->raster.column_id, &c)) return rc;
      query->reset(new OraGeorBandQuery());
      if (int32_t rc = prepare(s, **query, c, int32_t(fetch.objects.size()))) {
        query->reset();
        return rc;
      }
    }
    OraGeorBandQuery& q = **query;
    // Each raster once: the statement answers a row a raster, so two rows of one raster
    // share its row. The ids left over match no raster.
    std::vector<int32_t> distinct;
    for (const auto& item : items)
      if (distinct.empty() || distinct.back() != item.first) distinct.push_back(item.first);
    std::fill(q.ids.begin(), q.ids.end(), 0);
    std::copy(distinct.begin(), distinct.end(), q.ids.begin());
    int32_t found = 0;
    if (int32_t rc = run(s, q, &found)) return rc;
    // A raster gone since the fetch leaves the rows unmatched: none gets bands then.
    if (found != int32_t(distinct.size())) {
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG,
                       "GeoRasterBandQuery::fetchBands: %d of %d rasters found\n", found, int32_t(distinct.size()));
      return 0;
    }
    size_t at = 0;
    for (int32_t d = 0; d < found; ++d) {
      std::vector<QO_RASTERBAND> bands;
      if (int32_t rc = row_bands(s, q, d, distinct[size_t(d)], &bands)) return rc;
      for (; at < items.size() && items[at].first == distinct[size_t(d)]; ++at) (*slots)[size_t(items[at].second)] = bands;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    slots->clear();
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
