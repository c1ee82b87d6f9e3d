// Indexes of registered tables: made on the business table and copied, never unique, onto
// the adds table and the history table; a failed copy takes back what the request made.
#include "vyr/cli/registry/registered_indexes.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// Creates and drops indexes on a registered table and keeps those of its companion tables in step.
// The create calls check permission and uniqueness, make the index on the business table, then on
// the adds table of a versioned registration and, when the archiving flag is set too, on the
// history table. If a later stage fails, the indexes of the earlier stages are dropped and the
// error is returned. Dropping visits the tables in the same order and finds the copies through
// copy_name_of, so create and drop must go on sharing that rule.
constexpr int32_t kColGlobalId = 0x100;
constexpr size_t kCopyStem = 28;

// At most 28 characters of the name are kept and two are added, so a copy's name never passes 30:
// a 35-character name loses its last 7, and "roads_ix" becomes "roads_ix_a".
std::u16string index_copy_name(const VYRWCHAR* index, const char16_t* suffix) {
  return vyr::core::wstr(index).substr(0, kCopyStem) + suffix;
}

// A null, an empty text and one made only of blanks and tabs all count as blank.
bool blank_keyword(const VYRWCHAR* text) {
  for (const VYRWCHAR* p = text; p && *p; ++p)
    if (*p != u' ' && *p != u'\t') return false;
  return true;
}

int copy_name_of(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, bool history,
                 const VYRWCHAR* index, std::u16string* out) {
  if (!p.copy_name) {
    *out = index_copy_name(index, history ? u"_h" : u"_a");
    return 0;
  }
  if (int rc = p.copy_name(inst, reg, history, index, out)) return rc;
  // A name from the policy must fit DB_INDEX_NAME_LEN together with its terminator, so a length
  // equal to the limit is already refused.
  return out->empty() || out->size() >= DB_INDEX_NAME_LEN ? QO_INVALID_NAME : 0;
}

// The copies of the list for a companion table: same columns, new names, not unique.
int index_copies(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, bool history,
                 const DB_INDEX_DESC* indexes, int16_t count, std::vector<DB_INDEX_DESC>* list) {
  for (int16_t i = 0; i < count; ++i) {
    DB_INDEX_DESC d = indexes[i];
    std::u16string name;
    if (int rc = copy_name_of(p, inst, reg, history, indexes[i].index_name, &name)) return rc;
    vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, name);
    d.unique = 0;
    list->push_back(d);
  }
  return 0;
}

bool is_owner(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return p.compare_names(inst, reg->owner, p.current_user(inst).c_str()) == 0;
}

// A single unique index of (global id column, row-id column) is the one unique index a
// versioned table takes without flag 0x10000.
int unique_allowed(DB_INSTANCE* inst, const DB_REGINFO* reg, const std::u16string& table, int16_t count,
                   const DB_INDEX_DESC* indexes, bool* allowed) {
  *allowed = false;
  if (count != 1 || indexes[0].column_count != 2) return 0;
  // The match goes by position, with the row-id column second. This test needs no query, so the
  // registered columns are read only for an index that can still qualify.
  if (!vyr::core::wequal_nocase(vyr::core::wstr(indexes[0].column_names[1]), vyr::core::wstr(reg->rowid_column)))
    return 0;
  DB_COLUMN_REGINFO* columns = nullptr;
  int16_t n = 0;
  if (int rc = DB_registered_columns_get_list(inst, table.c_str(), &columns, &n)) return rc;
  for (int16_t i = 0; i < n; ++i)
    if ((columns[i].object_flags & kColGlobalId) &&
        vyr::core::wequal_nocase(vyr::core::wstr(columns[i].column_name), vyr::core::wstr(indexes[0].column_names[0])))
      *allowed = true;
  // The column list arrives as allocated memory that this function has to free.
  std::free(columns);
  return 0;
}

}  // namespace

int db_registered_table_create_indexes(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, int16_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword) {
  if (!inst || !reg || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  try {
    // Permission, table name and uniqueness are all settled before the first index is made, so a
    // refusal leaves the tables as they were.
    if (!is_owner(p, inst, reg)) return QO_NO_PERMISSIONS;
    std::u16string table;
    if (int rc = p.table_name(inst, reg, &table)) return rc;
    const bool versioned = (reg->object_flags & DB_REG_MULTIVERSION) != 0;
    bool any_unique = false;
    // Only the value 1 marks an index as unique here, and one such index puts the whole request
    // under the test below.
    for (int16_t i = 0; i < count; ++i) any_unique = any_unique || indexes[i].unique == 1;
    // A multiversioned view is no leave to copy a unique index onto the adds table.
    if (versioned && any_unique) {
      bool allowed = false;
      if (int rc = unique_allowed(inst, reg, table, count, indexes, &allowed)) return rc;
      // The request is refused as a whole: two indexes of which one is unique fail here, even if
      // the unique one would pass alone.
      if (!allowed) return QO_UNIQUE_INDEX_NOT_COPIED;
    }
    // A null or blank keyword falls back to the registration's own, and the copies are made with
    // the same one as the business table's indexes.
    const VYRWCHAR* key = keyword && !blank_keyword(keyword) ? keyword : reg->config_keyword;
    if (int rc = DB_table_create_indexes(inst, table.c_str(), count, indexes, key, DB_TABLE_KIND_BUSINESS)) return rc;
    if (!versioned) return 0;
    const std::vector<DB_INDEX_DESC> base(indexes, indexes + count);
    const std::u16string adds = p.adds_table(inst, reg);
    std::vector<DB_INDEX_DESC> adds_copies;
    int rc = index_copies(p, inst, reg, false, indexes, count, &adds_copies);
    if (rc == 0) rc = DB_table_create_indexes(inst, adds.c_str(), count, adds_copies.data(), key, DB_TABLE_KIND_ADDS);
    // The business table's indexes exist by now, so a failure in naming or in making the adds
    // copies takes the whole list back.
    if (rc != 0) {
      p.drop_listed(inst, reg, false, base);
      return rc;
    }
    if (!(reg->object_flags & DB_REG_ARCHIVING)) return 0;
    std::u16string history;
    rc = p.history_table(inst, reg, &history);
    std::vector<DB_INDEX_DESC> history_copies;
    if (rc == 0) rc = index_copies(p, inst, reg, true, indexes, count, &history_copies);
    if (rc == 0)
      rc = DB_table_create_indexes(inst, history.c_str(), count, history_copies.data(), key, DB_TABLE_KIND_HISTORY);
    // Two lists go back here: the request's own names with false, and the adds copies, which carry
    // their derived names, with true.
    if (rc != 0) {
      p.drop_listed(inst, reg, false, base);
      p.drop_listed(inst, reg, true, adds_copies);
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// One index, under the same rules, by a column list; the owner or the admin may make it.
int db_registered_table_create_index(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* columns,
                                     int32_t unique, const VYRWCHAR* index, const VYRWCHAR* keyword) {
  if (!inst || !reg || !columns || !index) return QO_INVALID_POINTER;
  const bool versioned = (reg->object_flags & DB_REG_MULTIVERSION) != 0;
  // Stricter than the list form: the pair of global id and row-id columns gets no exception here.
  // The test also precedes the permission check, so its code is returned first.
  if (versioned && unique == 1) return QO_UNIQUE_INDEX_NOT_COPIED;
  if (!is_owner(p, inst, reg) && !DB_instance_user_is_vyr_admin(inst, p.current_user(inst).c_str()))
    return QO_NO_PERMISSIONS;
  std::u16string table;
  if (int rc = p.table_name(inst, reg, &table)) return rc;
  const VYRWCHAR* key = keyword && !blank_keyword(keyword) ? keyword : reg->config_keyword;
  if (int rc = DB_table_create_index(inst, table.c_str(), index, columns, unique, key, DB_TABLE_KIND_BUSINESS))
    return rc;
  if (!versioned) return 0;
  const std::u16string adds = p.adds_table(inst, reg);
  std::u16string adds_index;
  int rc = copy_name_of(p, inst, reg, false, index, &adds_index);
  if (rc == 0) rc = DB_table_create_index(inst, adds.c_str(), adds_index.c_str(), columns, 0, key, DB_TABLE_KIND_ADDS);
  // The result of the drop is ignored, because the caller needs the error that stopped the copy.
  if (rc != 0) {
    DB_table_drop_index(inst, table.c_str(), index);
    return rc;
  }
  if (!(reg->object_flags & DB_REG_ARCHIVING)) return 0;
  std::u16string history, history_index;
  rc = p.history_table(inst, reg, &history);
  if (rc == 0) rc = copy_name_of(p, inst, reg, true, index, &history_index);
  if (rc == 0)
    rc = DB_table_create_index(inst, history.c_str(), history_index.c_str(), columns, 0, key, DB_TABLE_KIND_HISTORY);
  if (rc != 0) {
    DB_table_drop_index(inst, table.c_str(), index);
    DB_table_drop_index(inst, adds.c_str(), adds_index.c_str());
  }
  return rc;
}

// The index and its copies; a copy already gone counts as dropped.
int db_registered_table_drop_index(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* index) {
  if (!inst || !reg || !index) return QO_INVALID_POINTER;
  if (!is_owner(p, inst, reg) && !DB_instance_user_is_vyr_admin(inst, p.current_user(inst).c_str()))
    return QO_NO_PERMISSIONS;
  std::u16string table;
  if (int rc = p.table_name(inst, reg, &table)) return rc;
  // The business table's index goes first, and its failure, a missing index included, ends the
  // call with the copies untouched.
  if (int rc = DB_table_drop_index(inst, table.c_str(), index)) return rc;
  if (!(reg->object_flags & DB_REG_MULTIVERSION)) return 0;
  const std::u16string adds = p.adds_table(inst, reg);
  std::u16string copy;
  int rc = copy_name_of(p, inst, reg, false, index, &copy);
  if (rc == 0) rc = DB_table_drop_index(inst, adds.c_str(), copy.c_str());
  // A missing adds copy must not end the call, or the history copy would never be reached.
  if (rc != 0 && rc != p.missing_index) return rc;
  if (!(reg->object_flags & DB_REG_ARCHIVING)) return 0;
  std::u16string history;
  if ((rc = p.history_table(inst, reg, &history)) != 0) return rc;
  if ((rc = copy_name_of(p, inst, reg, true, index, &copy)) != 0) return rc;
  rc = DB_table_drop_index(inst, history.c_str(), copy.c_str());
  return rc == p.missing_index ? 0 : rc;
}

}  // namespace vyr::cli
