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

#include "catalog/mss_client_sql.h"
#include "connection/mss_exec.h"
#include "schema/mss_metadata_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/metadata_record.h"

#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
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
int read_locator(vyr::odbc::CliCursor& cursor, DB_LOCATOR_INFO* locator) {
  std::vector<LocatorProperty> properties;
  int rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_LOCATOR_NOEXIST;
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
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


// -267 from a delete by query: the locator had no such rows, nothing to delete.
constexpr int kLocatorRowsNone = QO_NO_STATISTICS;

// A write of the locator catalogue as one unit: the work, then one commit; a failure
// rolls all of it back and keeps its error.
template <typename Work>
int locator_unit(DB_INSTANCE* inst, Work work) {
  int rc = DB_trans_updt_start(inst);
  if (rc == 0) rc = work();
  if (rc == 0) return DB_trans_updt_commit(inst);
  const DB_XERR kept = inst->common.xerr;
  DB_trans_updt_rollback(inst);
  inst->common.xerr = kept;
  return rc;
}

// The locator row through its procedure, then its properties as metadata rows of
// object type 2; an update first removes the old properties.
int S_locator_def_write(DB_INSTANCE* inst, const DB_LOCATOR_INFO* l, const int32_t* ids, const VYRWCHAR* const* names,
                        const VYRWCHAR* const* values, bool insert) {
  vyr_xerr_clear(&inst->common.xerr);
  if (l->property_count > 0 && (!ids || !names || !values)) return QO_INVALID_POINTER;
  return locator_unit(inst, [&]() -> int {
    if (!insert) {
      const Text q = u"SELECT record_id FROM " + mss::db_make_metadata_table_name(inst) +
                     u" WHERE object_type = 2 AND        object_name = (select name from " +
                     mss::db_make_locators_table_name(inst) + u" where locator_id = " +
                     vyr::core::widen(std::to_string(l->locator_id)) + u")         AND object_owner = ?";
      int rc = mss::db_metadata_delete_by_query(inst, q, {vyr::core::wstr(l->owner)}, false);
      // A locator without properties has none to remove.
      if (rc != 0 && rc != kLocatorRowsNone) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_procedure metadata_delete_by_query error.\n");
        return rc;
      }
    }
    const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_NSTRING, 32, DB_CT_INTEGER, 4,
                             DB_CT_NSTRING, 64, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
    const Text call = u"{ call " + mss::db_make_systab_name(inst, insert ? u"VYR_locator_def_insert" : u"VYR_locator_def_update") +
                      (insert ? u" (?, ?, ?, ?, ?, ? ) }" : u" ( ?, ?, ?, ?, ? ) }");
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, nullptr, call, insert ? 6 : 5, pairs, false, mss::kCursorPrimary);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_procedure parse error.\n");
      return rc;
    }
    rc = c.setInt(1, 0, l->locator_id);
    if (rc == 0) rc = c.setWString(2, 0, l->category);
    if (rc == 0) rc = c.setInt(3, 0, l->type);
    if (rc == 0) rc = c.setWString(4, l->description[0] ? 0 : 1, l->description);
    if (rc == 0) rc = c.setWString(5, 0, l->name);
    if (rc == 0 && insert) rc = c.setWString(6, 0, l->owner);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return inst->common.xerr.dbms_code == 2627 ? QO_LOCATOR_EXISTS : rc;
    if (l->property_count <= 0) return 0;
    std::vector<DB_METADATA_RECORD> rows(size_t(l->property_count));
    for (int32_t i = 0; i < l->property_count; ++i) {
      DB_METADATA_RECORD& m = rows[size_t(i)];
      m.record_id = ids[i];
      vyr::core::wcopy(m.object_name, DB_METADATA_OBJECT_LEN, l->name);
      vyr::core::wcopy(m.object_owner, DB_METADATA_PART_LEN, l->owner);
      m.object_type = 2;
      vyr::core::wcopy(m.class_name, DB_METADATA_PART_LEN, u"VYR internal");
      vyr::core::wcopy(m.property, DB_METADATA_PART_LEN, names[i] ? names[i] : u"");
      vyr::core::wcopy(m.prop_value, DB_METADATA_VALUE_LEN, values[i] ? values[i] : u"");
    }
    return mss::db_metadata_insert_rows(inst, rows.data(), l->property_count);
  });
}

// The registered tables that use this locator and no other.
int S_get_locator_only_users(DB_INSTANCE* inst, int32_t locator_id, std::vector<int32_t>* out) {
  struct User {
    int32_t id;
    VYRWCHAR database[DB_REGINFO_NAME_LEN], table[DB_REGINFO_TABLE_LEN], owner[DB_REGINFO_NAME_LEN];
  };
  std::vector<User> users;
  {
    const int32_t pairs[] = {DB_CT_NSTRING, 16};
    const Text id = vyr::core::widen(std::to_string(locator_id));
    vyr::odbc::CliCursor c;
    int rc = c.prepareWithParams(
        inst, nullptr,
        u"SELECT r.registration_id, r.database_name, r.table_name, r.owner    FROM " +
            mss::db_make_registration_table_name(inst) + u" r WHERE EXISTS (SELECT * from " +
            mss::db_make_metadata_table_name(inst) +
            u" WHERE object_type = 1 AND    class_name = N'VYR internal' AND property = N'Locator ID' AND prop_value = ?    "
            u"and r.table_name = object_name AND r.owner = object_owner AND    r.database_name = object_database)",
        1, pairs);
    if (rc == 0) rc = c.setWString(1, 0, id.c_str());
    for (rc = rc == 0 ? c.execute() : rc; rc == 0; rc = c.fetch()) {
      User u{};
      int null = 0;
      rc = c.getInt(1, &null, &u.id);
      if (rc == 0) rc = c.getWString(2, &null, u.database, DB_REGINFO_NAME_LEN);
      if (rc == 0) rc = c.getWString(3, &null, u.table, DB_REGINFO_TABLE_LEN);
      if (rc == 0) rc = c.getWString(4, &null, u.owner, DB_REGINFO_NAME_LEN);
      if (rc != 0) return rc;
      users.push_back(u);
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (const User& u : users) {
    int32_t only = 0;
    if (int rc = mss::db_table_uses_only_locator(inst, u.table, u.database, u.owner, locator_id, &only)) return rc;
    if (only) out->push_back(u.id);
  }
  return 0;
}

void free_locator_list(DB_LOCATOR_INFO* list, int32_t n) {
  for (int32_t i = 0; list && i < n; ++i) {
    std::free(list[i].property_names);
    std::free(list[i].property_values);
  }
  std::free(list);
}

// The gathered properties become the entry's arrays.
int S_locator_set_properties(DB_LOCATOR_INFO* entry, std::vector<LocatorProperty>* gathered) {
  const int32_t n = int32_t(gathered->size());
  entry->property_count = 0;
  entry->property_names = entry->property_values = nullptr;
  if (n > 0) {
    if (MUB_allocate_wstring_array(&entry->property_names, n, DB_LOCATOR_PROPERTY_LEN) != 0) return QO_OUT_OF_MEMORY;
    if (MUB_allocate_wstring_array(&entry->property_values, n, DB_LOCATOR_VALUE_LEN) != 0) {
      std::free(entry->property_names);
      entry->property_names = nullptr;
      return QO_OUT_OF_MEMORY;
    }
    for (int32_t i = 0; i < n; ++i) {
      vyr::core::wcopy(entry->property_names[i], DB_LOCATOR_PROPERTY_LEN, (*gathered)[size_t(i)].name);
      vyr::core::wcopy(entry->property_values[i], DB_LOCATOR_VALUE_LEN, (*gathered)[size_t(i)].value);
    }
    entry->property_count = n;
  }
  gathered->clear();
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
    vyr::odbc::CliCursor cursor;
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

int db_ids_hand_out(const std::vector<int32_t>& ids, int32_t** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  if (ids.empty()) return 0;
  *out = static_cast<int32_t*>(std::malloc(ids.size() * sizeof(int32_t)));
  if (!*out) return QO_OUT_OF_MEMORY;
  std::memcpy(*out, ids.data(), ids.size() * sizeof(int32_t));
  *count = int32_t(ids.size());
  return 0;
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
    vyr::odbc::CliCursor cursor;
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
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr, locator_select(inst) + u"locator_id = ? ORDER BY m.record_id", 1,
                                      pairs);
    if (rc == 0) rc = cursor.setInt(1, 0, locator_id);
    return rc != 0 ? rc : read_locator(cursor, locator);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_vyrlocators_def_insert(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  if (!inst || !locator) return QO_INVALID_POINTER;
  try {
    return S_locator_def_write(inst, locator, record_ids, names, values, true);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_vyrlocators_def_update(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  if (!inst || !locator) return QO_INVALID_POINTER;
  try {
    return S_locator_def_write(inst, locator, record_ids, names, values, false);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_vyrlocators_def_delete(DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids, int32_t* count) {
  if (!inst || !registration_ids || !count) return QO_INVALID_POINTER;
  *registration_ids = nullptr;
  *count = 0;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    std::vector<int32_t> only;
    if (int rc = S_get_locator_only_users(inst, locator_id, &only)) return rc;
    const Text id = vyr::core::widen(std::to_string(locator_id));
    int rc = locator_unit(inst, [&]() -> int {
      const Text q = u"SELECT record_id FROM " + mss::db_make_metadata_table_name(inst) +
                     u" WHERE (object_type = 2 AND EXISTS    (SELECT * FROM " + mss::db_make_locators_table_name(inst) +
                     u" WHERE locator_id = " + id +
                     u" AND object_name = name    AND object_owner = owner)) OR (object_type = 1 AND class_name = N'VYR "
                     u"internal'    AND property = N'Locator ID' AND prop_value = ?)";
      int r = mss::db_metadata_delete_by_query(inst, q, {id}, false);
      // A locator without properties, used by no table, still goes.
      if (r != 0 && r != kLocatorRowsNone) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_vyrlocators_def_delete Metadata Execute error (%d).\n", r);
        return r;
      }
      r = mss::db_execute_direct(
          inst, u"{ call " + mss::db_make_systab_name(inst, u"VYR_locator_def_delete") + u" ( " + id + u" ) }", false, 0);
      if (r != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_vyrlocators_def_delete Execute error (%d).\n", r);
      return r;
    });
    return rc != 0 ? rc : mss::db_ids_hand_out(only, registration_ids, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_locator_get_info_list(DB_INSTANCE* inst, const VYRWCHAR* filter, DB_LOCATOR_INFO** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    const Text given = filter ? vyr::core::wstr(filter) : Text();
    const std::u16string_view condition = mss::db_sql_skip_where(given);
    if (!condition.empty() && mss::db_client_condition_check(condition) != 0) return QO_INVALID_PARAM_VALUE;
    Text sql = locator_select(inst) + u"1 = 1";
    if (!condition.empty()) sql += u" AND (" + Text(condition) + u")";
    sql += u" ORDER BY locator_id, m.record_id";
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareAndExecuteDefault(inst, nullptr, sql);
    if (rc == QO_NO_MORE_ROWS) return 0;
    DB_LOCATOR_INFO* out = nullptr;
    int32_t n = 0;
    std::vector<LocatorProperty> gathered;
    auto fail = [&](int code) {
      free_locator_list(out, n);
      return code;
    };
    for (; rc == 0; rc = cursor.fetch()) {
      DB_LOCATOR_INFO row{};
      int null = 0;
      if ((rc = cursor.getInt(1, &null, &row.locator_id)) != 0) return fail(rc);
      if (n == 0 || out[n - 1].locator_id != row.locator_id) {
        if (n > 0 && S_locator_set_properties(&out[n - 1], &gathered) != 0) return fail(QO_OUT_OF_MEMORY);
        if ((rc = cursor.getWString(2, &null, row.name, DB_LOCATOR_NAME_LEN)) != 0) return fail(rc);
        if ((rc = cursor.getWString(3, &null, row.owner, DB_LOCATOR_NAME_LEN)) != 0) return fail(rc);
        if ((rc = cursor.getWString(4, &null, row.category, DB_LOCATOR_NAME_LEN)) != 0) return fail(rc);
        if ((rc = cursor.getInt(5, &null, &row.type)) != 0) return fail(rc);
        if ((rc = cursor.getWString(6, &null, row.description, DB_LOCATOR_DESC_LEN)) != 0) return fail(rc);
        if (null) row.description[0] = 0;
        auto* grown = static_cast<DB_LOCATOR_INFO*>(std::realloc(out, size_t(n + 1) * sizeof(DB_LOCATOR_INFO)));
        if (!grown) return fail(QO_OUT_OF_MEMORY);
        out = grown;
        out[n++] = row;
      }
      VYRWCHAR property[DB_LOCATOR_PROPERTY_LEN] = {}, value[DB_LOCATOR_VALUE_LEN] = {};
      if ((rc = cursor.getWString(7, &null, property, DB_LOCATOR_PROPERTY_LEN)) != 0) return fail(rc);
      if (null || !property[0]) continue;
      if ((rc = cursor.getWString(8, &null, value, DB_LOCATOR_VALUE_LEN)) != 0) return fail(rc);
      gathered.push_back({vyr::core::wstr(property), null ? Text() : vyr::core::wstr(value)});
    }
    if (rc != QO_NO_MORE_ROWS) return fail(rc);
    if (n > 0 && S_locator_set_properties(&out[n - 1], &gathered) != 0) return fail(QO_OUT_OF_MEMORY);
    *list = out;
    *count = n;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
