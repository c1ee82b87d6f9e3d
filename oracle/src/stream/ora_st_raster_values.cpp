/*
 * Moves raster values between the stream's records and Oracle objects, in both directions. For
 * writing, db_bind_st_raster_column binds one reusable object and db_st_raster_prepare_metadata
 * refills it for each row; the two other model types instead bind a type code, content bytes and,
 * for band lists, a collection, by name. For reading, db_define_raster_objects sets up the object
 * arrays of a batch, and after the fetch queryBands turns each row into bands, serialized content
 * or a pixel block. The write state hangs off the stream until db_stream_raster_reset drops it,
 * while the read state belongs to the caller's OraStRasterFetch.
 */
#include "stream/ora_st_raster_values.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#include "statement/ora_error.h"
#include "statement/ora_lob.h"
#include "statement/ora_objects.h"
#include "stream/ora_tile_stream.h"
#include "stream/ora_geor_values.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_stream_sql.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/raster.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr const char* kWhere = "db_st_raster_prepare_metadata ()";
constexpr const char* kBindWhere = "db_bind_st_raster_column()";

// Makes the stream's write state at first use. The result is null when memory runs out, so callers
// test it before going on.
OraStRasterValues* values_of(DB_STREAM* s) {
  if (!s->st_raster) s->st_raster = new (std::nothrow) OraStRasterValues;
  return s->st_raster;
}

// Takes the error from the statement handle, unlike object_failed, which takes it from the
// instance. The statement's own code goes into the stream, and the caller gets the general I/O
// error.
int32_t bind_failed(DB_STREAM* s, DB_VYA* vya) {
  DB_OCI_ERROR e{};
  db_vya_get_error(&e, vya);
  db_stream_set_dbms_error(s, &e);
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "%s: %U\n", kWhere, e.message);
  return QO_DB_IO_ERROR;
}

// An object call's failure, which the instance's extended error holds.
int32_t object_failed(DB_STREAM* s, const char* where = kWhere) {
  s->common.xerr = s->common.instance->common.xerr;
  // Some callers come here without a failed call behind them, for instance when a collection of
  // the object is null, so an error without a code is given one.
  if (!s->common.xerr.code) s->common.xerr.code = QO_DB_IO_ERROR;
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "%s: %U\n", where, s->common.xerr.message);
  return QO_DB_IO_ERROR;
}

// The stream's VYR.ST_RASTER object and its indicators, made at first use.
int32_t ensure_object(DB_STREAM* s, OraStRasterValues* v, const char* where) {
  // The object is kept for the life of the write state: a second call returns at once, and the
  // address that was bound stays the one fill_object writes to.
  DB_INSTANCE* inst = s->common.instance;
  if (v->object) return 0;
  if (!v->type && db_type_get_tdo(inst, "VYR.ST_RASTER", &v->type) != 0) return object_failed(s, where);
  void* object = nullptr;
  void* ind = nullptr;
  if (db_object_new(inst, OCI_TYPECODE_OBJECT, v->type, &object) != 0 || !object) return object_failed(s, where);
  v->object = static_cast<StRasterImage*>(object);
  if (db_object_get_ind(inst, object, &ind) != 0 || !ind) return object_failed(s, where);
  v->ind = static_cast<StRasterIndicator*>(ind);
  return 0;
}

// The stream's band list, made once and emptied for each row.
int32_t empty_band_list(DB_STREAM* s, OraStRasterValues* v) {
  // The type descriptor is looked up once and kept, because the same descriptor is needed again
  // when the list is bound.
  DB_INSTANCE* inst = s->common.instance;
  if (!v->band_list_type && db_type_get_tdo(inst, "VYR.ST_RASTERBAND_LIST", &v->band_list_type) != 0)
    return object_failed(s);
  if (!v->band_list) {
    void* c = nullptr;
    if (db_object_new(inst, OCI_TYPECODE_TABLE, v->band_list_type, &c) != 0 || !c) return object_failed(s);
    v->band_list = static_cast<OCIColl*>(c);
  }
  // Without the clear, the bands of the previous row would stay in the list and go out again with
  // this one.
  return db_coll_clear(inst, v->band_list) != 0 ? object_failed(s) : 0;
}

// A band object's fourteen numbers beside the band record's fields: `on_int` and
// `on_real` take each pair in turn and answer 0 to go on. The same map writes a band
// into the value and reads it back.
template <class Image, class Band, class OnInt, class OnReal>
int32_t band_fields(Image& e, Band& b, OnInt on_int, OnReal on_real) {
  using Number = std::remove_reference_t<decltype((e.rasterband_id))>;  // const when read
  using Int = std::remove_reference_t<decltype((b.rasterband_id))>;
  using Real = std::remove_reference_t<decltype((b.eminx))>;
  // The arrays are matched by position alone, so a field added or moved on the object side needs
  // the same change on the record side. The double parentheses in the decltypes above keep
  // constness: when writing, the numbers are mutable and the band is const, and when reading it is
  // the other way round.
  Number* const int_fields[] = {&e.rasterband_id, &e.sequence_nbr, &e.band_types,   &e.band_width,
                                &e.band_height,   &e.block_width,  &e.block_height, &e.band_flags};
  Int* const ints[] = {&b.rasterband_id, &b.sequence_nbr, &b.band_types,   &b.band_width,
                       &b.band_height,   &b.block_width,  &b.block_height, &b.band_flags};
  Number* const real_fields[] = {&e.eminx, &e.eminy, &e.emaxx, &e.emaxy, &e.block_origin_x, &e.block_origin_y};
  Real* const reals[] = {&b.eminx, &b.eminy, &b.emaxx, &b.emaxy, &b.block_origin_x, &b.block_origin_y};
  // The walk stops at the first failure, with the fields before it already converted. Neither the
  // raster id nor the raster column id is among the fields, so a reader has to supply both.
  for (int i = 0; i < 8; ++i)
    if (on_int(int_fields[i], ints[i]) != 0) return -1;
  for (int i = 0; i < 6; ++i)
    if (on_real(real_fields[i], reals[i]) != 0) return -1;
  return 0;
}

// Converts into a local image and appends that, so the same function serves the object's own band
// collection and the separately bound band list. The first failed conversion leaves the list as it
// was.
int32_t append_band(DB_STREAM* s, OCIColl* list, const QO_RASTERBAND& b) {
  DB_INSTANCE* inst = s->common.instance;
  StRasterBandImage e{};
  if (band_fields(
          e, b, [&](OCINumber* n, const int32_t* v) { return db_number_from_int(inst, *v, 1, n); },
          [&](OCINumber* n, const double* v) { return db_number_from_double(inst, *v, n); }) != 0)
    return object_failed(s);
  return db_coll_append(inst, &e, list) != 0 ? object_failed(s) : 0;
}

// The object form of a row's value: raster id, write mark, the one property naming the
// raster column, and the bands; extent and large objects NULL.
int32_t fill_object(DB_STREAM* s, OraStRasterValues* v, const QO_RASTERATTR& value) {
  DB_INSTANCE* inst = s->common.instance;
  StRasterImage& o = *v->object;
  StRasterIndicator& i = *v->ind;
  // Raster id and column id are taken from the first band, so the caller must have checked that
  // there is at least one; db_st_raster_prepare_metadata does.
  const QO_RASTERBAND& first = value.bands[0];
  // The mark is 0 when the stream writes versions and -1 otherwise.
  if (db_number_from_int(inst, first.raster_id, 1, &o.raster_id) != 0 ||
      db_number_from_int(inst, s->raster.version_write ? 0 : -1, 1, &o.mark) != 0)
    return object_failed(s);
  if (!o.properties || !o.bands) return object_failed(s);
  static const VYRWCHAR kColumnProperty[] = u"rastercolumnID";
  // The length 14 counts the characters of the name without its terminator. The string is made
  // once and shared by the rows that follow.
  if (!v->property_name && db_string_assign(inst, kColumnProperty, 14, &v->property_name) != 0) return object_failed(s);
  QoRasterPropertyImage p{};
  p.name = v->property_name;
  const QoRasterPropertyIndicator p_ind{OCI_IND_NOTNULL, OCI_IND_NOTNULL, OCI_IND_NOTNULL, OCI_IND_NULL};
  // Both collections are emptied before they are filled, because the object still holds the
  // previous row's entries. Afterwards there is exactly one property, whatever number of rows has
  // passed through.
  if (db_number_from_int(inst, first.rastercolumn_id, 1, &p.value) != 0 || db_coll_clear(inst, o.properties) != 0 ||
      db_coll_append(inst, &p, o.properties, &p_ind) != 0 || db_coll_clear(inst, o.bands) != 0)
    return object_failed(s);
  for (int32_t b = 0; b < value.band_count; ++b)
    if (int32_t rc = append_band(s, o.bands, value.bands[b])) return rc;
  // Set for each row, since a NULL row before this one may have left the whole object marked NULL.
  i.self = i.raster_id = i.mark = i.properties = i.bands = OCI_IND_NOTNULL;
  i.extent = QoExtentIndicator{OCI_IND_NULL, OCI_IND_NULL, OCI_IND_NULL, OCI_IND_NULL, OCI_IND_NULL};
  i.pixels = i.data = OCI_IND_NULL;
  return 0;
}

// The code and its indicator are stored in the stream's write state and not in locals, because OCI
// reads bound variables when the statement executes, after this function has returned.
int32_t bind_type(DB_STREAM* s, DB_VYA* vya, OraStRasterValues* v, int32_t code, bool null_value) {
  v->type_code = code;
  v->type_ind = null_value ? -1 : 0;
  if (db_vya_bind_by_name(vya, ":stType", &v->type_code, sizeof v->type_code, SQLT_INT, &v->type_ind, nullptr) != 0)
    return bind_failed(s, vya);
  return 0;
}

// Binds the serialized bytes where they lie, without copying them here, so their owner has to keep
// them in place until the statement has run. A NULL value and an empty one differ only in the
// indicator: both have length 0, but NULL carries -1 and empty carries 0.
int32_t bind_content(DB_STREAM* s, DB_VYA* vya, OraStRasterValues* v, const SerializedObject* content,
                     bool null_value) {
  const unsigned char* bytes = content ? content->getObject() : nullptr;
  const int32_t length = bytes ? content->getObjectLength() : 0;
  v->content_ind = null_value ? -1 : 0;
  // With no bytes there is still an address to bind, that of a member which lives as long as the
  // write state.
  void* at = const_cast<unsigned char*>(bytes ? bytes : &v->no_content);
  if (db_vya_bind_by_name(vya, ":stContent", at, null_value ? 0 : length, SQLT_LBI, &v->content_ind, nullptr) != 0)
    return bind_failed(s, vya);
  return 0;
}

}  // namespace

// Prepares one row's value in one of three forms, chosen by the stream's model type. The object
// form only refills what db_bind_st_raster_column has bound and needs no statement; the other two
// bind their variables here, on each call. A null value pointer is accepted only together with
// null_value.
int32_t db_st_raster_prepare_metadata(DB_STREAM* s, const QO_RASTERATTR* value, DB_VYA* vya, bool null_value) {
  if (!s || !s->common.instance || (!value && !null_value)) return QO_INVALID_POINTER;
  const int32_t type = s->raster.model_type;
  if (type != kStRasterContent && type != kStRasterBandList) {
    OraStRasterValues* v = s->st_raster;
    if (!v || !v->object || !v->ind) return 0;  // no object bound: the column's objects write it
    // A NULL value sends the object NULL, never the previous row's raster again.
    if (null_value) {
      // Only the indicator changes; the old numbers and bands stay in the object, unread, until
      // fill_object overwrites them.
      v->ind->self = OCI_IND_NULL;
      return 0;
    }
    // A value naming only a raster id (a buffered row's) has no bands to make it of.
    if (value->band_count < 1 || !value->bands) return QO_FUNCTION_NOT_SUPPORTED;
    return fill_object(s, v, *value);
  }
  if (!vya) return QO_INVALID_POINTER;
  OraStRasterValues* v = values_of(s);
  if (!v) return QO_OUT_OF_MEMORY;
  // Whole-raster form: the type code and the serialized raster are all that is bound, and the
  // value's bands are not looked at.
  if (type == kStRasterContent) {
    if (int32_t rc = bind_type(s, vya, v, kStRasterContent, null_value)) return rc;
    return bind_content(s, vya, v, null_value ? nullptr : value->object, null_value);
  }
  // The list is made and emptied for a NULL value too, because the bind below needs a collection
  // and its type in either case.
  if (int32_t rc = empty_band_list(s, v)) return rc;
  if (!null_value) {
    if (value->band_count > 0 && !value->bands) return QO_INVALID_POINTER;
    for (int32_t i = 0; i < value->band_count; ++i)
      if (int32_t rc = append_band(s, v->band_list, value->bands[i])) return rc;
  }
  if (int32_t rc = bind_type(s, vya, v, kStRasterBandList, null_value)) return rc;
  v->band_list_ind = null_value ? OCI_IND_NULL : OCI_IND_NOTNULL;
  // An object bind takes the address of a pointer to the indicator, so both the indicator and the
  // pointer are kept in the write state, where they outlast this call.
  v->band_list_indp = &v->band_list_ind;
  if (db_vya_bind_object(vya, ":stBandList", v->band_list_type, reinterpret_cast<void**>(&v->band_list), SQLT_NTY,
                         &v->band_list_indp) != 0)
    return bind_failed(s, vya);
  // A value without a pixel block, or whose block has no serialized object, leaves this null and
  // is bound as empty content, not as NULL.
  const SerializedObject* pixels =
      !null_value && value->pixel_block ? value->pixel_block->getSerializedObject() : nullptr;
  return bind_content(s, vya, v, pixels, null_value);
}

// Binds the column's object once; the rows are written later by db_st_raster_prepare_metadata into
// that same object. This has to run first: until the object exists, the object form of that
// function returns 0 and writes nothing.
int32_t db_bind_st_raster_column(DB_STREAM* s, DB_VYA* vya, const char* name) {
  if (!s || !s->common.instance || !vya || !name) return QO_INVALID_POINTER;
  if (s->raster.kind != kRasterStRaster) return 0;
  // These two forms bind their own variables for each row, so there is no object to bind for the
  // column.
  if (s->raster.model_type == kStRasterContent || s->raster.model_type == kStRasterBandList) return 0;
  OraStRasterValues* v = values_of(s);
  if (!v) return QO_OUT_OF_MEMORY;
  if (int32_t rc = ensure_object(s, v, kBindWhere)) return rc;
  // The bind is given the addresses of these two untyped copies, which point to the same object
  // and indicator that fill_object writes.
  v->bound_object = v->object;
  v->bound_ind = v->ind;
  if (db_vya_bind_object(vya, name, v->type, &v->bound_object, SQLT_NTY, &v->bound_ind) != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    db_stream_set_dbms_error(s, &e);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "%s: %U\n", kBindWhere, e.message);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

// The instance is set when the arrays are defined, so a fetch that was never defined has nothing
// to free. Slots that no row has filled are still null and are skipped.
OraStRasterFetch::~OraStRasterFetch() {
  if (!instance) return;
  for (void* o : objects)
    if (o) db_object_free(instance, o);
}

// Sets up the arrays for a batch of object rows, with the type name chosen by the caller. The
// statement receives the addresses of the two vectors' storage, so they must not be resized
// between this call and the fetch that fills them.
int32_t db_define_raster_objects(DB_STREAM* s, DB_VYA* vya, int32_t position, int32_t rows, const char* type_name,
                                 const char* where, OraStRasterFetch* out) {
  if (!s || !s->common.instance || !vya || !out || rows < 1) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  out->instance = inst;
  if (!out->type && db_type_get_tdo(inst, type_name, &out->type) != 0) return object_failed(s, where);
  try {
    // Objects of an earlier batch are the client's to fill again.
    out->objects.resize(size_t(rows), nullptr);
    // The indicators, unlike the objects, all start again from null.
    out->indicators.assign(size_t(rows), nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  if (db_vya_define_object(vya, position, out->type, out->objects.data(), SQLT_NTY, out->indicators.data()) != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    db_stream_set_dbms_error(s, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: %U\n", where, e.message);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int32_t ST_RasterBandQuery::initFetchArrays(DB_VYA* vya, int32_t position, int32_t rows) {
  return db_define_raster_objects(stream_, vya, position, rows, "VYR.ST_RASTER", "db_init_st_raster_array()", &fetch_);
}

// The query object is only a view of the stream and the caller's fetch state, so it can be a
// temporary; what has to last is in out. The null test comes first because the view takes a
// reference.
int32_t db_init_st_raster_array(DB_STREAM* s, DB_VYA* vya, int32_t position, int32_t rows, OraStRasterFetch* out) {
  if (!out) return QO_INVALID_POINTER;
  return ST_RasterBandQuery(s, *out).initFetchArrays(vya, position, rows);
}

// Reads the raster id of a fetched row and, when asked, its data table name. A NULL object or a
// NULL id is no error: the result is 0 with id 0, is_null true and an empty name. A row with an id
// but no data table also succeeds, with the name left empty.
int32_t db_geor_fetched_id(DB_STREAM* s, const OraStRasterFetch& f, int32_t row, int32_t* id, bool* is_null,
                           std::u16string* data_table) {
  *id = 0;
  *is_null = true;
  if (data_table) data_table->clear();
  if (row < 0 || size_t(row) >= f.objects.size()) return QO_INVALID_POINTER;
  const auto* o = static_cast<const GeoRasterImage*>(f.objects[size_t(row)]);
  const auto* i = static_cast<const GeoRasterIndicator*>(f.indicators[size_t(row)]);
  // The indicator is tested before the number is converted, since the number behind a NULL
  // indicator carries no value.
  if (!o || !i || i->self == OCI_IND_NULL || i->raster_id == OCI_IND_NULL) return 0;
  if (db_number_to_int(s->common.instance, &o->raster_id, 1, id) != 0) return object_failed(s);
  *is_null = false;
  if (data_table && i->data_table != OCI_IND_NULL && o->data_table) {
    // A raster data table name holds at most 32 characters.
    VYRWCHAR name[36] = {};
    if (int32_t rc = db_string_to_wstr(s->common.instance, o->data_table, name, 36)) return rc;
    *data_table = name;
  }
  return 0;
}

// A row outside the batch is an error, while a NULL raster is a success with is_null set, so
// callers have to look at both answers.
int32_t db_st_raster_fetched_id(DB_STREAM* s, const OraStRasterFetch& f, int32_t row, int32_t* id, bool* is_null) {
  *id = 0;
  *is_null = true;
  if (row < 0 || size_t(row) >= f.objects.size()) return QO_INVALID_POINTER;
  const auto* o = static_cast<const StRasterImage*>(f.objects[size_t(row)]);
  const auto* i = static_cast<const StRasterIndicator*>(f.indicators[size_t(row)]);
  if (!o || !i || i->self == OCI_IND_NULL || i->raster_id == OCI_IND_NULL) return 0;
  if (db_number_to_int(s->common.instance, &o->raster_id, 1, id) != 0) return object_failed(s);
  *is_null = false;
  return 0;
}

// Runs the shared field map in the reading direction. The record is reset first, which is why
// rowBands sets the raster and column ids only after this call.
int32_t ST_RasterBandQuery::readBand(QO_RASTERBAND* b, const StRasterBandImage& e) {
  DB_INSTANCE* inst = stream_->common.instance;
  *b = QO_RASTERBAND{};
  if (band_fields(
          e, *b, [&](const OCINumber* n, int32_t* v) { return db_number_to_int(inst, n, 1, v); },
          [&](const OCINumber* n, double* v) { return db_number_to_double(inst, n, v); }) != 0)
    return object_failed(stream_);
  // The object has no field for this member, so it gets a fixed value.
  b->cdate = 1;
  return 0;
}

// Lists the bands of one fetched row. A NULL raster or a NULL band collection gives an empty list
// and 0. The column id comes from the caller, as the object's bands do not carry it.
int32_t ST_RasterBandQuery::rowBands(int32_t row, int32_t rastercolumn_id, std::vector<QO_RASTERBAND>* bands) {
  DB_STREAM* s = stream_;
  const OraStRasterFetch& f = fetch_;
  bands->clear();
  int32_t raster_id = 0;
  bool none = true;
  if (int32_t rc = db_st_raster_fetched_id(s, f, row, &raster_id, &none)) return rc;
  if (none) return 0;
  // The row number needs no second test: db_st_raster_fetched_id has checked its range and that
  // both pointers are set.
  const auto* o = static_cast<const StRasterImage*>(f.objects[size_t(row)]);
  const auto* i = static_cast<const StRasterIndicator*>(f.indicators[size_t(row)]);
  if (i->bands == OCI_IND_NULL || !o->bands) return 0;
  DB_INSTANCE* inst = s->common.instance;
  int32_t size = 0;
  if (db_coll_size(inst, o->bands, &size) != 0) return object_failed(s);
  try {
    bands->reserve(size_t(size > 0 ? size : 0));
    for (int32_t k = 0; k < size; ++k) {
      int32_t exists = 0, is_null = 0;
      void* element = nullptr;
      if (db_coll_get_elem(inst, o->bands, k, &exists, &element, &is_null) != 0) return object_failed(s);
      if (!exists) break;
      // A NULL element is passed over, so the list can be shorter than the collection, and an
      // index in it need not be the element's index.
      if (is_null || !element) continue;
      QO_RASTERBAND b{};
      if (int32_t rc = readBand(&b, *static_cast<const StRasterBandImage*>(element))) return rc;
      b.raster_id = raster_id;
      b.rastercolumn_id = rastercolumn_id;
      bands->push_back(b);
    }
  } catch (const std::bad_alloc&) {
    bands->clear();
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

namespace {

// The read buffers' first sizes: a whole serialized raster, a pixel block.
constexpr size_t kStRasterReadBuffer = 61440, kStPixelBlockReadBuffer = 32768;
constexpr const char* kQueryWhere = "ST_RasterBandQuery::queryBands()";

// Puts the bytes together by hand, so the result does not depend on the machine's byte order. The
// casts come before the shifts because a top byte of 128 or more would not fit a signed int once
// shifted by 24.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Reads a row's large object into a buffer shared by the rows, which grows when needed and never
// shrinks, so later rows of similar size take one read. It tests neither the row nor its
// indicators; queryBands has done so. The bytes stay valid only until the next row is read into
// the same buffer.
int32_t ST_RasterBandQuery::readData(int32_t row, std::vector<unsigned char>& buffer, size_t initial,
                                     int32_t* bytes) {
  *bytes = 0;
  DB_STREAM* s = stream_;
  const auto* o = static_cast<const StRasterImage*>(fetch_.objects[size_t(row)]);
  DB_VYA* vya = db_stream_query_statement(s);
  if (!vya) return QO_NOT_SET_UP;
  uint64_t got = 0;
  const auto read = [&]() -> int32_t {
    if (db_vya_lob_read(vya, o->data, kLobBinary, 1, buffer.data(), uint64_t(buffer.size()), &got) == 0) return 0;
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    db_stream_set_dbms_error(s, &e);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "%s: %U\n", kQueryWhere, e.message);
    return QO_DB_IO_ERROR;
  };
  try {
    if (buffer.empty()) buffer.resize(initial);
    if (int32_t rc = read()) return rc;
    // A read that filled the buffer may have stopped short of what the header records.
    if (got == buffer.size() && got >= 4) {
      // The first four bytes give the length of what follows them. With a buffer of 32768 and a
      // recorded length of 40000, whole is 40004, so the buffer grows to 80008 and the value is
      // read again from its start. If whole equals what was read, the value just fitted and no
      // second read is made.
      const uint64_t whole = uint64_t(le32(buffer.data())) + 4;
      if (whole > got) {
        // Keeps the doubled size below, and with it the byte count returned as an int32_t, within
        // the range of that type.
        if (whole > uint64_t(INT32_MAX) / 2) return QO_TILE_LENGTH_MISMATCH;
        buffer.resize(size_t(2 * whole));
        if (int32_t rc = read()) return rc;
      }
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  *bytes = int32_t(got);
  return 0;
}

// Turns a fetched batch into one slot per row. For a whole raster the result is in contents and
// the slot stays empty; for a pixel block it is in pixel_blocks with the bands in the slot; for
// any other model type only the bands are read. An error ends the batch at once, with the rows
// before it already filled.
int32_t ST_RasterBandQuery::queryBands(int32_t rows, std::vector<std::vector<QO_RASTERBAND>>* slots) {
  DB_STREAM* s = stream_;
  OraStRasterFetch& f = fetch_;
  const int32_t type = s->raster.model_type;
  const bool whole = type == kStRasterContent, block = type == kStRasterBandList;
  rows = std::max(rows, 0);
  try {
    // Slots are reused from batch to batch, so each is cleared in the loop before anything is put
    // in it.
    slots->resize(size_t(rows));
    if (whole || block) {
      f.contents.resize(size_t(rows));
      f.pixel_blocks.resize(size_t(rows));
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t j = 0; j < rows; ++j) {
    std::vector<QO_RASTERBAND>& slot = (*slots)[size_t(j)];
    slot.clear();
    if (!whole && !block) {
      if (int32_t rc = rowBands(j, s->raster.column_id, &slot)) return rc;
      continue;
    }
    // A row keeps nothing of the row an earlier fetch had in its place.
    f.contents[size_t(j)].reset();
    f.pixel_blocks[size_t(j)].reset();
    int32_t raster_id = 0;
    bool none = true;
    if (int32_t rc = db_st_raster_fetched_id(s, f, j, &raster_id, &none)) return rc;
    const auto* o = static_cast<const StRasterImage*>(f.objects[size_t(j)]);
    const auto* i = static_cast<const StRasterIndicator*>(f.indicators[size_t(j)]);
    // A NULL raster or NULL data leaves the row with an empty slot and null pointers, which sets
    // it apart from a row with empty data, which does get an object.
    if (none || i->data == OCI_IND_NULL || !o->data) continue;
    int32_t bytes = 0;
    if (int32_t rc = readData(j, whole ? f.raster_buffer : f.block_buffer,
                              whole ? kStRasterReadBuffer : kStPixelBlockReadBuffer, &bytes))
      return rc;
    const unsigned char* data = (whole ? f.raster_buffer : f.block_buffer).data();
    // Data of a value is its length header and what it records, nothing else; none at
    // all is an empty value.
    int32_t length = 0;
    // With 104 bytes read and 100 recorded in the header the length is 100 and the payload starts
    // at byte 4. Zero bytes skip the test, as there is no header to read, and the length stays 0.
    if (bytes > 0 && vyr::common::db_tile_payload_length(data, bytes, &length) != 0) {
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                       "%s: the data of raster %d (%d bytes) does not match its length header\n", kQueryWhere,
                       raster_id, bytes);
      return QO_TILE_LENGTH_MISMATCH;
    }
    if (whole) {
      std::unique_ptr<SerializedObject> content(new (std::nothrow) SerializedObject);
      if (!content) return QO_OUT_OF_MEMORY;
      // The payload is handed over without its header; for an empty value there is no header to
      // step over.
      if (int32_t rc = content->setObject(data + (bytes > 0 ? 4 : 0), length)) return rc;
      f.contents[size_t(j)] = std::move(content);
      continue;
    }
    std::unique_ptr<QoPixelBlock> pixels(new (std::nothrow) QoPixelBlock);
    if (!pixels) return QO_OUT_OF_MEMORY;
    // An empty value gives a pixel block whose serialized object is never allocated here.
    if (length > 0) {
      if (int32_t rc = pixels->allocSerializedObject(length)) return rc;
      if (int32_t rc = pixels->getSerializedObject()->setObject(data + 4, length)) return rc;
    }
    f.pixel_blocks[size_t(j)] = std::move(pixels);
    if (int32_t rc = rowBands(j, s->raster.column_id, &slot)) return rc;
  }
  return 0;
}

int32_t db_st_raster_fetched_bands(DB_STREAM* s, OraStRasterFetch& f, int32_t row, int32_t rastercolumn_id,
                                   std::vector<QO_RASTERBAND>* bands) {
  return ST_RasterBandQuery(s, f).rowBands(row, rastercolumn_id, bands);
}

void db_geor_values_free(DB_STREAM* s) {
  OraGeoRasterValues* g = s ? s->geor : nullptr;
  if (!g) return;
  DB_INSTANCE* inst = s->common.instance;
  // The document goes first: its pointer lies inside the object, and freeing it needs the XML
  // context, so both must still exist.
  if (g->object && g->object->metadata) XmlFreeDocument(g->xml, g->object->metadata);
  if (g->object && inst) db_object_free(inst, g->object);
  if (g->xml) db_xmldb_ctx_free(g->xml);
  delete g;
  s->geor = nullptr;
}

// Drops everything a stream holds for raster values. Without free_all the write state itself
// stays, with its pointers cleared, so the next bind makes a new object and looks its type up
// again.
void db_stream_raster_reset(DB_STREAM* s, int32_t free_all) {
  db_geor_values_free(s);
  db_stream_tiles_free(s);
  if (!s || !s->st_raster) return;
  OraStRasterValues* v = s->st_raster;
  if (v->band_list && s->common.instance) db_object_free(s->common.instance, v->band_list);
  v->band_list = nullptr;
  v->band_list_type = nullptr;
  if (v->object && s->common.instance) db_object_free(s->common.instance, v->object);
  v->object = nullptr;
  // The indicator belongs to the object and went with it, so it is only forgotten here. The bound
  // copies are cleared as well, because they pointed to the same memory.
  v->ind = nullptr;
  v->bound_object = v->bound_ind = nullptr;
  v->type = nullptr;
  if (free_all) {
    delete v;
    s->st_raster = nullptr;
  }
}

}  // namespace vyr::ora
