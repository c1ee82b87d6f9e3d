/*
 * Reads the index, CHECK constraint and XML index definitions of one table from the catalogue and
 * replays them as DDL on another. In each path the whole list is read first, then the statements
 * run one by one, and the first error that is not tolerated ends the loop; copies already made
 * stay in place. All index names go through db_copy_index_name with the caller's kind, so separate
 * steps agree on a copy's name: the clustered step can replace a plain copy, and a secondary XML
 * index can name its primary. Nothing is kept between calls; the XML list travels from reader to
 * writer through the caller.
 */
#include "schema/mss_index_copies.h"

#include <string>
#include <vector>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "schema/mss_table_index.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kCopyAdds = 1;
constexpr int32_t kCopyHistory = 3;
constexpr size_t kConstraintNameLimit = 128;
constexpr size_t kXmlColumnChars = 31;

// Names are matched by db_compare_names rather than by plain string equality, so the connection
// decides what counts as the same name. An empty list matches nothing.
bool listed_name(DB_INSTANCE* inst, const std::vector<Text>& names, const VYRWCHAR* name) {
  for (const Text& n : names)
    if (db_compare_names(inst, n.c_str(), name) == 0) return true;
  return false;
}

// The letter must be an upper-case ASCII one: adding 32 gives its lower-case form, as 'V' (86)
// gives 'v' (118). Empty or longer text never matches.
bool same_letter(const Text& a, char16_t letter) {
  return a.size() == 1 && (a[0] == letter || a[0] == char16_t(letter + 32));
}

}  // namespace

// An unchanged name is legal on the companion because SQL Server wants index names unique per
// table, not per schema.
Text db_copy_index_name(std::u16string_view index, int32_t kind) {
  if (kind == kCopyAdds) return db_make_adds_index_name(index);
  if (kind == kCopyHistory) return db_make_history_index_name(index);
  return Text(index);
}

int db_table_duplicate_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                               const std::vector<Text>& excluded, bool allow_unique, const std::vector<Text>& allowed,
                               const VYRWCHAR* keyword, int32_t kind) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  int rc = db_table_get_index_list(inst, source, &count, &list, nullptr);
  // A source without indexes is no error: the loop sees a count of 0 and the function returns 0.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    const DB_INDEX_DESC& d = list[i];
    // Exclusion is tested before uniqueness, so an excluded unique index is skipped and cannot
    // fail the whole call.
    if (listed_name(inst, excluded, d.index_name)) continue;
    if (d.unique && !listed_name(inst, allowed, d.index_name) && !allow_unique) {
      rc = QO_UNIQUE_INDEX_NOT_COPIED;
      // Leaves by break, not return, because the descriptions must still be freed below.
      break;
    }
    Text columns;
    for (int16_t k = 0; k < d.column_count; ++k) columns += (k ? u"," : u"") + vyr::core::wstr(d.column_names[k]);
    const Text name = db_copy_index_name(vyr::core::wstr(d.index_name), kind);
    // The copies are never unique: the companion keeps several rows of one key.
    int r = 0;
    // At most three tries, and a further one only after a lost connection that db_reconnect
    // restored. Any other result, success included, ends the loop at once; if reconnecting fails,
    // r still holds the lost connection and becomes the return code.
    for (int attempt = 0; attempt < 3; ++attempt) {
      r = DB_table_create_index(inst, target, name.c_str(), columns.c_str(), 0, keyword, kind);
      if (r != QO_DB_CONNECTION_LOST || db_reconnect(inst) != 0) break;
    }
    if (r == QO_INDEX_EXISTS) {
      MUB_print_vyrerr(inst->common.log, 0,
                       "Unable to duplicate index %s for table %s onto table %s because index %s already exists.\n",
                       vyr::core::narrow(vyr::core::wstr(d.index_name)).c_str(),
                       vyr::core::narrow(vyr::core::wstr(source)).c_str(),
                       vyr::core::narrow(vyr::core::wstr(target)).c_str(), vyr::core::narrow(name).c_str());
      continue;
    }
    rc = r;
  }
  db_free_index_descriptions(count, list);
  return rc;
}

int S_get_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<CHECK_CONSTRAINT>* out) {
  out->clear();
  Text schema;
  if (int rc = db_get_schema_name(inst, &schema)) return rc;
  // The schema is compared as a bound value with INFORMATION_SCHEMA, which stores bare names, so a
  // quoted form would match no row.
  schema = db_unquote_name(schema);
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  // The names are bound: a quote in a table name stays part of the name.
  int rc = db_cursor_prepare(
      st, inst,
      u"\t  SELECT c.CONSTRAINT_NAME, c.CHECK_CLAUSE\t  FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS c INNER JOIN         "
      u"INFORMATION_SCHEMA.TABLE_CONSTRAINTS t     ON (c.CONSTRAINT_NAME = t.CONSTRAINT_NAME) AND       "
      u"(c.CONSTRAINT_SCHEMA = t.CONSTRAINT_SCHEMA) AND       (c.CONSTRAINT_CATALOG = t.CONSTRAINT_CATALOG)     "
      u"WHERE t.TABLE_CATALOG = ? AND           t.TABLE_SCHEMA = ? AND\t        t.TABLE_NAME = ? and "
      u"t.CONSTRAINT_TYPE = 'CHECK'",
      params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_current_database_name(inst));
  if (rc == 0) rc = db_cursor_set_text(st, 2, schema);
  if (rc == 0) rc = db_cursor_set_text(st, 3, vyr::core::wstr(table));
  if (rc == 0) rc = st.execute();
  // The first row is read straight after execute, and fetch only moves on to later ones. The
  // normal end is therefore QO_NO_MORE_ROWS, which is turned into 0 below; on a real error the
  // rows read so far stay in the output.
  for (; rc == 0; rc = st.fetch()) {
    CHECK_CONSTRAINT c;
    bool null = false;
    if ((rc = db_cursor_text(st, 1, &null, &c.name)) != 0) return rc;
    if ((rc = db_cursor_text(st, 2, &null, &c.clause)) != 0) return rc;
    out->push_back(std::move(c));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The target is put into the statement as it stands, so it must come ready for SQL; only the
// constraint name is bracketed here. The prefix matters because constraint names are unique within
// a schema, so a copy beside its source cannot reuse the bare name.
int S_add_check_constraint(DB_INSTANCE* inst, const Text& target, const Text& name, const Text& clause,
                           const VYRWCHAR* prefix) {
  if (clause.empty()) return 0;
  Text sql = u"ALTER TABLE " + target + u" ADD ";
  const Text pre = prefix ? vyr::core::wstr(prefix) : Text();
  // The 2 covers the underscore and one spare place. With a prefix of 10, a name of 115 gives 127
  // and is used, making 126 characters; a name of 116 gives 128 and the constraint goes in
  // unnamed.
  if (!name.empty() && !pre.empty() && pre.size() + name.size() + 2 < kConstraintNameLimit)
    sql += u" CONSTRAINT " + db_bracket_identifier(pre + u"_" + name) + u" ";
  sql += u" CHECK (" + clause + u")";
  return db_execute_immediate(inst, sql, true, 1);
}

int db_table_duplicate_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const Text& target,
                                         const VYRWCHAR* prefix, const VYRWCHAR* skipped) {
  std::vector<CHECK_CONSTRAINT> list;
  if (int rc = S_get_check_constraints(inst, source, &list)) return rc;
  for (const CHECK_CONSTRAINT& c : list) {
    // A null skipped name turns the filter off and copies the whole list.
    if (skipped && db_compare_names(inst, c.name.c_str(), skipped) == 0) continue;
    if (int rc = S_add_check_constraint(inst, target, c.name, c.clause, prefix)) return rc;
  }
  return 0;
}

// A table can hold just one clustered index, so the target is looked at first and left alone if it
// has one. Otherwise the source's is rebuilt there under its copy name, without UNIQUE. A source
// with no clustered index changes nothing and gives 0.
int db_table_duplicate_clustered_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& target, int32_t kind) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  std::vector<int32_t> clustered;
  int rc = db_table_get_index_list(inst, target.c_str(), &count, &list, &clustered);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  bool has_one = false;
  for (int32_t flag : clustered) has_one = has_one || flag == 1;
  db_free_index_descriptions(count, list);
  if (rc != 0 || has_one) return rc;
  // The target's list has been freed, so pointer, count and flags are reset before the second
  // lookup; a failed lookup must not leave the old pointer for the free at the end.
  count = 0, list = nullptr;
  clustered.clear();
  rc = db_table_get_index_list(inst, reg->table_name, &count, &list, &clustered);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    // The flags run parallel to the list; an entry without a flag is taken as not clustered.
    if (size_t(i) >= clustered.size() || clustered[size_t(i)] != 1) continue;
    const DB_INDEX_DESC& d = list[i];
    const Text name = db_bracket_identifier(db_copy_index_name(vyr::core::wstr(d.index_name), kind));
    // An earlier db_table_duplicate_indexes with the same kind may have made a plain copy under
    // this very name, which would block the CREATE. When there is none, the not-found codes are
    // treated as success.
    rc = db_execute_immediate(inst, u"DROP INDEX " + name + u" ON " + target, true, 1);
    if (rc == QO_TABLE_NOEXIST || rc == QO_INDEX_NOEXIST) rc = 0;
    if (rc != 0) break;
    Text sql = u"CREATE CLUSTERED INDEX " + name + u" ON " + vyr::core::wstr(reg->owner) + u"." + target + u" (";
    for (int16_t k = 0; k < d.column_count; ++k)
      sql += (k ? u"," : u"") + db_bracket_identifier(vyr::core::wstr(d.column_names[k]));
    rc = db_execute_immediate(inst, sql + u")", true, 1);
    break;
  }
  db_free_index_descriptions(count, list);
  return rc;
}

// A name that OBJECT_ID cannot resolve yields NULL, which equals no id, so an unknown table gives
// an empty list and 0.
int db_table_get_xml_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<DB_NATIVE_XMLINDEX_INFO>* out) {
  out->clear();
  if (inst->azure) return 0;
  // The table itself by its object id: a LIKE on the bare name would take other
  // schemas' tables, and "_" in a name would match any character.
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 226}};
  int rc = db_cursor_prepare(
      st, inst,
      u"SELECT xi.index_id,xi.name,c.name ,xi.secondary_type,using_xml_index_id FROM sys.xml_indexes xi INNER JOIN "
      u"sys.index_columns i ON i.index_id = xi.index_id AND i.object_id = xi.object_id INNER JOIN sys.tables t ON "
      u"t.object_id = i.object_id INNER JOIN sys.columns c ON i.object_id = c.object_id  AND i.column_id = "
      u"c.column_id WHERE xi.type = 3 AND  t.object_id = OBJECT_ID(?) ORDER BY c.name,index_id",
      params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::wstr(table));
  if (rc == 0) rc = st.execute();
  for (; rc == 0; rc = st.fetch()) {
    DB_NATIVE_XMLINDEX_INFO e;
    bool null = false;
    int64_t id = 0, used = 0;
    if ((rc = db_cursor_int64(st, 1, &null, &id)) != 0) return rc;
    if ((rc = db_cursor_text(st, 2, &null, &e.index_name)) != 0) return rc;
    if ((rc = db_cursor_text(st, 3, &null, &e.column_name)) != 0) return rc;
    if ((rc = db_cursor_text(st, 4, &null, &e.secondary_type)) != 0) return rc;
    if ((rc = db_cursor_int64(st, 5, &null, &used)) != 0) return rc;
    e.index_id = int32_t(id);
    // The null flag is shared by all reads of the row, so this must directly follow the read of
    // column 5. A primary index has NULL there and is stored as 0.
    e.used_index_id = null ? 0 : int32_t(used);
    if (e.column_name.size() > kXmlColumnChars) e.column_name.resize(kXmlColumnChars);
    out->push_back(std::move(e));
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // Names are resolved in a second pass, once all rows are present. The first entry matching by id
  // or by column wins, so the query's order counts: with ids 256000 (primary) and 256001 (PATH,
  // using 256000) on one column, the second takes the name of the first.
  for (DB_NATIVE_XMLINDEX_INFO& e : *out) {
    if (!e.used_index_id) continue;
    for (const DB_NATIVE_XMLINDEX_INFO& p : *out)
      if (p.index_id == e.used_index_id || db_compare_names(inst, p.column_name.c_str(), e.column_name.c_str()) == 0) {
        e.used_index_name = p.index_name;
        break;
      }
  }
  return 0;
}

// Statements run in list order, and SQL Server needs the primary index to exist before a secondary
// one refers to it, so each primary must precede its secondaries.
int db_table_create_xml_indexes(DB_INSTANCE* inst, const Text& target, const std::vector<DB_NATIVE_XMLINDEX_INFO>& list,
                                int32_t kind) {
  if (inst->azure) return 0;
  for (const DB_NATIVE_XMLINDEX_INFO& e : list) {
    const Text name = db_bracket_identifier(db_copy_index_name(e.index_name, kind));
    const Text column = db_bracket_identifier(e.column_name);
    Text sql;
    const char16_t* secondary = same_letter(e.secondary_type, u'V')   ? u"VALUE"
                                : same_letter(e.secondary_type, u'P') ? u"PATH"
                                : same_letter(e.secondary_type, u'R') ? u"PROPERTY"
                                                                      : nullptr;
    // Text other than the three letters, empty included, leads to a primary index. For a secondary
    // one the USING name gets the same kind as the primary got, so both statements spell it alike.
    if (secondary)
      sql = u"CREATE XML INDEX " + name + u" on " + target + u"(" + column + u") USING XML INDEX " +
            db_bracket_identifier(db_copy_index_name(e.used_index_name, kind)) + u" for " + secondary;
    else
      sql = u"CREATE PRIMARY XML INDEX " + name + u" on " + target + u"(" + column + u")";
    vyr::odbc::CliCursor cursor;
    // DDL returns no rows, so QO_NO_MORE_ROWS counts as success here.
    if (int rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorPrimary); rc != 0 && rc != QO_NO_MORE_ROWS)
      return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver
