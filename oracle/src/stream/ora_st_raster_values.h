// ST_Raster values of the rows a stream writes, for the column kinds that keep the
// whole raster in the value: its serialized content (data-model type 3), or its band
// list with a pixel block (type 4). The band list's type and collection are made at
// first use and kept with the stream until its raster state is reset.
#pragma once

#include <cstdint>

#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "vyr/oci/oci.h"
#include "vyr/raster_records.h"

namespace vyr::ora {

// The data-model types whose raster lives wholly in the ST_Raster value.
constexpr int32_t kStRasterContent = 3, kStRasterBandList = 4;

// One element of the band list: fourteen numbers of the band record.
struct StRasterBandImage {
  OCINumber rasterband_id, sequence_nbr, band_types, band_width, band_height;
  OCINumber eminx, eminy, emaxx, emaxy, block_origin_x, block_origin_y;
  OCINumber block_width, block_height, band_flags;
};

// What the binds of a row's value point at until its execution.
struct OraStRasterValues {
  OCIType* band_list_type = nullptr;  // the session's, not owned
  OCIColl* band_list = nullptr;
  OCIInd band_list_ind = OCI_IND_NULL;
  void* band_list_indp = nullptr;
  int32_t type_code = 0;  // bound as :stType
  int16_t type_ind = 0, content_ind = 0;
  unsigned char no_content = 0;  // a value without pixel block binds zero bytes
};

// The row's ST_Raster value bound on the statement by the stream's data-model type (3
// and 4; nothing for the others, which the column's objects write): ":stType" and
// ":stContent", and for type 4 ":stBandList" with one element a band. With `null_value`
// every part is bound NULL. -12 without memory, -51 with the DBMS error in the stream.
int32_t db_st_raster_prepare_metadata(DB_STREAM* stream, const QO_RASTERATTR* value, DB_VYA* vya, bool null_value);

// Frees the stream's ST_Raster objects (after the statements that bound them).
void db_stream_raster_reset(DB_STREAM* stream, int32_t free_all);

}  // namespace vyr::ora
