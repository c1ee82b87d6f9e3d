// An XML column's index changed in place on Informix, through the shared alteration body:
// the definition's name and description, its kept tags rewritten, its new tags added
// (their ids written back) and its dropped tags removed with the column's values of them.
// The catalogue procedures would each commit on their own; here every call and every
// delete runs on the one cursor of one unit of work on the secondary connection, which
// commits once after the last step and rolls everything back on a failure, so that a
// failed change leaves the index as it was.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_index_defs.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ifx_xml_index_defs.h"
#include "xml/ifx_xml_tables.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The longest tag name the catalogue procedures take.
constexpr size_t kTagNameChars = 255;
// The DBMS's duplicate of a definition, as it comes back shifted or not.
constexpr int32_t kDuplicateIndex = -63;

// The unit the running alteration's steps join: one alteration at a time per thread, and
// only for its own instance.
struct ActiveUnit {
  DB_INSTANCE* inst = nullptr;
  XmlCatalogueUnit* unit = nullptr;
};
thread_local ActiveUnit active;

XmlCatalogueUnit* unit_of(DB_INSTANCE* inst) { return active.inst == inst ? active.unit : nullptr; }

struct UnitScope {
  UnitScope(DB_INSTANCE* inst, XmlCatalogueUnit* unit) : had(active) { active = {inst, unit}; }
  ~UnitScope() { active = had; }
  ActiveUnit had;
};

int call(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view markers,
         const std::vector<RoutineValue>& inputs, int32_t* new_id = nullptr) {
  XmlCatalogueUnit* unit = unit_of(inst);
  if (!unit) return QO_INVALID_POINTER;
  return unit->call(name, markers, inputs, new_id);
}

int def_update(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name, const VYRWCHAR* description) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(name), &owner, &bare);
  return call(inst, u"vyr_xmlidx_upd", u"(?, ?, ?)",
              {routine_int(index_id), routine_wide(bare), routine_wide(vyr::core::wstr(description))});
}

int tags_update(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags, int32_t index_id) {
  for (int32_t i = 0; i < count; ++i) {
    const DB_XMLINDEX_TAG& t = tags[i];
    if (int rc = call(inst, u"vyr_xmlidxtag_upd", u"(?, ?, ?, ?, ?)",
                      {routine_int(index_id), routine_wide(vyr::core::wstr(t.tag_name)), routine_int(t.tag_alias),
                       routine_wide(vyr::core::wstr(t.description)), routine_int(t.is_excluded)}))
      return rc;
  }
  return 0;
}

int tags_insert(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id) {
  for (int32_t i = 0; i < count; ++i) {
    DB_XMLINDEX_TAG& t = tags[i];
    int32_t id = 0;
    if (int rc = call(inst, u"vyr_xmlidxtag_ins", u"(?, ?, ?, ?, ?, ?)",
                      {routine_int(index_id), routine_wide(vyr::core::wstr(t.tag_name)), routine_int(t.data_type),
                       routine_int(t.tag_alias), routine_wide(vyr::core::wstr(t.description)),
                       routine_int(t.is_excluded)},
                      &id))
      return rc;
    t.tag_id = id;
  }
  return 0;
}

// The tags' catalogue rows by their ids, the id list a collection the procedure reads.
int tag_rows_remove(DB_INSTANCE* inst, int32_t index_id, int32_t count, const DB_XMLINDEX_TAG* tags) {
  if (count <= 0) return 0;
  Text ids;
  for (int32_t i = 0; i < count; ++i) ids += (i ? u"," : u"") + db_xml_number(tags[i].tag_id);
  return call(inst, u"vyr_xmlidxtag_del", u"(?, ?)", {routine_int(index_id), routine_wide(ids)});
}

// The column's values of those tags (all of them with truncate), then the tags' rows.
int column_tags_remove(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags, const DB_XMLCOLUMN_INFO* column,
                       bool truncate) {
  if (count <= 0) return 0;
  XmlCatalogueUnit* unit = unit_of(inst);
  if (!unit) return QO_INVALID_POINTER;
  const Text idx = db_xml_column_tables(inst, *column, nullptr).idx;
  int rc = 0;
  if (truncate) {
    rc = unit->statement(u"DELETE FROM " + idx, {});
  } else {
    Text sql = u"DELETE FROM " + idx + u" WHERE tag_id IN (";
    std::vector<RoutineValue> values;
    for (int32_t i = 0; i < count; ++i) {
      sql += i ? u", ?" : u"?";
      values.push_back(routine_int(tags[i].tag_id));
    }
    rc = unit->statement(sql + u")", values);
  }
  return rc ? rc : tag_rows_remove(inst, column->index_id, count, tags);
}

// A new definition's row and its id: -333 where its owner holds one of the name (the
// DBMS's -63 or the routine's -20063 too).
int def_insert(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, int32_t* index_id) {
  Text owner, bare;
  db_split_table_name(inst, index->owner, vyr::core::wstr(index->index_name), &owner, &bare);
  int rc = call(inst, u"vyr_xmlidx_ins", u"(?, ?, ?, ?)",
                {routine_wide(owner), routine_wide(bare), routine_int(index->index_type),
                 routine_wide(vyr::core::wstr(index->description))},
                index_id);
  if (rc == kDuplicateIndex || inst->common.xerr.dbms_code == kDuplicateIndex) rc = QO_XML_INDEX_EXISTS;
  return rc;
}

int def_delete(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& index) {
  return call(inst, u"vyr_xmlidx_del", u"(?, ?)", {routine_wide(owner), routine_wide(index)});
}

const vyr::cli::XmlIndexPolicy& alter_policy() {
  static const vyr::cli::XmlIndexPolicy p = [] {
    vyr::cli::XmlIndexPolicy q = db_xml_index_policy();
    q.def_update = def_update;
    q.tags_update = tags_update;
    q.tags_insert = tags_insert;
    q.tags_remove = tag_rows_remove;
    q.column_tags_remove = column_tags_remove;
    q.def_insert = def_insert;
    q.def_delete = def_delete;
    q.redo_delete = [](DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column) {
      return u"DELETE FROM " + db_xml_column_tables(inst, column, nullptr).idx +
             u" WHERE tag_id NOT IN ( SELECT tag_id FROM " + db_make_system_table_name(inst, u"vyr_xml_index_tags") +
             u" WHERE index_id= ?)";
    };
    return q;
  }();
  return p;
}

// Every tag name is checked (and logged) before anything reaches the catalogue.
int check_tag_names(DB_INSTANCE* inst, const DB_XMLINDEX_INFO& index) {
  int rc = 0;
  for (int32_t i = 0; i < index.tag_count; ++i) {
    const VYRWCHAR* name = index.tags[i].tag_name;
    if (vyr::core::wlen(name) <= kTagNameChars) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d) - Invalid tag name: << %U >>\n",
                     int(QO_XML_TAG_NAME_TOO_LONG), name);
    rc = QO_XML_TAG_NAME_TOO_LONG;
  }
  return rc;
}

}  // namespace

int db_xml_index_in_unit(DB_INSTANCE* inst, const std::function<int(const vyr::cli::XmlIndexPolicy&)>& body) {
  XmlCatalogueUnit unit(inst);
  int rc = 0;
  {
    UnitScope scope(inst, &unit);
    rc = body(alter_policy());
  }
  return unit.finish(rc);
}

int db_xml_check_index_tag_names(DB_INSTANCE* inst, const DB_XMLINDEX_INFO& index) {
  return check_tag_names(inst, index);
}

}  // namespace vyr::informix

extern "C" {

int DB_xml_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index,
                       const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex, const DB_REGINFO*) {
  using namespace vyr::informix;
  if (reindex) *reindex = 0;
  if (!inst || !column || !index || !old_index || !reindex) return QO_INVALID_POINTER;
  if ((index->tag_count > 0 && !index->tags) || (old_index->tag_count > 0 && !old_index->tags))
    return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (int rc = check_tag_names(inst, *index)) return rc;
    // The new tags' ids come back only with a change that stands.
    std::vector<DB_XMLINDEX_TAG> before(index->tags, index->tags + index->tag_count);
    const int32_t index_id = index->index_id;
    XmlCatalogueUnit unit(inst);
    int rc = 0;
    {
      UnitScope scope(inst, &unit);
      rc = vyr::cli::db_xml_alter_index(alter_policy(), inst, column, index, old_index, redo, reindex);
    }
    rc = unit.finish(rc);
    // The cached tags are the old ones: the next read takes the column's index again.
    if (rc == 0) db_xml_cache_drop(inst, column->column_id);
    if (rc) {
      *reindex = 0;
      std::copy(before.begin(), before.end(), index->tags);
      index->index_id = index_id;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
