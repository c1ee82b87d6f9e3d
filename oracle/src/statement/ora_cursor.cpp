/*
 * Runs one SQL statement at a time on Oracle. The text is scanned for placeholders, setters store
 * each value as bytes for its marker, and an execution binds those by name and, for a query,
 * fetches the first row at once. The order is prepare, optionally setArraySize, setters,
 * executeCount, then getters and fetch until QO_NO_MORE_ROWS, with the bits in state_ gating the
 * steps. OCI receives addresses inside rows_ and columns_, so these vectors must keep their
 * storage while the statement record uses them. Failures are kept in error_, often copied from the
 * instance's extended error.
 */
#include "statement/ora_cursor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <type_traits>
#include <cstdlib>
#include <cstring>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

using vyr::common::CursorParam;
using vyr::common::CursorRole;
using vyr::common::CursorTime;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

namespace {

// The fetch's answer while OCI wants the next piece of a value, and a piece's size.
constexpr int kCursorNeedData = 99;
constexpr uint32_t kCursorPieceBytes = 65536;

// The distinct placeholders of a text in order, outside quotes and comments.
std::vector<std::string> placeholder_names(std::u16string_view sql) {
  std::vector<std::string> out;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char16_t c = sql[i];
    // The range test comes first because std::isalnum is defined only for values an unsigned char
    // can hold. A UTF-16 unit of 128 or more therefore ends a name.
    auto ident = [](char16_t x) { return x < 128 && (std::isalnum(int(x)) || x == u'_' || x == u'$' || x == u'#'); };
    if (c == u'\'' || c == u'"') {
      // A doubled quote needs no case of its own: 'it''s :x' is skipped as two literals back to
      // back, so :x is not taken for a marker. An unclosed quote ends the scan and keeps the names
      // found so far.
      const size_t end = sql.find(c, i + 1);
      if (end == std::u16string_view::npos) break;
      i = end;
    } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
      const size_t end = sql.find(u'\n', i);
      if (end == std::u16string_view::npos) break;
      i = end;
    } else if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
      const size_t end = sql.find(u"*/", i + 2);
      if (end == std::u16string_view::npos) break;
      i = end + 1;
    } else if (c == u':' && i + 1 < sql.size() && ident(sql[i + 1])) {
      size_t j = i + 1;
      while (j < sql.size() && ident(sql[j])) ++j;
      // The name keeps its colon, the form bindRow passes on and setNumberByName compares with. A
      // colon without a name character after it, as in ":=", does not get this far.
      const std::string name = vyr::core::narrow(sql.substr(i, j - i));
      bool seen = false;
      // Case is ignored, so ":Id" and a later ":ID" are one marker, numbered and spelled by its
      // first appearance. Its value is set once and bound once.
      for (const auto& n : out) seen = seen || std::equal(n.begin(), n.end(), name.begin(), name.end(), [](char a, char b) {
                                             return std::toupper((unsigned char)a) == std::toupper((unsigned char)b);
                                           });
      if (!seen) out.push_back(name);
      i = j - 1;
    }
  }
  return out;
}

bool is_lost(int code) { return code == QO_DB_CONNECTION_LOST; }

}  // namespace

OraCursor::OraCursor() = default;

OraCursor::~OraCursor() { close(); }

int OraCursor::reset() {
  close();
  error_.clear();
  return 0;
}

// Frees the statement record before the vectors whose addresses it was given, then zeroes it, so
// close can run again, as it does at the start of a prepare and in the destructor. inst_ and
// error_ survive: commit and rollback still reach the connection, and lastError still answers.
void OraCursor::close() {
  db_vya_free(&vya_);
  std::memset(&vya_, 0, sizeof vya_);
  names_.clear();
  rows_.clear();
  row_ = 0;
  params_.clear();
  call_ = returns_value_ = false;
  columns_.clear();
  state_ = 0;
  ended_ = false;
}

// Changes the code alone. bindRow relies on this when it writes its message first and then fails.
int OraCursor::fail(int code) {
  error_.code = code;
  return code;
}

// The failure the statement layer made the instance's extended error.
int OraCursor::failFromInstance(int code) {
  error_.code = code;
  error_.sqlstate[0] = 0;
  if (inst_) {
    error_.native = inst_->common.xerr.dbms_code;
    error_.message = inst_->common.xerr.message;
  }
  return code;
}

// The common start of the three prepares. It drops the previous statement, and kPrepared is set
// only once Oracle has taken the text, so after a failure slot refuses each setter.
int OraCursor::prepareText(DB_INSTANCE* inst, std::u16string_view sql, size_t params) {
  close();
  error_.clear();
  if (!inst || !inst->own.service) return fail(QO_INVALID_POINTER);
  inst_ = inst;
  sql_.assign(sql);
  names_ = placeholder_names(sql);
  db_vya_init(inst, &vya_);
  // The placeholders must be counted before this point, as the record's bind count comes from
  // them. A text without markers still asks for one.
  vya_.bind_count = int32_t(std::max(names_.size(), size_t(1)));
  // Fewer parameters than markers is accepted here; a marker that stays without a value is refused
  // later by bindRow. More parameters than markers could not be placed.
  if (params > names_.size()) return fail(QO_INVALID_PARAM_VALUE);
  rows_.assign(1, std::vector<Value>(names_.size()));
  const int rc = db_vya_prepare_stmt(&vya_, sql_.c_str());
  if (rc != 0) return failFromInstance(rc < 0 ? rc : QO_DB_IO_ERROR);
  state_ = kPrepared;
  return 0;
}

int OraCursor::prepare(DB_INSTANCE* inst, DB_STREAM*, std::u16string_view sql, CursorRole) {
  return prepareText(inst, sql, 0);
}

int OraCursor::prepareWithParams(DB_INSTANCE* inst, DB_STREAM*, std::u16string_view sql,
                                 std::span<const CursorParam> params, CursorRole) {
  const int rc = prepareText(inst, sql, params.size());
  // Kept for reference only: call_ stays false, so getParamInt64 and getParamWString refuse a
  // statement prepared this way.
  if (rc == 0) params_.assign(params.begin(), params.end());
  return rc;
}

int OraCursor::prepareCall(DB_INSTANCE* inst, DB_STREAM*, std::u16string_view sql, std::span<const CursorParam> params,
                           bool returns_value, CursorRole) {
  // The return value takes a marker of its own, so a call with two parameters and a return value
  // needs three distinct placeholders.
  const int rc = prepareText(inst, sql, params.size() + (returns_value ? 1 : 0));
  if (rc != 0) return rc;
  params_.assign(params.begin(), params.end());
  call_ = true;
  returns_value_ = returns_value;
  // Outputs get room before the execution writes them: integers as 64 bits, texts at
  // their declared size.
  for (size_t i = 0; i < params_.size(); ++i) {
    // Pure inputs stay unset, and the caller must give them a value before executing. Every other
    // direction gets a buffer here, which counts as set.
    if (params_[i].direction == ParamDirection::kInput) continue;
    Value& v = rows_[0][i + (returns_value ? 1 : 0)];
    const bool text = params_[i].type == DB_CT_STRING || params_[i].type == DB_CT_NSTRING;
    v.set = true;
    v.type = text ? SQLT_CHR : SQLT_INT;
    // Two bytes for each UTF-16 unit: a text declared with size 50 gets 100 bytes, and one
    // declared with 0 gets 2, so the buffer is not empty.
    v.bytes.assign(text ? size_t(std::max(params_[i].size, 1)) * 2 : 8, 0);
    v.ind = -1;
    v.len = text ? 0 : 8;
  }
  if (returns_value) {
    Value& v = rows_[0][0];
    v.set = true;
    v.type = SQLT_INT;
    v.bytes.assign(8, 0);
    v.ind = -1;
    v.len = 8;
  }
  return 0;
}

// Closes a prepared statement first, so its markers and rows are gone afterwards. A positive
// answer becomes QO_DB_IO_ERROR while a negative one is already a product code and is returned as
// it is.
int OraCursor::executeImmediate(DB_INSTANCE* inst, DB_STREAM*, std::u16string_view sql) {
  close();
  error_.clear();
  if (!inst) return fail(QO_INVALID_POINTER);
  inst_ = inst;
  // A string_view need not end in a zero, and the call below takes a plain pointer, so the text is
  // copied.
  const std::u16string text(sql);
  const int rc = db_execute_immediate(inst, text.c_str(), 1, kExecDefault);
  if (rc == 0) return 0;
  return failFromInstance(rc > 0 ? QO_DB_IO_ERROR : rc);
}

OraCursor::Value* OraCursor::slot(int pos, int) {
  // A call's return value takes the first marker: parameter n is the marker after it.
  const size_t marker = size_t(pos) + (returns_value_ ? 1 : 0);
  // With a return value, parameter 1 is marker 2 and sits at index 1; the return value's own
  // marker cannot be reached by position. The pointer is valid until rows_ is replaced by close, a
  // prepare or setArraySize.
  if (!(state_ & kPrepared) || pos < 1 || marker > names_.size()) return nullptr;
  return &rows_[row_][marker - 1];
}

// Every setter ends here. The value is copied into the current parameter row, so the caller's
// memory may go once the setter returns, and setting a marker again replaces its value.
int OraCursor::put(int pos, int is_null, uint16_t type, const void* data, size_t bytes) {
  Value* v = slot(pos, is_null);
  if (!v) return fail(QO_INVALID_PARAM_VALUE);
  v->set = true;
  v->type = type;
  if (is_null) {
    // A NULL keeps its type's size, as the client checks it against the column.
    v->ind = -1;
    v->bytes.assign(std::max<size_t>(bytes, 1), 0);
    v->len = 0;
    return 0;
  }
  // The length field has 2 bytes, so a text set through setString or setWString may hold at most
  // 65535 bytes, that is 32767 UTF-16 units. LONG and LONG RAW values may be longer.
  if (bytes > 0xffff && type != SQLT_LNG && type != SQLT_LBI) return fail(QO_INVALID_PARAM_VALUE);
  v->bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + bytes);
  // An empty vector may have a null data pointer. One spare byte gives the bind an address, while
  // len stays 0.
  if (v->bytes.empty()) v->bytes.assign(1, 0);
  v->ind = 0;
  v->len = ub2(std::min<size_t>(bytes, 0xffff));
  return 0;
}

// Numbers are bound in the machine's own form, and the byte count tells OCI the width: SQLT_INT
// with 2, 4 or 8 bytes, SQLT_FLT with 4 or 8.
int OraCursor::setShort(int pos, int n, int16_t v) { return put(pos, n, SQLT_INT, &v, sizeof v); }
int OraCursor::setInt(int pos, int n, int32_t v) { return put(pos, n, SQLT_INT, &v, sizeof v); }
int OraCursor::setInt64(int pos, int n, int64_t v) { return put(pos, n, SQLT_INT, &v, sizeof v); }
int OraCursor::setFloat(int pos, int n, float v) { return put(pos, n, SQLT_FLT, &v, sizeof v); }
int OraCursor::setDouble(int pos, int n, double v) { return put(pos, n, SQLT_FLT, &v, sizeof v); }

int OraCursor::setString(int pos, int n, const char* v) {
  const std::u16string w = vyr::core::widen(v ? v : "");
  // A null pointer means NULL, whatever the indicator says.
  return put(pos, n || !v, SQLT_CHR, w.data(), w.size() * 2);
}

int OraCursor::setWString(int pos, int n, const VYRWCHAR* v) {
  const std::u16string_view w = v ? std::u16string_view(v) : std::u16string_view();
  return put(pos, n || !v, SQLT_CHR, w.data(), w.size() * 2);
}

int OraCursor::setDate(int pos, int n, const CursorTime* t) {
  unsigned char d[7] = {};
  if (t && !n) {
    // Oracle's 7-byte date holds century and year plus 100 and the time fields plus 1. 2024-03-05
    // 14:30:00 arrives with tm_year 124 and tm_mon 2 and becomes 120, 124, 3, 5, 15, 31, 1.
    const int year = t->tm_year + 1900;
    d[0] = static_cast<unsigned char>(year / 100 + 100);
    d[1] = static_cast<unsigned char>(year % 100 + 100);
    d[2] = static_cast<unsigned char>(t->tm_mon + 1);
    d[3] = static_cast<unsigned char>(t->tm_mday);
    d[4] = static_cast<unsigned char>(t->tm_hour + 1);
    d[5] = static_cast<unsigned char>(t->tm_min + 1);
    d[6] = static_cast<unsigned char>(t->tm_sec + 1);
  }
  return put(pos, n || !t, SQLT_DAT, d, sizeof d);
}

int OraCursor::setBlob(int pos, int n, std::span<const unsigned char> v) {
  return put(pos, n, SQLT_LBI, v.data(), v.size());
}

int OraCursor::setNClob(int pos, int n, std::u16string_view v) { return put(pos, n, SQLT_LNG, v.data(), v.size() * 2); }

// The name must carry its colon, as names_ does. The position passed to put is reduced by one for
// a call with a return value, because slot adds that one back.
int OraCursor::setNumberByName(std::string_view name, const uint8_t* number, size_t bytes) {
  const auto same = [](char a, char b) { return std::toupper((unsigned char)a) == std::toupper((unsigned char)b); };
  for (size_t i = 0; i < names_.size(); ++i)
    if (std::equal(names_[i].begin(), names_[i].end(), name.begin(), name.end(), same))
      return put(int(i + 1) - (returns_value_ ? 1 : 0), 0, SQLT_VNU, number, bytes);
  return 0;
}

// Replaces all parameter rows with unset ones, so values set before this call are lost. Call it
// after the prepare and before the first setter.
int OraCursor::setArraySize(int32_t rows) {
  if (!(state_ & kPrepared) || rows < 1) return fail(QO_INVALID_PARAM_VALUE);
  rows_.assign(size_t(rows), std::vector<Value>(names_.size()));
  row_ = 0;
  return 0;
}

// Moves the setters to the next row and does not grow the array. Execution leaves row_ where it
// is; only close and setArraySize take it back to 0.
int OraCursor::nextParamRow() {
  if (row_ + 1 >= rows_.size()) return fail(QO_INVALID_PARAM_VALUE);
  ++row_;
  return 0;
}

// Binds every marker of one parameter row by its name.
int OraCursor::bindRow(size_t row) {
  // OCI gets the address of each value's bytes, indicator and length, reads inputs from there
  // during the execution and writes a call's outputs back to the same place. Nothing may resize
  // these values between the bind and the execution.
  for (size_t i = 0; i < names_.size(); ++i) {
    Value& v = rows_[row][i];
    if (!v.set) {
      error_.message = u"marker " + vyr::core::widen(names_[i]) + u" has no value";
      return fail(QO_INVALID_PARAM_VALUE);
    }
    // A LONG or LONG RAW value past what the 2-byte length holds is bound at its whole
    // size, never cut to the length's limit.
    const bool with_length =
        v.type == SQLT_CHR || ((v.type == SQLT_LBI || v.type == SQLT_LNG) && v.bytes.size() <= 0xffff);
    const int rc = db_vya_bind_by_name(&vya_, names_[i].c_str(), v.bytes.data(), int32_t(v.bytes.size()), v.type,
                                       &v.ind, with_length ? &v.len : nullptr);
    if (rc != 0) {
      // A positive answer is an Oracle error whose text can be read from the statement. For a
      // negative one the message is composed here, so failFromInstance does not copy an older
      // failure's text.
      if (rc > 0) {
        DB_OCI_ERROR e;
        db_vya_get_error(&e, &vya_);
        db_instance_set_dbms_error(inst_, &e);
      } else if (inst_) {
        inst_->common.xerr.code = QO_DB_IO_ERROR;
        inst_->common.xerr.dbms_code = 0;
        vyr::core::wcopy_utf8(inst_->common.xerr.message, DB_XERR_MSG_LEN, "bind of " + names_[i] + " refused");
      }
      return failFromInstance(QO_DB_IO_ERROR);
    }
  }
  return 0;
}

bool OraCursor::isQuery() const {
  // Stays 0 if the attribute cannot be read, and the statement then counts as no query.
  ub2 type = 0;
  OCIAttrGet(vya_.statement, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, vya_.error);
  return type == OCI_STMT_SELECT;
}

int OraCursor::defineColumns() {
  // Column 1 is described ahead of the loop because define_count is read only after that call. Its
  // description is reused below instead of being asked for twice.
  DB_VYA_COLUMN first;
  int rc = db_vya_describe_column(&vya_, &first, 1);
  if (rc != 0) return rc;
  // The vector gets its final size before the first define, since each define hands out addresses
  // inside its elements.
  columns_.assign(size_t(vya_.define_count), Column{});
  for (int32_t c = 1; c <= vya_.define_count; ++c) {
    Column& col = columns_[size_t(c) - 1];
    if (c == 1) {
      col.desc = first;
    } else if ((rc = db_vya_describe_column(&vya_, &col.desc, c)) != 0) {
      return rc;
    }
    if (col.desc.type == SQLT_LBI) {
      // Unbounded: the fetch asks for the value piece by piece.
      col.type = SQLT_BIN;
      col.pieces = true;
      rc = db_vya_define_by_pos(&vya_, c, nullptr, 0, SQLT_LBI, &col.ind, nullptr, nullptr);
      if (rc != 0) return rc;
      continue;
    }
    switch (col.desc.type) {
      case SQLT_BIN:
      case SQLT_BLOB:
        col.type = SQLT_BIN;
        col.buf.assign(std::max<size_t>(col.desc.size, 1), 0);
        // The largest size the 2-byte length can express. A longer BLOB arrives cut, which fetch
        // reports as a failure.
        if (col.desc.type != SQLT_BIN) col.buf.assign(65535, 0);
        break;
      case SQLT_DAT:
        col.type = SQLT_DAT;
        col.buf.assign(7, 0);
        break;
      default:
        // Texts, numbers and the rest as UTF-16 text: numbers need 40 digits and signs.
        col.type = SQLT_CHR;
        // A VARCHAR2 described with size 100 gets 200 bytes, while one of size 10 gets the minimum
        // of 128. CLOB and LONG get 65534, the largest even number the 2-byte length can hold, so
        // no UTF-16 unit is split.
        col.buf.assign(std::max<size_t>(size_t(col.desc.size) * 2, 128), 0);
        if (col.desc.type == SQLT_CLOB || col.desc.type == SQLT_LNG) col.buf.assign(65534, 0);
        break;
    }
    rc = db_vya_define_by_pos(&vya_, c, col.buf.data(), int32_t(col.buf.size()), col.type, &col.ind, &col.len,
                              &col.rcode);
    if (rc != 0) return rc;
  }
  return 0;
}

// Executes once for each parameter row and adds up the row counts. When a row fails, the rows
// before it have already run, and the caller's count stays 0.
int OraCursor::executeCount(int32_t* rows_affected) {
  if (rows_affected) *rows_affected = 0;
  if (!(state_ & kPrepared)) return fail(QO_INVALID_POINTER);
  error_.clear();
  const bool query = isQuery();
  // Columns are defined once per prepare. A second execution, or one after getColumnDefs, goes on
  // using the same buffers.
  if (query && columns_.empty()) {
    const int rc = defineColumns();
    if (rc != 0) {
      if (rc > 0) {
        DB_OCI_ERROR e;
        db_vya_get_error(&e, &vya_);
        db_instance_set_dbms_error(inst_, &e);
        return failFromInstance(db_map_execute_error(inst_, e.code));
      }
      return failFromInstance(rc);
    }
  }
  int64_t total = 0;
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (int rc = bindRow(r); rc != 0) return rc;
    // With 0 iterations OCI runs a SELECT without fetching, so the fetch at the end delivers the
    // first row. Other statements need 1 iteration to take effect.
    const int rc = db_vya_execute_stmt(&vya_, query ? 0 : 1, kExecDefault);
    if (rc < 0) return failFromInstance(rc);
    total += vya_.row_count;
    // A query uses only the first parameter row.
    if (query) break;
  }
  state_ |= kExecuted;
  state_ &= ~kHasRow;
  if (rows_affected) *rows_affected = int32_t(std::min<int64_t>(total, INT32_MAX));
  if (!query) return 0;
  ended_ = false;
  // The caller already has row one when this returns 0, and should read it before calling fetch
  // again. An empty result answers QO_NO_MORE_ROWS.
  return fetch();
}

int OraCursor::executeRowset(int32_t) { return executeCount(nullptr); }

int OraCursor::fetch() {
  if (!(state_ & kExecuted) || columns_.empty()) return fail(QO_NO_MORE_ROWS);
  // Once the end was seen, further calls answer without asking Oracle again.
  if (ended_) return QO_NO_MORE_ROWS;
  for (Column& c : columns_) {
    c.read = 0;
    // Pieces are appended, so the last row's value must go first. The indicator starts as NULL and
    // changes only when a piece arrives.
    if (c.pieces) c.buf.clear(), c.ind = -1;
  }
  int rc = db_vya_fetch(&vya_, 1);
  if (rc == kCursorNeedData) rc = readPieces();
  if (rc == 0) {
    for (Column& c : columns_)
      if (!c.pieces) c.size = c.len;
      else c.size = c.buf.size();
    // The statement layer takes a cut value as fetched (ORA-01406); a binary value cut to
    // its buffer would hand out a shape or a tile that is not the stored one.
    for (const Column& c : columns_)
      if (c.type == SQLT_BIN && c.ind != -1 && c.rcode == 1406) {
        error_.code = QO_DB_IO_ERROR;
        error_.sqlstate[0] = 0;
        error_.native = 1406;
        error_.message = u"ORA-01406: fetched column value was truncated";
        state_ &= ~kHasRow;
        return QO_DB_IO_ERROR;
      }
    state_ |= kHasRow;
    return 0;
  }
  // The getters must not hand out the buffers of a row that did not arrive whole.
  state_ &= ~kHasRow;
  if (rc == 1403) {
    ended_ = true;
    return QO_NO_MORE_ROWS;
  }
  DB_OCI_ERROR e;
  db_vya_get_error(&e, &vya_);
  db_instance_set_dbms_error(inst_, &e);
  return failFromInstance(db_map_execute_error(inst_, e.code));
}

// The pieces OCI asks for, each appended to the column whose define it names, until
// the row is whole: the fetch's answer after the last piece (0, 1403 or a failure).
int OraCursor::readPieces() {
  std::vector<unsigned char> piece(kCursorPieceBytes);
  int rc = kCursorNeedData;
  while (rc == kCursorNeedData) {
    uint32_t length = kCursorPieceBytes;
    sb2 ind = 0;
    // The order matters: OCI first names the define it wants and is given a buffer, and the fetch
    // after that fills it and updates length. A value of 150000 bytes needs at least three rounds
    // of 65536.
    if (db_vya_set_piece(&vya_, piece.data(), length, &ind, &length, nullptr) != OCI_SUCCESS) return -1;
    Column* target = nullptr;
    // The column is looked up before the next fetch, because that call can move piece_handle on to
    // another define.
    for (size_t k = 0; k < columns_.size(); ++k)
      if (columns_[k].pieces && vya_.piece_handle == vya_.defines[k]) target = &columns_[k];
    rc = db_vya_fetch(&vya_, 1);
    if (!target) return -1;
    target->ind = ind;
    target->buf.insert(target->buf.end(), piece.data(), piece.data() + std::min<uint32_t>(length, kCursorPieceBytes));
  }
  return rc;
}

// Returns null in two cases that rc tells apart: a bad position or no current row gives an error,
// while a NULL value gives rc 0. The getters then return 0 with the indicator set and leave the
// caller's variable alone.
const OraCursor::Column* OraCursor::column(int col, int* ind, int* rc) {
  *rc = 0;
  if (!(state_ & kHasRow) || col < 1 || size_t(col) > columns_.size()) {
    *rc = fail(QO_INVALID_PARAM_VALUE);
    return nullptr;
  }
  const Column& c = columns_[size_t(col) - 1];
  if (ind) *ind = c.ind == -1 ? kCursorNull : 0;
  return c.ind == -1 ? nullptr : &c;
}

// A column defined as bytes or as a date gives an empty string, which parse_number refuses. So
// getInt on a DATE fails instead of reading raw bytes.
std::string OraCursor::text(const Column& c) const {
  if (c.type != SQLT_CHR) return std::string();
  return vyr::core::narrow(std::u16string_view(reinterpret_cast<const char16_t*>(c.buf.data()), c.len / 2));
}

template <class T>
static int parse_number(const std::string& s, T* out) {
  if constexpr (std::is_floating_point_v<T>) {
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return QO_INVALID_PARAM_VALUE;
    *out = T(d);
    return 0;
  } else {
    long long x = 0;
    // Parsing stops at the first character that is no digit, so "12.7" reads as 12. The range
    // check refuses "70000" for an int16_t instead of wrapping it.
    auto r = std::from_chars(s.data(), s.data() + s.size(), x);
    if (r.ec != std::errc() || x < (long long)std::numeric_limits<T>::min() || x > (long long)std::numeric_limits<T>::max())
      return QO_INVALID_PARAM_VALUE;
    *out = T(x);
    return 0;
  }
}

#define ORA_GET_NUMBER(NAME, T)                         \
  int OraCursor::NAME(int col, int* ind, T* v) {        \
    int rc = 0;                                         \
    const Column* c = column(col, ind, &rc);            \
    if (!c) return rc;                                  \
    if (int e = parse_number(text(*c), v); e != 0) return fail(e); \
    return 0;                                           \
  }
ORA_GET_NUMBER(getShort, int16_t)
ORA_GET_NUMBER(getInt, int32_t)
ORA_GET_NUMBER(getInt64, int64_t)
ORA_GET_NUMBER(getFloat, float)
ORA_GET_NUMBER(getDouble, double)
#undef ORA_GET_NUMBER

int OraCursor::getString(int col, int* ind, char* buf, size_t cap) {
  int rc = 0;
  const Column* c = column(col, ind, &rc);
  if (!c) return rc;
  if (!buf || cap == 0) return fail(QO_INVALID_POINTER);
  const std::string s = text(*c);
  // A longer value is cut to cap - 1 bytes and the call still returns 0.
  const size_t n = std::min(s.size(), cap - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return 0;
}

int OraCursor::getWString(int col, int* ind, VYRWCHAR* buf, size_t cap) {
  int rc = 0;
  const Column* c = column(col, ind, &rc);
  if (!c) return rc;
  if (!buf || cap == 0) return fail(QO_INVALID_POINTER);
  vyr::core::wcopy(buf, cap, std::u16string_view(reinterpret_cast<const char16_t*>(c->buf.data()), c->len / 2));
  return 0;
}

int OraCursor::getDate(int col, int* ind, CursorTime* v) {
  int rc = 0;
  const Column* c = column(col, ind, &rc);
  if (!c) return rc;
  if (c->type != SQLT_DAT || !v) return fail(QO_INVALID_PARAM_VALUE);
  const unsigned char* d = c->buf.data();
  *v = CursorTime{};
  // The reverse of setDate: bytes 120 and 124 give 2000 + 24 - 1900 = 124.
  v->tm_year = (d[0] - 100) * 100 + (d[1] - 100) - 1900;
  v->tm_mon = d[2] - 1;
  v->tm_mday = d[3];
  v->tm_hour = d[4] - 1;
  v->tm_min = d[5] - 1;
  v->tm_sec = d[6] - 1;
  return 0;
}

// Each call continues where the last one stopped, until fetch resets the offset. With 100000 bytes
// and most at 65536 the calls return 65536, 34464 and then 0, which marks the end. A most of 0
// only tests for NULL.
int OraCursor::getBlobSegment(int col, int32_t most, int* ind, int32_t* len, unsigned char* dst) {
  if (len) *len = 0;
  int rc = 0;
  const Column* c = column(col, ind, &rc);
  if (!c) return rc;
  if (most < 0 || !len || (most > 0 && !dst)) return fail(QO_INVALID_PARAM_VALUE);
  Column& m = columns_[size_t(col) - 1];
  const size_t left = m.size > m.read ? m.size - m.read : 0;
  const size_t n = std::min(left, size_t(most));
  if (n) std::memcpy(dst, m.buf.data() + m.read, n);
  m.read += n;
  *len = int32_t(n);
  return 0;
}

int OraCursor::commit() {
  if (!inst_) return 0;
  const sword rc = OCITransCommit(inst_->own.service, inst_->own.error, OCI_DEFAULT);
  if (rc == OCI_SUCCESS) return 0;
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst_);
  db_instance_set_dbms_error(inst_, &e);
  const int code = db_map_execute_error(inst_, e.code);
  // Only a lost connection keeps its own code, so that the caller can tell it from a commit that
  // was refused.
  return failFromInstance(is_lost(code) ? code : QO_DB_IO_ERROR);
}

int OraCursor::rollback() {
  if (!inst_) return 0;
  const sword rc = OCITransRollback(inst_->own.service, inst_->own.error, OCI_DEFAULT);
  if (rc == OCI_SUCCESS) return 0;
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst_);
  db_instance_set_dbms_error(inst_, &e);
  const int code = db_map_execute_error(inst_, e.code);
  return failFromInstance(is_lost(code) ? code : QO_DB_IO_ERROR);
}

int OraCursor::getReturnValue(int32_t* v) {
  if (!call_ || !returns_value_ || !(state_ & kExecuted) || !v) return fail(QO_INVALID_PARAM_VALUE);
  int64_t x = 0;
  // prepareCall bound the return value as 64 bits in the first marker, so 8 bytes are read and
  // then narrowed.
  std::memcpy(&x, rows_[0][0].bytes.data(), 8);
  *v = int32_t(x);
  return 0;
}

int OraCursor::getParamInt64(int pos, int* ind, int64_t* v) {
  // For a pos below 1 this index means nothing; it is not used until the checks below have passed.
  const size_t i = size_t(pos) - 1 + (returns_value_ ? 1 : 0);
  if (!call_ || !(state_ & kExecuted) || pos < 1 || size_t(pos) > params_.size() || !v)
    return fail(QO_INVALID_PARAM_VALUE);
  const Value& val = rows_[0][i];
  if (ind) *ind = val.ind == -1 ? kCursorNull : 0;
  if (val.ind == -1) return 0;
  if (val.type != SQLT_INT || val.bytes.size() < 8) return fail(QO_INVALID_PARAM_VALUE);
  std::memcpy(v, val.bytes.data(), 8);
  return 0;
}

int OraCursor::getParamWString(int pos, int* ind, VYRWCHAR* buf, size_t cap) {
  const size_t i = size_t(pos) - 1 + (returns_value_ ? 1 : 0);
  if (!call_ || !(state_ & kExecuted) || pos < 1 || size_t(pos) > params_.size() || !buf || !cap)
    return fail(QO_INVALID_PARAM_VALUE);
  const Value& val = rows_[0][i];
  if (ind) *ind = val.ind == -1 ? kCursorNull : 0;
  if (val.ind == -1) return 0;
  if (val.type != SQLT_CHR) return fail(QO_INVALID_PARAM_VALUE);
  vyr::core::wcopy(buf, cap, std::u16string_view(reinterpret_cast<const char16_t*>(val.bytes.data()), val.len / 2));
  return 0;
}

// On success the caller owns both arrays, which come from calloc. The outputs are cleared first,
// so a failure leaves null pointers and a count of 0.
int OraCursor::getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes) {
  if (!count || !defs) return fail(QO_INVALID_POINTER);
  *count = 0;
  *defs = nullptr;
  if (sizes) *sizes = nullptr;
  if (!(state_ & kPrepared)) return fail(QO_INVALID_POINTER);
  if (!isQuery()) return QO_NOTHING_TO_DESCRIBE;
  if (columns_.empty()) {
    if (int rc = defineColumns(); rc != 0) {
      // A describe the DBMS refused keeps its code (a missing column's 904, say).
      if (rc > 0) error_.native = rc;
      return fail(rc > 0 ? QO_DB_IO_ERROR : rc);
    }
  }
  auto* out = static_cast<DB_COLUMN_DEF*>(std::calloc(columns_.size(), sizeof(DB_COLUMN_DEF)));
  auto* sz = sizes ? static_cast<int32_t*>(std::calloc(columns_.size(), sizeof(int32_t))) : nullptr;
  if (!out || (sizes && !sz)) {
    std::free(out);
    std::free(sz);
    return fail(QO_OUT_OF_MEMORY);
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    const DB_VYA_COLUMN& d = columns_[i].desc;
    DB_COLUMN_DEF& o = out[i];
    vyr::core::wcopy(o.name, DB_COLUMN_NAME_LEN, std::u16string_view(d.name));
    o.size = d.size;
    o.decimal_digits = d.scale;
    o.nullable = d.nullable ? 1 : 0;
    o.rowid_kind = 3;
    switch (d.type) {
      case SQLT_CHR:
      case SQLT_AFC: o.type = d.charset_form == 2 ? DB_CT_NSTRING : DB_CT_STRING; break;
      case SQLT_NUM:
        // Nine digits fit 32 bits and eighteen fit 64. NUMBER(9) is an integer and NUMBER(12) an
        // int64, while NUMBER(10,2) and a NUMBER without precision become doubles.
        if (d.scale == 0 && d.precision > 0 && d.precision <= 9) o.type = DB_CT_INTEGER;
        else if (d.scale == 0 && d.precision > 0 && d.precision <= 18) o.type = DB_CT_INT64;
        else o.type = DB_CT_DOUBLE;
        o.size = d.precision;
        break;
      case SQLT_DAT: o.type = DB_CT_DATE; break;
      case SQLT_BIN:
      case SQLT_LBI:
      case SQLT_BLOB: o.type = DB_CT_BLOB; break;
      case SQLT_CLOB:
      case SQLT_LNG: o.type = d.charset_form == 2 ? DB_CT_NCLOB : DB_CT_CLOB; break;
      default: o.type = DB_CT_OTHER; break;
    }
    if (sz) sz[i] = int32_t(columns_[i].buf.size());
  }
  *count = int16_t(columns_.size());
  *defs = out;
  if (sizes) *sizes = sz;
  return 0;
}

}  // namespace vyr::ora
