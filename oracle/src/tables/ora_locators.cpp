// Locators: rows of the admin schema's LOCATORS with their properties as METADATA rows
// of object type 2, read with one outer join; a table's link to a locator is a METADATA
// row of object type 1. Every name and id is bound; a caller's condition is checked as
// one fragment and parenthesised.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "tables/ora_locators.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/memory.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/common/id_lists.h"

using namespace vyr::ora;

namespace {

constexpr int32_t kLocatorObject = 2;

// One METADATA row of a locator, held until the number of its properties is known and the arrays
// can be sized.
struct LocatorProperty {
  std::u16string name, value;
};

// The text ends inside its WHERE clause, so callers append further conditions with AND and then an
// ORDER BY. Each condition on m carries (+), the one on object_type too: without it there, a
// locator that has no properties would drop out of the result. A locator with three properties
// comes back as three rows that repeat its own columns.
std::u16string locator_select(DB_INSTANCE* inst) {
  return u"SELECT l.locator_id, l.name, l.owner, l.category, l.type, l.description, m.property, m.prop_value FROM " +
         db_make_locators_table_name(inst) + u" l, " + db_make_metadata_table_name(inst) +
         u" m WHERE l.name = m.object_name(+) AND l.owner = m.object_owner(+) AND m.object_type(+) = 2";
}

// Logs the cursor's native error and gives the one code that all fetch failures here share, so a
// caller can return the result directly.
int locator_failed(DB_INSTANCE* inst, OraCursor& c, const char* what) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute/Fetch error (%d).\n", what, c.lastError().native);
  return QO_DB_IO_ERROR;
}

// The properties gathered for a record, in one block each.
int S_locator_list_attach_properties(DB_LOCATOR_INFO* r, std::vector<LocatorProperty>* gathered) {
  r->property_count = 0;
  r->property_names = r->property_values = nullptr;
  // A locator without properties keeps null arrays and a count of 0, and nothing is allocated for
  // it.
  if (gathered->empty()) return 0;
  const int32_t n = int32_t(gathered->size());
  if (MUB_allocate_wstring_array(&r->property_names, n, DB_LOCATOR_PROPERTY_LEN) != 0 ||
      MUB_allocate_wstring_array(&r->property_values, n, DB_LOCATOR_VALUE_LEN) != 0) {
    // When the second allocation fails the first block is given back, so the record never holds
    // names without values. The count is still 0 at this point.
    std::free(r->property_names);
    r->property_names = nullptr;
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) {
    vyr::core::wcopy(r->property_names[i], DB_LOCATOR_PROPERTY_LEN, (*gathered)[i].name.c_str());
    vyr::core::wcopy(r->property_values[i], DB_LOCATOR_VALUE_LEN, (*gathered)[i].value.c_str());
  }
  r->property_count = n;
  // Emptied for the next locator: the list reader uses one vector for all of them, and leftovers
  // would be attached to the wrong record.
  gathered->clear();
  return 0;
}

// Each array is released with a single free, as its strings lie in the same block. Null arrays are
// fine, and the reset pointers make a second call harmless.
void free_properties(DB_LOCATOR_INFO* r) {
  std::free(r->property_names);
  std::free(r->property_values);
  r->property_names = r->property_values = nullptr;
  r->property_count = 0;
}

// The locator columns of the current row into r; its property, when there is one, to
// the gathered ones.
void read_row(OraCursor& c, DB_LOCATOR_INFO* r, bool columns, std::vector<LocatorProperty>* gathered) {
  int ind = 0;
  // The locator's own columns repeat on each of its rows, so they are read only from the first;
  // later rows add just a property.
  if (columns) {
    c.getInt(1, &ind, &r->locator_id);
    c.getWString(2, &ind, r->name, DB_LOCATOR_NAME_LEN);
    c.getWString(3, &ind, r->owner, DB_LOCATOR_NAME_LEN);
    c.getWString(4, &ind, r->category, DB_LOCATOR_NAME_LEN);
    c.getInt(5, &ind, &r->type);
    c.getWString(6, &ind, r->description, DB_LOCATOR_DESC_LEN);
    // ind is overwritten by each read and is tested here for the description alone, which becomes
    // an empty string when it is NULL.
    if (ind == vyr::common::kCursorNull) r->description[0] = 0;
  }
  VYRWCHAR property[DB_LOCATOR_PROPERTY_LEN] = {}, value[DB_LOCATOR_VALUE_LEN] = {};
  c.getWString(7, &ind, property, DB_LOCATOR_PROPERTY_LEN);
  // The outer join gives a NULL property for a locator that has none; such a row adds nothing to
  // the gathered list.
  if (ind == vyr::common::kCursorNull) return;
  int vind = 0;
  c.getWString(8, &vind, value, DB_LOCATOR_VALUE_LEN);
  // A property with a NULL value is kept with an empty text, so names and values stay paired by
  // position.
  gathered->push_back({property, vind == vyr::common::kCursorNull ? u"" : value});
}

// One locator: its row and properties; -275 when there is none.
int S_locator_get_info(DB_INSTANCE* inst, OraCursor& c, DB_LOCATOR_INFO* out) {
  // Expects a prepared cursor with its binds set. The record is cleared first, so its pointers are
  // null and its count 0 on each path that attaches nothing.
  std::memset(out, 0, sizeof *out);
  int rc = c.execute();
  std::vector<LocatorProperty> gathered;
  bool any = false;
  // execute already delivers the first row, so the body runs before the first fetch. The loop ends
  // with QO_NO_MORE_ROWS when all went well, and another code is a failure.
  for (; rc == 0; rc = c.fetch()) {
    read_row(c, out, !any, &gathered);
    any = true;
  }
  // A record that was filled in part is cleared again, so the caller never sees a locator with
  // some of its columns or properties missing.
  if (rc != QO_NO_MORE_ROWS) {
    std::memset(out, 0, sizeof *out);
    return locator_failed(inst, c, "S_locator_get_info");
  }
  if (!any) return QO_LOCATOR_NOEXIST;
  return S_locator_list_attach_properties(out, &gathered);
}

}  // namespace

extern "C" {

int DB_locator_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOCATOR_INFO* out) {
  if (!inst || !name || !out) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string text = name;
  // The last dot separates owner from name: OWNER.ROADS gives OWNER and ROADS, and A.B.C gives A.B
  // and C. Without a dot the connected user is the owner.
  const size_t dot = text.rfind(u'.');
  std::u16string owner = dot == std::u16string::npos ? db_connected_user(inst) : text.substr(0, dot);
  const std::u16string bare = dot == std::u16string::npos ? text : text.substr(dot + 1);
  // An owner that does not start with a quote is cut to 32 characters and put in upper case, so
  // gis.Roads looks for owner GIS. The locator's name is bound in the case it was given.
  if (!owner.empty() && owner[0] != u'"') {
    if (owner.size() > 32) owner.resize(32);
    db_wstr_toupper(inst, owner.data(), 32);
  }
  OraCursor c;
  // The order by record_id fixes the sequence in which the properties appear in the record's
  // arrays.
  int rc = c.prepare(inst, nullptr,
                     locator_select(inst) + u" AND l.name = :name AND l.owner = :owner ORDER BY m.record_id");
  if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc != 0) return rc;
  return S_locator_get_info(inst, c, out);
}

int DB_locator_get_info_by_id(DB_INSTANCE* inst, int32_t locator_id, DB_LOCATOR_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  OraCursor c;
  // The id takes the place of name and owner; the rest of the path, with its handling of a missing
  // locator, is shared with the lookup by name.
  int rc = c.prepare(inst, nullptr, locator_select(inst) + u" AND l.locator_id = :locator_id ORDER BY m.record_id");
  if (rc == 0) rc = c.setInt(1, 0, locator_id);
  if (rc != 0) return rc;
  return S_locator_get_info(inst, c, out);
}

int DB_locator_get_info_list(DB_INSTANCE* inst, const VYRWCHAR* filter, DB_LOCATOR_INFO** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  vyr_xerr_clear(&inst->common.xerr);
  std::u16string condition;
  // The caller's condition is one piece that cannot leave its parentheses.
  if (int rc = vyr::common::db_sql_edit_where(filter, &condition)) return rc;
  OraCursor c;
  // The parentheses keep an OR in the condition from undoing the join: with "l.type = 1 OR l.type
  // = 2" added bare, the second half would hold without the join conditions. An empty condition
  // adds nothing and lists all locators.
  int rc = c.prepare(inst, nullptr,
                     locator_select(inst) + (condition.empty() ? u"" : u" AND (" + condition + u")") +
                         u" ORDER BY l.locator_id, m.record_id");
  if (rc == 0) rc = c.execute();
  std::vector<DB_LOCATOR_INFO> records;
  std::vector<LocatorProperty> gathered;
  // Each record that already has its arrays owns them, so an early return has to go through here.
  // Records whose properties are not attached yet hold null pointers from the memset.
  auto fail = [&](int code) {
    for (DB_LOCATOR_INFO& r : records) free_properties(&r);
    return code;
  };
  for (; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int32_t id = 0;
    c.getInt(1, &ind, &id);
    // A new id starts a new record. This works only because the rows are ordered by locator_id:
    // ids 4, 4, 7 give two records, while 4, 7, 4 would give three. The finished record takes its
    // properties before the next one is added, as gathered still belongs to it.
    if (records.empty() || records.back().locator_id != id) {
      if (!records.empty())
        if (int r = S_locator_list_attach_properties(&records.back(), &gathered)) return fail(r);
      records.emplace_back();
      std::memset(&records.back(), 0, sizeof(DB_LOCATOR_INFO));
      read_row(c, &records.back(), true, &gathered);
    } else {
      read_row(c, &records.back(), false, &gathered);
    }
  }
  if (rc != QO_NO_MORE_ROWS) return fail(locator_failed(inst, c, "DB_locator_get_info_list"));
  // No match is a success with a null list and a count of 0.
  if (records.empty()) return 0;
  // The loop attaches properties only when the id changes, so the last record has to receive its
  // own here.
  if (int r = S_locator_list_attach_properties(&records.back(), &gathered)) return fail(r);
  auto* out = static_cast<DB_LOCATOR_INFO*>(std::malloc(records.size() * sizeof(DB_LOCATOR_INFO)));
  if (!out) return fail(QO_OUT_OF_MEMORY);
  // The structures are copied as bytes, and with them the property arrays pass to the caller's
  // list. From here on fail must not be used, as it would free arrays that the list points to.
  std::memcpy(out, records.data(), records.size() * sizeof(DB_LOCATOR_INFO));
  *list = out;
  *count = int32_t(records.size());
  return 0;
}

}  // extern "C"

namespace vyr::ora {

// 1 in *only when no METADATA row links the table to a locator other than this one.
int db_table_has_any_locator(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& owner,
                             int32_t locator_id, int32_t* only) {
  *only = 0;
  // prop_value holds text, so the id is compared as its decimal string: 12 is bound as "12".
  const std::string id = std::to_string(locator_id);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT record_id FROM " + db_make_metadata_table_name(inst) +
                         u" WHERE object_name = :object_name AND object_owner = :object_owner AND object_type = 1 AND "
                         u"class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value != :locator_id");
  if (rc == 0) rc = c.setWString(1, 0, table.c_str());
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = c.setString(3, 0, id.c_str());
  if (rc == 0) rc = c.execute();
  // No row means that no other locator is linked, and a table without a link at all gives 1 as
  // well. One row is enough to leave *only at 0, so the rest is not fetched.
  if (rc == QO_NO_MORE_ROWS) {
    *only = 1;
    return 0;
  }
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_has_any_locator() Fetch Error(%d)\n",
                   c.lastError().native);
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::ora

namespace vyr::ora {

// The registrations whose only locator this one is; IN, as several tables may link to it.
int S_table_unregister_locator(DB_INSTANCE* inst, int32_t locator_id, std::vector<int32_t>* losing) {
  // Only collects ids and changes no row. The subquery finds the tables linked to this locator,
  // and IN returns each registration once even when its table has several such link rows. Tables
  // that are also linked to another locator are left out of losing.
  const std::string id = std::to_string(locator_id);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT registration_id, table_name, owner FROM " + db_make_registration_table_name(inst) +
                         u" WHERE (table_name, owner) IN (SELECT object_name, object_owner FROM " +
                         db_make_metadata_table_name(inst) +
                         u" WHERE object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID' AND "
                         u"prop_value = :locator_id)");
  if (rc == 0) rc = c.setString(1, 0, id.c_str());
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int32_t reg = 0;
    VYRWCHAR table[DB_REGINFO_TABLE_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {};
    c.getInt(1, &ind, &reg);
    c.getWString(2, &ind, table, DB_REGINFO_TABLE_LEN);
    c.getWString(3, &ind, owner, DB_REGINFO_NAME_LEN);
    int32_t only = 0;
    // Runs on a cursor of its own while this one is still being fetched. A failure ends the
    // search, since an incomplete list would pass for a complete one.
    if (db_table_has_any_locator(inst, table, owner, locator_id, &only) != 0) return QO_DB_IO_ERROR;
    if (only) losing->push_back(reg);
  }
  if (rc != QO_NO_MORE_ROWS) return locator_failed(inst, c, "S_table_unregister_locator");
  return 0;
}

}  // namespace vyr::ora

// The registrations are worked out before the package call, while the links that identify them can
// still be read. On success the caller receives the ids of those that had no other locator.
extern "C" int DB_sp_vyrlocators_def_delete(DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids,
                                            int32_t* count) {
  if (!inst || !registration_ids || !count) return QO_INVALID_POINTER;
  *registration_ids = nullptr;
  *count = 0;
  vyr_xerr_clear(&inst->common.xerr);
  std::vector<int32_t> losing;
  // Nothing is removed when they cannot be told.
  if (int rc = vyr::ora::S_table_unregister_locator(inst, locator_id, &losing)) return rc;
  vyr_xerr_clear(&inst->common.xerr);
  int32_t in_id = locator_id;
  const OraPackageBind binds[] = {{":locator_id", &in_id, sizeof in_id, SQLT_INT}};
  const std::u16string block =
      db_package_call_text(inst->admin_schema, u"locator_util", u"delete_locator", u":locator_id");
  if (int rc = db_package_call(inst, block, binds, "locator_util", "delete_locator")) return rc;
  return vyr::common::db_hand_out_list(losing, registration_ids, count);
}

namespace {

// Insert and update hand the locator and its properties to locator_util; a locator
// without properties passes one NULL element in each list.
int S_locator_util_call(DB_INSTANCE* inst, const DB_LOCATOR_INFO* l, const int32_t* record_ids, const VYRWCHAR* const* names,
                  const VYRWCHAR* const* values, const char16_t* proc) {
  if (!inst || !l) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t n = l->property_count;
  // The three lists are needed only when there are properties. They come from the arguments, while
  // the locator itself supplies just their number; its own property arrays are not read.
  if (n < 0 || (n > 0 && (!record_ids || !names || !values))) return QO_INVALID_PARAM_VALUE;
  const size_t slots = size_t(n > 0 ? n : 1);
  // Array binds need elements of one fixed width, given in bytes: 32 UTF-16 units for a name and
  // 255 for a value, the limits that wcopy gets below. Element i starts at unit i * 32 in
  // name_slots, so the third name begins at 64.
  constexpr int32_t kNameBytes = 64, kValueBytes = 510;
  std::vector<int32_t> ids(slots, 0);
  std::vector<char16_t> name_slots(slots * kNameBytes / 2, 0), value_slots(slots * kValueBytes / 2, 0);
  // All indicators start at -1, which is NULL in OCI, and the loop sets those that have data to 0.
  // With no properties the loop does not run, so the single slot goes out as NULL while
  // :num_properties is 0.
  std::vector<int16_t> id_ind(slots, -1), name_ind(slots, -1), value_ind(slots, -1);
  for (int32_t i = 0; i < n; ++i) {
    ids[size_t(i)] = record_ids[i];
    id_ind[size_t(i)] = 0;
    vyr::core::wcopy(&name_slots[size_t(i) * kNameBytes / 2], kNameBytes / 2, names[i] ? names[i] : u"");
    name_ind[size_t(i)] = names[i] && *names[i] ? 0 : -1;
    vyr::core::wcopy(&value_slots[size_t(i) * kValueBytes / 2], kValueBytes / 2, values[i] ? values[i] : u"");
    // An empty value is stored as NULL.
    value_ind[size_t(i)] = values[i] && *values[i] ? 0 : -1;
  }
  uint32_t used = uint32_t(slots);
  int32_t id = l->locator_id, type = l->type, count = n;
  const std::u16string name = l->name, owner = l->owner, category = l->category, description = l->description;
  // An empty description is sent as NULL, in the same way as an empty property value.
  int16_t description_ind = description.empty() ? -1 : 0;
  const std::u16string& a = inst->admin_schema;
  // The package takes a PL/SQL record, so the block declares one and fills it field by field from
  // scalar binds. proc is joined into the text, not bound; the two callers pass fixed names.
  const std::u16string block = db_package_block(
      a, u"DECLARE locator  " + a + u".locator_util.locator_record_t; ",
      u"locator.locator_id := :locator_id; locator.name := :name; locator.owner := :owner; locator.category := "
      u":category; locator.type := :type; locator.description := :description; " +
          a + u".locator_util." + proc +
          u" (locator,                            :num_properties,                            :record_id_list,   "
          u"                         :property_list,                            :value_list);");
  auto text = [](const std::u16string& s) { return const_cast<char16_t*>(s.c_str()); };
  auto bytes = [](const std::u16string& s) { return int32_t((s.size() + 1) * 2); };
  // The binds hold addresses of this function's locals and vectors, so these must be neither
  // resized nor destroyed before db_package_call returns.
  OraPackageBind binds[] = {
      {":locator_id", &id, sizeof id, SQLT_INT},
      {":name", text(name), bytes(name), SQLT_STR},
      {":owner", text(owner), bytes(owner), SQLT_STR},
      {":category", text(category), bytes(category), SQLT_STR},
      {":type", &type, sizeof type, SQLT_INT},
      {":description", text(description), bytes(description), SQLT_STR, &description_ind},
      {":num_properties", &count, sizeof count, SQLT_INT},
      {":record_id_list", ids.data(), sizeof(int32_t), SQLT_INT, id_ind.data()},
      {":property_list", name_slots.data(), kNameBytes, SQLT_STR, name_ind.data()},
      {":value_list", value_slots.data(), kValueBytes, SQLT_STR, value_ind.data()},
  };
  // Entries 7 to 9 are the three lists, which get an array size and a current length; the scalars
  // before them do not. A bind inserted or moved in the table above means adjusting these
  // positions.
  for (size_t i = 7; i < 10; ++i) {
    binds[i].max_array = used;
    binds[i].current = &used;
  }
  const std::string p = vyr::core::narrow(proc);
  return db_package_call(inst, block, binds, "locator_util", p.c_str());
}

}  // namespace

extern "C" {

// The property lists run in parallel, so record_ids[i], names[i] and values[i] describe the same
// property, and each needs locator->property_count entries.
int DB_sp_vyrlocators_def_insert(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  return S_locator_util_call(inst, locator, record_ids, names, values, u"insert_locator");
}

int DB_sp_vyrlocators_def_update(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  return S_locator_util_call(inst, locator, record_ids, names, values, u"update_locator");
}

}  // extern "C"
