// Raster, band and raster-column records on the client channel. Each writer and its
// reader carry the same fields in the same order; the readers zero the record first
// (the record's tag stays the caller's).
#pragma once

#include <cstdint>

#include <vyr/chan/channel.h>
#include <vyr/raster_column_record.h>
#include <vyr/raster_records.h>

extern "C" {

// Raster id, raster column id, description.
VYR_EXPORT int32_t CH_write_raster(VYR_CHANNEL* ch, const QO_RASTER* raster);
VYR_EXPORT int32_t CH_read_raster(VYR_CHANNEL* ch, QO_RASTER* raster);

// Band id, sequence number, creation and modification dates, flags, types, width,
// height, block width and height, block origin x and y, raster id, raster column id,
// the extent, name, statistics mask (how the server treats the band's statistics). The
// attached objects (statistics, colour map, transform and the
// serialized objects) do not travel and are read as null.
VYR_EXPORT int32_t CH_write_raster_band(VYR_CHANNEL* ch, const QO_RASTERBAND* band);
VYR_EXPORT int32_t CH_read_raster_band(VYR_CHANNEL* ch, QO_RASTERBAND* band);

// The raster attribute of a row's raster value, every field in order up to the band
// definitions; with a peer from release CH_RELEASE_BAND_OBJECTS on, then the object mask,
// the four objects and the statistics count and entries, each object a length (-1 none)
// and its bytes. To an earlier peer an attribute with a mask, objects or statistics is
// refused (-66). The reader makes the objects (statistics in serialized form); it takes
// none the record held before.
VYR_EXPORT int32_t CH_write_raster_attribute(VYR_CHANNEL* ch, const QO_RASTERATTRIBUTE* attribute);
VYR_EXPORT int32_t CH_read_raster_attribute(VYR_CHANNEL* ch, QO_RASTERATTRIBUTE* attribute);
// Releases the objects and statistics a read attribute owns and clears their pointers.
VYR_EXPORT void CH_raster_attribute_free_objects(QO_RASTERATTRIBUTE* attribute);

// Id, description, database, owner, table, column, creation date, privileges,
// configuration keyword, minimum id, base raster column id, mask, then a presence flag
// (1 or 0) and, when present, the coordinate reference (CH_write_coordref's form). The
// reader makes the coordinate reference with a description buffer of its own;
// CH_rastercolumn_free_coordref releases both.
VYR_EXPORT int32_t CH_write_rastercolumn(VYR_CHANNEL* ch, const QO_RASTERCOLUMN* column);
VYR_EXPORT int32_t CH_read_rastercolumn(VYR_CHANNEL* ch, QO_RASTERCOLUMN* column);
VYR_EXPORT void CH_rastercolumn_free_coordref(QO_RASTERCOLUMN* column);

}
