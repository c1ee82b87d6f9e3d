// The rows of an archived table that changed between two moments, classified inside
// Informix into a temporary table of the connection (created once, emptied each time):
// 1 inserted, 2 updated, 3 deleted, 4 inserted and deleted again in the window. With a
// filter envelope on the stream, only the rows whose shapes meet it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/archive_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The stream's filter envelope as the shape the changes' envelope test takes (a point
// without extent, a two-point line without extent on one axis, else the rectangle), in
// the transfer form QO_GeomFromVyr reads, and the srid of the layer's reference (-255
// when no stored reference is equal to it), kept in the stream too.
int S_make_filter_envelope_shape(DB_STREAM* stream, std::vector<unsigned char>* shape, int32_t* srid);

// Fills the changes table of the registration from the table the stream names (its owner
// and table; its layer and spatial column for a layer) between the instance's two
// archive moments, under the archive's date columns (KWX_FROM_DATE and KWX_TO_DATE when
// the record names none). The table's name is kept in the instance for the reader.
int S_collect_archive_changes(DB_STREAM* stream, const DB_REGINFO& registration, const DB_ARCHIVE_INFO* archive);

}  // namespace vyr::informix
