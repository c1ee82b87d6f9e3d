// Spatial-reference, metadata and locator records on the client channel.
//
// Spatial reference: srid, description, authority name, authority code, then its
// coordinate reference (CH_write_coordref's form). The reader fills the record's
// coordinate reference, which the caller made; a missing text buffer is malloc'ed with
// DB_SREFINFO_SRTEXT_BYTES (the record's owner frees it, as for every record).
//
// Metadata record: id, object name, database, owner, object type, class name,
// property, value, description, creation date (32-bit seconds; a later date is refused
// on write with -410).
//
// Locator: id, name, owner, category, type, description, property count, then each
// property's name and value. The reader allocates both property arrays as one block each
// (pointers followed by the texts, freed with free()), sized from what arrived.
#pragma once

#include <vyr/backend/table_catalog.h>
#include <vyr/chan/channel.h>
#include <vyr/metadata_record.h>
#include <vyr/spatial_ref_record.h>

#ifdef __cplusplus
extern "C" {
#endif

VYR_EXPORT int32_t CH_write_spatialref(VYR_CHANNEL* ch, const DB_SREFINFO* r);
VYR_EXPORT int32_t CH_read_spatialref(VYR_CHANNEL* ch, DB_SREFINFO* r);
// The records one after the other; the count travels separately.
VYR_EXPORT int32_t CH_write_spatialref_list(VYR_CHANNEL* ch, int32_t count, const DB_SREFINFO* list);
VYR_EXPORT int32_t CH_read_spatialref_list(VYR_CHANNEL* ch, int32_t count, DB_SREFINFO* list);

VYR_EXPORT int32_t CH_write_metadata(VYR_CHANNEL* ch, const DB_METADATA_RECORD* r);
VYR_EXPORT int32_t CH_read_metadata(VYR_CHANNEL* ch, DB_METADATA_RECORD* r);
VYR_EXPORT int32_t CH_write_metadata_list(VYR_CHANNEL* ch, int32_t count, const DB_METADATA_RECORD* list);
VYR_EXPORT int32_t CH_read_metadata_list(VYR_CHANNEL* ch, int32_t count, DB_METADATA_RECORD* list);

VYR_EXPORT int32_t CH_write_locator(VYR_CHANNEL* ch, const DB_LOCATOR_INFO* r);
// -12 when the property arrays cannot be allocated (the record's bytes are consumed).
VYR_EXPORT int32_t CH_read_locator(VYR_CHANNEL* ch, DB_LOCATOR_INFO* r);
VYR_EXPORT int32_t CH_write_locator_list(VYR_CHANNEL* ch, int32_t count, const DB_LOCATOR_INFO* list);
VYR_EXPORT int32_t CH_read_locator_list(VYR_CHANNEL* ch, int32_t count, DB_LOCATOR_INFO* list);
// Frees the two property arrays of a record read by CH_read_locator.
VYR_EXPORT void CH_locator_properties_free(DB_LOCATOR_INFO* r);

#ifdef __cplusplus
}
#endif
