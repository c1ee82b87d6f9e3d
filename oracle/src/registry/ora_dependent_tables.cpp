// The tables that hang on a registration and exist: a layer's feature and spatial-index
// tables, the adds and deletes tables, a raster column's four tables and each XML
// column's document and index tables, by bare name. A table that cannot be described
// is left out.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Appends the bare name of `qualified` when the DBMS describes it; -12 only when memory
// runs out.
int add_when_there(DB_INSTANCE* inst, const Text& qualified, std::vector<Text>* out) {
  OraCursor c;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = c.prepare(inst, nullptr, u"SELECT count(*) FROM " + qualified + u" ");
  if (rc == 0) rc = c.getColumnDefs(&count, &defs, nullptr);
  std::free(defs);
  c.close();
  vyr_xerr_clear(&inst->common.xerr);
  if (rc != 0) return 0;
  const size_t dot = qualified.rfind(u'.');
  out->push_back(dot == Text::npos ? qualified : qualified.substr(dot + 1));
  return 0;
}

int dependent_tables(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* table, std::vector<Text>* out) {
  const Text owner = reg->owner;
  int result = 0;
  if (reg->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    result = DB_layer_get_info_by_table_name(inst, nullptr, table, nullptr, reg->owner, &layer);
    if (result == 0 && layer) {
      const Text id = vyr::common::db_decimal(layer->layer_id);
      for (const Text& t : {owner + u".F" + id, owner + u".S" + id})
        if (int rc = add_when_there(inst, t, out)) return rc;
    }
  }
  if (reg->object_flags & DB_REG_MULTIVERSION) {
    result = 0;
    for (const Text& t : {db_make_adds_table_name(reg->registration_id, reg->owner),
                          db_make_deletes_table_name(reg->registration_id, reg->owner)})
      if (int rc = add_when_there(inst, t, out)) return rc;
  }
  if (reg->object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    const Text qualified = owner + u"." + reg->table_name;
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified.c_str(), nullptr, reg->owner, &raster))
      return rc;
    const Text id = vyr::common::db_decimal(raster.rastercolumn_id);
    for (const char16_t* kind : {u"RAS", u"BND", u"BLK", u"AUX"})
      if (int rc = add_when_there(inst, owner + u".VYR_" + kind + u"_" + id, out)) return rc;
    result = 0;
  }
  if (reg->object_flags & DB_REG_XML) {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT column_id FROM " + db_make_xmlcolumns_table_name(inst) + u" WHERE registration_id = " +
                           vyr::common::db_decimal(reg->registration_id));
    if (rc == 0) rc = c.execute();
    std::vector<int64_t> ids;
    rc = vyr::common::db_fetch_ids_checked(c, rc, &ids, false);
    c.close();
    if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
    for (int64_t id : ids)
      for (const Text& t : {db_make_xml_doc_table_name(id, reg->owner), db_make_xml_idx_table_name(id, reg->owner)})
        if (int add = add_when_there(inst, t, out)) return add;
    result = 0;
  }
  return result;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registration_get_dependent_tables(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* table,
                                         VYRWCHAR*** names, int32_t* count) {
  if (!inst || !reg || !table || !names || !count) return QO_INVALID_POINTER;
  *names = nullptr;
  *count = 0;
  try {
    std::vector<std::u16string> found;
    const int rc = dependent_tables(inst, reg, table, &found);
    if (found.empty()) return rc;
    *names = static_cast<VYRWCHAR**>(std::calloc(found.size(), sizeof(VYRWCHAR*)));
    if (!*names) return QO_OUT_OF_MEMORY;
    for (const std::u16string& name : found) {
      VYRWCHAR* copy = static_cast<VYRWCHAR*>(std::calloc(name.size() + 1, sizeof(VYRWCHAR)));
      if (!copy) return QO_OUT_OF_MEMORY;
      vyr::core::wcopy(copy, name.size() + 1, name);
      (*names)[(*count)++] = copy;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
