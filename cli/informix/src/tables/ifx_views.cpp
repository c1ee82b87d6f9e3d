// A view's definition read back from Informix's catalogue: its text pieces joined in
// their order.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr size_t kPieceLen = 64;

int view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  vyr_xerr_clear(&inst->common.xerr);
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(view), &owner, &bare);
  vyr::odbc::CliCursor sized;
  int rc = db_catalog_query(inst, &sized,
                            u"SELECT 64 * COUNT(sv.seqno) FROM informix.sysviews sv, informix.systables st WHERE "
                            u"st.tabid = sv.tabid AND st.owner = ?AND st.tabname = ?",
                            db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, bare}); });
  int32_t size = 0;
  if (rc == 0) rc = db_read_int(&sized, 1, &size);
  if (rc == QO_NO_MORE_ROWS) return QO_VIEW_NOEXIST;
  if (rc != 0) return rc;
  sized.close();
  vyr::odbc::CliCursor pieces;
  rc = db_catalog_query(inst, &pieces,
                        u"SELECT viewtext FROM informix.sysviews sv, informix.systables st WHERE st.tabid = sv.tabid "
                        u"AND st.owner = ?AND st.tabname = ?ORDER BY seqno ASC",
                        db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, bare}); });
  // A view without text rows is no view the catalogue can give back.
  if (rc == QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  Text joined;
  for (; rc == 0; rc = pieces.fetch()) {
    VYRWCHAR piece[kPieceLen + 1] = {};
    int ind = 0;
    if (pieces.getWString(1, &ind, piece, kPieceLen + 1) != 0) return QO_DB_IO_ERROR;
    // A piece is exactly as long as it was stored: its trailing blanks are text too.
    joined += vyr::core::wstr(piece);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  const size_t room = std::max<size_t>(size_t(size > 0 ? size : 0), joined.size()) + 1;
  auto* out = static_cast<VYRWCHAR*>(std::calloc(room, sizeof(VYRWCHAR)));
  if (!out) return QO_OUT_OF_MEMORY;
  std::memcpy(out, joined.data(), joined.size() * sizeof(VYRWCHAR));
  *text = out;
  return 0;
}

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst || !view || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    return vyr::informix::view_definition(inst, view, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
