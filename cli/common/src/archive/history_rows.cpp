/*
 * Copies the rows of a select into a history table, giving each new version a row id, a start date
 * and an open end. history_table_insert runs the select, builds the insert's markers from the
 * described columns, then moves one row at a time from the reading cursor to the inserting one.
 * The marker types chosen by param_of decide which getter and setter carry a column. Row ids come
 * from RowIds, which holds a block across rows and gives the rest back after the loop.
 */
#include "vyr/cli/archive/history_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/common/number_type_bytes.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/vtime.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {
namespace {

using U = std::u16string;

constexpr int32_t kIdBlock = 100;
constexpr int32_t kPiece = DB_LONG_VALUE_PIECE;
constexpr int32_t kLongParam = 2147483647;

// History row ids of the generator (type 2), taken a block at a time. The history
// registration is new, so its generators may not exist yet: its owner makes the missing
// ones (after the highest ids in use) and asks again, as a first row-id range does.
struct RowIds {
  DB_INSTANCE* inst;
  const DB_REGINFO* registration;
  int (*init_generators)(DB_INSTANCE*, const DB_REGINFO*);
  int64_t next = 0, left = 0;
  int block(int64_t* first, int64_t* obtained) {
    return vyr::common::backend().shared_state_store().registration_ids_get(
        inst, registration->database_name, registration->owner, registration->registration_id, 2, kIdBlock, first,
        obtained);
  }
  // Hands out consecutive ids and asks for a new block when the current one is used up. With first
  // 501 and obtained 100 it gives 501 to 600, and the call after that fetches again. Fewer ids
  // than asked for are accepted, since left follows what was obtained.
  int take(int64_t* id) {
    if (left <= 0) {
      int64_t first = 0, obtained = 0;
      int rc = block(&first, &obtained);
      if (rc == QO_TABLE_NOEXIST) {
        // Another user's missing generator stands.
        const int made = init_generators(inst, registration);
        // On QO_NOT_OWNER rc keeps QO_TABLE_NOEXIST, which is what the caller then gets; other
        // failures of the setup are returned as they are.
        if (made != 0 && made != QO_NOT_OWNER) return made;
        if (made == 0) rc = block(&first, &obtained);
      }
      if (rc != 0) return rc;
      // A call that succeeds without obtaining ids must fail here, or next would be handed out
      // without having been reserved.
      if (obtained <= 0) return QO_FAILURE;
      next = first, left = obtained;
    }
    *id = next++;
    --left;
    return 0;
  }
  // Returns the unused tail of the block: after 30 ids of 501 to 600, that is 531 with a count of
  // 70. left is cleared even when the call fails, so a second call does nothing.
  int give_back() {
    if (left <= 0) return 0;
    const int rc = vyr::common::backend().shared_state_store().registration_ids_return(
        inst, registration->database_name, registration->owner, registration->registration_id, 2, next, left);
    left = 0;
    return rc;
  }
};

// The marker type and size of a described column; -55 for a type the copy cannot move.
int param_of(const DB_COLUMN_DEF& d, const U& spatial_column, bool native, int32_t* type, int32_t* size) {
  if (d.type == DB_CT_RASTER || d.type < 1 || d.type > 15) return QO_INVALID_DATA_TYPE;
  // The native spatial column is moved as bytes whatever type was described for it, so this test
  // comes before the mapping by type.
  if (native && !spatial_column.empty() && vyr::core::wequal_nocase(vyr::core::wstr(d.name), spatial_column)) {
    *type = DB_CT_BLOB, *size = kLongParam;
    return 0;
  }
  *type = d.type;
  if ((*size = vyr::common::db_number_type_bytes(d.type)) != 0) return 0;
  switch (d.type) {
    case DB_CT_STRING:
    case DB_CT_XML:
    case 12:
    case DB_CT_NSTRING: *size = d.size; break;
    case DB_CT_DATE: *size = 16; break;
    default: *type = DB_CT_BLOB, *size = kLongParam; break;  // long values, moved in segments
  }
  return 0;
}

// A long value of the current row, read 60,000 bytes at a time.
int read_long(vyr::odbc::CliCursor& c, int16_t column, std::vector<uint8_t>* buffer, int* null, int32_t* length) {
  *length = 0;
  for (;;) {
    if (buffer->size() < size_t(*length) + kPiece) buffer->resize(size_t(*length) + kPiece);
    int32_t got = 0;
    if (int rc = c.getBlobSegment(column, kPiece, null, &got, buffer->data() + *length)) return rc;
    if (*null) return 0;
    *length += got;
    if (got < kPiece) return 0;
  }
}

}  // namespace

// The end date of a version still open, 9999-12-31 at midnight, used where the policy gives no
// open_text.
SQL_TIMESTAMP_STRUCT db_history_open_date() {
  SQL_TIMESTAMP_STRUCT t{};
  t.year = 9999, t.month = 12, t.day = 31;
  return t;
}

// Breaks the seconds down in local time. struct tm counts years from 1900 and months from 0, so
// 124 and 0 become 2024 and 1. *out is left alone on failure, and its fraction is zero on success.
int db_history_timestamp(int64_t seconds, SQL_TIMESTAMP_STRUCT* out) {
  struct tm t {};
  if (int rc = MUB_localtime(seconds, &t)) return rc;
  *out = SQL_TIMESTAMP_STRUCT{};
  out->year = SQLSMALLINT(t.tm_year + 1900), out->month = SQLUSMALLINT(t.tm_mon + 1);
  out->day = SQLUSMALLINT(t.tm_mday), out->hour = SQLUSMALLINT(t.tm_hour);
  out->minute = SQLUSMALLINT(t.tm_min), out->second = SQLUSMALLINT(t.tm_sec);
  return 0;
}

// Returns 0 when the select finds nothing, otherwise the first failure or, after the last row, the
// result of giving ids back. values fill the select's markers in order, so the select needs as
// many markers as values has entries. No rollback is issued here; after a failure the caller
// decides about the versions already inserted.
int history_table_insert(DB_INSTANCE* inst, const HistoryCopyPolicy& policy, int32_t column_count, const U& columns,
                         const U& from_column, const U& to_column, const U& from_text, const DB_REGINFO& history,
                         const SQL_TIMESTAMP_STRUCT& from_date, const std::vector<int64_t>& values,
                         const U* select_columns) {
  // The history layer: its native spatial column is bound as bytes, and CAD data kept
  // in a side table travels with each version.
  const QO_LAYER* layer = nullptr;
  if (history.object_flags & DB_REG_LAYER)
    if (int rc = policy.layer(inst, history, &layer)) return rc;
  const bool native = layer && policy.native(*layer);
  const bool cad = native && policy.cad_side_table(*layer);
  const U spatial = layer ? vyr::core::wstr(layer->spatial_column) : U();
  // The CAD column goes last so that the copied columns keep their positions; from_text must then
  // give its table the alias g.
  const U select = u"SELECT " + (select_columns ? *select_columns : columns) + (cad ? u",g.cad" : u"") + u" " + from_text;
  std::vector<int32_t> markers;
  for (size_t i = 0; i < values.size(); ++i) markers.insert(markers.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor in;
  int rc = in.prepareParamsKind(inst, nullptr, select, int16_t(values.size()), markers.data(), true, vyr::odbc::kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = in.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = in.executeRowset(kIdBlock);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "S_history_table_insert Execute error (%d).\n", rc);
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "SQL: %U\n", select.c_str());
    return rc;
  }
  int16_t described = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t *sizes = nullptr, *types = nullptr;
  rc = in.getColumnDefs(&described, &defs, &sizes, &types);
  std::vector<DB_COLUMN_DEF> cols;
  if (rc == 0) cols.assign(defs, defs + described);
  std::free(defs), std::free(sizes), std::free(types);
  if (rc != 0) return rc;
  // The CAD column is taken off the described count: 6 described with CAD and a column_count of 5
  // give 5. The row loop reads CAD at n + 1, so column_count has to match the columns text.
  const int16_t n = int16_t(std::min<int32_t>(column_count, int32_t(cols.size()) - (cad ? 1 : 0)));
  if (n <= 0) return QO_NOTHING_TO_DESCRIBE;

  // The head must leave its value list open: the markers, commas and closing parenthesis are
  // appended below.
  U insert = policy.insert_head(inst, history, columns, from_column, to_column);
  // Each column's value type and its marker's number: a shape written through a function
  // takes that function's markers, the ones after its value bound NULL.
  std::vector<int32_t> pairs, kinds;
  std::vector<int16_t> number;
  int16_t shape = -1;
  size_t widest = 1;
  for (int16_t i = 0; i < n; ++i) {
    int32_t type = 0, size = 0;
    if ((rc = param_of(cols[size_t(i)], spatial, native, &type, &size)) != 0) {
      MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "S_history_table_insert() unexpected type = %d\n",
                       cols[size_t(i)].type);
      return rc;
    }
    // With three columns, the second shaped and shape_markers 3, the numbers are 1, 2 and 5; after
    // is then 5, and the id, start and end take 6, 7 and 8.
    number.push_back(int16_t(pairs.size() / 2 + 1));
    kinds.push_back(type);
    pairs.insert(pairs.end(), {type, size});
    if (type != DB_CT_BLOB) widest = std::max(widest, size_t(std::max(cols[size_t(i)].size, 1)));
    const bool shaped = native && policy.shape_insert && shape < 0 && !spatial.empty() &&
                        vyr::core::wequal_nocase(vyr::core::wstr(cols[size_t(i)].name), spatial);
    if (!shaped) {
      insert += u"?,";
      continue;
    }
    shape = i;
    insert += policy.shape_insert(*layer) + u",";
    for (int16_t extra = 1; extra < policy.shape_markers; ++extra) pairs.insert(pairs.end(), {DB_CT_STRING, 255});
  }
  insert += u"?,?,?)";
  const int16_t after = int16_t(pairs.size() / 2);
  pairs.insert(pairs.end(), {DB_CT_INT64, 8, DB_CT_DATE, 16});
  if (policy.open_text) pairs.insert(pairs.end(), {DB_CT_STRING, int32_t(std::strlen(policy.open_text))});
  else pairs.insert(pairs.end(), {DB_CT_DATE, 16});
  vyr::odbc::CliCursor out;
  rc = out.prepareParamsKind(inst, nullptr, insert, int16_t(after + 3), pairs.data(), false, vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "S_history_table_insert Execute error (%d).\n", rc);
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "SQL: %U\n", insert.c_str());
    return rc;
  }
  vyr::odbc::CliCursor cad_insert;
  if (cad) {
    const int32_t cad_pairs[] = {DB_CT_INT64, 8, DB_CT_BLOB, kLongParam};
    rc = cad_insert.prepareParamsKind(inst, nullptr, policy.cad_insert(inst, *layer), 2, cad_pairs, false, vyr::odbc::kCursorPrimary);
    if (rc != 0) return rc;
  }
  const SQL_TIMESTAMP_STRUCT open = db_history_open_date();
  RowIds ids{inst, &history, policy.init_generators};
  // One buffer per column and a last one for CAD. These vectors outlive the column loop, so the
  // addresses given to the setters still hold the row's values when the insert runs.
  std::vector<std::vector<uint8_t>> longs(size_t(n) + 1);
  std::vector<uint8_t> shape_bytes;
  // Three bytes for each unit of the widest column and one for the terminator: a widest of 10
  // gives 31.
  std::vector<char> narrow(widest * 3 + 1);
  std::vector<std::u16string> wide(static_cast<size_t>(n));
  std::vector<std::string> texts(static_cast<size_t>(n));
  // A row that fails ends the copy with its failure; only the end of the rows is success.
  while (rc == 0) {
    for (int16_t i = 0; rc == 0 && i < n; ++i) {
      const int16_t col = int16_t(i + 1), at = number[size_t(i)];
      const int32_t type = kinds[size_t(i)];
      int null = 0;
      switch (type) {
        case DB_CT_SMALLINT: {
          int16_t v = 0;
          if ((rc = in.getShort(col, &null, &v)) == 0) rc = out.setShort(at, null, v);
          break;
        }
        case DB_CT_INTEGER: {
          int32_t v = 0;
          if ((rc = in.getInt(col, &null, &v)) == 0) rc = out.setInt(at, null, v);
          break;
        }
        case DB_CT_FLOAT: {
          float v = 0;
          if ((rc = in.getFloat(col, &null, &v)) == 0) rc = out.setFloat(at, null, v);
          break;
        }
        case DB_CT_DOUBLE: {
          double v = 0;
          if ((rc = in.getDouble(col, &null, &v)) == 0) rc = out.setDouble(at, null, v);
          break;
        }
        case DB_CT_INT64: {
          int64_t v = 0;
          if ((rc = in.getInt64(col, &null, &v)) == 0) rc = out.setInt64(at, null, v);
          break;
        }
        case DB_CT_DATE: {
          SQL_TIMESTAMP_STRUCT v{};
          if ((rc = in.getDate(col, &null, &v)) == 0) rc = out.setDate(at, null, &v);
          break;
        }
        case DB_CT_STRING:
        case 12: {
          if ((rc = in.getString(col, &null, narrow.data(), narrow.size())) == 0) {
            texts[size_t(i)] = narrow.data();
            rc = out.setString(at, null, texts[size_t(i)].c_str());
          }
          break;
        }
        case DB_CT_NSTRING: {
          std::vector<VYRWCHAR> w(widest + 1);
          if ((rc = in.getWString(col, &null, w.data(), w.size())) == 0) {
            wide[size_t(i)] = w.data();
            rc = out.setWString(at, null, wide[size_t(i)].c_str());
          }
          break;
        }
        default: {
          int32_t length = 0;
          std::vector<uint8_t>& b = longs[size_t(i)];
          if ((rc = read_long(in, col, &b, &null, &length)) != 0) break;
          if (i != shape || !policy.shape_value) {
            rc = out.setBlob(at, null, length, null ? nullptr : b.data());
            break;
          }
          if (!null && (rc = policy.shape_value(*layer, b.data(), length, &shape_bytes)) != 0) break;
          rc = out.setBlob(at, null, null ? 0 : int32_t(shape_bytes.size()), null ? nullptr : shape_bytes.data());
          for (int16_t extra = 1; rc == 0 && extra < policy.shape_markers; ++extra)
            rc = out.setString(at + extra, 1, nullptr);
          break;
        }
      }
    }
    int64_t id = 0;
    // The id is taken once the columns have been read, so a row that cannot be read uses none, and
    // before the CAD insert, which needs it.
    if (rc == 0) rc = ids.take(&id);
    if (rc == 0 && cad) {
      int null = 0;
      int32_t length = 0;
      std::vector<uint8_t>& b = longs[size_t(n)];
      rc = read_long(in, int16_t(n + 1), &b, &null, &length);
      if (rc == 0 && !null) {
        rc = cad_insert.setInt64(1, 0, id);
        if (rc == 0) rc = cad_insert.setBlob(2, 0, length, b.data());
        if (rc == 0) rc = cad_insert.execute();
        if (rc == QO_NO_MORE_ROWS) rc = 0;
        if (rc != 0) MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "S_history_table_insert CAD Execute error (%d).\n", rc);
      }
    }
    if (rc == 0) rc = out.setInt64(int16_t(after + 1), 0, id);
    if (rc == 0) rc = out.setDate(int16_t(after + 2), 0, &from_date);
    if (rc == 0) rc = policy.open_text ? out.setString(int16_t(after + 3), 0, policy.open_text)
                                       : out.setDate(int16_t(after + 3), 0, &open);
    if (rc == 0) rc = out.execute();
    // Without this reset an insert's QO_NO_MORE_ROWS would end the loop and pass for the end of
    // the select.
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc == 0) rc = in.fetch();
  }
  in.close();
  out.close();
  cad_insert.close();
  // Unused ids go back after a failed copy too, but the result is reported only when the copy
  // reached its end.
  const int returned = ids.give_back();
  if (rc != QO_NO_MORE_ROWS) return rc;
  return returned;
}

}  // namespace vyr::cli
