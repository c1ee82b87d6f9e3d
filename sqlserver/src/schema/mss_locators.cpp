// Reading one locator with its properties (metadata rows of object type 2). The name and
// owner are bound values; the type test sits in the join, so a locator without
// properties is still found when a table of the same name and owner has metadata of its
// own; a failing fetch is reported, not taken for the end of the rows.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "schema/mss_locators.h"

#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cursor.h"
#include "connection/mss_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/memory.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;
namespace mss = vyr::sqlserver;

struct LocatorProperty {
  Text name, value;
};

Text locator_select(DB_INSTANCE* inst) {
  return u"SELECT locator_id,name,owner,category,type,l.description, m.property,    m.prop_value FROM " +
         mss::db_make_locators_table_name(inst) + u" l LEFT JOIN " + mss::db_make_metadata_table_name(inst) +
         u" m ON (l.name = m.object_name) AND    l.owner = m.object_owner AND m.object_type = 2 WHERE ";
}

// The rows of one locator: its columns, then one property a row.
int read_locator(mss::DBCursor& cursor, DB_LOCATOR_INFO* locator) {
  std::vector<LocatorProperty> properties;
  int rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_LOCATOR_NOEXIST;
  for (; rc == 0; rc = cursor.fetch()) {
    int16_t null = 0;
    if ((rc = cursor.getInt(1, &null, &locator->locator_id)) != 0) return rc;
    if ((rc = cursor.getWString(2, &null, locator->name, DB_LOCATOR_NAME_LEN)) != 0) return rc;
    if ((rc = cursor.getWString(3, &null, locator->owner, DB_LOCATOR_NAME_LEN)) != 0) return rc;
    if ((rc = cursor.getWString(4, &null, locator->category, DB_LOCATOR_NAME_LEN)) != 0) return rc;
    if ((rc = cursor.getInt(5, &null, &locator->type)) != 0) return rc;
    if ((rc = cursor.getWString(6, &null, locator->description, DB_LOCATOR_DESC_LEN)) != 0) return rc;
    if (null) locator->description[0] = 0;
    VYRWCHAR property[DB_LOCATOR_PROPERTY_LEN] = {}, value[DB_LOCATOR_VALUE_LEN] = {};
    if ((rc = cursor.getWString(7, &null, property, DB_LOCATOR_PROPERTY_LEN)) != 0) return rc;
    if (null || !property[0]) continue;
    if ((rc = cursor.getWString(8, &null, value, DB_LOCATOR_VALUE_LEN)) != 0) return rc;
    properties.push_back({vyr::core::wstr(property), null ? Text() : vyr::core::wstr(value)});
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (properties.empty()) return 0;
  const int32_t n = int32_t(properties.size());
  if (MUB_allocate_wstring_array(&locator->property_names, n, DB_LOCATOR_PROPERTY_LEN) != 0) return QO_OUT_OF_MEMORY;
  if (MUB_allocate_wstring_array(&locator->property_values, n, DB_LOCATOR_VALUE_LEN) != 0) {
    std::free(locator->property_names);
    locator->property_names = nullptr;
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) {
    vyr::core::wcopy(locator->property_names[i], DB_LOCATOR_PROPERTY_LEN, properties[i].name);
    vyr::core::wcopy(locator->property_values[i], DB_LOCATOR_VALUE_LEN, properties[i].value);
  }
  locator->property_count = n;
  return 0;
}

}  // namespace

namespace vyr::sqlserver {

int db_table_uses_only_locator(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database,
                               const VYRWCHAR* owner, int32_t locator_id, int32_t* only) {
  if (!inst || !table || !database || !owner || !only) return QO_INVALID_POINTER;
  *only = 0;
  try {
    const Text sql = u"SELECT record_id from " + db_make_metadata_table_name(inst) +
                     u" WHERE object_name = ? AND object_database = ? AND     object_owner = ? AND object_type = 1 AND "
                     u"class_name = N'VYR internal' AND    property = N'Locator ID' AND prop_value <> ?";
    const int32_t pairs[] = {DB_CT_NSTRING, 128, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32, DB_CT_NSTRING, 16};
    const Text id = vyr::core::widen(std::to_string(locator_id));
    DBCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr, sql, 4, pairs);
    if (rc == 0) rc = cursor.setWString(1, 0, table);
    if (rc == 0) rc = cursor.setWString(2, 0, database);
    if (rc == 0) rc = cursor.setWString(3, 0, owner);
    if (rc == 0) rc = cursor.setWString(4, 0, id.c_str());
    if (rc == 0) rc = cursor.execute();
    if (rc == QO_NO_MORE_ROWS) {
      *only = 1;
      return 0;
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_log_name_number(const DB_INSTANCE* inst) {
  if (inst && inst->connection_id > 0) return inst->connection_id;
  return int32_t(std::time(nullptr) % 10000) + int32_t(getpid() % 10000) * 10000;
}

}  // namespace vyr::sqlserver

extern "C" {

int DB_locator_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOCATOR_INFO* locator) {
  if (!inst || !name || !locator) return QO_INVALID_POINTER;
  std::memset(locator, 0, sizeof(*locator));
  try {
    const Text given = vyr::core::wstr(name);
    const size_t dot = given.rfind(u'.');
    Text owner;
    if (dot != Text::npos) {
      owner = given.substr(0, dot);
    } else {
      VYRWCHAR user[MSS_NAME_LEN] = {};
      DB_instance_get_current_user(inst, user);
      owner = vyr::core::wstr(user);
    }
    owner = mss::db_name_fold_case(inst, owner).substr(0, DB_LOCATOR_NAME_LEN);
    const Text locator_name = dot == Text::npos ? given : given.substr(dot + 1);
    const int32_t pairs[] = {DB_CT_NSTRING, DB_LOCATOR_NAME_LEN, DB_CT_NSTRING, DB_LOCATOR_NAME_LEN};
    mss::DBCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr,
                                      locator_select(inst) + u"name = ? AND owner = ? ORDER BY m.record_id", 2, pairs);
    if (rc == 0) rc = cursor.setWString(1, 0, locator_name.c_str());
    if (rc == 0) rc = cursor.setWString(2, 0, owner.c_str());
    return rc != 0 ? rc : read_locator(cursor, locator);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_locator_get_info_by_id(DB_INSTANCE* inst, int32_t locator_id, DB_LOCATOR_INFO* locator) {
  if (!inst || !locator) return QO_INVALID_POINTER;
  std::memset(locator, 0, sizeof(*locator));
  try {
    const int32_t pairs[] = {DB_CT_INTEGER, 10};
    mss::DBCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr, locator_select(inst) + u"locator_id = ? ORDER BY m.record_id", 1,
                                      pairs);
    if (rc == 0) rc = cursor.setInt(1, 0, locator_id);
    return rc != 0 ? rc : read_locator(cursor, locator);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
