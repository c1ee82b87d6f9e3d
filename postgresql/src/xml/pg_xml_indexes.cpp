// XML index definitions: the rows of the admin schema's XML-indexes and XML-index-tags
// tables, written through the installed functions and read back with their tags.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_cursor.h"
#include "tables/pg_table_util.h"
#include "vyr/common/xml_index_diff.h"
#include "vyr/common/xml_index_tag_rows.h"
#include "vyr/errors.h"
#include "xml/pg_xml.h"

namespace vyr::pg {
namespace {

constexpr int32_t kTagsPerDelete = 8;

std::u16string fn(DB_INSTANCE* inst, const char* name) { return from_utf8(db_systab_name(inst, name)); }

template <size_t N>
void copy_field(VYRWCHAR (&dst)[N], const std::u16string& s) {
  size_t n = s.size() < N - 1 ? s.size() : N - 1;
  std::memcpy(dst, s.data(), n * sizeof(VYRWCHAR));
  dst[n] = 0;
}

int db_xml_index_tags_get(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  DBCursor cur;
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM " +
                                 db_systab_name(inst, "vyr_xml_index_tags") + " WHERE index_id = $1 ORDER BY tag_id");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, index->index_id);
  if (rc == 0) rc = cur.executeDiscard();
  std::vector<DB_XMLINDEX_TAG> tags;
  for (; rc == 0; rc = cur.fetch()) {
    DB_XMLINDEX_TAG t{};
    int ind = 0;
    cur.getInt(1, &ind, &t.tag_id);
    cur.getWString(2, &ind, t.tag_name, DB_XMLINDEX_TAG_NAME_LEN);
    cur.getInt(3, &ind, &t.data_type);
    cur.getInt(4, &ind, &t.tag_alias);
    if (ind) t.tag_alias = 0;
    cur.getWString(5, &ind, t.description, DB_XMLINDEX_DESCRIPTION_LEN);
    if (ind) t.description[0] = 0;
    cur.getInt(6, &ind, &t.is_excluded);
    tags.push_back(t);
  }
  cur.close();
  if (rc != QO_NO_MORE_ROWS) return rc;
  index->tag_count = 0;
  index->tags = nullptr;
  if (tags.empty()) return 0;
  index->tags = static_cast<DB_XMLINDEX_TAG*>(std::malloc(tags.size() * sizeof(DB_XMLINDEX_TAG)));
  if (!index->tags) return QO_OUT_OF_MEMORY;
  std::memcpy(index->tags, tags.data(), tags.size() * sizeof(DB_XMLINDEX_TAG));
  index->tag_count = int32_t(tags.size());
  return 0;
}

void fetch_index_row(DBCursor& cur, DB_XMLINDEX_INFO* out) {
  int ind = 0;
  cur.getInt(1, &ind, &out->index_id);
  cur.getWString(2, &ind, out->owner, DB_XMLINDEX_NAME_LEN);
  cur.getWString(3, &ind, out->index_name, DB_XMLINDEX_NAME_LEN);
  cur.getInt(4, &ind, &out->index_type);
  cur.getWString(5, &ind, out->description, DB_XMLINDEX_DESCRIPTION_LEN);
  if (ind) out->description[0] = 0;
}

const char kIndexColumns[] = "SELECT index_id, owner, index_name, index_type, description FROM ";

int db_xml_index_tags_def_insert(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  DBCursor cur;
  static const PgParamDef defs[6] = {{PG_CT_INTEGER, 4},  {PG_CT_STRING, 1024}, {PG_CT_INTEGER, 4},
                                     {PG_CT_INTEGER, 4},  {PG_CT_STRING, 64},   {PG_CT_INTEGER, 4}};
  std::u16string sql = u"SELECT " + fn(inst, "vyr_xml_index_tags_def_insert") + u" ($1, $2, $3, $4, $5, $6) ";
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 6, defs);
  for (int32_t i = 0; rc == 0 && i < index->tag_count; ++i) {
    DB_XMLINDEX_TAG& t = index->tags[i];
    rc = vyr::common::db_xmlindex_tag_insert_run(cur, index->index_id, t);
    int ind = 0;
    if (rc == 0) rc = cur.getInt(1, &ind, &t.tag_id);
  }
  cur.close();
  return rc;
}

// Removes the given tag ids of an index, eight per call of the installed function.
int remove_tags(DB_INSTANCE* inst, int32_t index_id, const std::vector<int32_t>& ids) {
  if (ids.empty()) return 0;
  DBCursor cur;
  PgParamDef defs[1 + kTagsPerDelete];
  for (auto& d : defs) d = {PG_CT_INTEGER, 4};
  std::u16string sql =
      u"SELECT " + fn(inst, "vyr_xml_index_tags_def_delete") + u" ($1, $2, $3, $4, $5, $6, $7, $8, $9) ";
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1 + kTagsPerDelete, defs);
  for (size_t first = 0; rc == 0 && first < ids.size(); first += kTagsPerDelete) {
    rc = cur.setInt(1, 0, index_id);
    for (int32_t k = 0; rc == 0 && k < kTagsPerDelete; ++k)
      rc = cur.setInt(2 + k, 0, first + k < ids.size() ? ids[first + k] : -1);
    if (rc == 0) rc = cur.executeDiscard();
  }
  cur.close();
  return rc;
}

bool unique_violation(const DBCursor& cur) {
  return std::strcmp(cur.pgError().sqlstate, "23505") == 0 || std::strcmp(cur.pgError().sqlstate, "40002") == 0;
}

}  // namespace

int db_xmlindex_split_name(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* index) {
  if (!name || !name[0]) return QO_INVALID_PARAM_VALUE;
  std::u16string n(name);
  size_t dot = n.find(u'.');
  if (dot == std::u16string::npos) {
    *owner = db_lower(db_current_user(inst));
    *index = db_lower(n);
  } else {
    *owner = db_lower(n.substr(0, dot));
    *index = db_lower(n.substr(dot + 1));
  }
  if (owner->empty() || index->empty() || owner->size() >= DB_XMLINDEX_NAME_LEN ||
      index->size() >= DB_XMLINDEX_NAME_LEN)
    return QO_INVALID_NAME;
  return 0;
}

int db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* out) try {
  std::memset(out, 0, sizeof *out);
  DBCursor cur;
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8(kIndexColumns + db_systab_name(inst, "vyr_xml_indexes") + " WHERE index_id = $1");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, index_id);
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == 0) fetch_index_row(cur, out);
  cur.close();
  if (rc == QO_NO_MORE_ROWS) return QO_XML_INDEX_NOEXIST;
  return rc ? rc : db_xml_index_tags_get(inst, out);
} catch (...) {
  return QO_OUT_OF_MEMORY;
}

int db_xml_index_using_columns(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                               int32_t* count) {
  *count = 0;
  DBCursor cur;
  static const PgParamDef defs[2] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}};
  std::u16string sql = from_utf8("SELECT COUNT(*)::int FROM " + db_systab_name(inst, "vyr_xml_columns") +
                                 " WHERE index_id = (SELECT index_id FROM " + db_systab_name(inst, "vyr_xml_indexes") +
                                 " WHERE owner = $1 AND index_name = $2)");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc == 0) rc = cur.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = cur.setWString(2, 0, name.c_str());
  if (rc == 0) rc = cur.executeDiscard();
  int ind = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, count);
  cur.close();
  return rc;
}

int db_xml_index_in_use(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name, bool* in_use) {
  int32_t count = 0;
  int rc = db_xml_index_using_columns(inst, owner, name, &count);
  // One using column is enough: the catalogue's key keeps its definition, so deleting it
  // would only fail in the DBMS.
  *in_use = rc == 0 && count >= 1;
  return rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_xmlindex_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out) {
  if (!inst || !name || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  try {
    std::u16string owner, index;
    int rc = db_xmlindex_split_name(inst, name, &owner, &index);
    if (rc) return rc;
    DBCursor cur;
    static const PgParamDef defs[2] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}};
    std::u16string sql = from_utf8(kIndexColumns + db_systab_name(inst, "vyr_xml_indexes") +
                                   " WHERE owner = $1 and index_name = $2");
    rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
    if (rc == 0) rc = cur.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = cur.setWString(2, 0, index.c_str());
    if (rc == 0) rc = cur.executeDiscard();
    if (rc == 0) fetch_index_row(cur, out);
    cur.close();
    if (rc == QO_NO_MORE_ROWS) return QO_XML_INDEX_NOEXIST;
    if (rc == 0) rc = db_xml_index_tags_get(inst, out);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xmlindex_get_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list) {
  if (!inst || !count || !list) return QO_INVALID_POINTER;
  *count = 0;
  *list = nullptr;
  try {
    std::vector<DB_XMLINDEX_INFO> found;
    {
      DBCursor cur;
      std::u16string sql =
          from_utf8(kIndexColumns + db_systab_name(inst, "vyr_xml_indexes") + " WHERE index_type = 1 ORDER BY index_id");
      int rc = cur.prepare(inst, nullptr, sql.c_str());
      if (rc == 0) rc = cur.executeDiscard();
      for (; rc == 0; rc = cur.fetch()) {
        DB_XMLINDEX_INFO r{};
        fetch_index_row(cur, &r);
        found.push_back(r);
      }
      if (rc != QO_NO_MORE_ROWS) return rc;
    }
    if (found.empty()) return 0;
    for (size_t i = 0; i < found.size(); ++i) {
      if (int rc = db_xml_index_tags_get(inst, &found[i])) {
        for (size_t k = 0; k < i; ++k) DB_xmlindex_free_tags(&found[k]);
        return rc;
      }
    }
    *list = static_cast<DB_XMLINDEX_INFO*>(std::malloc(found.size() * sizeof(DB_XMLINDEX_INFO)));
    if (!*list) {
      for (auto& r : found) DB_xmlindex_free_tags(&r);
      return QO_OUT_OF_MEMORY;
    }
    std::memcpy(*list, found.data(), found.size() * sizeof(DB_XMLINDEX_INFO));
    *count = int32_t(found.size());
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xmlindex_create(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index) return QO_INVALID_POINTER;
  if (index->tag_count > 0 && !index->tags) return QO_INVALID_POINTER;
  try {
    if (!index->owner[0]) copy_field(index->owner, db_lower(db_current_user(inst)));
    std::u16string owner = db_lower(index->owner), name = db_lower(index->index_name);
    if (name.empty()) return QO_INVALID_NAME;
    copy_field(index->owner, owner);
    copy_field(index->index_name, name);
    DBCursor cur;
    cur.enableSavepoint();
    static const PgParamDef defs[4] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}, {PG_CT_INTEGER, 4}, {PG_CT_STRING, 64}};
    std::u16string sql = u"SELECT " + fn(inst, "vyr_xml_indexes_def_insert") + u" ($1, $2, $3, $4)";
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 4, defs);
    if (rc == 0) rc = cur.setWString(1, 0, name.c_str());
    if (rc == 0) rc = cur.setWString(2, 0, owner.c_str());
    if (rc == 0) rc = cur.setInt(3, 0, index->index_type);
    if (rc == 0) rc = cur.setWString(4, index->description[0] ? 0 : 1, index->description);
    if (rc == 0) rc = cur.executeDiscard();
    int ind = 0;
    if (rc == 0) rc = cur.getInt(1, &ind, &index->index_id);
    if (rc != 0 && unique_violation(cur)) rc = QO_XML_INDEX_EXISTS;
    cur.close();
    if (rc) return rc;
    if ((rc = db_xml_index_tags_def_insert(inst, index)) != 0) {
      // The definition goes again with its first tags; the error of the tag stays.
      DB_XERR kept = inst->common.xerr;
      std::u16string full = owner + u"." + name;
      DB_xmlindex_delete(inst, full.c_str());
      inst->common.xerr = kept;
      index->index_id = 0;
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xmlindex_alter(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index) return QO_INVALID_POINTER;
  if (index->tag_count > 0 && !index->tags) return QO_INVALID_POINTER;
  try {
    std::u16string full = index->owner[0] ? std::u16string(index->owner) + u"." + index->index_name
                                          : std::u16string(index->index_name);
    DB_XMLINDEX_INFO current{};
    int rc = DB_xmlindex_get_info(inst, full.c_str(), &current);
    if (rc) return rc;
    std::u16string user = db_lower(db_current_user(inst));
    if (user != db_lower(current.owner) && user != db_lower(from_utf8(db_admin_schema(inst)))) {
      DB_xmlindex_free_tags(&current);
      return QO_NOT_XML_INDEX_OWNER;
    }
    // The definition changes in place (its columns keep pointing at it), but several
    // columns would all keep rows of the old tags.
    int32_t using_columns = 0;
    rc = db_xml_index_using_columns(inst, db_lower(current.owner), db_lower(current.index_name), &using_columns);
    if (rc == 0 && using_columns > 1) rc = QO_XML_INDEX_SHARED;
    if (rc) {
      DB_xmlindex_free_tags(&current);
      return rc;
    }
    std::vector<int32_t> old_ids;
    for (int32_t i = 0; i < current.tag_count; ++i) old_ids.push_back(current.tags[i].tag_id);
    DB_xmlindex_free_tags(&current);
    {
      DBCursor cur;
      static const PgParamDef defs[3] = {{PG_CT_INTEGER, 4}, {PG_CT_STRING, 32}, {PG_CT_STRING, 64}};
      std::u16string sql = u"SELECT " + fn(inst, "vyr_xml_indexes_def_update") + u" ($1,$2,$3)";
      rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 3, defs);
      if (rc == 0) rc = cur.setInt(1, 0, current.index_id);
      if (rc == 0) rc = cur.setWString(2, 0, db_lower(current.index_name).c_str());
      if (rc == 0) rc = cur.setWString(3, index->description[0] ? 0 : 1, index->description);
      if (rc == 0) rc = cur.executeDiscard();
    }
    if (rc == 0) rc = remove_tags(inst, current.index_id, old_ids);
    index->index_id = current.index_id;
    std::memcpy(index->owner, current.owner, sizeof index->owner);
    if (rc == 0) rc = db_xml_index_tags_def_insert(inst, index);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xmlindex_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  try {
    std::u16string owner, index;
    int rc = db_xmlindex_split_name(inst, name, &owner, &index);
    if (rc) return rc;
    std::u16string user = db_lower(db_current_user(inst));
    if (user != owner && user != db_lower(from_utf8(db_admin_schema(inst)))) return QO_NOT_XML_INDEX_OWNER;
    bool in_use = false;
    if ((rc = db_xml_index_in_use(inst, owner, index, &in_use)) != 0) return rc;
    if (in_use) return QO_XML_INDEX_SHARED;
    DBCursor cur;
    static const PgParamDef defs[2] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}};
    std::u16string sql = u"SELECT " + fn(inst, "vyr_xml_indexes_def_delete") + u" ($1,$2) ";
    rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
    if (rc == 0) rc = cur.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = cur.setWString(2, 0, index.c_str());
    if (rc == 0) rc = cur.executeDiscard();
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace vyr::pg {
namespace {

bool xa_same_name(const VYRWCHAR* a, const VYRWCHAR* b) { return db_lower(a) == db_lower(b); }

// The index-values table of an indexed column.
std::u16string xa_values_table(const DB_REGINFO& reg, const DB_XMLCOLUMN_INFO& column) {
  return from_utf8(db_xml_idx_table_name(reg, column.column_id));
}

int db_xml_indexes_def_update(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name, const VYRWCHAR* description) {
  DBCursor cur;
  static const PgParamDef defs[3] = {{PG_CT_INTEGER, 4}, {PG_CT_STRING, 32}, {PG_CT_STRING, 64}};
  std::u16string sql = u"SELECT " + fn(inst, "vyr_xml_indexes_def_update") + u" ($1,$2,$3)";
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 3, defs);
  if (rc == 0) rc = cur.setInt(1, 0, index_id);
  if (rc == 0) rc = cur.setWString(2, 0, db_lower(name).c_str());
  if (rc == 0) rc = cur.setWString(3, description[0] ? 0 : 1, description);
  if (rc == 0) rc = cur.executeDiscard();
  return rc;
}

int db_xml_index_tags_def_update(DB_INSTANCE* inst, int32_t index_id, const std::vector<DB_XMLINDEX_TAG>& tags) {
  if (tags.empty()) return 0;
  DBCursor cur;
  static const PgParamDef defs[5] = {
      {PG_CT_INTEGER, 4}, {PG_CT_STRING, 1024}, {PG_CT_INTEGER, 4}, {PG_CT_STRING, 64}, {PG_CT_INTEGER, 4}};
  std::u16string sql = u"SELECT " + fn(inst, "vyr_xml_index_tags_def_update") + u" ($1, $2, $3, $4, $5) ";
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 5, defs);
  for (size_t i = 0; rc == 0 && i < tags.size(); ++i) rc = vyr::common::db_xmlindex_tag_row_run(cur, index_id, tags[i]);
  return rc;
}

}  // namespace

// The tags leave the definition eight at a time, their index rows with them; when every
// tag goes the index-values table is emptied at once.
int db_xml_index_tags_remove(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_XMLCOLUMN_INFO& column, int32_t index_id,
                             const std::vector<int32_t>& ids, bool all) {
  if (ids.empty()) return 0;
  const std::u16string values = xa_values_table(reg, column);
  int rc = 0;
  if (all) {
    DBCursor cur;
    rc = cur.executeImmediate(inst, nullptr, (u"TRUNCATE TABLE " + values).c_str());
  } else {
    DBCursor cur;
    PgParamDef defs[kTagsPerDelete];
    for (auto& d : defs) d = {PG_CT_INTEGER, 4};
    std::u16string sql = u"DELETE FROM " + values + u" WHERE tag_id IN ($1, $2, $3, $4, $5, $6, $7, $8)";
    rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), kTagsPerDelete, defs);
    for (size_t first = 0; rc == 0 && first < ids.size(); first += kTagsPerDelete) {
      for (int32_t k = 0; rc == 0 && k < kTagsPerDelete; ++k)
        rc = cur.setInt(1 + k, 0, first + k < ids.size() ? ids[first + k] : -1);
      if (rc == 0) rc = cur.executeDiscard();
    }
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) rc = remove_tags(inst, index_id, ids);
  return rc;
}

}  // namespace vyr::pg

extern "C" int DB_xml_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index,
                                  const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex,
                                  const DB_REGINFO* registration) {
  if (reindex) *reindex = 0;
  if (!inst || !column || !index || !old_index || !reindex || !registration) return QO_INVALID_POINTER;
  if (index->tag_count > 0 && !index->tags) return QO_INVALID_POINTER;
  inst->common.xerr.code = 0;
  try {
    const std::u16string user = db_lower(db_current_user(inst));
    if (index->owner[0] && db_lower(index->owner) != user && user != db_lower(from_utf8(db_admin_schema(inst))))
      return QO_NOT_XML_INDEX_OWNER;
    if (column->xflags & DB_XML_NATIVE) return 0;  // no index rows of its own
    int32_t using_columns = 0;
    int rc = db_xml_index_using_columns(inst, db_lower(old_index->owner), db_lower(old_index->index_name), &using_columns);
    if (rc) return rc;
    if (using_columns > 1) return QO_XML_INDEX_SHARED;
    index->index_id = old_index->index_id;

    const vyr::common::XmlIndexTagDiff diff = vyr::common::db_xml_index_tag_diff(
        *index, *old_index, redo != 0, xa_same_name, [](const VYRWCHAR* a, const VYRWCHAR* b) {
          return db_lower(a) == db_lower(b);
        });
    std::vector<DB_XMLINDEX_TAG*> inserted;
    std::vector<DB_XMLINDEX_TAG> updated;
    std::vector<int32_t> removed;
    std::vector<bool> is_new(size_t(index->tag_count), false);
    for (size_t i : diff.inserted) {
      inserted.push_back(&index->tags[i]);
      is_new[i] = true;
    }
    for (size_t i : diff.updated) updated.push_back(index->tags[i]);
    for (size_t k : diff.removed) removed.push_back(old_index->tags[k].tag_id);
    // A kept tag's rows stay as they are.
    for (int32_t i = 0; i < index->tag_count; ++i)
      if (!is_new[size_t(i)]) index->tags[i].tag_id = 0;

    if (std::u16string(index->description) != std::u16string(old_index->description) ||
        std::u16string(index->index_name) != std::u16string(old_index->index_name))
      if ((rc = db_xml_indexes_def_update(inst, old_index->index_id, old_index->index_name, index->description)) != 0)
        return rc;
    if ((rc = db_xml_index_tags_def_update(inst, old_index->index_id, updated)) != 0) return rc;
    const bool all = !removed.empty() && int32_t(removed.size()) == old_index->tag_count && inserted.empty();
    if ((rc = db_xml_index_tags_remove(inst, *registration, *column, old_index->index_id, removed, all)) != 0) return rc;
    if (!inserted.empty()) {
      DB_XMLINDEX_INFO added = *index;
      std::vector<DB_XMLINDEX_TAG> tags;
      for (const DB_XMLINDEX_TAG* t : inserted) tags.push_back(*t);
      added.tags = tags.data();
      added.tag_count = int32_t(tags.size());
      if ((rc = db_xml_index_tags_def_insert(inst, &added)) != 0) return rc;
      for (size_t i = 0; i < inserted.size(); ++i) inserted[i]->tag_id = tags[i].tag_id;
    }
    *reindex = !inserted.empty() || !removed.empty() ? 1 : 0;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xml_redo_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                       const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  if (column->index_id <= 0 || (column->xflags & DB_XML_NATIVE)) return 0;
  try {
    DBCursor cur;
    static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
    std::u16string sql = u"DELETE FROM " + xa_values_table(*registration, *column) +
                         u" WHERE tag_id NOT IN (SELECT tag_id FROM " + fn(inst, "vyr_xml_index_tags") +
                         u" WHERE     index_id = $1)";
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
    if (rc == 0) rc = cur.setInt(1, 0, column->index_id);
    if (rc == 0) rc = cur.executeDiscard();
    return rc == QO_NO_MORE_ROWS || rc == QO_TABLE_NOEXIST ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
