// Records of the XML, archive and raster tile requests on the channel. Each writer and its reader
// carry the same fields in the same order; the readers zero the record first.
#pragma once

#include <cstdint>

#include <vyr/archive_record.h>
#include <vyr/chan/channel.h>
#include <vyr/xml_column_record.h>
#include <vyr/xml_index_record.h>

#define CH_XML_SCHEMA_LOCATION_LEN 1002
#define CH_XML_COLUMN_SCHEMA_LEN 1002

extern "C" {

// Leading word, archiving and history table names, from-date, to-date and history
// row-id column names, archive date, archive flags.
VYR_EXPORT int32_t CH_write_archive(VYR_CHANNEL* ch, const DB_ARCHIVE_INFO* archive);
VYR_EXPORT int32_t CH_read_archive(VYR_CHANNEL* ch, DB_ARCHIVE_INFO* archive);

// Index id, type, owner, name, description, tag count, then each tag: path, data type,
// alias, description, excluded flag, tag id. The reader allocates the tag array
// (malloc); CH_xml_index_free_tags releases it.
VYR_EXPORT int32_t CH_write_xml_index(VYR_CHANNEL* ch, const DB_XMLINDEX_INFO* index);
VYR_EXPORT int32_t CH_read_xml_index(VYR_CHANNEL* ch, DB_XMLINDEX_INFO* index);
VYR_EXPORT void CH_xml_index_free_tags(DB_XMLINDEX_INFO* index);

// A document's tags: `count` tag records in the index record's tag form. The reader
// allocates the array (malloc, null for 0); the caller frees it.
VYR_EXPORT int32_t CH_write_xml_tag_array(VYR_CHANNEL* ch, int32_t count, const DB_XMLINDEX_TAG* tags);
VYR_EXPORT int32_t CH_read_xml_tag_array(VYR_CHANNEL* ch, int32_t count, DB_XMLINDEX_TAG** tags);

// Column id, table, column, configuration keyword, minimum document id, a presence flag
// (1 or 0) and then the index record when present, the column flags, the schema the
// column is validated against. The reader allocates the index record (malloc) when one
// comes; CH_xml_index_free_tags and free release it. `schema` holds
// CH_XML_COLUMN_SCHEMA_LEN units and may be null on the writer's side (empty).
VYR_EXPORT int32_t CH_write_xml_column(VYR_CHANNEL* ch, const DB_XMLCOLUMN_INFO* column,
                                       const DB_XMLINDEX_INFO* index, const VYRWCHAR* schema);
VYR_EXPORT int32_t CH_read_xml_column(VYR_CHANNEL* ch, DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO** index,
                                      VYRWCHAR* schema);

// An XML document: its byte length (32-bit, 0 or more) and the bytes. The reader
// allocates length + 1 bytes, the last 0 (malloc).
VYR_EXPORT int32_t CH_write_xmldoc(VYR_CHANNEL* ch, const char* text, int32_t length);
VYR_EXPORT int32_t CH_read_xmldoc(VYR_CHANNEL* ch, char** text, int32_t* length);

// An XML schema: its location (CH_XML_SCHEMA_LOCATION_LEN units) and its document.
VYR_EXPORT int32_t CH_write_xml_schema(VYR_CHANNEL* ch, const VYRWCHAR* location, const char* document,
                                       int32_t length);
VYR_EXPORT int32_t CH_read_xml_schema(VYR_CHANNEL* ch, VYRWCHAR* location, char** document, int32_t* length);

}

#include <vyr/raster_records.h>

extern "C" {
// What a tile query asks for: level, band count, the band numbers, window flag, the
// four window bounds, order. The reader allocates the band array (malloc) when the count
// is above 0; the caller frees it.
VYR_EXPORT int32_t CH_write_raster_constraint(VYR_CHANNEL* ch, const QO_RASTERCONSTRAINT* constraint);
VYR_EXPORT int32_t CH_read_raster_constraint(VYR_CHANNEL* ch, QO_RASTERCONSTRAINT* constraint);
}
