// The companion tables that exist beside a registered table: each name the policy gives
// is probed in the DBMS's catalogue, so a missing companion leaves no error behind.
#include "vyr/cli/registry/registered_dependents.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"

namespace vyr::cli {

namespace {

// Gathers the names of a table's existing companions into an array the caller receives.
// db_registration_get_dependent_tables checks its arguments, empties the output and wraps the
// caller's two pointers in a DependentList for list_dependents, which picks candidates from the
// registration's flags and the policy. S_add_dependent_table probes each candidate and appends the
// ones found, so a failure leaves the earlier names in the output. The array and its strings come
// from realloc and malloc and are released with free.
struct DependentList {
  VYRWCHAR*** names;
  int32_t* count;
};

// Adds the table part of the name when the table exists.
int S_add_dependent_table(const DependentTablePolicy& p, DB_INSTANCE* inst, const std::u16string& table,
                          DependentList* list) {
  bool exists = false;
  if (int rc = p.table_exists(inst, table, &exists)) return rc;
  if (!exists) return 0;
  // Only what follows the last dot is listed: "db.owner.roads_a" gives "roads_a", and a name
  // without a dot is kept whole. The probe takes the full name, so the cut comes after it.
  const size_t dot = table.rfind(u'.');
  const std::u16string part = dot == std::u16string::npos ? table : table.substr(dot + 1);
  auto* grown = static_cast<VYRWCHAR**>(std::realloc(*list->names, sizeof(VYRWCHAR*) * size_t(*list->count + 1)));
  if (!grown) return QO_OUT_OF_MEMORY;
  *list->names = grown;
  auto* copy = static_cast<VYRWCHAR*>(std::malloc(sizeof(VYRWCHAR) * (part.size() + 1)));
  if (!copy) return QO_OUT_OF_MEMORY;
  std::memcpy(copy, part.c_str(), sizeof(VYRWCHAR) * (part.size() + 1));
  // The count rises only once the copy is in place, so after a failed malloc it still matches the
  // filled entries, though the array is already one slot longer.
  grown[(*list->count)++] = copy;
  return 0;
}

int list_dependents(const DependentTablePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* table,
                    DependentList* list) {
  const int32_t flags = reg->object_flags;
  const VYRWCHAR* owner = reg->owner;
  int rc = 0;
  if (flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    // A layer that cannot be looked up is passed over without an error, and the remaining flags
    // are still examined.
    if (DB_layer_get_info_by_table_name(inst, nullptr, table, nullptr, owner, &layer) == 0 && layer) {
      if (!(layer->eflags & p.layer_native_storage)) {
        if ((rc = S_add_dependent_table(p, inst, p.feature_table(layer), list))) return rc;
        if ((rc = S_add_dependent_table(p, inst, p.spix_table(layer), list))) return rc;
      } else if ((layer->eflags & p.layer_cad) && !(layer->layer_mask & p.layer_geometry_attributes)) {
        if ((rc = S_add_dependent_table(p, inst, p.geometry_table(layer), list))) return rc;
      }
    }
  }
  if (flags & (DB_REG_LAYER | DB_REG_ROWID_MANAGED | DB_REG_XML | DB_REG_RASTER))
    if ((rc = S_add_dependent_table(p, inst, p.ids_table(reg), list))) return rc;
  if (flags & DB_REG_MULTIVERSION) {
    if ((rc = S_add_dependent_table(p, inst, p.adds_table(inst, reg), list))) return rc;
    if ((rc = S_add_dependent_table(p, inst, p.deletes_table(inst, reg), list))) return rc;
  }
  // Held apart from rc, so that a failed raster look-up does not keep the XML companions from
  // being listed before it is returned.
  int raster_rc = 0;
  if (flags & DB_REG_RASTER) {
    const std::u16string name = p.business_table(reg);
    QO_RASTERCOLUMN raster{};
    raster_rc = DB_rastercolumn_get_info_by_name(inst, nullptr, name.c_str(), nullptr, owner, &raster);
    if (raster_rc == 0)
      for (const std::u16string& t : p.raster_tables(inst, raster))
        if ((rc = S_add_dependent_table(p, inst, t, list))) return rc;
  }
  if ((flags & DB_REG_XML) && p.lists_xml_tables) {
    std::vector<int32_t> columns;
    vyr::odbc::CliCursor c;
    rc = c.prepareAndExecuteDefault(inst, nullptr,
                                    u"SELECT column_id FROM " + p.xmlcolumns_table(inst) + u" WHERE registration_id = " +
                                        vyr::core::widen(std::to_string(reg->registration_id)));
    // The execute already stands on the first row, so the loop reads before it fetches. Probing
    // waits until all ids are gathered.
    for (; rc == 0; rc = c.fetch()) {
      int null = 0;
      int32_t id = 0;
      if ((rc = c.getInt(1, &null, &id)) != 0) return rc;
      columns.push_back(id);
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
    for (int32_t id : columns) {
      if ((rc = S_add_dependent_table(p, inst, p.xml_doc_table(id, reg), list))) return rc;
      if ((rc = S_add_dependent_table(p, inst, p.xml_idx_table(id, reg), list))) return rc;
    }
  }
  // A raster column that cannot be read ends the listing with its failure, XML columns
  // or not: the list would miss four tables otherwise.
  return raster_rc;
}

}  // namespace

// Existence is judged by preparing a count over the table; the statement is never executed. A
// failed prepare reads as absent while the result stays 0, and an empty name is absent without a
// probe.
int db_dependent_table_prepares(DB_INSTANCE* inst, const std::u16string& table, bool* exists) {
  *exists = false;
  if (table.empty()) return 0;
  // A table that is not there is no failure of the listing.
  const DB_XERR kept = common_state(inst)->xerr;
  vyr::odbc::CliCursor st;
  *exists = st.prepare(inst, nullptr, u"SELECT count(*) FROM " + table + u" ", vyr::odbc::kCursorPrimary) == 0;
  st.close();
  // Restored after the close, so that nothing the prepare or the close wrote to the error record
  // reaches the caller.
  common_state(inst)->xerr = kept;
  return 0;
}

int db_registration_get_dependent_tables(const DependentTablePolicy& p, DB_INSTANCE* inst,
                                         const DB_REGINFO* registration, const VYRWCHAR* table, VYRWCHAR*** names,
                                         int32_t* count) {
  if (!inst || !registration || !table || !names || !count) return QO_INVALID_POINTER;
  *names = nullptr;
  *count = 0;
  try {
    DependentList list{names, count};
    return list_dependents(p, inst, registration, table, &list);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
