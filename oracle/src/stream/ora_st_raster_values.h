// ST_Raster values of the rows a stream writes. The column kinds that keep the whole
// raster in the value bind its serialized content (data-model type 3), or its band list
// with a pixel block (type 4); the others bind one VYR.ST_RASTER object filled before
// each row with the raster's id, write mark, raster column and bands (its tiles live in
// the column's block table). Types, collections and the object are made at first use
// and kept with the stream until its raster state is reset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "vyr/core/raster.h"
#include "vyr/oci/oci.h"
#include "vyr/raster_column_record.h"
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

// VYR.ST_RASTER as OCI lays it out (extent and the two large objects left NULL here),
// its indicators, and an element of its property list.
struct QoExtentImage {
  OCINumber minx, miny, maxx, maxy;
};
struct QoExtentIndicator {
  OCIInd self, minx, miny, maxx, maxy;
};
struct StRasterImage {
  OCINumber raster_id, mark;
  QoExtentImage extent;
  OCIColl* properties;
  OCIColl* bands;
  OCILobLocator* pixels;
  OCILobLocator* data;
};
struct StRasterIndicator {
  OCIInd self, raster_id, mark;
  QoExtentIndicator extent;
  OCIInd properties, bands, pixels, data;
};
struct QoRasterPropertyImage {
  OCIString* name;
  OCINumber value;
  OCIString* text;
};
struct QoRasterPropertyIndicator {
  OCIInd self, name, value, text;
};

// What the binds of a row's value point at until its execution.
struct OraStRasterValues {
  // The object form: the stream's one object, bound once per statement.
  OCIType* type = nullptr;  // the session's, not owned
  StRasterImage* object = nullptr;
  StRasterIndicator* ind = nullptr;
  void* bound_object = nullptr;
  void* bound_ind = nullptr;
  OCIString* property_name = nullptr;  // "rastercolumnID", assigned once

  OCIType* band_list_type = nullptr;  // the session's, not owned
  OCIColl* band_list = nullptr;
  OCIInd band_list_ind = OCI_IND_NULL;
  void* band_list_indp = nullptr;
  int32_t type_code = 0;  // bound as :stType
  int16_t type_ind = 0, content_ind = 0;
  unsigned char no_content = 0;  // a value without pixel block binds zero bytes
};

// The row's ST_Raster value by the stream's data-model type. Types 3 and 4 bind on the
// statement ":stType" and ":stContent", and for type 4 ":stBandList" with one element a
// band; with `null_value` every part is bound NULL. Other types fill the object that
// db_bind_st_raster_column bound (nothing when none is): raster id and raster column of
// band 1, write mark 0 for a row's new version in a state (else -1), the bands; a NULL
// value sends the object NULL. -12 without memory, -51 with the DBMS error in the stream.
int32_t db_st_raster_prepare_metadata(DB_STREAM* stream, const QO_RASTERATTR* value, DB_VYA* vya, bool null_value);

// Binds the stream's VYR.ST_RASTER object as `name` on the statement: nothing for other
// storage kinds and for data-model types 3 and 4, which bind their parts by name.
int32_t db_bind_st_raster_column(DB_STREAM* stream, DB_VYA* vya, const char* name);

// A select list's ST_Raster or GeoRaster column: an object and its indicators a fetched
// row, made by the client at the fetch and freed with the batch.
struct OraStRasterFetch {
  DB_INSTANCE* instance = nullptr;
  OCIType* type = nullptr;  // the session's, not owned
  std::vector<void*> objects, indicators;
  // Data-model types 3 and 4: each fetched row's serialized raster or pixel block (none
  // for a NULL value or data), and the read buffers of whole rasters and of pixel blocks,
  // kept at the size the last read needed.
  std::vector<std::unique_ptr<SerializedObject>> contents;
  std::vector<std::unique_ptr<QoPixelBlock>> pixel_blocks;
  std::vector<unsigned char> raster_buffer, block_buffer;
  OraStRasterFetch() = default;
  OraStRasterFetch(const OraStRasterFetch&) = delete;
  OraStRasterFetch& operator=(const OraStRasterFetch&) = delete;
  ~OraStRasterFetch();
};

// Defines column `position` of the statement as VYR.ST_RASTER objects for `rows` rows a
// fetch. -12 without memory, -51 with the DBMS error in the stream.
int32_t db_init_st_raster_array(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t rows, OraStRasterFetch* out);

// What a fetch's ST_Raster values hold, read out of the values themselves (no statement
// runs): each row's band records, and by the stream's data-model type its serialized
// raster (type 3, no band records) or its pixel block with the band records (type 4).
class ST_RasterBandQuery {
 public:
  ST_RasterBandQuery(DB_STREAM* stream, OraStRasterFetch& fetch) : stream_(stream), fetch_(fetch) {}
  // Column `position` defined as VYR.ST_RASTER objects for `rows` rows a fetch.
  int32_t initFetchArrays(DB_VYA* vya, int32_t position, int32_t rows);
  // The first `rows` fetched rows, one slot a row (the band records, raster id the
  // value's and raster column the stream's), with their serialized rasters or pixel
  // blocks in the fetch. -295 for data that does not match its length header, -12
  // without memory, -51 with the DBMS error in the stream.
  int32_t queryBands(int32_t rows, std::vector<std::vector<QO_RASTERBAND>>* slots);
  // Row `row`'s band records alone, raster column `rastercolumn_id`.
  int32_t rowBands(int32_t row, int32_t rastercolumn_id, std::vector<QO_RASTERBAND>* bands);
  // A band object's fourteen numbers as a band record, creation date 1.
  int32_t readBand(QO_RASTERBAND* band, const StRasterBandImage& image);

 private:
  // Row `row`'s data into `buffer` (made `initial` bytes at first use): its bytes, grown
  // and read again when the header records more than the read held.
  int32_t readData(int32_t row, std::vector<unsigned char>& buffer, size_t initial, int32_t* bytes);
  DB_STREAM* stream_;
  OraStRasterFetch& fetch_;
};
// The raster id of fetched row `row`'s value; *is_null for a NULL value (or one without
// its id).
int32_t db_st_raster_fetched_id(DB_STREAM* stream, const OraStRasterFetch& fetch, int32_t row, int32_t* id,
                                bool* is_null);
// The band records of fetched row `row`'s value, its band list in order: raster id the
// value's, raster column id `rastercolumn_id`, creation date 1. None for a NULL value or
// band list. -12 without memory.
int32_t db_st_raster_fetched_bands(DB_STREAM* stream, OraStRasterFetch& fetch, int32_t row,
                                   int32_t rastercolumn_id, std::vector<QO_RASTERBAND>* bands);
// Column `position` defined as objects of `type_name` for `rows` rows a fetch; failures
// printed under `where`.
int32_t db_define_raster_objects(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t rows,
                                 const char* type_name, const char* where, OraStRasterFetch* out);
// The same for MDSYS.SDO_GEORASTER objects and their rasterID, and when asked their
// raster data table (empty when NULL). Built by the raster folder.
int32_t db_init_georaster_array(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t rows, OraStRasterFetch* out);
int32_t db_geor_fetched_id(DB_STREAM* stream, const OraStRasterFetch& fetch, int32_t row, int32_t* id,
                           bool* is_null, std::u16string* data_table = nullptr);

// The band records of the GeoRaster value of raster `raster_id` in the stream's raster
// column, read from its metadata document: one a band (one when it names no BAND
// dimension), raster column id `column.rastercolumn_id`. -446 with the reason in the
// stream's second text for metadata that maps to no band record. Built by the raster
// folder.
int32_t db_geor_query_bands(DB_STREAM* stream, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            std::vector<QO_RASTERBAND>* bands);

// The band statement of a stream's fetched GeoRaster values: one for the rasters of a
// whole fetch (a raster id bound for each row the fetch holds), prepared at the stream
// query's first fetch and run again after each. Built by the raster folder.
class GeoRasterBandQuery;
void db_geor_band_query_free(GeoRasterBandQuery* query);
struct OraGeorBandQueryFree {
  void operator()(GeoRasterBandQuery* q) const { db_geor_band_query_free(q); }
};
using OraGeorBandQueryPtr = std::unique_ptr<GeoRasterBandQuery, OraGeorBandQueryFree>;

// The band records of the first `rows` fetched GeoRaster values, one list a row: each
// raster's from its metadata, every row of one raster with the whole list, none for a
// NULL value. `query` is made and prepared at the first call. -446 with the reason in the
// stream's second text for metadata that maps to no band record (the rasters before it
// keep theirs), -12 without memory, -51 with the DBMS error in the stream.
int32_t db_geor_fetched_bands(DB_STREAM* stream, const OraStRasterFetch& fetch, int32_t rows,
                              OraGeorBandQueryPtr* query, std::vector<std::vector<QO_RASTERBAND>>* slots);

// The band statement of a stream's fetched rasters in block tables: one for the rasters
// of a whole fetch (a raster id bound for each row the fetch's arrays hold), prepared at
// the first fetch that holds a raster and run after each. Built by the raster folder.
struct OraRasterBandStatement;
void db_raster_band_statement_free(OraRasterBandStatement* statement);
struct OraRasterBandStatementFree {
  void operator()(OraRasterBandStatement* q) const { db_raster_band_statement_free(q); }
};
using OraRasterBandStatementPtr = std::unique_ptr<OraRasterBandStatement, OraRasterBandStatementFree>;

// The band records of the first `rows` fetched rows of a raster column in block tables,
// one list a row, from the rows' raster ids (`ids`; 0 or below for a NULL value or a row
// the stream rejected), with `n` raster ids bound (the fetch's array size): each raster's
// band rows, every row of one raster with the whole list. -12 without memory, -51 with the
// DBMS error in the stream.
int32_t db_raster_fetched_block_bands(DB_STREAM* stream, const int32_t* ids, int32_t rows, int32_t n,
                                      OraRasterBandStatementPtr* statement,
                                      std::vector<std::vector<QO_RASTERBAND>>* slots);

// Frees the stream's ST_Raster objects (after the statements that bound them).
void db_stream_raster_reset(DB_STREAM* stream, int32_t free_all);

}  // namespace vyr::ora
