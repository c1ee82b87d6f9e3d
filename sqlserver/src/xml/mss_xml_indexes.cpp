// XML index definitions: created with their tags (a failed tag removes the half-made
// definition), read one by name or id or all shared ones, and deleted by their owner or
// the product administrator while no XML column uses them; a column's index is changed
// in place, tag by tag.
#include "xml/mss_xml_indexes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "connection/mss_cli_profile.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xml_index_diff.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

constexpr int32_t xi_kIn = kParamInput;
constexpr int32_t xi_kDuplicateKey = 2601;
constexpr int32_t xi_kTagGrowth = 10;

const char16_t xi_kSelectList[] = u"SELECT index_id, owner, index_name,        index_type, description";

std::u16string xi_call(DB_INSTANCE* inst, const char16_t* name, int params, bool returns) {
  std::u16string s = returns ? u"{ ? = call " : u"{ call ";
  s += db_make_systab_name(inst, name);
  for (int i = 0; i < params; ++i) s += i ? u", ?" : u" (?";
  return s + u") }";
}

std::u16string xi_indexes_table(DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_xml_indexes"); }

// "name" or "owner.name", the owner the current user by default.
int xi_split_name(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* index) {
  TableNameParts parts;
  int rc = db_parse_table_name(inst, vyr::core::wstr(name), vyr::core::wstr(inst->current_user), false, &parts);
  if (rc) return rc;
  *owner = db_bare_part(parts.owner);
  *index = db_bare_part(parts.table);
  return 0;
}

// The five columns of the current row into the record.
int xi_read_row(vyr::odbc::CliCursor& cursor, DB_XMLINDEX_INFO* out) {
  std::memset(out, 0, sizeof *out);
  int null = 0;
  int rc = cursor.getInt(1, &null, &out->index_id);
  if (rc == 0) rc = cursor.getWString(2, &null, out->owner, DB_XMLINDEX_NAME_LEN);
  if (rc == 0) rc = cursor.getWString(3, &null, out->index_name, DB_XMLINDEX_NAME_LEN);
  if (rc == 0) rc = cursor.getInt(4, &null, &out->index_type);
  if (rc == 0) rc = cursor.getWString(5, &null, out->description, DB_XMLINDEX_DESCRIPTION_LEN);
  return rc;
}

// Runs a prepared definition query (-334 without a row), then reads the tags once the
// query's result is closed.
int db_xmlindex_fetch_info(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, DB_XMLINDEX_INFO* out) {
  int rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_XML_INDEX_NOEXIST;
  if (rc == 0) rc = xi_read_row(cursor, out);
  cursor.close();
  return rc == 0 ? db_xmlindex_get_tags(inst, out->index_id, out) : rc;
}

void xi_clear_error(DB_INSTANCE* inst) { vyr_xerr_clear(&inst->common.xerr); }

}  // namespace

int db_sp_xmlindexes_def_insert(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, int32_t* index_id) {
  const int32_t spec[] = {DB_CT_NSTRING, 32, xi_kIn, DB_CT_NSTRING, 32, xi_kIn,
                          DB_CT_INTEGER, 4,  xi_kIn, DB_CT_STRING,  64, xi_kIn};
  const std::string description = vyr::core::narrow(vyr::core::wstr(index->description));
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallReturningWithDirections(inst, nullptr, xi_call(inst, u"VYR_xml_indexes_def_insert", 4, true),
                                                     4, spec, kCursorPrimaryDefault);
  if (rc == 0) rc = cursor.setWString(1, 0, index->owner);
  if (rc == 0) rc = cursor.setWString(2, 0, index->index_name);
  if (rc == 0) rc = cursor.setInt(3, 0, index->index_type);
  if (rc == 0) rc = cursor.setString(4, 0, description.c_str());
  if (rc == 0) rc = cursor.execute();
  if (rc != 0 && inst->common.xerr.dbms_code == xi_kDuplicateKey) return QO_XML_INDEX_EXISTS;
  if (rc == 0) rc = cursor.getReturnValue(index_id);
  return rc;
}

int db_sp_xmlindexes_def_update(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name,
                                const VYRWCHAR* description) {
  const int32_t spec[] = {DB_CT_INTEGER, 4, xi_kIn, DB_CT_NSTRING, 32, xi_kIn, DB_CT_NSTRING, 64, xi_kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(inst, nullptr, xi_call(inst, u"VYR_xml_indexes_def_update", 3, false), 3,
                                            spec, kCursorPrimaryDefault);
  if (rc == 0) rc = cursor.setInt(1, 0, index_id);
  if (rc == 0) rc = cursor.setWString(2, 0, name);
  if (rc == 0) rc = cursor.setWString(3, description && description[0] ? 0 : 1, description ? description : u"");
  return rc == 0 ? cursor.execute() : rc;
}

int db_sp_xmlindextags_def_insert(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id) {
  const int32_t spec[] = {DB_CT_INTEGER, 4,    xi_kIn, DB_CT_NSTRING, 1024, xi_kIn, DB_CT_INTEGER, 4,  xi_kIn,
                          DB_CT_INTEGER, 4,    xi_kIn, DB_CT_NSTRING, 64,   xi_kIn, DB_CT_INTEGER, 4,  xi_kIn};
  const std::u16string sql = xi_call(inst, u"VYR_xml_index_tags_def_insert", 6, true);
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    DB_XMLINDEX_TAG& t = tags[i];
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareCallReturningWithDirections(inst, nullptr, sql, 6, spec, kCursorPrimaryDefault);
    if (rc == 0) rc = cursor.setInt(1, 0, index_id);
    if (rc == 0) rc = cursor.setWString(2, 0, t.tag_name);
    if (rc == 0) rc = cursor.setInt(3, 0, t.data_type);
    if (rc == 0) rc = cursor.setInt(4, 0, t.tag_alias);
    if (rc == 0) rc = cursor.setWString(5, t.description[0] ? 0 : 1, t.description);
    if (rc == 0) rc = cursor.setInt(6, 0, t.is_excluded);
    if (rc == 0) rc = cursor.execute();
    if (rc == 0) rc = cursor.getReturnValue(&t.tag_id);
  }
  return rc;
}

int db_sp_xmlindextags_def_update(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags, int32_t index_id) {
  const int32_t spec[] = {DB_CT_INTEGER, 4,  xi_kIn, DB_CT_NSTRING, 1024, xi_kIn, DB_CT_INTEGER, 4, xi_kIn,
                          DB_CT_NSTRING, 64, xi_kIn, DB_CT_INTEGER, 4,    xi_kIn};
  const std::u16string sql = xi_call(inst, u"VYR_xml_index_tags_def_update", 5, false);
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    const DB_XMLINDEX_TAG& t = tags[i];
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareCallWithDirections(inst, nullptr, sql, 5, spec, kCursorPrimaryDefault);
    if (rc == 0) rc = cursor.setInt(1, 0, index_id);
    if (rc == 0) rc = cursor.setWString(2, 0, t.tag_name);
    if (rc == 0) rc = cursor.setInt(3, 0, t.tag_alias);
    if (rc == 0) rc = cursor.setWString(4, t.description[0] ? 0 : 1, t.description);
    if (rc == 0) rc = cursor.setInt(5, 0, t.is_excluded);
    if (rc == 0) rc = cursor.execute();
  }
  return rc;
}

int db_xmlindex_get_tags(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
  index->tag_count = 0;
  index->tags = nullptr;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr,
                                    u"SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM " +
                                        db_make_systab_name(inst, u"VYR_xml_index_tags") +
                                        u"     WHERE index_id = ? ORDER BY tag_id",
                                    1, pairs);
  if (rc == 0) rc = cursor.setInt(1, 0, index_id);
  if (rc == 0) rc = cursor.execute();
  int32_t capacity = 0;
  while (rc == 0) {
    if (index->tag_count == capacity) {
      void* grown = std::realloc(index->tags, size_t(capacity + xi_kTagGrowth) * sizeof(DB_XMLINDEX_TAG));
      if (!grown) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      index->tags = static_cast<DB_XMLINDEX_TAG*>(grown);
      capacity += xi_kTagGrowth;
    }
    DB_XMLINDEX_TAG& t = index->tags[index->tag_count];
    std::memset(&t, 0, sizeof t);
    int null = 0;
    rc = cursor.getInt(1, &null, &t.tag_id);
    if (rc == 0) rc = cursor.getWString(2, &null, t.tag_name, DB_XMLINDEX_TAG_NAME_LEN);
    if (rc == 0) rc = cursor.getInt(3, &null, &t.data_type);
    if (rc == 0) rc = cursor.getInt(4, &null, &t.tag_alias);
    if (rc == 0) rc = cursor.getWString(5, &null, t.description, DB_XMLINDEX_DESCRIPTION_LEN);
    if (rc == 0) rc = cursor.getInt(6, &null, &t.is_excluded);
    if (rc == 0) {
      ++index->tag_count;
      rc = cursor.fetch();
    }
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  DB_xmlindex_free_tags(index);
  return rc;
}

int db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr,
                                    std::u16string(xi_kSelectList) + u" FROM " + xi_indexes_table(inst) +
                                        u" WHERE index_id = ?",
                                    1, pairs);
  if (rc == 0) rc = cursor.setInt(1, 0, index_id);
  return rc == 0 ? db_xmlindex_fetch_info(inst, cursor, index) : rc;
}

int db_xmlindex_using_columns(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name,
                              int32_t* count) {
  *count = 0;
  const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
  const std::u16string o(owner), n(name);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr,
                                    u"SELECT COUNT(*) FROM " + db_make_systab_name(inst, u"VYR_xml_columns") +
                                        u" WHERE index_id = (SELECT index_id FROM " + xi_indexes_table(inst) +
                                        u"    WHERE owner = ? AND index_name = ?)",
                                    2, pairs);
  if (rc == 0) rc = cursor.setWString(1, 0, o.c_str());
  if (rc == 0) rc = cursor.setWString(2, 0, n.c_str());
  if (rc == 0) rc = cursor.execute();
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, count);
  return rc;
}

int db_xmlindex_in_use(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name, bool* in_use) {
  int32_t count = 0;
  const int rc = db_xmlindex_using_columns(inst, owner, name, &count);
  // One using column is enough: deleting its definition would leave it pointing nowhere.
  *in_use = rc == 0 && count >= 1;
  return rc;
}

namespace {

// The tag rows of a definition by their ids, eight a call; with an index-values table
// their values go from it first (all of it with truncate).
int xi_remove_tags(DB_INSTANCE* inst, int32_t index_id, int32_t count, const DB_XMLINDEX_TAG* tags,
                   const std::u16string* idx_table, bool truncate) {
  constexpr int16_t kBatch = 8;
  const bool values_too = idx_table != nullptr;
  if (!values_too) truncate = false;
  const std::u16string idx = values_too ? *idx_table : std::u16string();
  int32_t spec[3 * (kBatch + 1)];
  for (int i = 0; i <= kBatch; ++i) spec[3 * i] = DB_CT_INTEGER, spec[3 * i + 1] = 4, spec[3 * i + 2] = xi_kIn;
  vyr::odbc::CliCursor procedure, values;
  int rc = procedure.prepareCallWithDirections(inst, nullptr, xi_call(inst, u"VYR_xml_index_tags_def_delete", 9, false),
                                               kBatch + 1, spec, kCursorPrimaryDefault);
  if (rc == 0) rc = procedure.setInt(1, 0, index_id);
  if (rc == 0 && values_too && !truncate) {
    int32_t pairs[2 * kBatch];
    for (int i = 0; i < kBatch; ++i) pairs[2 * i] = DB_CT_INTEGER, pairs[2 * i + 1] = 4;
    rc = values.prepareWithParams(inst, nullptr, u"DELETE FROM " + idx + u" WHERE tag_id IN (?, ?, ?, ?, ?, ?, ?, ?)",
                                  kBatch, pairs);
  }
  // One batch: its ids in slots 0-7, -1 where a slot is empty.
  auto run_batch = [&](const int32_t* ids, int16_t used, bool last) {
    int r = 0;
    for (int16_t k = 0; k < kBatch && r == 0; ++k) {
      const int32_t id = k < used ? ids[k] : -1;
      if (values_too && !truncate) r = values.setInt(int16_t(k + 1), 0, id);
      if (r == 0) r = procedure.setInt(int16_t(k + 2), 0, id);
    }
    if (r == 0 && values_too && !truncate) r = values.execute();
    if (r == 0 && truncate && last) {
      const std::u16string table = idx;
      r = DB_table_truncate(inst, table.c_str());
    }
    if (r == 0) r = procedure.setInt(1, 0, index_id);
    if (r == 0) r = procedure.execute();
    return r;
  };
  int32_t batch[kBatch];
  int16_t used = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    if (used == kBatch) {
      rc = run_batch(batch, used, false);
      used = 0;
    }
    batch[used++] = tags[i].tag_id;
  }
  if (rc == 0) rc = run_batch(batch, used, true);
  return rc;
}

}  // namespace

int db_xml_remove_index_tags(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags,
                             const DB_XMLCOLUMN_INFO* column, bool truncate) {
  const std::u16string idx = u"vyr_xml_idx" + vyr::core::widen(std::to_string(column->column_id));
  return xi_remove_tags(inst, column->index_id, count, tags, &idx, truncate);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// After an index change, the column's index values whose tag left its definition go.
int DB_xml_redo_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO*) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // By the column's own index id: a name alone would read the current user's definition
  // of that name, which may be another one, and drop valid values.
  DB_XMLINDEX_INFO index{};
  int rc = db_xmlindex_get_info_by_id(inst, column->index_id, &index);
  if (rc) return rc;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  rc = cursor.prepareWithParams(inst, nullptr,
                                u"DELETE FROM vyr_xml_idx" + vyr::core::widen(std::to_string(column->column_id)) +
                                    u" WHERE tag_id NOT IN (SELECT tag_id FROM " +
                                    db_make_systab_name(inst, u"VYR_xml_index_tags") + u" WHERE    index_id = ?)",
                                1, pairs);
  if (rc == 0) rc = cursor.setInt(1, 0, index.index_id);
  if (rc == 0) rc = cursor.execute();
  DB_xmlindex_free_tags(&index);
  return rc;
}

int DB_xmlindex_create(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  try {
    xi_clear_error(inst);
    vyr::core::wcopy(index->owner, DB_XMLINDEX_NAME_LEN, inst->current_user);
    int rc = db_sp_xmlindexes_def_insert(inst, index, &index->index_id);
    if (rc || index->tag_count <= 0) return rc;
    rc = db_sp_xmlindextags_def_insert(inst, index->tag_count, index->tags, index->index_id);
    if (rc) {
      DB_XERR kept = inst->common.xerr;
      const std::u16string qualified = vyr::core::wstr(index->owner) + u"." + vyr::core::wstr(index->index_name);
      DB_xmlindex_delete(inst, qualified.c_str());
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  try {
    xi_clear_error(inst);
    std::u16string owner, index;
    int rc = xi_split_name(inst, name, &owner, &index);
    if (rc) return rc;
    if (db_compare_names(inst, owner.c_str(), inst->current_user) != 0 &&
        DB_instance_user_is_vyr_admin(inst, inst->current_user) != 1)
      return QO_NOT_XML_INDEX_OWNER;
    bool in_use = false;
    if ((rc = db_xmlindex_in_use(inst, owner, index, &in_use)) != 0) return rc;
    if (in_use) return QO_XML_INDEX_SHARED;
    const int32_t spec[] = {DB_CT_NSTRING, 32, xi_kIn, DB_CT_NSTRING, 32, xi_kIn};
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareCallWithDirections(inst, nullptr, xi_call(inst, u"VYR_xml_indexes_def_delete", 2, false), 2, spec,
                                          kCursorPrimaryDefault);
    if (rc == 0) rc = cursor.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = cursor.setWString(2, 0, index.c_str());
    return rc == 0 ? cursor.execute() : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The definition keeps its index id, so the columns that use it keep pointing at it:
// its description changes, tags that left it go (their values are the column's redo
// of the alteration), tags of the same name and type keep their ids and take the new
// alias, description and exclusion, and the others are inserted with new ids.
int DB_xmlindex_alter(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  try {
    xi_clear_error(inst);
    const std::u16string name = index->owner[0]
                                    ? vyr::core::wstr(index->owner) + u"." + vyr::core::wstr(index->index_name)
                                    : vyr::core::wstr(index->index_name);
    DB_XMLINDEX_INFO current{};
    int rc = DB_xmlindex_get_info(inst, name.c_str(), &current);
    if (rc) return rc;
    if (db_compare_names(inst, current.owner, inst->current_user) != 0 &&
        DB_instance_user_is_vyr_admin(inst, inst->current_user) != 1) {
      DB_xmlindex_free_tags(&current);
      return QO_NOT_XML_INDEX_OWNER;
    }
    // The column the definition belongs to rebuilds its index rows with it; several
    // columns would all keep rows of the old tags.
    int32_t using_columns = 0;
    rc = db_xmlindex_using_columns(inst, vyr::core::wstr(current.owner), vyr::core::wstr(current.index_name),
                                   &using_columns);
    if (rc == 0 && using_columns > 1) rc = QO_XML_INDEX_SHARED;
    if (rc) {
      DB_xmlindex_free_tags(&current);
      return rc;
    }
    auto same_tag = [](const DB_XMLINDEX_TAG& a, const DB_XMLINDEX_TAG& b) {
      return a.data_type == b.data_type && vyr::core::wstr(a.tag_name) == vyr::core::wstr(b.tag_name);
    };
    std::vector<DB_XMLINDEX_TAG> left, kept, added;
    for (int32_t i = 0; i < current.tag_count; ++i) {
      bool stays = false;
      for (int32_t j = 0; j < index->tag_count && !stays; ++j) stays = same_tag(current.tags[i], index->tags[j]);
      if (!stays) left.push_back(current.tags[i]);
    }
    for (int32_t j = 0; j < index->tag_count; ++j) {
      DB_XMLINDEX_TAG& t = index->tags[j];
      t.tag_id = 0;
      for (int32_t i = 0; i < current.tag_count; ++i)
        if (same_tag(current.tags[i], t)) t.tag_id = current.tags[i].tag_id;
      (t.tag_id > 0 ? kept : added).push_back(t);
    }
    index->index_id = current.index_id;
    std::memcpy(index->owner, current.owner, sizeof index->owner);
    DB_xmlindex_free_tags(&current);
    rc = db_sp_xmlindexes_def_update(inst, index->index_id, index->index_name, index->description);
    if (rc == 0 && !left.empty())
      rc = xi_remove_tags(inst, index->index_id, int32_t(left.size()), left.data(), nullptr, false);
    if (rc == 0 && !kept.empty()) rc = db_sp_xmlindextags_def_update(inst, int32_t(kept.size()), kept.data(), index->index_id);
    if (rc == 0 && !added.empty())
      rc = db_sp_xmlindextags_def_insert(inst, int32_t(added.size()), added.data(), index->index_id);
    // The new tag ids back into the caller's record, in its order.
    size_t next = 0;
    for (int32_t j = 0; j < index->tag_count && next < added.size(); ++j)
      if (index->tags[j].tag_id == 0) index->tags[j].tag_id = added[next++].tag_id;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A column's index changed in place: the definition keeps the old id, tags that left or
// changed type or exclusion lose their definitions and index rows, new ones are defined,
// kept ones take a new alias or description. `reindex` asks the caller to rebuild the
// index rows when tags came or went. Every write is in the caller's transaction, so the
// column's alteration mark and the rows it stands for commit or roll back together.
int DB_xml_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index,
                       const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex, const DB_REGINFO*) {
  if (reindex) *reindex = 0;
  if (!inst || !column || !index || !old_index || !reindex) return QO_INVALID_POINTER;
  if ((index->tag_count > 0 && !index->tags) || (old_index->tag_count > 0 && !old_index->tags))
    return QO_INVALID_POINTER;
  try {
    xi_clear_error(inst);
    if (index->owner[0] && db_compare_names(inst, index->owner, inst->current_user) != 0) return QO_NOT_XML_INDEX_OWNER;
    // A native column's documents are the DBMS's; the engine keeps no tags for them.
    if (column->xflags & DB_XML_NATIVE) return 0;
    // A shared definition does not become a column's own in place, nor the reverse.
    if ((index->index_type == DB_XML_INDEX_SHARED) != (old_index->index_type == DB_XML_INDEX_SHARED))
      return QO_XML_INDEX_TYPE_CHANGE;
    // The column being changed is one user; a second would keep rows of the old tags.
    int32_t using_columns = 0;
    int rc = db_xmlindex_using_columns(inst, vyr::core::wstr(inst->current_user), vyr::core::wstr(old_index->index_name),
                                       &using_columns);
    if (rc) return rc;
    if (using_columns > 1) return QO_XML_INDEX_SHARED;
    index->index_id = old_index->index_id;
    auto same_name = [inst](const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b) == 0; };
    const vyr::common::XmlIndexTagDiff d =
        vyr::common::db_xml_index_tag_diff(*index, *old_index, redo != 0, same_name, same_name);
    std::vector<bool> inserted(size_t(index->tag_count), false);
    for (size_t i : d.inserted) inserted[i] = true;
    std::vector<DB_XMLINDEX_TAG> updates, added, removed;
    for (size_t i : d.updated) updates.push_back(index->tags[i]);
    for (size_t i : d.inserted) added.push_back(index->tags[i]);
    for (size_t k : d.removed) removed.push_back(old_index->tags[k]);
    // A kept tag's rows stay as they are: it comes back with tag id 0, so a rebuild
    // leaves it alone.
    for (int32_t i = 0; i < index->tag_count; ++i)
      if (!inserted[size_t(i)]) index->tags[i].tag_id = 0;
    if (vyr::core::wstr(index->index_name) != vyr::core::wstr(old_index->index_name) ||
        vyr::core::wstr(index->description) != vyr::core::wstr(old_index->description))
      rc = db_sp_xmlindexes_def_update(inst, index->index_id, index->index_name, index->description);
    if (rc == 0 && !updates.empty())
      rc = db_sp_xmlindextags_def_update(inst, int32_t(updates.size()), updates.data(), old_index->index_id);
    if (rc == 0 && !removed.empty()) {
      DB_XMLCOLUMN_INFO c = *column;
      c.index_id = old_index->index_id;
      const bool all = int32_t(removed.size()) == old_index->tag_count && added.empty();
      rc = db_xml_remove_index_tags(inst, int32_t(removed.size()), removed.data(), &c, all);
    }
    if (rc == 0 && !added.empty()) {
      rc = db_sp_xmlindextags_def_insert(inst, int32_t(added.size()), added.data(), old_index->index_id);
      for (size_t j = 0; j < d.inserted.size() && rc == 0; ++j) index->tags[d.inserted[j]].tag_id = added[j].tag_id;
    }
    if (rc == 0) *reindex = d.reindex() ? 1 : 0;
    // The cached tags are the old ones: the next query reads the column's index again.
    if (rc == 0) db_xml_cache_remove(inst, column);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out) {
  if (!inst || !name || !out) return QO_INVALID_POINTER;
  try {
    xi_clear_error(inst);
    std::u16string owner, index;
    int rc = xi_split_name(inst, name, &owner, &index);
    if (rc) return rc;
    const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareWithParams(inst, nullptr,
                                  std::u16string(xi_kSelectList) + u" FROM " + xi_indexes_table(inst) +
                                      u" WHERE owner = ? and index_name = ?",
                                  2, pairs);
    if (rc == 0) rc = cursor.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = cursor.setWString(2, 0, index.c_str());
    return rc == 0 ? db_xmlindex_fetch_info(inst, cursor, out) : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_get_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list) {
  if (!inst || !count || !list) return QO_INVALID_POINTER;
  *count = 0;
  *list = nullptr;
  try {
    xi_clear_error(inst);
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareAndExecute(inst, nullptr,
                                      std::u16string(xi_kSelectList) + u" FROM " + xi_indexes_table(inst) +
                                          u" WHERE index_type = " + vyr::core::widen(std::to_string(DB_XML_INDEX_SHARED)),
                                      kCursorPrimaryDefault);
    while (rc == 0) {
      void* grown = std::realloc(*list, size_t(*count + 1) * sizeof(DB_XMLINDEX_INFO));
      if (!grown) return QO_OUT_OF_MEMORY;
      *list = static_cast<DB_XMLINDEX_INFO*>(grown);
      rc = xi_read_row(cursor, &(*list)[*count]);
      ++*count;  // a record read in part is the caller's to free too
      if (rc == 0) rc = cursor.fetch();
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
    // The tags once the definitions' result is closed: one statement at a time.
    cursor.close();
    for (int32_t i = 0; i < *count; ++i)
      if ((rc = db_xmlindex_get_tags(inst, (*list)[i].index_id, &(*list)[i])) != 0) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
