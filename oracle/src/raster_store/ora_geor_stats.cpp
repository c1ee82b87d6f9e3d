// The statistics a GeoRaster value keeps per band in its metadata document: the value
// fetched as its object, its document's text read back into the core library's stored
// form of a band's statistics.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "raster_store/ora_geor_edit.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "statement/ora_vya.h"
#include "vyr/common/xml_parse.h"
#include "vyr/core/errlog.h"
#include "vyr/core/raster_tile.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

// Oracle's "no data found", which db_geor_fetch_value turns into QO_RASTER_NOEXIST instead of
// reporting a database error.
constexpr int32_t kNoData = 1403;
// Counts a 64-bit bin holds.
constexpr double kCountLimit = 9.0e18;

}  // namespace

// A band without any of the four moments is no error: the call returns 0 with *data null and
// *length 0, even if the document holds a histogram for it. Callers therefore test *data as well
// as the return code.
int db_geor_stats_read_back(DB_INSTANCE* inst, const std::string& metadata, int32_t band, unsigned char** data,
                            int32_t* length) {
  if (!inst || !data || !length) return QO_INVALID_POINTER;
  *data = nullptr;
  *length = 0;
  DB_XML_TAG_VALUE_LIST values{};
  char encoding[DB_XML_ENCODING_LEN] = {};
  if (DB_xml_parse_doc(inst, metadata.data(), metadata.size(), nullptr, 1, &values, nullptr, nullptr, nullptr,
                       encoding) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "dbGeorUtil::getSerializedStats: %s\n",
                     "the metadata document does not parse");
    return QO_FAILURE;
  }
  // Values come in document order: a subLayer's layerNumber before its statistics.
  bool in_band = false, found = false;
  // A moment the document leaves out stays 0; one of the four is enough to set found.
  double min = 0, max = 0, mean = 0, dev = 0;
  // The band's histogram cells as (index, count), each attribute pair in either order.
  std::vector<std::pair<double, double>> cells;
  double bin = 0, count = 0;
  bool has_bin = false, has_count = false;
  int rc = 0;
  // An exception from the cell list must not leave the function here, as the parsed values below
  // would then not be freed.
  try {
    for (const DB_XML_TAG_VALUE* v = values.first; v; v = v->next) {
      const std::u16string_view path(v->tag_path);
      const bool number = v->value_class == DB_XML_CLASS_NUMBER;
      // The layer number switches the state for what follows. For band 2, layer 1 leaves in_band
      // false, layer 2 sets it and layer 3 clears it again; a layer number that is not numeric
      // clears it too.
      if (path.ends_with(u"/subLayer/layerNumber")) {
        in_band = number && v->number == double(band);
        continue;
      }
      if (!in_band || !number) continue;
      // Paths are matched by their ending, so the elements that enclose a subLayer do not matter.
      if (path.ends_with(u"/statisticDataset/MIN")) min = v->number, found = true;
      else if (path.ends_with(u"/statisticDataset/MAX")) max = v->number, found = true;
      else if (path.ends_with(u"/statisticDataset/MEAN")) mean = v->number, found = true;
      else if (path.ends_with(u"/statisticDataset/STD")) dev = v->number, found = true;
      else if (path.ends_with(u"/histogram/counts/cell/@value")) bin = v->number, has_bin = true;
      else if (path.ends_with(u"/histogram/counts/cell/@count")) count = v->number, has_count = true;
      // A cell is complete once both halves are in. Clearing both flags keeps the next cell from
      // pairing with an old half: value 3, then count 10, gives (3, 10) and starts afresh.
      if (has_bin && has_count) {
        cells.emplace_back(bin, count);
        has_bin = has_count = false;
      }
    }
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  // Freed ahead of every later return; the moments and cells taken from the list are copies.
  DB_xml_free_tag_values(values.first, values.count);
  if (rc != 0 || !found) return rc;
  // A histogram of as many bins as it has cells: a cell names one of them, its count
  // a whole number.
  std::vector<int64_t> bins;
  int64_t pixels = 0;
  try {
    bins.assign(cells.size(), 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  bool out_of_range = false;
  for (const auto& [index, n] : cells) {
    // Written as a negated "in range" so that a NaN, which fails every comparison, is refused too.
    // With three cells the indexes from 0 to below 3 pass. The limit lies under the largest
    // int64_t, about 9.22e18, so the cast of the count below is defined.
    if (!(index >= 0 && index < double(cells.size())) || !(n > -kCountLimit && n < kCountLimit))
      out_of_range = true;
    else
      bins[size_t(index)] = int64_t(n);
  }
  // The total is checked as it grows, so counts that fit one by one but not together are refused
  // as well. Once the flag is set nothing more is added.
  for (int64_t b : bins) out_of_range = out_of_range || __builtin_add_overflow(pixels, b, &pixels);
  if (out_of_range) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "dbGeorUtil::getSerializedStats: %s\n",
                     "a histogram cell out of range");
    return QO_NO_VALID_PIXELS;
  }
  std::vector<unsigned char> bytes;
  try {
    // The document keeps no pixel count: the histogram's total stands for it, one pixel
    // without a histogram, so that the mean and deviation are kept.
    QoStatistics stats;
    stats.setBins(1, int32_t(bins.size()));
    stats.histogram() = bins;
    // Counts of 4 and 6 give 10 pixels; an empty histogram gives 1.
    stats.setMoments(pixels > 0 ? pixels : 1, min, max, mean, dev);
    bytes = stats.serialize();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return db_band_object_hand_out(bytes, data, length);
}

int32_t db_geor_document_text(DB_INSTANCE* inst, xmldocnode* doc, const char* where, std::string* out) {
  xmlctx* ctx = db_xmldb_ctx_init(inst);
  if (!ctx) return QO_DB_IO_ERROR;
  xmlerr err = 0;
  int32_t rc = 0;
  // Saved twice: this call has no buffer and returns the size needed, the next one writes into a
  // string of that size. Both must name the same encoding, or the size would not fit the text. The
  // property list is variadic and ends at a null, which is cast so that it is passed as a pointer.
  const ub4 needed = ::XmlSaveDom(ctx, &err, doc, "output_encoding", "UTF-8", static_cast<const char*>(nullptr));
  if (err != 0) {
    rc = QO_FAILURE;
  } else {
    try {
      out->assign(needed, '\0');
      ::XmlSaveDom(ctx, &err, doc, "buffer", static_cast<void*>(out->data()), "buffer_length", needed,
                   "output_encoding", "UTF-8", static_cast<const char*>(nullptr));
      if (err != 0) rc = QO_FAILURE;
    } catch (const std::bad_alloc&) {
      rc = QO_OUT_OF_MEMORY;
    }
  }
  db_xmldb_ctx_free(ctx);
  // Running out of memory is returned without a log line, as err says nothing about it.
  if (rc == QO_FAILURE) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: XmlSaveDom failed (%d)\n", where, int(err));
  return rc;
}

int32_t db_geor_fetch_value(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id, bool for_update,
                            const char* where, DB_VYA* vya, GeoRasterImage** object, GeoRasterIndicator** ind) {
  *object = nullptr;
  *ind = nullptr;
  // Identifiers cannot be bound and go into the statement text as they are, so all three names are
  // checked before it is built. The raster id is a bind.
  if (int rc = db_ddl_name_check(column.owner)) return rc;
  if (int rc = db_ddl_name_check(column.table_name)) return rc;
  if (int rc = db_ddl_name_check(column.column_name)) return rc;
  const std::u16string col = column.column_name;
  // For owner A, table T and column C this reads "SELECT C FROM A.T t WHERE t.C.rasterid =
  // :raster_id". Oracle needs the alias t to reach an attribute of an object column.
  const std::u16string sql = u"SELECT " + col + u" FROM " + std::u16string(column.owner) + u"." +
                             column.table_name + u" t WHERE t." + col + u".rasterid = :raster_id" +
                             (for_update ? u" FOR UPDATE" : u"");
  OCIType* tdo = nullptr;
  if (int32_t rc = db_type_get_tdo(inst, "MDSYS.SDO_GEORASTER", &tdo)) return rc;
  db_vya_init(inst, vya);
  vya->bind_count = 1;
  vya->define_count = 1;
  // The bind is given this variable's address, so it has to stay in scope until the execute is
  // done.
  int32_t id = raster_id;
  int32_t rc = db_vya_prepare_stmt(vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(vya, ":raster_id", &id, sizeof id, SQLT_INT, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_object(vya, 1, tdo, reinterpret_cast<void**>(object), SQLT_NTY, reinterpret_cast<void**>(ind));
  // The object is defined before this call, since the execute is asked for one row and no separate
  // fetch follows.
  if (rc == 0) rc = db_vya_execute(vya, 1);
  // This test comes first because 1403 is positive too and would otherwise be logged and mapped as
  // a database error. Non-zero codes that are not positive pass through unchanged.
  if (rc == kNoData) {
    rc = QO_RASTER_NOEXIST;
  } else if (rc > 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: %U\n", where, e.message);
    rc = db_map_execute_error(inst, rc);
  }
  // A row whose GeoRaster value is itself null counts as no raster, so after a 0 the caller may
  // read both the object and its indicators.
  if (rc == 0 && (!*object || !*ind || (*ind)->self == OCI_IND_NULL)) rc = QO_RASTER_NOEXIST;
  return rc;
}

int db_geor_get_serialized_stats(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id, int32_t band,
                                 unsigned char** data, int32_t* length) {
  if (!inst || !data || !length) return QO_INVALID_POINTER;
  *data = nullptr;
  *length = 0;
  const char* where = "dbGeorUtil::getSerializedStats";
  // Zeroed because the fetch can return before it initialises the statement, on a refused name for
  // one, while db_vya_free below runs in every case.
  DB_VYA vya{};
  GeoRasterImage* object = nullptr;
  GeoRasterIndicator* ind = nullptr;
  int32_t rc = db_geor_fetch_value(inst, column, raster_id, false, where, &vya, &object, &ind);
  std::string text;
  // A value without a metadata document leaves the text empty, which ends below as 0 with no data.
  if (rc == 0 && ind->metadata != OCI_IND_NULL && object->metadata)
    rc = db_geor_document_text(inst, object->metadata, where, &text);
  // The document belongs to the object, so this waits until its text has been copied out.
  if (object) db_object_free(inst, object);
  db_vya_free(&vya);
  if (rc != 0 || text.empty()) return rc;
  return db_geor_stats_read_back(inst, text, band, data, length);
}

}  // namespace vyr::ora
