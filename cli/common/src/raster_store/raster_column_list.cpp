/*
 * Builds the list of raster columns on which the select permission is held. Rows are read into a
 * vector, the policy fills in the permissions, and the permitted entries are copied into one
 * calloc block of records, references and texts. The list pointer is the start of that block, so
 * one free releases everything, and the inner pointers must not be freed separately.
 */
#include "vyr/cli/raster_store/raster_column_list.h"

#include <cstdlib>
#include <cstring>

#include "vyr/cli/raster_store/raster_column_row.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::cli {

namespace {
constexpr size_t kEntryTextBytes = RASTERCOLUMN_TEXT_BYTES;
constexpr int32_t kListSelect = QO_PRIV_SELECT;
}  // namespace

int rastercolumn_list(DB_INSTANCE* inst, const PrimaryCalls& calls, const RasterColumnListPolicy& policy,
                      QO_RASTERCOLUMN** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  DB_DBTUNE_KEYWORD* defaults = nullptr;
  int rc = 0;
  // A negative parameter number skips the keyword lookup, which leaves defaults null and the
  // filter off.
  if (policy.cross_db_filter_param >= 0 &&
      (rc = vyr::common::db_dbtune_get_keyword(inst, 0, u"DEFAULTS", &defaults)) != 0)
    return rc;
  const bool filter =
      defaults && vyr::common::db_dbtune_param_get_int(defaults, policy.cross_db_filter_param) > 0;
  const std::u16string sql = policy.select_sql(inst, filter);
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}};
  // The statement takes a parameter only when the filter is on, so the bind below depends on the
  // same flag.
  rc = filter ? calls.prepare(st, inst, sql, params, false) : calls.prepare(st, inst, sql, {}, false);
  const std::u16string current = policy.current_database(inst);
  if (rc == 0 && filter) rc = calls.set_text(st, 1, current);
  if (rc == 0) rc = st.execute();
  std::vector<RasterColumnEntry> entries;
  // The first row is read right after execute, before any fetch. The loop stops at the first
  // nonzero code, and running out of rows is the normal end.
  for (; rc == 0; rc = st.fetch()) {
    entries.emplace_back();
    RasterColumnEntry& e = entries.back();
    // The row reader writes the reference and its text through these pointers, so they must be set
    // before the call.
    e.ref.description = e.text;
    e.record.coordref = &e.ref;
    rastercolumn_read_row(calls, st, &e.record, &e.has_ref);
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The entries move while the vector grows: their pointers are set again here.
  for (RasterColumnEntry& e : entries) {
    e.ref.description = e.text;
    e.record.coordref = &e.ref;
  }
  if (rc == 0 && !entries.empty()) rc = policy.fill_privileges(inst, entries);
  size_t n = 0;
  for (const RasterColumnEntry& e : entries) n += (e.record.permissions & kListSelect) ? 1 : 0;
  // With no permitted entry the list stays null and the count 0, which is still a success.
  if (rc == 0 && n > 0) {
    const size_t bytes = n * (sizeof(QO_RASTERCOLUMN) + sizeof(KxCoordRef) + kEntryTextBytes);
    auto* block = static_cast<unsigned char*>(std::calloc(1, bytes));
    if (!block) {
      rc = QO_OUT_OF_MEMORY;
    } else {
      auto* records = reinterpret_cast<QO_RASTERCOLUMN*>(block);
      // With n = 3 the references start after three records, and the third text starts 2 *
      // kEntryTextBytes into the text area.
      auto* refs = reinterpret_cast<KxCoordRef*>(block + n * sizeof(QO_RASTERCOLUMN));
      auto* texts = reinterpret_cast<char*>(block + n * (sizeof(QO_RASTERCOLUMN) + sizeof(KxCoordRef)));
      size_t i = 0;
      for (const RasterColumnEntry& e : entries) {
        // This must be the same test as in the count above, or the copy could run past the block.
        if (!(e.record.permissions & kListSelect)) continue;
        records[i] = e.record;
        refs[i] = e.ref;
        std::memcpy(texts + i * kEntryTextBytes, e.text, kEntryTextBytes);
        // The copied structs still point into the vector, which is destroyed on return, so both
        // pointers are redirected into the block.
        refs[i].description = texts + i * kEntryTextBytes;
        records[i].coordref = e.has_ref ? &refs[i] : nullptr;
        ++i;
      }
      *list = records;
      *count = int32_t(n);
    }
  }
  return rc;
}

}  // namespace vyr::cli
