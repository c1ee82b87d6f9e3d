// The GeoRaster value of the rows a stream writes: one MDSYS.SDO_GEORASTER object bound
// once and filled before each row (ora_geor_values.cpp in raster_store), with its type,
// its metadata document, the text that document was loaded from and the XML context,
// kept with the stream until its raster state is reset.
#pragma once

#include <cstdint>
#include <string>

#include "sdo/ora_sdo_object.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "vyr/oci/oci.h"
#include "vyr/raster_records.h"

namespace vyr::ora {

// MDSYS.SDO_GEORASTER as OCI lays it out, and its fourteen indicators.
struct GeoRasterImage {
  OCINumber raster_type;
  SdoGeometryImage spatial_extent;
  OCIString* data_table;
  OCINumber raster_id;
  xmldocnode* metadata;
};
struct GeoRasterIndicator {
  OCIInd self, raster_type;
  SdoGeometryIndicator spatial_extent;
  OCIInd data_table, raster_id, metadata;
};

struct OraGeoRasterValues {
  OCIType* type = nullptr;  // the session's, not owned
  GeoRasterImage* object = nullptr;
  GeoRasterIndicator* ind = nullptr;
  void* bound_object = nullptr;  // what the bind points at
  void* bound_ind = nullptr;
  xmlctx* xml = nullptr;
  std::string metadata;  // the last value's document text
  int32_t raster_type = 0, first_band_id = 0;
  int32_t extent_made = 0;  // the element info is written once
};

// Frees the object, its document and the XML context.
void db_geor_values_free(DB_STREAM* stream);

// A GeoRaster column's value on a stream's statement: the object bound once (nothing for
// other storage kinds), then filled before each row from the value's bands (-65 without
// a band, -1 when the document cannot be made, -51 when it does not load). Built by the
// raster folder.
int32_t db_bind_geor_column(DB_STREAM* stream, DB_VYA* vya, const char* name);
int32_t db_geor_prepare_metadata(DB_STREAM* stream, const QO_RASTERATTR* value);

}  // namespace vyr::ora
