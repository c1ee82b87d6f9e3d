// The GeoRaster value of a row a stream writes: the object bound once per statement,
// and before each row its raster type, its extent in cells, its raster data table, its
// raster id and the georasterMetadata document made from the value's bands.
#include <new>
#include <string>

#include "raster_store/ora_raster_stream_calls.h"
#include "raster_store/ora_geor_edit.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "stream/ora_geor_values.h"
#include "stream/ora_tile_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Made on first use and kept on the stream, so the bind and the later rows share one set of
// values. Null means no memory, which the callers return as QO_OUT_OF_MEMORY.
OraGeoRasterValues* values_of(DB_STREAM* s) {
  if (!s->geor) s->geor = new (std::nothrow) OraGeoRasterValues;
  return s->geor;
}

// An object call's failure, which the instance's extended error holds.
int32_t object_failed(DB_STREAM* s, const char* where) {
  s->common.xerr = s->common.instance->common.xerr;
  // A code the instance recorded is kept in the stream's error; the function itself returns
  // QO_DB_IO_ERROR either way.
  if (!s->common.xerr.code) s->common.xerr.code = QO_DB_IO_ERROR;
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "%s: %U\n", where, s->common.xerr.message);
  return QO_DB_IO_ERROR;
}

// The stream's object and its indicators, made at first use.
int32_t ensure_object(DB_STREAM* s, OraGeoRasterValues* g, const char* where) {
  DB_INSTANCE* inst = s->common.instance;
  if (g->object) return 0;
  if (!g->type && db_type_get_tdo(inst, "MDSYS.SDO_GEORASTER", &g->type) != 0) return object_failed(s, where);
  void* object = nullptr;
  void* ind = nullptr;
  if (db_object_new(inst, OCI_TYPECODE_OBJECT, g->type, &object) != 0 || !object) return object_failed(s, where);
  g->object = static_cast<GeoRasterImage*>(object);
  if (db_object_get_ind(inst, object, &ind) != 0 || !ind) return object_failed(s, where);
  g->ind = static_cast<GeoRasterIndicator*>(ind);
  return 0;
}

// The extent in cells: the polygon (0, 0)-(width, height) as an optimized rectangle.
int32_t fill_extent(DB_STREAM* s, OraGeoRasterValues* g, const QO_RASTERBAND& band) {
  DB_INSTANCE* inst = s->common.instance;
  SdoGeometryImage& e = g->object->spatial_extent;
  SdoGeometryIndicator& i = g->ind->spatial_extent;
  // The geometry type and element info are the same for every row and are filled once; only the
  // ordinates below change from raster to raster.
  if (!g->extent_made) {
    const int32_t info[] = {1, 1003, 3};
    if (db_number_from_int(inst, 2003, 1, &e.gtype) != 0 || !e.elem_info || !e.ordinates ||
        db_coll_clear(inst, e.elem_info) != 0 || db_coll_append_ints(inst, info, 3, e.elem_info) != 0)
      return object_failed(s, "db_geor_prepare_metadata ()");
    g->extent_made = 1;
  }
  // Two opposite corners describe the rectangle: a band 512 wide and 256 high gives 0, 0, 512,
  // 256.
  const int32_t ords[] = {0, 0, band.band_width, band.band_height};
  // Cleared first, as appending would leave the previous row's corners in front.
  if (db_coll_clear(inst, e.ordinates) != 0 || db_coll_append_ints(inst, ords, 4, e.ordinates) != 0)
    return object_failed(s, "db_geor_prepare_metadata ()");
  i.self = i.gtype = i.elem_info = i.ordinates = OCI_IND_NOTNULL;
  // The reference system is null because the extent counts cells, and the point part is null
  // because the shape lies in the element info and ordinates.
  i.srid = i.point = i.x = i.y = i.z = OCI_IND_NULL;
  return 0;
}

}  // namespace

// For a stream of another raster kind this does nothing and returns 0, so the name stays unbound.
int32_t rs_bind_geor_column(DB_STREAM* s, DB_VYA* vya, const char* name) {
  if (!s || !s->common.instance || !vya || !name) return QO_INVALID_POINTER;
  if (s->raster.kind != kRasterGeoRaster) return 0;
  OraGeoRasterValues* g = values_of(s);
  if (!g) return QO_OUT_OF_MEMORY;
  if (int32_t rc = ensure_object(s, g, "db_bind_geor_column()")) return rc;
  // The bind receives the addresses of these two members, not of locals, so they last beyond this
  // call. Later rows change the object's contents in place and need no new bind.
  g->bound_object = g->object;
  g->bound_ind = g->ind;
  if (db_vya_bind_object(vya, name, g->type, &g->bound_object, SQLT_NTY, &g->bound_ind) != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    // The failure is read from the statement here, unlike object_failed, which takes it from the
    // instance.
    db_stream_set_dbms_error(s, &e);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "db_bind_geor_column(): %U\n", e.message);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

// Runs before each row is written and refills the bound object. After a failure the object can
// hold parts of two rows, so the row must not be executed.
int32_t rs_geor_prepare_metadata(DB_STREAM* s, const QO_RASTERATTR* value) {
  if (!s || !s->common.instance || !value || value->band_count < 1 || !value->bands) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  OraGeoRasterValues* g = values_of(s);
  if (!g) return QO_OUT_OF_MEMORY;
  if (int32_t rc = ensure_object(s, g, "db_geor_prepare_metadata ()")) return rc;
  // The text is made before any attribute is touched, so bands that cannot be described leave the
  // object's attributes as they were.
  std::string text;
  if (int rc = db_geor_metadata_text(value->bands, value->band_count, value->compression, &text, value->colormap)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_geor_prepare_metadata(): the metadata document failed\n");
    return rc;
  }
  // The first band alone gives the extent of the whole value.
  const QO_RASTERBAND& first = value->bands[0];
  g->raster_type = value->band_count == 1 ? 20001 : 21001;
  g->first_band_id = first.rasterband_id;
  try {
    g->metadata = text;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  GeoRasterImage& o = *g->object;
  GeoRasterIndicator& i = *g->ind;
  // The data table by its name alone: the raster column's owner holds it.
  const std::u16string table = db_make_raster_object_name(RasterTable::data, s->raster.column_id, u"");
  if (db_number_from_int(inst, g->raster_type, 1, &o.raster_type) != 0 ||
      db_number_from_int(inst, value->raster_id, 1, &o.raster_id) != 0 ||
      db_string_assign(inst, table.c_str(), table.size(), &o.data_table) != 0)
    return object_failed(s, "db_geor_prepare_metadata ()");
  if (int32_t rc = fill_extent(s, g, first)) return rc;
  // The context is kept with the values because the object's document is loaded under it and freed
  // through it when the next row comes.
  if (!g->xml && !(g->xml = db_xmldb_ctx_init(inst))) return object_failed(s, "db_geor_prepare_metadata ()");
  if (o.metadata) XmlFreeDocument(g->xml, o.metadata);
  // Pointer and indicator are reset before the load, so if it fails the object holds a null
  // document and not the one just freed.
  o.metadata = nullptr;
  i.metadata = OCI_IND_NULL;
  xmlerr err = 0;
  o.metadata = OracleXMLDoc::loadDocument(g->xml, &err, g->metadata.c_str(), g->metadata.size());
  if (!o.metadata) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_geor_prepare_metadata (): XmlLoadDom failed (%u)\n",
                     unsigned(err));
    return QO_DB_IO_ERROR;
  }
  // Set only once every attribute is filled; the extent's own indicators were set in fill_extent.
  i.self = i.raster_type = i.data_table = i.raster_id = i.metadata = OCI_IND_NOTNULL;
  // The raster the stream's tile writes go to.
  return db_stream_keep_geor_value(s, value->raster_id, table);
}

}  // namespace vyr::ora
