// The cursor face (vyr/common/cursor.h) over the Oracle statement record: code above
// the statement folder runs its SQL through it as on every other back-end. Marker n is
// the n-th distinct placeholder of the text (":1", ":name"), bound by its name; every
// column is defined as text (RAW and LONG RAW as bytes, DATE as Oracle's date) and read
// into the getter's type. One row a round trip; the roles all run on the connection's
// own session until the connection keeps more.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "statement/ora_vya.h"
#include "vyr/common/cursor.h"

namespace vyr::ora {

class OraCursor : public vyr::common::Cursor {
 public:
  OraCursor();
  ~OraCursor() override;
  OraCursor(const OraCursor&) = delete;
  OraCursor& operator=(const OraCursor&) = delete;

  int reset() override;
  void close() override;
  int prepare(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
              vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary) override;
  int prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                        std::span<const vyr::common::CursorParam> params,
                        vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary) override;
  int prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                  std::span<const vyr::common::CursorParam> params, bool returns_value,
                  vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary) override;
  int executeImmediate(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql) override;
  int executeCount(int32_t* rows_affected) override;
  int executeRowset(int32_t rows) override;
  int fetch() override;
  int setArraySize(int32_t rows) override;
  int nextParamRow() override;

  int setShort(int pos, int is_null, int16_t v) override;
  int setInt(int pos, int is_null, int32_t v) override;
  int setInt64(int pos, int is_null, int64_t v) override;
  int setFloat(int pos, int is_null, float v) override;
  int setDouble(int pos, int is_null, double v) override;
  int setString(int pos, int is_null, const char* v) override;
  int setWString(int pos, int is_null, const VYRWCHAR* v) override;
  int setDate(int pos, int is_null, const vyr::common::CursorTime* v) override;
  int setBlob(int pos, int is_null, std::span<const unsigned char> v) override;
  int setNClob(int pos, int is_null, std::u16string_view v) override;
  // The marker of that name (any case) as an Oracle NUMBER of `bytes` bytes; a text
  // without the marker is left alone.
  int setNumberByName(std::string_view name, const uint8_t* number, size_t bytes);

  int getShort(int col, int* ind, int16_t* v) override;
  int getInt(int col, int* ind, int32_t* v) override;
  int getInt64(int col, int* ind, int64_t* v) override;
  int getFloat(int col, int* ind, float* v) override;
  int getDouble(int col, int* ind, double* v) override;
  int getString(int col, int* ind, char* buf, size_t cap) override;
  int getWString(int col, int* ind, VYRWCHAR* buf, size_t cap) override;
  int getDate(int col, int* ind, vyr::common::CursorTime* v) override;
  int getBlobSegment(int col, int32_t most, int* ind, int32_t* len, unsigned char* dst) override;

  int commit() override;
  int rollback() override;

  int getReturnValue(int32_t* v) override;
  int getParamInt64(int pos, int* ind, int64_t* v) override;
  int getParamWString(int pos, int* ind, VYRWCHAR* buf, size_t cap) override;

  int getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes) override;
  int getState() const override { return state_; }
  const vyr::common::CursorError& lastError() const override { return error_; }

  // State bits.
  static constexpr int kPrepared = 1;
  static constexpr int kExecuted = 2;
  static constexpr int kHasRow = 4;

 private:
  // A marker's value in one parameter row: the bytes bound, its indicator and length.
  struct Value {
    bool set = false;
    uint16_t type = 0;
    std::vector<unsigned char> bytes;
    sb2 ind = -1;
    ub2 len = 0;
  };
  struct Column {
    DB_VYA_COLUMN desc{};
    uint16_t type = 0;  // the type defined
    std::vector<unsigned char> buf;
    sb2 ind = 0;
    ub2 len = 0;
    ub2 rcode = 0;
    size_t read = 0;  // bytes of the current value handed out in pieces
    // A LONG RAW column is defined unbounded and read from OCI in pieces into buf;
    // size is the current value's length in bytes (len's, for the others).
    bool pieces = false;
    size_t size = 0;
  };
  int readPieces();

  int prepareText(DB_INSTANCE* inst, std::u16string_view sql, size_t params);
  Value* slot(int pos, int is_null);
  int put(int pos, int is_null, uint16_t type, const void* data, size_t bytes);
  int bindRow(size_t row);
  int defineColumns();
  int fail(int code);
  int failFromInstance(int code);
  const Column* column(int col, int* ind, int* rc);
  std::string text(const Column& c) const;
  bool isQuery() const;

  DB_INSTANCE* inst_ = nullptr;
  DB_VYA vya_{};
  std::u16string sql_;
  std::vector<std::string> names_;  // the distinct placeholders, marker n at n - 1
  std::vector<std::vector<Value>> rows_;  // parameter rows
  size_t row_ = 0;
  std::vector<vyr::common::CursorParam> params_;
  bool call_ = false;
  bool returns_value_ = false;
  std::vector<Column> columns_;
  int state_ = 0;
  bool ended_ = false;
  vyr::common::CursorError error_;
};

}  // namespace vyr::ora
