// MDSYS.SDO_GEOMETRY objects as OCI hands them to the program (the C image of the type
// and its indicator structure), read into the plain record and filled from it.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "sdo/ora_sdo_geometry.h"
#include "statement/ora_vya.h"
#include "vyr/layer_record.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

// The C images of MDSYS.SDO_POINT_TYPE and MDSYS.SDO_GEOMETRY.
struct SdoPointImage {
  OCINumber x, y, z;
};
struct SdoGeometryImage {
  OCINumber gtype;
  OCINumber srid;
  SdoPointImage point;
  OCIArray* elem_info;
  OCIArray* ordinates;
};
// Nine indicators: object, gtype, srid, point object, x, y, z, element info, ordinates.
struct SdoGeometryIndicator {
  OCIInd self, gtype, srid, point, x, y, z, elem_info, ordinates;
};

inline constexpr char kSdoGeometryType[] = "MDSYS.SDO_GEOMETRY";

// The type digit of a gtype (1 point .. 7 multipolygon, 0 a value without elements),
// -1 below 2000; whether its vertices carry heights or measures.
int32_t db_sdo_gtype_type(int32_t gtype);
bool db_sdo_gtype_has_z(int32_t gtype);
bool db_sdo_gtype_has_m(int32_t gtype);

// A fetched value's readers.
// The gtype and its type digit: 0, or QO_GEOMETRY_TYPE_UNKNOWN below 2000.
int db_sdo_read_gtype_type(DB_INSTANCE* inst, const SdoGeometryImage* value, int32_t* gtype, int32_t* type);
// SDO_POINT into the record: x and y, and for a layer with heights its z (0 when NULL);
// one element, no ordinates.
int db_sdo_read_point(DB_INSTANCE* inst, const SdoGeometryImage* value, const SdoGeometryIndicator* ind,
                      bool layer_z, SdoGEOMETRY* record);
// The element triplets (collection size / 3). QO_GEOMETRY_TYPE_UNKNOWN for a size that
// is not whole triplets or an element that is NULL.
int db_sdo_read_elem_info(DB_INSTANCE* inst, const SdoGeometryImage* value, SdoGEOMETRY* record);
// The ordinates of every element of a non-zero etype (etype-0 elements are dropped with
// their ordinates and the offsets after them moved down): NULL heights and measures
// become NaN; a NULL x or y is QO_INVALID_SHAPE. From release code 13 the collection is
// read with one array call. QO_GEOMETRY_TYPE_UNKNOWN for offsets outside the ordinates
// or out of order.
int db_sdo_read_ordinates(DB_INSTANCE* inst, const SdoGeometryImage* value, int32_t release, SdoGEOMETRY* record);
// The value of type digit 1 carries the empty-point element info (1, 0, 998), (1, 1, 1).
bool db_sdo_is_empty_point(const SdoGEOMETRY* record);

struct SdoReadOptions {
  bool layer_z = false, layer_m = false;
  int32_t release = 0;  // the DBMS release code
};
// Answers of db_sdo_read_value besides 0 and the readers' failures.
constexpr int kSdoValueNull = -999;   // a NULL object
constexpr int kSdoValueEmpty = -998;  // no elements and no point, or the empty-point value

// One fetched value into the record (srid 0 when NULL, the layer's flags noted): 0, a
// NULL or empty value as above, or a reader's failure; OCI failures become -51 with
// the error kept in the instance.
int db_sdo_read_value(DB_INSTANCE* inst, const SdoGeometryImage* value, const SdoGeometryIndicator* ind,
                      const SdoReadOptions& options, SdoGEOMETRY* record);

struct SdoRowOptions {
  int32_t srid = 0;          // the column's; 0 writes NULL
  bool layer_z = false, layer_m = false;
  bool point_mode = false;   // the layer holds single points (its object bind is ":sdo1")
  bool direct_dml = false;   // no-registration insert or DML mode
  bool dirty = true;         // the object's collections hold an earlier row's values
};
// A row's object from the record: an empty value NULL but for its gtype, a point in
// SDO_POINT where the layer allows it, else the element info and the ordinates (x, y,
// then the layer's heights and measures; NaN ones NULL). QO_COLLECTION_TOO_LARGE for
// Oracle's collection-bound errors (kept as the extended error), -51 for others.
int db_sqltype_buffer_element2(DB_INSTANCE* inst, const SdoGEOMETRY* record, const SdoRowOptions& options,
                               SdoGeometryImage* value, SdoGeometryIndicator* ind);

// Appends the SDO column's bind name ":sdo1" to an INSERT or UPDATE text; true when the
// layer holds single points only (none of the flags 0x4, 0x8, 0x10, 0x40000, 0x80000),
// whose values then go in SDO_POINT.
bool db_sdo_append_bind_name(std::u16string* sql, const QO_LAYER* layer);
// A row's object bound as ":sdo1" (db_sqltype_bind_columns2) or as the statement's
// attribute name ":a<n>" (db_sdo_bind_columns); defined at a select-list position
// (db_sdo_define_column). 0, or -51 with the error in the instance after the function's
// "Bind Error" line.
int db_sqltype_bind_columns2(DB_INSTANCE* inst, DB_VYA* statement, void** object, void** ind);
int db_sdo_bind_columns(DB_INSTANCE* inst, DB_VYA* statement, int32_t attribute, void** object, void** ind);
int db_sdo_define_column(DB_INSTANCE* inst, DB_VYA* statement, int32_t position, void** object, void** ind);

// The separate components of a spatial filter's window, bound into texts such as
// "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)".
struct SdoWindowComponents {
  int32_t gtype = 0;
  int16_t gtype_ind = -1;
  int32_t srid = 0;
  int16_t srid_ind = -1;
  OCIArray* elem_info = nullptr;
  OCIInd elem_info_ind = OCI_IND_NULL;
  OCIArray* ordinates = nullptr;
  OCIInd ordinates_ind = OCI_IND_NULL;
  void* elem_info_indp = nullptr;  // what an object bind points at, set by the bind
  void* ordinates_indp = nullptr;
};
// Makes and frees the two collections: 0, or -51 with the error in the instance.
int db_sdo_window_components_new(DB_INSTANCE* inst, SdoWindowComponents* w);
void db_sdo_window_components_free(DB_INSTANCE* inst, SdoWindowComponents* w);

struct SdoWindowOptions {
  int32_t srid = 0;          // the column's; below 1 binds NULL
  bool layer_z = false, layer_m = false;
  int32_t release = 0;       // the DBMS release code
  bool filter_mode = true;   // the stream builds a query window
  int32_t window_dims = -1;  // the writer's: 1 keeps heights, 2 and 3 keep x and y only
};
// The window's components from the writer's record: an empty value binds NULLs (its
// gtype NULL from release code 10); otherwise the triplets and per vertex x, y and the
// heights and measures the layer and the window keep (NaN ones NULL).
// QO_COLLECTION_TOO_LARGE or -51 as db_sqltype_buffer_element2 answers them.
int db_sqltype_buffer_element(DB_INSTANCE* inst, const SdoGEOMETRY* window, const SdoWindowOptions& options,
                              SdoWindowComponents* w);
// Binds ":gtype1", ":srid1", ":elem_info1" and ":ordinates1": 0, or -51 after
// "db_sdo_bind_ql_filter_columns Bind Error (%d)" with the error in the instance.
int db_sdo_bind_ql_filter_columns(DB_INSTANCE* inst, DB_VYA* statement, SdoWindowComponents* w);

}  // namespace vyr::ora
