#include "vyr/cli/xml/xml_index_defs.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/table_catalog.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xml_index_diff.h"
#include "vyr/common/xml_index_row.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

constexpr int32_t kTagGrowth = 10;

// Runs a prepared definition query (-334 without a row), then reads the tags once the
// query's result is closed.
int fetch_info(const XmlIndexPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, DB_XMLINDEX_INFO* out) {
  int rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_XML_INDEX_NOEXIST;
  if (rc == 0) rc = vyr::common::db_xml_index_row_read(cursor, out);
  cursor.close();
  return rc == 0 ? db_xmlindex_get_tags(p, inst, out->index_id, out) : rc;
}


}  // namespace

int db_xmlindex_get_tags(const XmlIndexPolicy& p, DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
  index->tag_count = 0;
  index->tags = nullptr;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr,
                                    p.tags_select(inst),
                                    1, pairs);
  if (rc == 0) rc = cursor.setInt(1, 0, index_id);
  if (rc == 0) rc = cursor.execute();
  int32_t capacity = 0;
  while (rc == 0) {
    if (index->tag_count == capacity) {
      void* grown = std::realloc(index->tags, size_t(capacity + kTagGrowth) * sizeof(DB_XMLINDEX_TAG));
      if (!grown) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      index->tags = static_cast<DB_XMLINDEX_TAG*>(grown);
      capacity += kTagGrowth;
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

int db_xmlindex_get_info_by_id(const XmlIndexPolicy& p, DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr,
                                    p.select(inst) +
                                        u" WHERE index_id = ?",
                                    1, pairs);
  if (rc == 0) rc = cursor.setInt(1, 0, index_id);
  return rc == 0 ? fetch_info(p, inst, cursor, index) : rc;
}

int db_xmlindex_using_columns(const XmlIndexPolicy& p, DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name,
                              int32_t* count) {
  *count = 0;
  const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
  const std::u16string o(owner), n(name);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr,
                                    p.using_columns_select(inst),
                                    2, pairs);
  if (rc == 0) rc = cursor.setWString(1, 0, o.c_str());
  if (rc == 0) rc = cursor.setWString(2, 0, n.c_str());
  if (rc == 0) rc = cursor.execute();
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, count);
  return rc;
}

int db_xmlindex_in_use(const XmlIndexPolicy& p, DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name, bool* in_use) {
  int32_t count = 0;
  const int rc = db_xmlindex_using_columns(p, inst, owner, name, &count);
  // One using column is enough: deleting its definition would leave it pointing nowhere.
  *in_use = rc == 0 && count >= 1;
  return rc;
}

// After an index change, the column's index values whose tag left its definition go.
int db_xml_redo_alter_index(const XmlIndexPolicy& p, DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // By the column's own index id: a name alone would read the current user's definition
  // of that name, which may be another one, and drop valid values.
  DB_XMLINDEX_INFO index{};
  int rc = db_xmlindex_get_info_by_id(p, inst, column->index_id, &index);
  if (rc) return rc;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  rc = cursor.prepareWithParams(inst, nullptr,
                                p.redo_delete(inst, *column),
                                1, pairs);
  if (rc == 0) rc = cursor.setInt(1, 0, index.index_id);
  if (rc == 0) rc = cursor.execute();
  DB_xmlindex_free_tags(&index);
  return rc;
}

int db_xmlindex_create(const XmlIndexPolicy& p, DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&common_state(inst)->xerr);
    vyr::core::wcopy(index->owner, DB_XMLINDEX_NAME_LEN, p.current_user(inst));
    int rc = p.def_insert(inst, index, &index->index_id);
    if (rc || index->tag_count <= 0) return rc;
    rc = p.tags_insert(inst, index->tag_count, index->tags, index->index_id);
    if (rc) {
      DB_XERR kept = common_state(inst)->xerr;
      const std::u16string qualified = vyr::core::wstr(index->owner) + u"." + vyr::core::wstr(index->index_name);
      db_xmlindex_delete(p, inst, qualified.c_str());
      common_state(inst)->xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xmlindex_delete(const XmlIndexPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&common_state(inst)->xerr);
    std::u16string owner, index;
    int rc = p.split_name(inst, name, &owner, &index);
    if (rc) return rc;
    if (p.compare_names(inst, owner.c_str(), p.current_user(inst)) != 0 &&
        DB_instance_user_is_vyr_admin(inst, p.current_user(inst)) != 1)
      return QO_NOT_XML_INDEX_OWNER;
    bool in_use = false;
    if ((rc = db_xmlindex_in_use(p, inst, owner, index, &in_use)) != 0) return rc;
    if (in_use) return QO_XML_INDEX_SHARED;
    return p.def_delete(inst, owner, index);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The definition keeps its index id, so the columns that use it keep pointing at it:
// its description changes, tags that left it go (their values are the column's redo
// of the alteration), tags of the same name and type keep their ids and take the new
// alias, description and exclusion, and the others are inserted with new ids.
int db_xmlindex_alter(const XmlIndexPolicy& p, DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&common_state(inst)->xerr);
    const std::u16string name = index->owner[0]
                                    ? vyr::core::wstr(index->owner) + u"." + vyr::core::wstr(index->index_name)
                                    : vyr::core::wstr(index->index_name);
    DB_XMLINDEX_INFO current{};
    int rc = db_xmlindex_get_info(p, inst, name.c_str(), &current);
    if (rc) return rc;
    if (p.compare_names(inst, current.owner, p.current_user(inst)) != 0 &&
        DB_instance_user_is_vyr_admin(inst, p.current_user(inst)) != 1) {
      DB_xmlindex_free_tags(&current);
      return QO_NOT_XML_INDEX_OWNER;
    }
    // The column the definition belongs to rebuilds its index rows with it; several
    // columns would all keep rows of the old tags.
    int32_t using_columns = 0;
    rc = db_xmlindex_using_columns(p, inst, vyr::core::wstr(current.owner), vyr::core::wstr(current.index_name),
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
    rc = p.def_update(inst, index->index_id, index->index_name, index->description);
    if (rc == 0 && !left.empty())
      rc = p.tags_remove(inst, index->index_id, int32_t(left.size()), left.data());
    if (rc == 0 && !kept.empty()) rc = p.tags_update(inst, int32_t(kept.size()), kept.data(), index->index_id);
    if (rc == 0 && !added.empty())
      rc = p.tags_insert(inst, int32_t(added.size()), added.data(), index->index_id);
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
int db_xml_alter_index(const XmlIndexPolicy& p, DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                       DB_XMLINDEX_INFO* index, const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex) {
  if (reindex) *reindex = 0;
  if (!inst || !column || !index || !old_index || !reindex) return QO_INVALID_POINTER;
  if ((index->tag_count > 0 && !index->tags) || (old_index->tag_count > 0 && !old_index->tags))
    return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&common_state(inst)->xerr);
    if (index->owner[0] && p.compare_names(inst, index->owner, p.current_user(inst)) != 0) return QO_NOT_XML_INDEX_OWNER;
    // A native column's documents are the DBMS's; the engine keeps no tags for them.
    if (column->xflags & DB_XML_NATIVE) return 0;
    // A shared definition does not become a column's own in place, nor the reverse.
    if ((index->index_type == DB_XML_INDEX_SHARED) != (old_index->index_type == DB_XML_INDEX_SHARED))
      return QO_XML_INDEX_TYPE_CHANGE;
    // The column being changed is one user; a second would keep rows of the old tags.
    int32_t using_columns = 0;
    int rc = db_xmlindex_using_columns(p, inst, vyr::core::wstr(p.current_user(inst)), vyr::core::wstr(old_index->index_name),
                                       &using_columns);
    if (rc) return rc;
    if (using_columns > 1) return QO_XML_INDEX_SHARED;
    index->index_id = old_index->index_id;
    auto same_name = [&p, inst](const VYRWCHAR* a, const VYRWCHAR* b) { return p.compare_names(inst, a, b) == 0; };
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
      rc = p.def_update(inst, index->index_id, index->index_name, index->description);
    if (rc == 0 && !updates.empty())
      rc = p.tags_update(inst, int32_t(updates.size()), updates.data(), old_index->index_id);
    if (rc == 0 && !removed.empty()) {
      DB_XMLCOLUMN_INFO c = *column;
      c.index_id = old_index->index_id;
      const bool all = int32_t(removed.size()) == old_index->tag_count && added.empty();
      rc = p.column_tags_remove(inst, int32_t(removed.size()), removed.data(), &c, all);
    }
    if (rc == 0 && !added.empty()) {
      rc = p.tags_insert(inst, int32_t(added.size()), added.data(), old_index->index_id);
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

int db_xmlindex_get_info(const XmlIndexPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out) {
  if (!inst || !name || !out) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&common_state(inst)->xerr);
    std::u16string owner, index;
    int rc = p.split_name(inst, name, &owner, &index);
    if (rc) return rc;
    const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareWithParams(inst, nullptr,
                                  p.select(inst) +
                                      u" WHERE owner = ? and index_name = ?",
                                  2, pairs);
    if (rc == 0) rc = cursor.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = cursor.setWString(2, 0, index.c_str());
    return rc == 0 ? fetch_info(p, inst, cursor, out) : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xmlindex_get_list(const XmlIndexPolicy& p, DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list) {
  if (!inst || !count || !list) return QO_INVALID_POINTER;
  *count = 0;
  *list = nullptr;
  try {
    vyr_xerr_clear(&common_state(inst)->xerr);
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareAndExecute(inst, nullptr,
                                      p.select(inst) +
                                          u" WHERE index_type = " + vyr::core::widen(std::to_string(DB_XML_INDEX_SHARED)),
                                      vyr::odbc::kCursorPrimaryDefault);
    while (rc == 0) {
      void* grown = std::realloc(*list, size_t(*count + 1) * sizeof(DB_XMLINDEX_INFO));
      if (!grown) return QO_OUT_OF_MEMORY;
      *list = static_cast<DB_XMLINDEX_INFO*>(grown);
      rc = vyr::common::db_xml_index_row_read(cursor, &(*list)[*count]);
      ++*count;  // a record read in part is the caller's to free too
      if (rc == 0) rc = cursor.fetch();
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
    // The tags once the definitions' result is closed: one statement at a time.
    cursor.close();
    for (int32_t i = 0; i < *count; ++i)
      if ((rc = db_xmlindex_get_tags(p, inst, (*list)[i].index_id, &(*list)[i])) != 0) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
