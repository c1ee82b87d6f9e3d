// Shapes to and from Altibase geometry values, through the geometry kit; and the fetch
// step that turns a row's geometry value into the caller's compressed shape.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"

// Geometry storage kind of an Altibase GEOMETRY column.
#define AB_STORAGE_GEOMETRY 13
// The buffer every value to bind is built in, made once per stream.
#define AB_GEOMETRY_BUFFER_BYTES 104857600

namespace vyr::altibase {

// The feature's shape (its coordinate reference set) as one value in the stream's
// geometry buffer, its size in geometry_length; a layer allowing multipart shapes gets
// the multi kinds. -208 nil shape, -27 type 1000, -1 kit failure (logged), -12, mapped
// shape-library codes. The caller's record is left as it was.
int db_feature_to_altibase_geometry(DB_STREAM* stream, COMPRESSED_FEATURE* feature);
// A fetched value of `length` bytes (brought into native order in place) into the
// caller's compressed feature; the layer's flags learn the kind read. -65 feature or
// layer missing, -29 a kind that is no shape, -1 kit failure or a value that does not
// hold together (logged), -12, mapped codes.
int db_altibase_geometry_to_feature(DB_STREAM* stream, uint8_t* value, int64_t length, QO_LAYER* layer,
                                    COMPRESSED_FEATURE* feature);
// The current row's shape column into the stream's feature; -83 on any layer but the
// stream's own query layer.
int db_copy_feature_row(DB_STREAM* stream);
// "Altibase Spatial Error: (%d) %s" with the kit's last error, in the instance's log.
void db_altibase_print_spatial_error(DB_STREAM* stream);
// Releases the kit handle and the geometry buffer.
void db_altibase_geometry_free(DB_STREAM* stream);

}  // namespace vyr::altibase
