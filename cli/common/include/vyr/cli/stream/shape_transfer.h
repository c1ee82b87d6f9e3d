// Shapes in the engine's transfer form as CLI statements carry them: the number of
// points and the shape kind as two varLONG values in the first 8 bytes, then the
// compressed shape whole with its own length prefix. The spatial types' functions of the
// DBMSs read and write it (VyrPoints on DB2, QO_AsVyr and QO_GeomFromVyr on Informix).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vyr/shape/feature.h"

namespace vyr::cli {

// The bytes before the compressed shape.
constexpr size_t kShapePrefixSize = 8;

// A compressed shape as a statement's value.
int db_shape_parameter_encode(const COMPRESSED_FEATURE* shape, std::vector<unsigned char>* out);

// A fetched value read into the feature (its transfer form, points and kind); the row
// id stays the caller's. -27 for bytes that do not hold what their header says, -12.
// *used, when given, gets the bytes the form took (what follows is the DBMS's own).
int db_shape_parameter_decode(const unsigned char* bytes, size_t length, COMPRESSED_FEATURE* feature,
                              size_t* used = nullptr);

}  // namespace vyr::cli
