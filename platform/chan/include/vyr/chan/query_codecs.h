// Query descriptions, search constructs, spatial filters, statement parameters and
// out-of-band rows on the client channel.
//
// Readers read the whole record even when memory runs out or a value is refused, so the
// channel stays in step: they answer QO_CORE_OUT_OF_MEMORY (-999) or the refusal after
// the last byte of the record. A count or length that cannot be right (negative, beyond
// the limits below) loses the connection (-10). Writers check the record first and
// answer QO_INVALID_PARAM_VALUE (-66) without writing anything when it cannot travel.
#pragma once

#include <vyr/chan/layer_codecs.h>  // the layer statistics of a query travel as the layer family sends them

#include <vyr/backend/statistics.h>
#include <vyr/backend/stream_query.h>
#include <vyr/chan/channel.h>
#include <vyr/column_def.h>
#include <vyr/shape/layer.h>
#include <vyr/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CH_LIST_MAX 32767          // tables, columns, joins, filters, parameters
#define CH_RELATION_LEN 16         // DE-9IM text of a filter, terminator included
#define CH_COORDREF_TEXT_MAX 3072  // description of a received coordinate reference

// The query info. The reader allocates every text and list (malloc family); free them
// with CH_free_query_info. The log-file name and the parameter descriptions travel too,
// and, with a peer from release CH_RELEASE_XPATH_SEARCHES on, the XML searches: the XPath
// searches (a count, then table, column and expression each), the log-file searches (a
// count, then table, column and log-file name each) and the document-property searches
// (a count, then table, column and property each); a writer refuses searches (-66) to
// an earlier peer, which would read the query without them.
VYR_EXPORT int32_t CH_write_query_info(VYR_CHANNEL* ch, const DB_QUERYINFO* info);
VYR_EXPORT int32_t CH_read_query_info(VYR_CHANNEL* ch, DB_QUERYINFO* info);
// Frees what CH_read_query_info allocated and clears the record.
VYR_EXPORT void CH_free_query_info(DB_QUERYINFO* info);

// Tables and where clause; the reader allocates both (CH_free_construct).
VYR_EXPORT int32_t CH_write_construct(VYR_CHANNEL* ch, const DB_SQL_CONSTRUCT* c);
VYR_EXPORT int32_t CH_read_construct(VYR_CHANNEL* ch, DB_SQL_CONSTRUCT* c);
VYR_EXPORT void CH_free_construct(DB_SQL_CONSTRUCT* c);

// Spatial filters: a 16-bit count, then the records. A filter of kind 1 carries its
// shape with the shape's coordinate reference and its verification mark (KX_SF_VERIFY);
// a filter of kind 2 names a row by table and row id. The reader allocates the array and,
// per kind-1 filter, the shape and its reference (CH_free_filter_array). A filter of
// another kind, or of kind 1 without a shape, is refused with -66 after the whole array
// is read.
VYR_EXPORT int32_t CH_write_filter_array(VYR_CHANNEL* ch, int16_t count, const QO_FILTER* filters);
VYR_EXPORT int32_t CH_read_filter_array(VYR_CHANNEL* ch, int16_t* count, QO_FILTER** filters);
// Per filter with a shape: its buffers, its reference with the description text, the
// shape record; then the array.
VYR_EXPORT void CH_free_filter_array(int16_t count, QO_FILTER* filters);

// Parameter descriptions: a 16-bit count, then type and size per parameter. The reader
// allocates the array (free()); none for a count of 0.
VYR_EXPORT int32_t CH_write_input_desc(VYR_CHANNEL* ch, int16_t count, const DB_INPUT_DESC* descs);
VYR_EXPORT int32_t CH_read_input_desc(VYR_CHANNEL* ch, int16_t* count, DB_INPUT_DESC** descs);

// A row as the stream keeps it: values in the form MUB_allocate_row_pointers makes, one
// indicator per column (DB_IND_NULL, DB_IND_VALUE); parameter values in the form
// MUB_allocate_parameter_pointers makes.
typedef struct MUB_ROW {
  int16_t column_count;
  const DB_COLUMN_DEF* columns;
  void** values;
  int16_t* indicators;
  int16_t param_count;
  const DB_INPUT_DESC* params;
  DB_PARAM_VALUE* param_values;
} MUB_ROW;

// One value holder per parameter by its type: 16-, 32- and 64-bit integers, float,
// double, DB_DATE_VALUE, DB_BLOB_VALUE (types 6 and 13); texts (types 5, 12, 14) are
// allocated as they arrive. -114 for a type a parameter cannot have, -999 out of memory
// (nothing is left allocated).
VYR_EXPORT int32_t MUB_allocate_parameter_pointers(int16_t count, const DB_INPUT_DESC* descs,
                                                   DB_PARAM_VALUE** values);
VYR_EXPORT void MUB_free_parameter_pointers(int16_t count, const DB_INPUT_DESC* descs,
                                            DB_PARAM_VALUE* values);
// One execution's parameter values, in order: indicator, then the value when not NULL.
VYR_EXPORT int32_t MUB_write_parameter_data(VYR_CHANNEL* ch, const MUB_ROW* row);
VYR_EXPORT int32_t MUB_read_parameter_data(VYR_CHANNEL* ch, MUB_ROW* row);

// The row's indicators and values other than long values (types 6, 13, 15); shapes in
// their transfer form. Answers SB_ROW_BLOBS_FOLLOW (-3004) when the row was written and
// has long values that are not NULL: with `long_values` 1 they travel after the row
// (MUB_write_direct_blob each, in column order), with 0 the caller sends them its own way.
VYR_EXPORT int32_t MUB_write_out_of_band_row(VYR_CHANNEL* ch, const MUB_ROW* row, int32_t long_values);
// Fills indicators and values of the row's columns (long values: length 0, left to the
// caller). Shapes arrive in transfer form, not yet uncompressed. A text longer than its
// column loses the connection.
VYR_EXPORT int32_t MUB_read_out_of_band_row(VYR_CHANNEL* ch, MUB_ROW* row, int32_t long_values);

// A long value sent whole: its 32-bit length, then the bytes.
VYR_EXPORT int32_t MUB_write_direct_blob(VYR_CHANNEL* ch, const void* data, int32_t length);
// Reads `size` bytes of a long value whose length the caller has read. Without a file
// they go into value->data, which must hold them (value->length becomes size). With a
// file they pass through value->data (at least 60,000 bytes) into the file; a failed
// write answers QO_TEMP_FILE_WRITE (-79) once all bytes are read. With `discard` the
// bytes are read and dropped.
VYR_EXPORT int32_t MUB_read_direct_blob(VYR_CHANNEL* ch, int32_t size, int32_t discard, void* file,
                                        DB_BLOB_VALUE* value);


#ifdef __cplusplus
}
#endif
