// Typed helpers of the stream edit requests: inserts, updates by row id and deletes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vyr/client/client.h>
#include <vyr/column_def.h>

namespace vyr::client {

// What a set-up request describes: the columns to send, the raster column's id (read
// when a raster column is among them) and each shape column's flags.
struct EditColumns {
  int32_t registration_id = 0;  // request 59 only
  std::vector<DB_COLUMN_DEF> defs;
  int32_t raster_id = 0;
  std::vector<int32_t> shape_flags;
  // Each shape column's reference as origins and units: false x, false y, xy units,
  // false z, z units, false m, m units (the client's shapes go in them).
  std::vector<std::array<double, 7>> shape_origins;
};

// One value of a row: null, a number, a text, or bytes (a shape's transfer form or a
// long value).
struct EditValue {
  bool null = true;
  int64_t number = 0;
  double real = 0;
  std::u16string text;
  std::vector<uint8_t> bytes;
  static EditValue null_value() { return EditValue{}; }
  static EditValue of(int64_t v) {
    EditValue e;
    e.null = false, e.number = v;
    return e;
  }
  static EditValue of_text(std::u16string v) {
    EditValue e;
    e.null = false, e.text = std::move(v);
    return e;
  }
  static EditValue of_bytes(std::vector<uint8_t> v) {
    EditValue e;
    e.null = false, e.bytes = std::move(v);
    return e;
  }
};
using EditRow = std::vector<EditValue>;

// The transfer form of a point in system units (for test rows).
std::vector<uint8_t> point_shape_bytes(int64_t x, int64_t y);

int32_t stream_insert_table(Client& c, int32_t stream, const std::u16string& table,
                            const std::vector<std::u16string>& columns, EditColumns* out);  // 59
int32_t stream_set_buffering(Client& c, int32_t stream, int32_t flag);                     // 67
// Request 60 on a buffered stream: the ready code, and after 0 one buffer of the rows
// (long values that do not fit follow it on the channel). Rows that need more than one
// buffer go in as many requests; a row too large for any buffer goes alone, out of band
// after an empty buffer. Answers the first ready code that is not 0, else 0.
int32_t stream_insert_buffer(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs,
                             const std::vector<EditRow>& rows);
// Request 68: with `exchange` (an insert or update stream) the last buffer as request 60
// does, then the final code. Rows that need more than one buffer go first in requests
// `rows_code` (60 for an insert stream, 63 for an update stream).
int32_t stream_flush(Client& c, int32_t stream, bool exchange, const std::vector<DB_COLUMN_DEF>& defs = {},
                     const std::vector<EditRow>& rows = {},
                     SVR_REQUEST_CODE rows_code = SVR_REQ_STREAM_ARRAY_INSERT);
int32_t stream_update_table(Client& c, int32_t stream, const std::u16string& table,
                            const std::vector<std::u16string>& columns, const std::u16string& where,
                            EditColumns* out);  // 61
// Request 60 on an unbuffered stream: one row out of band, its long values after it.
int32_t stream_insert_row(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row);
// The same without reading the answer: a row whose raster value the caller sends next.
int32_t stream_insert_row_send(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row);
// Request 63 on an unbuffered stream.
int32_t stream_update_row(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row);
// The same without reading the answer: a row whose raster value the caller sends next.
int32_t stream_update_row_send(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row);
// Request 62: on the first execute the parameter descriptions (32-bit integers here),
// then their values, then the row of new values. Clients before release 89000 send no
// parameters.
int32_t stream_execute_update(Client& c, int32_t stream, bool first, const std::vector<int32_t>& params,
                              const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row);
// The same without reading the answer: rows whose raster value the caller sends next.
int32_t stream_execute_update_send(Client& c, int32_t stream, bool first, const std::vector<int32_t>& params,
                                   const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row);
// Request 235, with parameters as request 62.
int32_t stream_execute_delete(Client& c, int32_t stream, bool first, const std::vector<int32_t>& params);
int32_t stream_set_row(Client& c, int32_t stream, const std::u16string& table, int64_t row_id,
                       const std::vector<std::u16string>& columns, EditColumns* out);  // 64
int32_t stream_set_row_by_id(Client& c, int32_t stream, const std::u16string& table,
                             const std::vector<std::u16string>& columns, EditColumns* out);  // 65
int32_t stream_set_row_by_ids(Client& c, int32_t stream, const std::u16string& table, const std::vector<int64_t>& ids,
                              const std::vector<std::u16string>& columns, EditColumns* out);  // 204
// Request 63 on a buffered stream: as request 60, except that a row too large for any
// buffer is refused (-294) before its request.
int32_t stream_update_buffer(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs,
                             const std::vector<EditRow>& rows);
int32_t stream_delete_row(Client& c, int32_t stream, const std::u16string& table, int64_t row_id);  // 66
int32_t stream_delete_by_ids(Client& c, int32_t stream, const std::u16string& table,
                             const std::vector<int64_t>& ids);                                     // 121
int32_t stream_delete_where(Client& c, int32_t stream, const std::u16string& table,
                            const std::u16string& where);                                          // 122
int32_t stream_delete_table(Client& c, int32_t stream, const std::u16string& table,
                            const std::u16string& where);                                          // 234
int32_t stream_get_last_aincr_id(Client& c, int32_t stream, const std::u16string& table, const std::u16string& column,
                                 int64_t* value);                                                  // 339

// Plug-in streams. An input of a plug-in: its type (integer, double or string) and value.
struct SsaInput {
  int32_t type;
  EditValue value;
};
// Request 126: the stream takes the named plug-in with the inputs; on 0 its columns.
int32_t stream_ssa_execute(Client& c, int32_t stream, int16_t kind, const std::vector<SsaInput>& inputs,
                           const std::u16string& library, std::vector<DB_COLUMN_DEF>* columns);
// Request 127: the stream takes the named plug-in with one text.
int32_t stream_ssa_prepare(Client& c, int32_t stream, const std::u16string& library, const std::u16string& text);
// Request 128 on an insert plug-in stream: one row out of band (unbuffered), or the rows
// in buffers, a request each, after the ready code (buffered).
int32_t stream_ssa_insert_row(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row);
int32_t stream_ssa_insert_buffer(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs,
                                 const std::vector<EditRow>& rows);

}  // namespace vyr::client
