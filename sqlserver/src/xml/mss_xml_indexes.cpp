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
#include "vyr/cli/xml/xml_index_defs.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xml_index_diff.h"
#include "vyr/common/xml_index_tag_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

// Short name for the direction entry of the parameter tables below, which hold type, size and
// direction for each parameter.
constexpr int32_t xi_kIn = kParamInput;
// SQL Server's native error for a duplicate key in a unique index; db_sp_xmlindexes_def_insert
// translates it into QO_XML_INDEX_EXISTS.
constexpr int32_t xi_kDuplicateKey = 2601;
constexpr int32_t xi_kTagGrowth = 10;

// The shared code reads definition rows from this list, so the order of the columns has to agree
// with it. The FROM clause is added in xml_index_policy.
const char16_t xi_kSelectList[] = u"SELECT index_id, owner, index_name,        index_type, description";

// Builds an ODBC call escape: 3 parameters without a return value give "{ call name (?, ?, ?) }",
// and a return value puts "? = " before call. params must be at least 1, because the opening
// parenthesis comes with the first marker. The return marker is not counted in params.
std::u16string xi_call(DB_INSTANCE* inst, const char16_t* name, int params, bool returns) {
  std::u16string s = returns ? u"{ ? = call " : u"{ call ";
  s += db_make_systab_name(inst, name);
  for (int i = 0; i < params; ++i) s += i ? u", ?" : u" (?";
  return s + u") }";
}

std::u16string xi_indexes_table(DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_xml_indexes"); }

// "name" or "owner.name", the owner the current user by default.
int xi_split_name(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* index) {
  // Outputs are written only after a successful parse, and as bare parts, since they are bound as
  // values and compared with stored names instead of being placed in SQL text.
  TableNameParts parts;
  int rc = db_parse_table_name(inst, vyr::core::wstr(name), vyr::core::wstr(inst->current_user), false, &parts);
  if (rc) return rc;
  *owner = db_bare_part(parts.owner);
  *index = db_bare_part(parts.table);
  return 0;
}

}  // namespace

// Creates the definition row alone; its tags follow through db_sp_xmlindextags_def_insert, which
// needs the id returned here. Each step runs only while rc is 0, so *index_id is written only
// after a successful execute.
int db_sp_xmlindexes_def_insert(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, int32_t* index_id) {
  const int32_t spec[] = {DB_CT_NSTRING, 32, xi_kIn, DB_CT_NSTRING, 32, xi_kIn,
                          DB_CT_INTEGER, 4,  xi_kIn, DB_CT_STRING,  64, xi_kIn};
  // The fourth parameter is declared as DB_CT_STRING, so the wide description is narrowed first.
  // The string is a named local because its characters must stay valid until execute has read
  // them.
  const std::string description = vyr::core::narrow(vyr::core::wstr(index->description));
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallReturningWithDirections(inst, nullptr, xi_call(inst, u"VYR_xml_indexes_def_insert", 4, true),
                                                     4, spec, kCursorPrimaryDefault);
  // Numbering starts at the first argument in parentheses; the return value is read separately
  // with getReturnValue.
  if (rc == 0) rc = cursor.setWString(1, 0, index->owner);
  if (rc == 0) rc = cursor.setWString(2, 0, index->index_name);
  if (rc == 0) rc = cursor.setInt(3, 0, index->index_type);
  if (rc == 0) rc = cursor.setString(4, 0, description.c_str());
  if (rc == 0) rc = cursor.execute();
  // The native code is looked at only when a step failed, so a value left in the error record by
  // an earlier call cannot turn a success into a duplicate.
  if (rc != 0 && inst->common.xerr.dbms_code == xi_kDuplicateKey) return QO_XML_INDEX_EXISTS;
  if (rc == 0) rc = cursor.getReturnValue(index_id);
  return rc;
}

// Addresses the row by id and writes both name and description, so a caller that changes only one
// must pass the present value of the other.
int db_sp_xmlindexes_def_update(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name,
                                const VYRWCHAR* description) {
  const int32_t spec[] = {DB_CT_INTEGER, 4, xi_kIn, DB_CT_NSTRING, 32, xi_kIn, DB_CT_NSTRING, 64, xi_kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(inst, nullptr, xi_call(inst, u"VYR_xml_indexes_def_update", 3, false), 3,
                                            spec, kCursorPrimaryDefault);
  if (rc == 0) rc = cursor.setInt(1, 0, index_id);
  if (rc == 0) rc = cursor.setWString(2, 0, name);
  // A null or empty description is stored as NULL through the indicator 1; the pointer handed over
  // is still a valid empty string.
  if (rc == 0) rc = cursor.setWString(3, description && description[0] ? 0 : 1, description ? description : u"");
  return rc == 0 ? cursor.execute() : rc;
}

// Takes the tags as writable because their ids come from the database. After a failure the entries
// before the failing one keep their new ids, and a count of 0 makes no call and returns 0.
int db_sp_xmlindextags_def_insert(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id) {
  const int32_t spec[] = {DB_CT_INTEGER, 4,    xi_kIn, DB_CT_NSTRING, 1024, xi_kIn, DB_CT_INTEGER, 4,  xi_kIn,
                          DB_CT_INTEGER, 4,    xi_kIn, DB_CT_NSTRING, 64,   xi_kIn, DB_CT_INTEGER, 4,  xi_kIn};
  const std::u16string sql = xi_call(inst, u"VYR_xml_index_tags_def_insert", 6, true);
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    DB_XMLINDEX_TAG& t = tags[i];
    // A fresh cursor for each tag, so the return value read below belongs to this tag's call
    // alone.
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareCallReturningWithDirections(inst, nullptr, sql, 6, spec, kCursorPrimaryDefault);
    if (rc == 0) rc = vyr::common::db_xmlindex_tag_insert_run(cursor, index_id, t);
    if (rc == 0) rc = cursor.getReturnValue(&t.tag_id);
  }
  return rc;
}

// Changes existing tag rows, so the tags stay const and no return value is read. It has one
// integer parameter fewer than the insert, and its rows are bound by db_xmlindex_tag_row_run,
// whose order the table below must match.
int db_sp_xmlindextags_def_update(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags, int32_t index_id) {
  const int32_t spec[] = {DB_CT_INTEGER, 4,  xi_kIn, DB_CT_NSTRING, 1024, xi_kIn, DB_CT_INTEGER, 4, xi_kIn,
                          DB_CT_NSTRING, 64, xi_kIn, DB_CT_INTEGER, 4,    xi_kIn};
  const std::u16string sql = xi_call(inst, u"VYR_xml_index_tags_def_update", 5, false);
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareCallWithDirections(inst, nullptr, sql, 5, spec, kCursorPrimaryDefault);
    if (rc == 0) rc = vyr::common::db_xmlindex_tag_row_run(cursor, index_id, tags[i]);
  }
  return rc;
}

namespace {

// The tag rows of a definition by their ids, eight a call; with an index-values table
// their values go from it first (all of it with truncate).
int xi_remove_tags(DB_INSTANCE* inst, int32_t index_id, int32_t count, const DB_XMLINDEX_TAG* tags,
                   const std::u16string* idx_table, bool truncate) {
  // The batch size is fixed by the SQL: the procedure takes an index id and eight tag ids, and the
  // DELETE has eight markers. Changing it means changing the 9 in the call and the marker list
  // too.
  constexpr int16_t kBatch = 8;
  const bool values_too = idx_table != nullptr;
  // Truncating has a meaning only for a values table, so without one the flag is cleared and
  // run_batch needs no further test.
  if (!values_too) truncate = false;
  const std::u16string idx = values_too ? *idx_table : std::u16string();
  // Nine parameters of three entries each, 27 in all, each an input integer of 4 bytes.
  int32_t spec[3 * (kBatch + 1)];
  for (int i = 0; i <= kBatch; ++i) spec[3 * i] = DB_CT_INTEGER, spec[3 * i + 1] = 4, spec[3 * i + 2] = xi_kIn;
  vyr::odbc::CliCursor procedure, values;
  int rc = procedure.prepareCallWithDirections(inst, nullptr, xi_call(inst, u"VYR_xml_index_tags_def_delete", 9, false),
                                               kBatch + 1, spec, kCursorPrimaryDefault);
  if (rc == 0) rc = procedure.setInt(1, 0, index_id);
  // The DELETE is prepared only when values are removed by tag; with truncate or without a table
  // the second cursor stays unused, and run_batch repeats this condition before touching it.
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
      // Each marker must have a value even in a short batch. With ids 41 and 42 the slots hold 41,
      // 42 and six times -1.
      const int32_t id = k < used ? ids[k] : -1;
      if (values_too && !truncate) r = values.setInt(int16_t(k + 1), 0, id);
      // The same id goes to marker k+1 of the DELETE and k+2 of the procedure, whose first
      // parameter is the index id.
      if (r == 0) r = procedure.setInt(int16_t(k + 2), 0, id);
    }
    if (r == 0 && values_too && !truncate) r = values.execute();
    // The table is emptied once, in the last batch, and before that batch's tag rows are deleted.
    // With more than eight tags the earlier batches have by then removed their tag rows.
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
    // A full batch is sent only when another tag arrives, so the last one is always left for the
    // call after the loop. With 10 tags, eight go at the ninth and two at the end; with 8 tags the
    // loop sends nothing.
    if (used == kBatch) {
      rc = run_batch(batch, used, false);
      used = 0;
    }
    batch[used++] = tags[i].tag_id;
  }
  // Runs even with no tags, which is what lets a truncate without any listed tag still empty the
  // table.
  if (rc == 0) rc = run_batch(batch, used, true);
  return rc;
}

}  // namespace

// Ties the batch delete to one column: column id 12 gives the table vyr_xml_idx12, and the tag
// rows are those of the column's own index_id.
int db_xml_remove_index_tags(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags,
                             const DB_XMLCOLUMN_INFO* column, bool truncate) {
  // The name carries no owner, so it is resolved for the connected user.
  const std::u16string idx = u"vyr_xml_idx" + vyr::core::widen(std::to_string(column->column_id));
  return xi_remove_tags(inst, column->index_id, count, tags, &idx, truncate);
}

namespace {

// Supplies the SQL Server statements and procedures that the shared definition code calls. The
// entries are matched by position, so their order must follow XmlIndexPolicy; the object is built
// on first use and keeps no instance.
const vyr::cli::XmlIndexPolicy& xml_index_policy() {
  static const vyr::cli::XmlIndexPolicy policy{
      [](DB_INSTANCE* inst) { return std::u16string(xi_kSelectList) + u" FROM " + xi_indexes_table(inst); },
      [](DB_INSTANCE* inst) {
        // The shared code reads these columns by position, and ordering by tag_id makes repeated
        // reads return the tags in the same order.
        return u"SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM " +
               db_make_systab_name(inst, u"VYR_xml_index_tags") + u"     WHERE index_id = ? ORDER BY tag_id";
      },
      [](DB_INSTANCE* inst) {
        // Markers are owner, then name. If no definition matches, the inner SELECT yields NULL,
        // the comparison is true for no row and the count is 0, so an unknown index reads as
        // unused.
        return u"SELECT COUNT(*) FROM " + db_make_systab_name(inst, u"VYR_xml_columns") +
               u" WHERE index_id = (SELECT index_id FROM " + xi_indexes_table(inst) +
               u"    WHERE owner = ? AND index_name = ?)";
      },
      [](DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column) {
        // Clears values whose tag is no longer in the definition. It depends on the tag rows as
        // they stand, so it has an effect only after those rows have been deleted. The one marker
        // is the index id.
        return u"DELETE FROM vyr_xml_idx" + vyr::core::widen(std::to_string(column.column_id)) +
               u" WHERE tag_id NOT IN (SELECT tag_id FROM " + db_make_systab_name(inst, u"VYR_xml_index_tags") +
               u" WHERE    index_id = ?)";
      },
      xi_split_name,
      [](DB_INSTANCE* inst) -> const VYRWCHAR* { return inst->current_user; },
      [](DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b); },
      db_sp_xmlindexes_def_insert,
      db_sp_xmlindexes_def_update,
      [](DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& index) {
        // Deletes the definition by owner and name instead of by id; both strings belong to the
        // caller and outlive the execute below.
        const int32_t spec[] = {DB_CT_NSTRING, 32, xi_kIn, DB_CT_NSTRING, 32, xi_kIn};
        vyr::odbc::CliCursor cursor;
        int rc = cursor.prepareCallWithDirections(inst, nullptr, xi_call(inst, u"VYR_xml_indexes_def_delete", 2, false),
                                                  2, spec, kCursorPrimaryDefault);
        if (rc == 0) rc = cursor.setWString(1, 0, owner.c_str());
        if (rc == 0) rc = cursor.setWString(2, 0, index.c_str());
        return rc == 0 ? cursor.execute() : rc;
      },
      db_sp_xmlindextags_def_insert,
      db_sp_xmlindextags_def_update,
      [](DB_INSTANCE* inst, int32_t index_id, int32_t count, const DB_XMLINDEX_TAG* tags) {
        // No values table is given, so only tag rows are deleted: this form serves a definition
        // that is not tied to a particular column.
        return xi_remove_tags(inst, index_id, count, tags, nullptr, false);
      },
      db_xml_remove_index_tags,
  };
  return policy;
}

}  // namespace

// The functions from here on add only this database's policy; order of steps, checks and cleanup
// are in the shared code, so a change there reaches them without an edit here.
int db_xmlindex_get_tags(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
  return vyr::cli::db_xmlindex_get_tags(xml_index_policy(), inst, index_id, index);
}

int db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
  return vyr::cli::db_xmlindex_get_info_by_id(xml_index_policy(), inst, index_id, index);
}

int db_xmlindex_using_columns(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name,
                              int32_t* count) {
  return vyr::cli::db_xmlindex_using_columns(xml_index_policy(), inst, owner, name, count);
}

int db_xmlindex_in_use(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name, bool* in_use) {
  return vyr::cli::db_xmlindex_in_use(xml_index_policy(), inst, owner, name, in_use);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The registration is not needed, since the policy derives the values table's name from the column
// id alone.
int DB_xml_redo_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO*) {
  return vyr::cli::db_xml_redo_alter_index(xml_index_policy(), inst, column);
}

int DB_xmlindex_create(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  return vyr::cli::db_xmlindex_create(xml_index_policy(), inst, index);
}

int DB_xmlindex_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_xmlindex_delete(xml_index_policy(), inst, name);
}

int DB_xmlindex_alter(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  return vyr::cli::db_xmlindex_alter(xml_index_policy(), inst, index);
}

// As with the redo, the registration goes unused. The shared code receives both the new and the
// old definition, and reindex carries its answer back to the caller.
int DB_xml_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index,
                       const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex, const DB_REGINFO*) {
  return vyr::cli::db_xml_alter_index(xml_index_policy(), inst, column, index, old_index, redo, reindex);
}

int DB_xmlindex_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out) {
  return vyr::cli::db_xmlindex_get_info(xml_index_policy(), inst, name, out);
}

int DB_xmlindex_get_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list) {
  return vyr::cli::db_xmlindex_get_list(xml_index_policy(), inst, count, list);
}

}  // extern "C"
