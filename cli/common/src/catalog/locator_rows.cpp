// The name and owner are bound values; the type test sits in the caller's join, so a
// locator without properties is still found when a table of the same name and owner has
// metadata of its own; a failing fetch is reported, not taken for the end of the rows.
#include "vyr/cli/catalog/locator_rows.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/table_catalog.h"
#include "vyr/cli/catalog/lists.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/memory.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// No length is passed to DB_instance_get_current_user, so this count has to cover whatever that
// call writes into the buffer.
constexpr size_t kUserNameLen = 130;

// One name and value pair held while the rows are still being read. A NULL value in the catalogue
// is kept as an empty text, so the property itself is not lost.
struct LocatorProperty {
  Text name, value;
};

// -267 from a delete by query: the locator had no such rows, nothing to delete.
constexpr int kLocatorRowsNone = QO_NO_STATISTICS;

// The gathered properties become the entry's arrays.
int set_properties(DB_LOCATOR_INFO* entry, std::vector<LocatorProperty>* gathered) {
  // The count is known only once the rows of a locator are read, which is why the properties wait
  // in a vector and the arrays are allocated here at their exact size.
  const int32_t n = int32_t(gathered->size());
  // The entry is made consistent before anything can fail: count 0 and both pointers null, so
  // free_locator_list can run over it after an early return.
  entry->property_count = 0;
  entry->property_names = entry->property_values = nullptr;
  if (n > 0) {
    if (MUB_allocate_wstring_array(&entry->property_names, n, DB_LOCATOR_PROPERTY_LEN) != 0) return QO_OUT_OF_MEMORY;
    // Both arrays exist or neither does. When the second allocation fails the first is freed and
    // its pointer nulled, so a later release of the entry does not free it twice.
    if (MUB_allocate_wstring_array(&entry->property_values, n, DB_LOCATOR_VALUE_LEN) != 0) {
      std::free(entry->property_names);
      entry->property_names = nullptr;
      return QO_OUT_OF_MEMORY;
    }
    for (int32_t i = 0; i < n; ++i) {
      // The destination length goes with each copy, as the gathered texts are unbounded strings
      // while the array slots have a fixed size.
      vyr::core::wcopy(entry->property_names[i], DB_LOCATOR_PROPERTY_LEN, (*gathered)[size_t(i)].name);
      vyr::core::wcopy(entry->property_values[i], DB_LOCATOR_VALUE_LEN, (*gathered)[size_t(i)].value);
    }
    // The count is raised last, after each slot is filled.
    entry->property_count = n;
  }
  // The list reader uses one vector for all locators, so it has to be empty before the next
  // locator's first property is added.
  gathered->clear();
  return 0;
}

// The rows of one locator: its columns, then one property a row.
int read_locator(vyr::odbc::CliCursor& cursor, DB_LOCATOR_INFO* locator) {
  // The caller has zeroed the entry and bound the parameters; this runs the statement. The
  // property arrays are attached only after the last row, so a read that fails midway leaves the
  // entry with some columns filled but no arrays to free.
  std::vector<LocatorProperty> properties;
  int rc = cursor.execute();
  // No row on the execute means the locator does not exist. The same code from a later fetch is
  // just the end of the rows, which is why the two are tested apart.
  if (rc == QO_NO_MORE_ROWS) return QO_LOCATOR_NOEXIST;
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    // The locator's own columns are read again on each joined row and overwrite the entry, so a
    // locator with five properties has them read five times.
    if ((rc = cursor.getInt(1, &null, &locator->locator_id)) != 0) return rc;
    if ((rc = cursor.getWString(2, &null, locator->name, DB_LOCATOR_NAME_LEN)) != 0) return rc;
    if ((rc = cursor.getWString(3, &null, locator->owner, DB_LOCATOR_NAME_LEN)) != 0) return rc;
    if ((rc = cursor.getWString(4, &null, locator->category, DB_LOCATOR_NAME_LEN)) != 0) return rc;
    if ((rc = cursor.getInt(5, &null, &locator->type)) != 0) return rc;
    if ((rc = cursor.getWString(6, &null, locator->description, DB_LOCATOR_DESC_LEN)) != 0) return rc;
    // The indicator still belongs to column 6 here; the next read reuses the variable, so this
    // test cannot be moved down.
    if (null) locator->description[0] = 0;
    VYRWCHAR property[DB_LOCATOR_PROPERTY_LEN] = {}, value[DB_LOCATOR_VALUE_LEN] = {};
    if ((rc = cursor.getWString(7, &null, property, DB_LOCATOR_PROPERTY_LEN)) != 0) return rc;
    // A row with no property name still delivered the locator's columns above. It adds nothing to
    // the list, and continue goes on to the fetch in the loop header.
    if (null || !property[0]) continue;
    if ((rc = cursor.getWString(8, &null, value, DB_LOCATOR_VALUE_LEN)) != 0) return rc;
    properties.push_back({vyr::core::wstr(property), null ? Text() : vyr::core::wstr(value)});
  }
  // The loop also ends on a fetch error. Without this test a truncated property list would be
  // returned as complete.
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (properties.empty()) return 0;
  return set_properties(locator, &properties);
}

// A write of the locator catalogue as one unit: the work, then one commit; a failure
// rolls all of it back and keeps its error.
template <typename Work>
int locator_unit(DB_INSTANCE* inst, Work work) {
  // The work returns 0 to commit and any other code to roll back. A failed start skips the work
  // and takes the rollback path too.
  int rc = DB_trans_updt_start(inst);
  if (rc == 0) rc = work();
  if (rc == 0) return DB_trans_updt_commit(inst);
  // The error is copied out before the rollback because both use the instance's shared state; the
  // caller then finds the diagnostics of the step that failed, not those of the rollback.
  const DB_XERR kept = ::common_state(inst)->xerr;
  DB_trans_updt_rollback(inst);
  ::common_state(inst)->xerr = kept;
  return rc;
}

// The registered tables that use this locator and no other.
int locator_only_users(const LocatorPolicy& p, DB_INSTANCE* inst, int32_t locator_id, std::vector<int32_t>* out) {
  // The three names are what db_table_uses_only_locator needs to find the table's marks; the id is
  // what is handed out in the end.
  struct User {
    int32_t id;
    VYRWCHAR database[DB_REGINFO_NAME_LEN], table[DB_REGINFO_TABLE_LEN], owner[DB_REGINFO_NAME_LEN];
  };
  // The users are read into memory first, and the inner scope closes the cursor before the second
  // loop runs a further statement for each of them on the same instance.
  std::vector<User> users;
  {
    // The pairs are a type and a size for each parameter. The id is bound as text, so 42 goes in
    // as the string 42.
    const int32_t pairs[] = {DB_CT_NSTRING, 16};
    const Text id = vyr::core::widen(std::to_string(locator_id));
    vyr::odbc::CliCursor c;
    int rc = c.prepareWithParams(inst, nullptr, p.users_query(inst), 1, pairs);
    if (rc == 0) rc = c.setWString(1, 0, id.c_str());
    // A failed prepare or bind is carried into the loop's start, skips the execute and comes out
    // at the test below the loop.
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
    // No users at all also ends in QO_NO_MORE_ROWS and is a success with an empty result.
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (const User& u : users) {
    int32_t only = 0;
    // The first failing check ends the search. Ids already added stay in out, so the caller must
    // not use it after an error.
    if (int rc = db_table_uses_only_locator(p, inst, u.table, u.database, u.owner, locator_id, &only)) return rc;
    if (only) out->push_back(u.id);
  }
  return 0;
}

// The two outputs of a build's procedures after their inputs: its result code and message.
void add_result_outputs(std::vector<vyr::common::CursorParam>* params) {
  // The order matters: procedure_result looks for the code at the first position after the inputs.
  // An insert with six inputs has its code at 7 and its message at 8.
  params->push_back({DB_CT_INTEGER, 4, vyr::common::ParamDirection::kOutput});
  params->push_back({DB_CT_NSTRING, 1024, vyr::common::ParamDirection::kOutput});
}

// A locator read's statement, on the connection the policy names.
int prepare_read(const LocatorPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& c, const Text& sql, int16_t count,
                 const int32_t* pairs) {
  // Both branches take the same statement and pairs; count must equal the number of question marks
  // in sql, and pairs must hold twice as many integers.
  if (p.reads_on_primary)
    return c.openAndPrepareWithParams(inst, nullptr, sql, count, pairs, vyr::odbc::kCursorPrimary);
  return c.prepareWithParams(inst, nullptr, sql, count, pairs);
}

// The locator row's call with its inputs, and the result outputs where the build's
// procedures answer them.
int prepare_def_call(const LocatorPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& c, bool insert) {
  // Without a procedure_code the statement has inputs only. The sixth pair is the owner, which an
  // update does not pass, so the same array serves both calls with a count of 6 or 5.
  if (!p.procedure_code) {
    const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_NSTRING, 32, DB_CT_INTEGER, 4,
                             DB_CT_NSTRING, 64, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
    return c.prepareParamsKind(inst, nullptr, p.def_call(inst, insert), insert ? 6 : 5, pairs, false,
                               vyr::odbc::kCursorPrimary);
  }
  using vyr::common::CursorParam;
  // The sizes declared here must follow the order in which db_locator_def_write binds the values.
  // With name_after_id the name is second; otherwise it is fifth, after the description.
  std::vector<CursorParam> params;
  if (p.name_after_id)
    params = {{DB_CT_INTEGER, 4}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}, {DB_CT_INTEGER, 4}, {DB_CT_NSTRING, 64}};
  else
    params = {{DB_CT_INTEGER, 4}, {DB_CT_NSTRING, 32}, {DB_CT_INTEGER, 4}, {DB_CT_NSTRING, 64}, {DB_CT_NSTRING, 32}};
  // The owner comes last in both orders, so leaving it out for an update shifts no other input;
  // the result outputs move up by one instead.
  if (insert) params.push_back({DB_CT_NSTRING, 32});
  add_result_outputs(&params);
  return c.prepareCall(inst, nullptr, p.def_call(inst, insert), params, false);
}

// The result code after `inputs` inputs, as the build reads it; 0 where its procedures
// answer none.
int procedure_result(const LocatorPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int inputs,
                     LocatorCall call) {
  // Such procedures fail through the execute itself, so by the time this is called there is
  // nothing more to learn.
  if (!p.procedure_code) return 0;
  int32_t code = 0;
  bool null = false;
  // A NULL or zero code counts as success. The position is derived from the inputs: 5 for an
  // update gives 6, 1 for a delete gives 2.
  if (c.getParamInt(inputs + 1, &code, &null) != 0 || null || code == 0) return 0;
  // The policy turns the procedure's own code into the code the caller sees; call tells it which
  // operation failed, as one number may mean different things for each.
  return p.procedure_code(inst, code, call);
}

// The delete's call with the id bound and the result outputs.
int delete_by_call(const LocatorPolicy& p, DB_INSTANCE* inst, int32_t locator_id) {
  // One input, the id, followed by the code at 2 and the message at 3.
  std::vector<vyr::common::CursorParam> params = {{DB_CT_INTEGER, 4}};
  add_result_outputs(&params);
  vyr::odbc::CliCursor c;
  int rc = c.prepareCall(inst, nullptr, p.delete_call(inst, vyr::core::widen(std::to_string(locator_id))), params,
                         false);
  if (rc == 0) rc = c.setInt(1, 0, locator_id);
  if (rc == 0) rc = c.execute();
  // A call that returns no result set ends in QO_NO_MORE_ROWS, which is success here. The output
  // is read only after this, once the execute has gone through.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) return rc;
  return procedure_result(p, inst, c, 1, LocatorCall::kDelete);
}

// Each array is released with a single free, names and values alike. A null list, a count of 0 and
// entries without arrays are all accepted.
void free_locator_list(DB_LOCATOR_INFO* list, int32_t n) {
  for (int32_t i = 0; list && i < n; ++i) {
    std::free(list[i].property_names);
    std::free(list[i].property_values);
  }
  std::free(list);
}

}  // namespace

// ids, names and values must each have property_count elements; they are read by index without a
// check. A zero or negative count gives no rows and touches none of them.
std::vector<DB_METADATA_RECORD> db_locator_property_rows(const DB_LOCATOR_INFO& l, const int32_t* ids,
                                                         const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  std::vector<DB_METADATA_RECORD> rows(size_t(l.property_count > 0 ? l.property_count : 0));
  for (size_t i = 0; i < rows.size(); ++i) {
    DB_METADATA_RECORD& m = rows[i];
    m.record_id = ids[i];
    vyr::core::wcopy(m.object_name, DB_METADATA_OBJECT_LEN, l.name);
    vyr::core::wcopy(m.object_owner, DB_METADATA_PART_LEN, l.owner);
    // The type and the class name mark the row as a locator's property. A table's own rows carry
    // type 1, which keeps the two apart when name and owner are equal.
    m.object_type = 2;
    vyr::core::wcopy(m.class_name, DB_METADATA_PART_LEN, u"VYR internal");
    vyr::core::wcopy(m.property, DB_METADATA_PART_LEN, names[i] ? names[i] : u"");
    vyr::core::wcopy(m.prop_value, DB_METADATA_VALUE_LEN, values[i] ? values[i] : u"");
  }
  return rows;
}

// Gives the ids of the locators a table is marked with. The list is grown with realloc and passes
// to the caller, who releases it with free; a table without marks gives 0 with a null list and a
// count of 0.
int db_registered_table_get_locator(const LocatorPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids,
                                    int32_t* count) {
  if (!inst || !reg || !ids || !count) return QO_INVALID_POINTER;
  *ids = nullptr;
  *count = 0;
  try {
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
    // The order is table, owner, database, as in the parameter sizes above. A registration with an
    // empty database name is looked up in the current database.
    const Text values[] = {vyr::core::wstr(reg->table_name), vyr::core::wstr(reg->owner),
                           reg->database_name[0] ? vyr::core::wstr(reg->database_name) : p.current_database(inst)};
    vyr::odbc::CliCursor c;
    int rc = c.prepareWithParams(inst, nullptr, p.table_locators_query(inst), params);
    for (int i = 0; i < 3 && rc == 0; ++i) rc = c.setWString(i + 1, 0, values[i].c_str());
    int32_t* list = nullptr;
    int32_t n = 0;
    // A failure of the prepare or a bind skips the query and reaches the error branch below, so
    // all of them are logged and reported in one place.
    for (rc = rc == 0 ? c.executeQuery() : rc; rc == 0; rc = c.fetch()) {
      int ind = 0;
      int32_t id = 0;
      if ((rc = c.getInt(1, &ind, &id)) != 0) break;
      auto* grown = static_cast<int32_t*>(std::realloc(list, sizeof(int32_t) * size_t(n + 1)));
      // A failed realloc leaves the old block allocated, so it still has to be freed.
      if (!grown) {
        std::free(list);
        return QO_OUT_OF_MEMORY;
      }
      list = grown;
      list[n++] = id;
    }
    if (rc != QO_NO_MORE_ROWS) {
      std::free(list);
      MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "DB_registered_table_get_locator() Fetch Error(%d)\n",
                       rc);
      // The caller gets the general QO_DB_IO_ERROR; the cursor's own diagnostics are kept on the
      // instance, and must be taken before the cursor goes out of scope.
      p.set_xerr(inst, c.lastError());
      return QO_DB_IO_ERROR;
    }
    *ids = list;
    *count = n;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Looks for a mark that speaks against the table and takes its absence as the answer. It does not
// test that the table uses locator_id at all; locator_only_users asks only about tables its own
// query returned.
int db_table_uses_only_locator(const LocatorPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table,
                               const VYRWCHAR* database, const VYRWCHAR* owner, int32_t locator_id, int32_t* only) {
  if (!inst || !table || !database || !owner || !only) return QO_INVALID_POINTER;
  *only = 0;
  try {
    const int32_t pairs[] = {DB_CT_NSTRING, 128, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32, DB_CT_NSTRING, 16};
    const Text id = vyr::core::widen(std::to_string(locator_id));
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr, p.other_marks_query(inst), 4, pairs);
    if (rc == 0) rc = cursor.setWString(1, 0, table);
    if (rc == 0) rc = cursor.setWString(2, 0, database);
    if (rc == 0) rc = cursor.setWString(3, 0, owner);
    if (rc == 0) rc = cursor.setWString(4, 0, id.c_str());
    if (rc == 0) rc = cursor.execute();
    if (rc == QO_NO_MORE_ROWS) {
      *only = 1;
      return 0;
    }
    // A row was found when rc is 0, so only stays 0. Any other code is a failure, and only says
    // nothing then.
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Looks a locator up by name or owner.name. The entry is wiped, not released, so one that still
// owns property arrays must be freed by the caller beforehand.
int db_locator_get_info(const LocatorPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOCATOR_INFO* locator) {
  if (!inst || !name || !locator) return QO_INVALID_POINTER;
  std::memset(locator, 0, sizeof(*locator));
  try {
    const Text given = vyr::core::wstr(name);
    // The last period divides owner and name: a.b.loc gives owner a.b and name loc. Without a
    // period the whole text is the name and the current user is the owner.
    const size_t dot = given.rfind(u'.');
    Text owner;
    if (dot != Text::npos) {
      owner = given.substr(0, dot);
    } else {
      VYRWCHAR user[kUserNameLen] = {};
      DB_instance_get_current_user(inst, user);
      owner = vyr::core::wstr(user);
    }
    // The owner is folded whichever way it was obtained, then cut to the size declared for its
    // parameter. The name is bound as given.
    owner = p.fold_owner(inst, owner).substr(0, DB_LOCATOR_NAME_LEN);
    const Text locator_name = dot == Text::npos ? given : given.substr(dot + 1);
    const int32_t pairs[] = {DB_CT_NSTRING, DB_LOCATOR_NAME_LEN, DB_CT_NSTRING, DB_LOCATOR_NAME_LEN};
    vyr::odbc::CliCursor cursor;
    // The condition is appended directly, so the text from p.select must end where a condition can
    // follow. Ordering by record_id fixes the order of the properties in the entry.
    int rc = prepare_read(p, inst, cursor, p.select(inst) + u"name = ? AND owner = ? ORDER BY m.record_id", 2, pairs);
    if (rc == 0) rc = cursor.setWString(1, 0, locator_name.c_str());
    if (rc == 0) rc = cursor.setWString(2, 0, owner.c_str());
    return rc != 0 ? rc : read_locator(cursor, locator);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The same read as by name, with the same wiping of the entry and the same QO_LOCATOR_NOEXIST when
// no row matches.
int db_locator_get_info_by_id(const LocatorPolicy& p, DB_INSTANCE* inst, int32_t locator_id,
                              DB_LOCATOR_INFO* locator) {
  if (!inst || !locator) return QO_INVALID_POINTER;
  std::memset(locator, 0, sizeof(*locator));
  try {
    const int32_t pairs[] = {DB_CT_INTEGER, 10};
    vyr::odbc::CliCursor cursor;
    int rc = prepare_read(p, inst, cursor, p.select(inst) + u"locator_id = ? ORDER BY m.record_id", 1, pairs);
    if (rc == 0) rc = cursor.setInt(1, 0, locator_id);
    return rc != 0 ? rc : read_locator(cursor, locator);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// On an insert the row is new; on an update the properties passed replace the old set as a whole,
// so an update with property_count 0 leaves the locator with none.
int db_locator_def_write(const LocatorPolicy& p, DB_INSTANCE* inst, const DB_LOCATOR_INFO* l, const int32_t* ids,
                         const VYRWCHAR* const* names, const VYRWCHAR* const* values, bool insert) {
  if (!inst || !l) return QO_INVALID_POINTER;
  try {
    // Cleared first because the duplicate key test below reads dbms_code from this shared state; a
    // code left by an earlier call would turn another failure into QO_LOCATOR_EXISTS.
    vyr_xerr_clear(&::common_state(inst)->xerr);
    if (l->property_count > 0 && (!ids || !names || !values)) return QO_INVALID_POINTER;
    // The locator row through its procedure, then its properties as metadata rows of
    // object type 2; an update first removes the old properties.
    return locator_unit(inst, [&]() -> int {
      if (!insert) {
        // The id is already in the query's text and only the owner is bound. This runs inside the
        // unit, so when a later step returns an error the old properties come back with the
        // rollback.
        int rc = p.metadata_delete_by_query(inst, p.properties_query(inst, l->locator_id), {vyr::core::wstr(l->owner)});
        // A locator without properties has none to remove.
        if (rc != 0 && rc != kLocatorRowsNone) {
          MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "S_execute_procedure metadata_delete_by_query error.\n");
          return rc;
        }
      }
      vyr::odbc::CliCursor c;
      int rc = prepare_def_call(p, inst, c, insert);
      if (rc != 0) {
        MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "S_execute_procedure parse error.\n");
        return rc;
      }
      // The condition groups as (text present or column not nullable) ? 0 : 1. An empty
      // description is bound as NULL, or as an empty string where the policy does not allow NULL.
      const int description_null = l->description[0] || p.description_not_null ? 0 : 1;
      rc = c.setInt(1, 0, l->locator_id);
      if (p.name_after_id) {
        if (rc == 0) rc = c.setWString(2, 0, l->name);
        if (rc == 0) rc = c.setWString(3, 0, l->category);
        if (rc == 0) rc = c.setInt(4, 0, l->type);
        if (rc == 0) rc = c.setWString(5, description_null, l->description);
      } else {
        if (rc == 0) rc = c.setWString(2, 0, l->category);
        if (rc == 0) rc = c.setInt(3, 0, l->type);
        if (rc == 0) rc = c.setWString(4, description_null, l->description);
        if (rc == 0) rc = c.setWString(5, 0, l->name);
      }
      if (rc == 0 && insert) rc = c.setWString(6, 0, l->owner);
      if (rc == 0) rc = c.execute();
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      // A clash on the key is told apart from other failures by the DBMS's code, so the caller can
      // report an existing locator.
      if (rc != 0) return ::common_state(inst)->xerr.dbms_code == p.duplicate_key_code ? QO_LOCATOR_EXISTS : rc;
      // A procedure can run without an SQL error and still refuse the row. This has to be checked
      // before the properties are written, or they would be committed for a locator that was not.
      if ((rc = procedure_result(p, inst, c, insert ? 6 : 5, insert ? LocatorCall::kInsert : LocatorCall::kUpdate)))
        return rc;
      if (l->property_count <= 0) return 0;
      // The records live in this vector until the insert returns; the call gets a plain pointer
      // into it.
      const std::vector<DB_METADATA_RECORD> rows = db_locator_property_rows(*l, ids, names, values);
      return p.metadata_insert_rows(inst, rows.data(), l->property_count);
    });
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Deletes the locator with its metadata and hands out the registered tables that had no other one,
// for the caller to deal with.
int db_locator_def_delete(const LocatorPolicy& p, DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids,
                          int32_t* count) {
  if (!inst || !registration_ids || !count) return QO_INVALID_POINTER;
  *registration_ids = nullptr;
  *count = 0;
  try {
    vyr_xerr_clear(&::common_state(inst)->xerr);
    std::vector<int32_t> only;
    // This must come before the unit: the users are found through their marks, and those may be
    // gone once the metadata is deleted. A failure here returns before anything has been changed.
    if (int rc = locator_only_users(p, inst, locator_id, &only)) return rc;
    const Text id = vyr::core::widen(std::to_string(locator_id));
    int rc = locator_unit(inst, [&]() -> int {
      int r = p.metadata_delete_by_query(inst, p.delete_query(inst, id), {id});
      // A locator without properties, used by no table, still goes.
      if (r != 0 && r != kLocatorRowsNone) {
        MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "DB_sp_vyrlocators_def_delete Metadata Execute error (%d).\n", r);
        return r;
      }
      // With a procedure_code the id is bound and a result code read back; otherwise the call's
      // text holds the id and is executed directly.
      r = p.procedure_code ? delete_by_call(p, inst, locator_id) : p.execute(inst, p.delete_call(inst, id));
      if (r != 0) MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "DB_sp_vyrlocators_def_delete Execute error (%d).\n", r);
      return r;
    });
    // The ids are handed out only after the commit, so a failed delete leaves the outputs at null
    // and 0.
    return rc != 0 ? rc : db_ids_hand_out(only, registration_ids, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Reads all locators, or those matching the filter, in one pass. Unlike the single reads, finding
// none is a success with a null list.
int db_locator_get_info_list(const LocatorPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* filter,
                             DB_LOCATOR_INFO** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    const Text given = filter ? vyr::core::wstr(filter) : Text();
    // The condition is a view, so the text it was taken from has to stay alive until the statement
    // is built.
    const std::u16string_view condition = p.skip_where(given);
    if (!condition.empty() && p.condition_check(condition) != 0) return QO_INVALID_PARAM_VALUE;
    Text sql = p.select(inst) + u"1 = 1";
    // The brackets keep an OR inside the filter: a OR b becomes 1 = 1 AND (a OR b), and cannot
    // undo the conditions before it.
    if (!condition.empty()) sql += u" AND (" + Text(condition) + u")";
    // The order by locator_id is essential, since a change of id is what starts a new entry;
    // unsorted rows would give the same locator twice.
    sql += u" ORDER BY locator_id, m.record_id";
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareAndExecuteDefault(inst, nullptr, sql);
    if (rc == QO_NO_MORE_ROWS) return 0;
    DB_LOCATOR_INFO* out = nullptr;
    int32_t n = 0;
    std::vector<LocatorProperty> gathered;
    // Captures by reference, so it frees the list as it stands at the moment of the failure, with
    // the properties already attached to earlier entries.
    auto fail = [&](int code) {
      free_locator_list(out, n);
      return code;
    };
    for (; rc == 0; rc = cursor.fetch()) {
      DB_LOCATOR_INFO row{};
      int null = 0;
      if ((rc = cursor.getInt(1, &null, &row.locator_id)) != 0) return fail(rc);
      // For rows with ids 3, 3, 7 the first opens an entry, the second only adds a property, and
      // the third first closes locator 3 with its two properties, then opens 7.
      if (n == 0 || out[n - 1].locator_id != row.locator_id) {
        if (n > 0 && set_properties(&out[n - 1], &gathered) != 0) return fail(QO_OUT_OF_MEMORY);
        if ((rc = cursor.getWString(2, &null, row.name, DB_LOCATOR_NAME_LEN)) != 0) return fail(rc);
        if ((rc = cursor.getWString(3, &null, row.owner, DB_LOCATOR_NAME_LEN)) != 0) return fail(rc);
        if ((rc = cursor.getWString(4, &null, row.category, DB_LOCATOR_NAME_LEN)) != 0) return fail(rc);
        if ((rc = cursor.getInt(5, &null, &row.type)) != 0) return fail(rc);
        if ((rc = cursor.getWString(6, &null, row.description, DB_LOCATOR_DESC_LEN)) != 0) return fail(rc);
        if (null) row.description[0] = 0;
        auto* grown = static_cast<DB_LOCATOR_INFO*>(std::realloc(out, size_t(n + 1) * sizeof(DB_LOCATOR_INFO)));
        if (!grown) return fail(QO_OUT_OF_MEMORY);
        out = grown;
        // The count grows only after the block has, so fail never walks past the filled entries.
        // The new entry has null arrays until its properties are complete.
        out[n++] = row;
      }
      VYRWCHAR property[DB_LOCATOR_PROPERTY_LEN] = {}, value[DB_LOCATOR_VALUE_LEN] = {};
      if ((rc = cursor.getWString(7, &null, property, DB_LOCATOR_PROPERTY_LEN)) != 0) return fail(rc);
      if (null || !property[0]) continue;
      if ((rc = cursor.getWString(8, &null, value, DB_LOCATOR_VALUE_LEN)) != 0) return fail(rc);
      gathered.push_back({vyr::core::wstr(property), null ? Text() : vyr::core::wstr(value)});
    }
    if (rc != QO_NO_MORE_ROWS) return fail(rc);
    // No change of id follows the last locator, so its properties are attached here.
    if (n > 0 && set_properties(&out[n - 1], &gathered) != 0) return fail(QO_OUT_OF_MEMORY);
    *list = out;
    *count = n;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
