/*
 * Runs one SQL statement on a CLI cursor, and joins a checked table name for use in SQL.
 * Parameters and output columns are queued first; the first check or execute prepares the
 * statement with their types, so both must be complete by then. fetch copies a row into the
 * caller's variables. A failure stays in rc_, and check, execute and fetch then return it without
 * touching the cursor, so a chain of calls can be tested once at its end.
 */
#include "tables/hn_table.h"

#include <algorithm>

#include "catalog/hn_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::hana {

HnQuery::HnQuery(DB_INSTANCE* inst, const std::u16string& sql) : inst_(inst), sql_(sql) {
  // Building a query wipes the instance's extended error, so an earlier diagnostic must be read
  // before this.
  vyr_xerr_clear(&inst->common.xerr);
}

HnQuery& HnQuery::bind(const VYRWCHAR* text, SQLULEN size) {
  // Only the pointer is kept: the text must stay alive until execute hands it to the cursor.
  binds_.push_back({text, size});
  return *this;
}

HnQuery& HnQuery::define(SQLSMALLINT c_type, void* buffer, SQLLEN length, SQLLEN* indicator) {
  defines_.push_back({c_type, buffer, length, indicator});
  return *this;
}

HnQuery& HnQuery::define_long_text() {
  defines_.push_back({SQL_C_WCHAR, nullptr, 0, nullptr});
  return *this;
}

int HnQuery::check() {
  if (rc_ != 0 || prepared_) return rc_;
  std::vector<vyr::common::CursorParam> markers;
  for (const auto& b : binds_) markers.push_back({DB_CT_NSTRING, int32_t(b.second)});
  rc_ = cursor_.prepareWithParams(inst_, nullptr, sql_, markers);
  if (rc_ != 0) return rc_;
  prepared_ = true;
  // A text is read whole and cut to the caller's buffer, as a read into it would cut it.
  std::vector<vyr::common::CursorParam> columns;
  for (const Define& d : defines_) {
    switch (d.c_type) {
      case SQL_C_SLONG: columns.push_back({DB_CT_INTEGER, 0}); break;
      case SQL_C_SBIGINT: columns.push_back({DB_CT_INT64, 0}); break;
      case SQL_C_DOUBLE: columns.push_back({DB_CT_DOUBLE, 0}); break;
      default:
        // The terminator is not asked for, and 256 is the least: a buffer of 33 asks for 256
        // characters, one of 1025 for 1024.
        columns.push_back(d.buffer ? vyr::common::CursorParam{DB_CT_NSTRING, std::max<int32_t>(int32_t(d.length) - 1, 256)}
                                   : vyr::common::CursorParam{DB_CT_NCLOB, 0});
        break;
    }
  }
  if (!columns.empty()) rc_ = cursor_.readColumnsAs(columns);
  return rc_;
}

int HnQuery::execute() {
  if (check() != 0) return rc_;
  for (size_t i = 0; rc_ == 0 && i < binds_.size(); ++i) rc_ = cursor_.setWString(int(i) + 1, 0, binds_[i].first);
  if (rc_ != 0) return rc_;
  const int rc = cursor_.execute();
  // The execution already stands on the first row, so the next fetch must copy that row instead of
  // moving on, or it would be lost. An empty result is not kept as a failure; fetch reports it.
  row_current_ = rc == 0 && cursor_.columnCount() > 0;
  if (rc != 0 && rc != QO_NO_MORE_ROWS) rc_ = rc;
  return rc_;
}

int HnQuery::fetch() {
  if (rc_ != 0) return rc_;
  if (!prepared_) return QO_NO_MORE_ROWS;
  int rc = 0;
  if (row_current_) row_current_ = false;
  else rc = cursor_.fetch();
  if (rc == 0) rc = copy_row();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) rc_ = rc;
  return rc;
}

int HnQuery::copy_row() {
  for (size_t i = 0; i < defines_.size(); ++i) {
    const Define& d = defines_[i];
    // A long text column is skipped but still counts: the column defined after it keeps its own
    // number.
    if (!d.buffer) continue;
    const int n = int(i) + 1;
    int ind = 0, rc = 0;
    SQLLEN length = 0;
    switch (d.c_type) {
      case SQL_C_SLONG:
        rc = cursor_.getInt(n, &ind, static_cast<int32_t*>(d.buffer));
        length = sizeof(int32_t);
        break;
      case SQL_C_SBIGINT:
        rc = cursor_.getInt64(n, &ind, static_cast<int64_t*>(d.buffer));
        length = sizeof(int64_t);
        break;
      case SQL_C_DOUBLE:
        rc = cursor_.getDouble(n, &ind, static_cast<double*>(d.buffer));
        length = sizeof(double);
        break;
      default:
        rc = cursor_.getWString(n, &ind, static_cast<VYRWCHAR*>(d.buffer), size_t(d.length));
        // The length is in bytes without the terminator, counted from what the buffer holds: "ABC"
        // gives 6.
        length = SQLLEN(vyr::core::wlen(static_cast<const VYRWCHAR*>(d.buffer)) * sizeof(VYRWCHAR));
        break;
    }
    if (rc != 0) return rc;
    if (d.indicator) *d.indicator = ind == vyr::common::kCursorNull ? SQL_NULL_DATA : length;
  }
  return 0;
}

int HnQuery::long_text(int column, std::u16string* out, bool* null) {
  out->clear();
  *null = false;
  unsigned char piece[2048];
  for (;;) {
    int ind = 0;
    int32_t got = 0;
    if (int rc = cursor_.getBlobSegment(column, int32_t(sizeof piece), &ind, &got, piece)) return rc_ = rc;
    if (ind == vyr::common::kCursorNull) {
      *null = true;
      return 0;
    }
    if (got <= 0) return 0;
    // The cursor counts bytes, the string 16-bit units: a full piece of 2048 bytes adds 1024.
    out->append(reinterpret_cast<const char16_t*>(piece), size_t(got) / 2);
  }
}

int db_qualified_table(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* owner, VYRWCHAR* table,
                       std::u16string* qualified) {
  if (int rc = light_check_sql_name(name)) return rc;
  if (int rc = db_parse_table_name(inst, name, inst->current_user, nullptr, owner, table)) return rc;
  *qualified = vyr::core::wstr(owner) + u"." + vyr::core::wstr(table);
  return 0;
}

}  // namespace vyr::hana
