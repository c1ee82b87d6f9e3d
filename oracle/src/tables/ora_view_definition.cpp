// A view's SQL text as the dictionary keeps it: its length read first, then the LONG
// column into a buffer of that size.
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ora_names.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/tables.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// The owner and view bound as values: unquoted parts folded as SQL folds them, quoted
// ones kept as written, no quotes.
int prepare_view_query(OraCursor& c, DB_INSTANCE* inst, const char16_t* column, const OraTableName& name) {
  int rc = c.prepare(inst, nullptr,
                     Text(u"SELECT ") + column + u" FROM all_views WHERE owner = :o_name AND view_name = :v_name");
  const Text owner = db_strip_identifier_quotes(name.owner), view = db_strip_identifier_quotes(name.table);
  if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, view.c_str());
  if (rc == 0) rc = c.execute();
  return rc;
}

int view_read_result(int rc) {
  if (rc == QO_NO_MORE_ROWS) return QO_VIEW_NOEXIST;
  return rc == QO_OUT_OF_MEMORY ? rc : QO_DB_IO_ERROR;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst || !view || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    OraTableName name;
    if (int rc = db_parse_table_name(view, inst->current_user, &name)) return rc;
    int64_t length = 0;
    {
      OraCursor c;
      int rc = prepare_view_query(c, inst, u"text_length", name);
      int ind = 0;
      if (rc == 0) rc = c.getInt64(1, &ind, &length);
      if (rc != 0) return view_read_result(rc);
      if (length < 0) length = 0;
    }
    OraCursor c;
    int rc = prepare_view_query(c, inst, u"text", name);
    if (rc != 0) return view_read_result(rc);
    auto* out = static_cast<VYRWCHAR*>(std::calloc(size_t(length) + 1, sizeof(VYRWCHAR)));
    if (!out) return QO_OUT_OF_MEMORY;
    int ind = 0;
    if (c.getWString(1, &ind, out, size_t(length) + 1) != 0) {
      std::free(out);
      return QO_DB_IO_ERROR;
    }
    out[length] = 0;
    *text = out;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
