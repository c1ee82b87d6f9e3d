// An XML index changed in place: the definition keeps its id, tags that left or changed
// kind lose their definitions and index rows, new ones are defined, kept ones take a new
// alias or description. Every change runs in the caller's transaction, so that the
// column's alteration mark and the rows it stands for commit or roll back together.
#include <cstring>
#include <string>
#include <vector>

#include <cstdlib>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
#include "vyr/reginfo.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_index_diff.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

using namespace vyr::ora;

namespace {

using Text = std::u16string;

// Handed to the tag diff as both of its comparers, so TITLE and title compare equal there.
bool same_text_nocase(const VYRWCHAR* a, const VYRWCHAR* b) {
  return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b));
}

// Stores a new name and description under the unchanged id. An empty description is sent as NULL
// through indicator -1. The binds point into the local strings, which therefore have to outlive
// the run.
int32_t S_update_index_definition(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name, const VYRWCHAR* description) {
  Text upper = vyr::core::wstr(name);
  // Folds only the letters a to z, and only in the first 32 units: roads_ix becomes ROADS_IX,
  // while an accented letter or a later unit keeps its form.
  for (size_t i = 0; i < upper.size() && i < 32; ++i)
    if (upper[i] >= u'a' && upper[i] <= u'z') upper[i] = char16_t(upper[i] - u'a' + u'A');
  Text d = vyr::core::wstr(description);
  int16_t d_ind = d.empty() ? -1 : 0;
  // Lengths are in bytes and count the closing NUL that data() guarantees: a name of 5 units gives
  // (5 + 1) * 2 = 12.
  const OraPackageBind binds[] = {
      {":index_id", &index_id, sizeof index_id, SQLT_INT},
      {":index_name", upper.data(), int32_t((upper.size() + 1) * 2), SQLT_STR},
      {":description", d.data(), int32_t((d.size() + 1) * 2), SQLT_STR, &d_ind},
  };
  return db_xml_procedure_run(inst, db_xml_indexes_update_block(inst->admin_schema), binds,
                              "xml_util.xml_indexes_def_update", inst->admin_schema);
}

// Runs the block once per tag and stops at the first failure; tags already changed stay so until
// the caller rolls back. The block carries no tag id, so a tag is addressed by index id and name.
int32_t S_update_index_tags(DB_INSTANCE* inst, const std::vector<DB_XMLINDEX_TAG>& tags, int32_t index_id) {
  const Text block = db_xml_index_tags_update_block(inst->admin_schema);
  for (const DB_XMLINDEX_TAG& t : tags) {
    Text name = vyr::core::wstr(t.tag_name), d = vyr::core::wstr(t.description);
    // Alias 0 stands for no alias and is sent as NULL; S_xmlindex_get_tags turns that NULL back
    // into 0.
    int16_t alias_ind = t.tag_alias == 0 ? -1 : 0, d_ind = d.empty() ? -1 : 0;
    int32_t idx = index_id, alias = t.tag_alias, excluded = t.is_excluded;
    const OraPackageBind binds[] = {
        {":index_id", &idx, sizeof idx, SQLT_INT},
        {":tag_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR},
        {":alias", &alias, sizeof alias, SQLT_INT, &alias_ind},
        {":description", d.data(), int32_t((d.size() + 1) * 2), SQLT_STR, &d_ind},
        {":is_excluded", &excluded, sizeof excluded, SQLT_INT},
    };
    if (int32_t rc = db_xml_procedure_run(inst, block, binds, "xml_util.xml_tags_def_update", inst->admin_schema))
      return rc;
  }
  return 0;
}

// The index rows of the leaving tags, then their definitions; with every tag leaving,
// the index table is emptied whole instead.
int32_t S_delete_index_tags(DB_INSTANCE* inst, std::vector<int32_t> ids, const DB_XMLCOLUMN_INFO* column, int32_t index_id,
                    bool all) {
  // The caller passes at least one id, taken from the old index's tags. When only some tags go,
  // their rows leave before their definitions, so a failure on the rows ends the call with the
  // definitions untouched.
  const Text idx = db_make_xml_idx_table_name(column->column_id, nullptr);
  uint32_t used = uint32_t(ids.size());
  if (!all) {
    // PL/SQL arrays count from 1: for ids 4, 9 and 12 the range is 1 to 3 and :tagid(1) is 4.
    // FORALL hands the whole set over at once instead of one statement per tag.
    int32_t start = 1, end = int32_t(ids.size());
    const Text block = u"DECLARE BEGIN /* Wendal plsql */ FORALL indx IN:start .. :end DELETE FROM " + idx +
                       u" WHERE tag_id = :tagid(indx); EXCEPTION WHEN OTHERS THEN RAISE; END; ";
    DB_VYA vya;
    db_vya_init(inst, &vya);
    // One place each for :start, :end and :tagid, set before the statement is prepared.
    vya.bind_count = 3;
    int32_t rc = db_vya_prepare_stmt(&vya, block.c_str());
    if (rc == 0) rc = db_vya_bind_by_name(&vya, ":start", &start, sizeof start, SQLT_INT, nullptr, nullptr);
    if (rc == 0) rc = db_vya_bind_by_name(&vya, ":end", &end, sizeof end, SQLT_INT, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_bind_array_of_struct(&vya, ":tagid", ids.data(), sizeof(int32_t), SQLT_INT, nullptr, nullptr,
                                       uint32_t(ids.size()), &used, 0, nullptr);
    // The execute count is 1 whatever the number of ids, since the FORALL range walks the array.
    if (rc == 0) rc = db_vya_execute(&vya, 1);
    // The block raises its exception again, so a DBMS failure shows as a positive code. The error
    // is read before db_vya_free lets go of the statement.
    if (rc > 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &vya);
      db_instance_set_dbms_error(inst, &e);
    }
    db_vya_free(&vya);
    if (rc != 0) return QO_DB_IO_ERROR;
  }
  int32_t idx_id = index_id;
  // The ids go over as one array, so a single run removes all the definitions.
  const OraPackageBind binds[] = {
      {":index_id", &idx_id, sizeof idx_id, SQLT_INT},
      {":tag_list", ids.data(), sizeof(int32_t), SQLT_INT, nullptr, nullptr, uint32_t(ids.size()), &used},
  };
  if (int32_t rc = db_xml_procedure_run(inst, db_xml_index_tags_delete_block(inst->admin_schema), binds,
                                        "xml_util.xml_tags_def_delete", inst->admin_schema))
    return rc;
  if (!all) return 0;
  // TRUNCATE would commit the caller's transaction: the rows go by DELETE.
  const Text clear = u"DELETE FROM " + idx;
  // 942 is Oracle's code for a table or view that does not exist. Without an index table there are
  // no rows to clear, so it counts as success.
  const int32_t ora = db_execute_immediate(inst, clear.c_str(), 0, kExecDefault);
  return ora == 0 || ora == 942 ? 0 : QO_DB_IO_ERROR;
}

// The names of the XML indexes the DBMS keeps on a table of the current user, up to 100.
int32_t S_get_native_xml_indexes(DB_INSTANCE* inst, const Text& table, std::vector<Text>* names) {
  names->clear();
  OraCursor c;
  // The dictionary view keeps names without quotes, so they come off both values before the
  // comparison.
  const Text owner = db_strip_identifier_quotes(inst->current_user);
  const Text bare = db_strip_identifier_quotes(table);
  int rc = c.prepare(inst, nullptr,
                     u"SELECT INDEX_NAME FROM USER_XML_INDEXES WHERE TABLE_NAME = UPPER(:table_name) AND TABLE_OWNER = "
                     u"UPPER(:owner)");
  if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = c.execute();
  // execute already stands on the first row, so each pass reads and then fetches. QO_NO_MORE_ROWS
  // comes from execute when there is no row at all, or from fetch after the last one.
  while (rc == 0 && names->size() < 100) {
    VYRWCHAR name[129] = {};
    int ind = 0;
    if ((rc = c.getWString(1, &ind, name, 129)) != 0) break;
    names->emplace_back(name);
    rc = c.fetch();
  }
  return rc == 0 || rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR;
}

// A native column with an index gets the DBMS's XML index when its table has none, named
// after the registration and the column's place among the table's XML columns; one
// without an index loses the table's XML indexes.
int32_t S_sync_native_xml_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                const DB_REGINFO* reg) {
  // The registration supplies the table's name and the number in the index name, so this path
  // cannot do without it.
  if (!reg) return QO_INVALID_POINTER;
  const Text table = db_make_two_part_name(reg->owner, reg->table_name);
  std::vector<Text> names;
  if (int32_t rc = S_get_native_xml_indexes(inst, reg->table_name, &names)) return rc;
  if (names.empty() && index) {
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (int rc = DB_table_describe(inst, table.c_str(), reg, &count, &defs)) return rc;
    // Only XML columns are counted: with columns ID, DOC and NOTE, the last two XML, NOTE has
    // position 1. Under registration 57 its index is then b_xml_idx1_57_1.
    int32_t position = -1, xml_columns = 0;
    for (int16_t i = 0; i < count; ++i) {
      if (defs[i].type != DB_CT_XML) continue;
      if (vyr::core::wequal_nocase(vyr::core::wstr(defs[i].name), vyr::core::wstr(column->column_name)))
        position = xml_columns;
      ++xml_columns;
    }
    // Released before the position is tested, so that the return for a column not found does not
    // lose the array.
    std::free(defs);
    if (position < 0) return QO_NOT_XML_COLUMN;
    // The name checked as an identifier: it reaches the DDL.
    Text name;
    if (int rc = db_identifier_part(column->column_name, kColumnPartUnits, &name)) return rc;
    if (int rc = db_ddl_name_check(name)) return rc;
    // Oracle commits around DDL: whatever the caller has pending is committed here, and the new
    // index does not go away with a rollback.
    return db_xml_ddl(inst, u"CREATE INDEX b_xml_idx1_" + vyr::common::db_decimal(reg->registration_id) + u"_" +
                                vyr::common::db_decimal(position) + u" ON " + table + u" (" + name +
                                u") INDEXTYPE IS XDB.XMLINDEX ");
  }
  // Each drop is a DDL statement of its own; a failure ends the loop with the earlier indexes
  // already gone.
  if (!names.empty() && !index)
    for (const Text& n : names)
      if (int rc = db_xml_ddl(inst, u"DROP INDEX " + db_quote_identifier(n))) return rc;
  return 0;
}

}  // namespace

extern "C" {

// Checks ownership, kind and sharing before it writes anything, then applies the difference
// between the two tag lists. After an error the caller has to roll back, as earlier steps may have
// been carried out.
int DB_xml_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index,
                       const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex,
                       const DB_REGINFO* registration) {
  // Set ahead of the checks, so that an early return leaves 0 and not a stale value.
  if (reindex) *reindex = 0;
  if (!inst || !column || !index || !old_index || !reindex) return QO_INVALID_POINTER;
  if ((index->tag_count > 0 && !index->tags) || (old_index->tag_count > 0 && !old_index->tags))
    return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // An empty owner skips this check; otherwise quotes and letter case do not matter.
    if (index->owner[0] &&
        !vyr::core::wequal_nocase(db_strip_identifier_quotes(index->owner), db_strip_identifier_quotes(inst->current_user)))
      return QO_NOT_XML_INDEX_OWNER;
    // A native column's index belongs to the DBMS; it has no tags of the engine's.
    if (column->xflags & DB_XML_NATIVE) return S_sync_native_xml_index(inst, column, index, registration);
    // A shared definition does not become a column's own in place, nor the reverse.
    if ((index->index_type == DB_XML_INDEX_SHARED) != (old_index->index_type == DB_XML_INDEX_SHARED))
      return QO_XML_INDEX_TYPE_CHANGE;
    const Text owner = db_strip_identifier_quotes(inst->current_user);
    const Text name = db_strip_identifier_quotes(Text(old_index->index_name));
    bool in_use = false;
    // Asked under the old name, since the catalog does not know the new one yet. An index that two
    // or more columns use is refused, as the change would reach the other columns too.
    if (int32_t rc = S_xmlindex_in_use(inst, owner, name, &in_use)) return rc;
    if (in_use) return QO_XML_INDEX_SHARED;
    index->index_id = old_index->index_id;
    // The diff holds positions, not tags: inserted and updated count into index->tags, removed
    // into old_index->tags.
    const vyr::common::XmlIndexTagDiff d =
        vyr::common::db_xml_index_tag_diff(*index, *old_index, redo != 0, same_text_nocase, same_text_nocase);
    // A kept tag's rows stay as they are: it comes back with tag id 0.
    std::vector<bool> inserted(size_t(index->tag_count), false);
    for (size_t i : d.inserted) inserted[i] = true;
    std::vector<DB_XMLINDEX_TAG> updates;
    for (size_t i : d.updated) updates.push_back(index->tags[i]);
    for (int32_t i = 0; i < index->tag_count; ++i)
      if (!inserted[size_t(i)]) index->tags[i].tag_id = 0;
    int32_t rc = 0;
    // Compared exactly, unlike the tags, so a change of letter case alone also rewrites the
    // definition.
    if (vyr::core::wstr(index->index_name) != vyr::core::wstr(old_index->index_name) ||
        vyr::core::wstr(index->description) != vyr::core::wstr(old_index->description))
      rc = S_update_index_definition(inst, index->index_id, index->index_name, index->description);
    if (rc == 0 && !updates.empty()) rc = S_update_index_tags(inst, updates, old_index->index_id);
    // Old tags go before new ones come, so a tag that changed kind does not stand twice under its
    // name.
    if (rc == 0 && !d.removed.empty()) {
      std::vector<int32_t> ids;
      for (size_t k : d.removed) ids.push_back(old_index->tags[k].tag_id);
      // With 3 old tags, 3 removed and none inserted, the whole table is cleared. If one is
      // inserted as well, the 3 go by tag id.
      const bool all = int32_t(d.removed.size()) == old_index->tag_count && d.inserted.empty();
      rc = S_delete_index_tags(inst, std::move(ids), column, old_index->index_id, all);
    }
    if (rc == 0 && !d.inserted.empty()) {
      std::vector<DB_XMLINDEX_TAG> added;
      for (size_t i : d.inserted) added.push_back(index->tags[i]);
      rc = S_insert_index_tags(inst, int32_t(added.size()), added.data(), old_index->index_id);
      // Hands the ids back to the caller's array: with inserted positions 1 and 3, added[0]
      // belongs to tags[1] and added[1] to tags[3].
      for (size_t j = 0; j < d.inserted.size() && rc == 0; ++j) index->tags[d.inserted[j]].tag_id = added[j].tag_id;
    }
    if (rc == 0) *reindex = d.reindex() ? 1 : 0;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The rows of tags no longer in the column's index go; the caller's transaction keeps
// them until it commits.
int DB_xml_redo_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO*) {
  if (!inst || !column) return QO_INVALID_POINTER;
  // Without an index id, or with a native column, there are no rows of the engine's to tidy.
  if (column->index_id <= 0 || (column->xflags & DB_XML_NATIVE)) return 0;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    int32_t index_id = column->index_id;
    // With tags 4 and 9 defined, rows of tag 7 go. If the index has no tags left, the subquery is
    // empty, NOT IN holds for each row and the table is emptied.
    const Text sql = u"DELETE FROM " + db_make_xml_idx_table_name(column->column_id, nullptr) +
                     u" WHERE tag_id NOT IN ( SELECT tag_id FROM " + db_make_xml_index_tags_table_name(inst) +
                     u" WHERE index_id=:indexid)";
    DB_VYA vya;
    db_vya_init(inst, &vya);
    vya.bind_count = 1;
    int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
    if (rc == 0) rc = db_vya_bind_by_name(&vya, ":indexid", &index_id, sizeof index_id, SQLT_INT, nullptr, nullptr);
    int32_t ora = 0;
    if (rc == 0) {
      rc = db_vya_execute(&vya, 1);
      if (rc != 0) ora = inst->common.xerr.dbms_code;
    } else if (rc > 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &vya);
      db_instance_set_dbms_error(inst, &e);
    }
    db_vya_free(&vya);
    if (rc == 0 || ora == 942) {
      vyr_xerr_clear(&inst->common.xerr);
      return 0;
    }
    return rc == QO_TABLE_NOEXIST ? 0 : QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
