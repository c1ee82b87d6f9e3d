/*
 * Turns a result row into a raster column record, with its spatial reference when the row has one.
 * rastercolumn_read_row only decodes the current row, so it also suits a caller with its own fetch
 * loop. rastercolumn_read_one executes the statement, decodes the first row, checks privileges and
 * adds the result to the cache. Columns are read by position, 1 to 23, so a select must keep that
 * order.
 */
#include "vyr/cli/raster_store/raster_column_row.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

namespace {

constexpr size_t kRefTextBytes = RASTERCOLUMN_TEXT_BYTES;

void copy_name(VYRWCHAR* to, size_t capacity, const std::u16string& from) {
  vyr::core::wcopy(to, capacity, from.c_str());
}

}  // namespace

// A null out->coordref means the reference is not read, though has_ref is still set. A description
// buffer in it must hold RASTERCOLUMN_TEXT_BYTES. The result is 0 even if a column cannot be read,
// as that column then takes its default.
int rastercolumn_read_row(const PrimaryCalls& calls, vyr::odbc::CliCursor& st, QO_RASTERCOLUMN* out, bool* has_ref) {
  auto& v = st;
  bool null = false;
  int64_t n = 0;
  std::u16string t;
  auto int_at = [&](int col, int32_t if_null) -> int32_t {
    n = 0;
    if (calls.int64(v, col, &null, &n) != 0 || null) return if_null;
    return int32_t(n);
  };
  auto text_at = [&](int col) -> std::u16string {
    t.clear();
    if (calls.text(v, col, &null, &t) != 0 || null) return std::u16string();
    return t;
  };
  out->rastercolumn_id = int_at(1, 0);
  copy_name(out->description, QO_RASTERCOLUMN_DESCRIPTION_LEN, text_at(2));
  copy_name(out->database_name, QO_RASTERCOLUMN_NAME_LEN, text_at(3));
  copy_name(out->owner, QO_RASTERCOLUMN_NAME_LEN, text_at(4));
  copy_name(out->table_name, QO_RASTERCOLUMN_TABLE_LEN, text_at(5));
  copy_name(out->column_name, QO_RASTERCOLUMN_NAME_LEN, text_at(6));
  out->cdate = int_at(7, 0);
  copy_name(out->config_keyword, QO_RASTERCOLUMN_NAME_LEN, text_at(8));
  const int32_t minimum = int_at(9, 0);
  // A null or 0 becomes 1, while a stored 500 stays 500.
  out->minimum_id = minimum == 0 ? 1 : minimum;
  out->base_rastercolumn_id = int_at(10, 0);
  out->rastercolumn_mask = int_at(11, 0);
  // Column 12 also serves as the presence test: a null there means the row has no reference.
  double falsex = 0;
  *has_ref = calls.real(v, 12, &null, &falsex) == 0 && !null;
  KxCoordRef* ref = out->coordref;
  if (!ref) return 0;
  char* text = ref->description;
  if (!*has_ref) {
    std::memset(ref, 0, sizeof *ref);
    // The memset wiped the pointer to the caller's text buffer, so it is put back.
    ref->description = text;
    if (text) text[0] = 0;
    return 0;
  }
  double* fields[] = {&ref->falsex, &ref->falsey, &ref->xyunits, &ref->falsez, &ref->zunits, &ref->falsem, &ref->munits};
  // Covers columns 12 to 18, reading falsex a second time; the text follows at 19.
  for (int i = 0; i < 7; ++i) {
    double d = 0;
    *fields[i] = calls.real(v, 12 + i, &null, &d) == 0 && !null ? d : 0.0;
  }
  if (text) {
    const std::string srtext = vyr::core::narrow(text_at(19));
    std::snprintf(text, kRefTextBytes, "%s", srtext.c_str());
  }
  ref->srid = int_at(20, 0);
  double* tolerances[] = {&ref->xy_cluster_tol, &ref->z_cluster_tol, &ref->m_cluster_tol};
  for (int i = 0; i < 3; ++i) {
    double d = 0;
    // A missing tolerance becomes NaN and not 0, so it can be told from a real zero.
    const bool got = calls.real(v, 21 + i, &null, &d) == 0 && !null;
    *tolerances[i] = !got || std::isnan(d) ? rq_double_nan() : d;
  }
  ref->state_flags &= ~KX_CR_STATE_EMPTY;
  return 0;
}

int rastercolumn_read_one(DB_INSTANCE* inst, const PrimaryCalls& calls, vyr::odbc::CliCursor& st,
                          int (*check_privileges)(DB_INSTANCE* inst, QO_RASTERCOLUMN* out), QO_RASTERCOLUMN* out) {
  int rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_NO_RASTER_COLUMN;
  if (rc) return rc;
  // Lent when the caller brings no reference, so that one can still be read and passed to the
  // cache.
  KxCoordRef lent{};
  char lent_text[kRefTextBytes] = {};
  const bool lend = out->coordref == nullptr;
  if (lend) {
    lent.description = lent_text;
    out->coordref = &lent;
  }
  bool has_ref = false;
  rc = rastercolumn_read_row(calls, st, out, &has_ref);
  // Checked before the cache is touched, so a refused row is not added.
  if (rc == 0) rc = check_privileges(inst, out);
  if (rc == 0 && has_ref && ::db_rastercolumn_cache_add(inst, out, db_rastercolumn_get_TLM(inst)) != 0)
    rc = QO_OUT_OF_MEMORY;
  if (rc == 0 && !has_ref) {
    // Cached through a copy with a null coordref, so the zeroed reference does not pass for a real
    // one.
    QO_RASTERCOLUMN no_ref = *out;
    no_ref.coordref = nullptr;
    if (::db_rastercolumn_cache_add(inst, &no_ref, db_rastercolumn_get_TLM(inst)) != 0)
      rc = QO_OUT_OF_MEMORY;
  }
  // Without this reset, out would keep pointing at the lent local after the return. It also drops
  // a caller's own reference when the row has none.
  if (lend || !has_ref) out->coordref = nullptr;
  return rc;
}

}  // namespace vyr::cli
