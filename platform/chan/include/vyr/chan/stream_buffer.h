// Stream buffers: rows and long-value pieces collected for one send over the client
// channel, and unpacked on the receiving side. Raster row buffers (RB_*) hold raster rows.
#pragma once

#include <vyr/chan/channel.h>
#include <vyr/column_def.h>
#include <vyr/shape/coordref.h>
#include <vyr/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SB_BUFFER SB_BUFFER;
typedef struct RB_BUFFER RB_BUFFER;

#define SB_TYPE_FROM_CLIENT 1
#define SB_TYPE_TO_CLIENT 2
#define SB_PIECE_MORE 2   // more pieces of the value follow
#define SB_PIECE_LAST 3   // last piece of the value
#define SB_IND_NULL 1
#define SB_IND_VALUE 2
#define SB_MAX_BUFSIZE (256 * 1024 * 1024)  // ceiling of any buffer size, sent or received

// One row as the buffer calls see it. Per column: a pointer to the value (int16, int32,
// float, double, struct tm, int64; a terminated wide text for types 5, 12 and 14; bytes
// for types 8 to 10 and 20 to 31, their count in `lengths`), and an indicator (1 NULL,
// 2 value). Long values (types 6, 13, 15) do not travel in the row: they follow as
// pieces (SB_put_blob). On SB_get_row the buffer fills `values`, `lengths` and
// `indicators`; the values stay valid until the next get, reset or receive.
// A query whose spatial filters report per-filter results gives `filter_count` results,
// one 32-bit value per filter: SB_put_row carries them with the row, SB_get_row writes
// them into `filter_results` (as many as both sides have; slots the row brings no value
// for are 0). A count of 0 or a null array carries none.
typedef struct SB_ROW {
  int16_t column_count;
  const DB_COLUMN_DEF* columns;
  void** values;
  int32_t* lengths;
  int16_t* indicators;
#ifdef __cplusplus
  int16_t filter_count = 0;  // rows of callers that name only the columns carry none
  int32_t* filter_results = nullptr;
#else
  int16_t filter_count;
  int32_t* filter_results;
#endif
} SB_ROW;

// Sizes: min (a waiting client gets the buffer once it holds this much), max (bytes),
// max_objects (rows). Out-of-range values take the server defaults 16384, 65536, 512.
// -999 when memory runs out.
VYR_EXPORT int32_t SB_init(int32_t type, int32_t min_size, int32_t max_size, int32_t max_objects,
                           int32_t channel_type, VYR_CHANNEL* ch, SB_BUFFER** out);
VYR_EXPORT void SB_free(SB_BUFFER* buf);
VYR_EXPORT int32_t SB_reset(SB_BUFFER* buf);
VYR_EXPORT int32_t SB_set_type(SB_BUFFER* buf, int32_t type);
VYR_EXPORT int32_t SB_info(const SB_BUFFER* buf, int32_t* min_size, int32_t* max_size,
                           int32_t* max_objects);

// 0 row in; -3004 row in and it has long values to put as pieces; -3003 full (row not
// in). A row that cannot fit even an empty buffer marks the buffer out of band (the
// row then travels on its own after the buffer) when allow_out_of_band is 1, and
// answers -3003; otherwise -294. -114 for a column type the buffer cannot carry.
VYR_EXPORT int32_t SB_put_row(const SB_ROW* row, int32_t client_waiting, SB_BUFFER* buf,
                              int32_t allow_out_of_band);
// One piece (at most 60,000 bytes) of the long value of `column` of the last row;
// kind 2 more follow, 3 last. -3001 when the piece does not fit (not put).
VYR_EXPORT int32_t SB_put_blob(int32_t length, const void* data, int32_t column, int32_t kind,
                               SB_BUFFER* buf);

// A shape column's coordinate reference with its shape flags, put before the row it
// belongs to. -3003 when it does not fit; when the row that follows does not fit
// either, the references put for it are taken out again with it.
VYR_EXPORT int32_t SB_put_coordref(const SB_ROW* row, int32_t flags, const KxCoordRef* ref,
                                   int32_t client_waiting, SB_BUFFER* buf);
// The index-th reference put before the current row (after SB_get_row): 0, or -4 when
// there is none; the text goes into ref's description buffer of description_cap bytes.
VYR_EXPORT int32_t SB_get_coordref(SB_BUFFER* buf, int32_t index, int32_t* flags, KxCoordRef* ref,
                                   int32_t description_cap);

// The per-filter results of the row that travels out of band after this buffer (one
// marked out of band, holding no row): -3003 when they do not fit, -66 on a buffer that
// is not out of band or already holds rows. On receipt SB_get_out_of_band_results writes
// them as SB_get_row writes a row's: as many as both sides have, 0 for the rest.
VYR_EXPORT int32_t SB_put_out_of_band_results(SB_BUFFER* buf, int16_t count, const int32_t* results);
VYR_EXPORT int32_t SB_get_out_of_band_results(SB_BUFFER* buf, int16_t count, int32_t* results);

VYR_EXPORT int32_t SB_send_buffer(VYR_CHANNEL* ch, SB_BUFFER* buf);
// Replaces the buffer's contents with one buffer from the channel. A buffer larger
// than this buffer's max size, or with more rows than its object count, loses the
// connection.
VYR_EXPORT int32_t SB_receive_buffer(VYR_CHANNEL* ch, SB_BUFFER* buf);
// Next row: 0, -4 when no row is left, -10 when the contents are malformed or do not
// match the row's columns.
VYR_EXPORT int32_t SB_get_row(SB_BUFFER* buf, SB_ROW* row);
// Long value of `column` of the current row: 0 whole value; -3005 the rest follows out
// of band (data/length then hold the part that came in the buffer); -66 when the
// column holds no long value.
VYR_EXPORT int32_t SB_get_blob(SB_BUFFER* buf, int32_t column, const void** data,
                               int64_t* length);

VYR_EXPORT int32_t SB_set_error(SB_BUFFER* buf, int32_t code);
VYR_EXPORT int32_t SB_get_error(const SB_BUFFER* buf);
VYR_EXPORT int32_t SB_set_last_buffer(SB_BUFFER* buf);
VYR_EXPORT int32_t SB_is_empty(const SB_BUFFER* buf);
VYR_EXPORT int32_t SB_is_last(const SB_BUFFER* buf);
VYR_EXPORT int32_t SB_is_out_of_band(const SB_BUFFER* buf);
VYR_EXPORT int32_t SB_get_object_count(const SB_BUFFER* buf);
VYR_EXPORT int32_t SB_get_bytes_used(const SB_BUFFER* buf);

// Raster row buffer of `size` bytes (RASTERBUFSIZE) bound to a channel. -999 when memory
// runs out, -66 for a size outside 1 .. SB_MAX_BUFSIZE.
VYR_EXPORT int32_t RB_init(RB_BUFFER** out, int32_t size, VYR_CHANNEL* ch, void* errlog);
VYR_EXPORT void RB_free(RB_BUFFER* buf);
VYR_EXPORT int32_t RB_reset(RB_BUFFER* buf);
VYR_EXPORT int32_t RB_get_buffer_size(const RB_BUFFER* buf);

#ifdef __cplusplus
}
#endif
