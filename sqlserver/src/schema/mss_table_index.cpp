/*
 * Creates, drops and lists indexes on business tables and finds a table's primary key columns.
 * Creating first reads the table's registration and storage keyword into an IndexStorage, then
 * builds the statement from bracketed names, key columns, partition column, archive column and
 * storage clause, in that order. Archiving tables that are not multiversioned get an extra date
 * key in their unique indexes, and the index list hides that key again, so both sides must change
 * together. Names are checked before they enter DDL, while catalogue queries receive them as bound
 * parameters. The extern "C" functions check pointers and turn memory exhaustion into a return
 * code.
 */
#include "schema/mss_table_index.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_primary_calls.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_ddl.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/index_lists.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kArchivingFlag = 0x40000;
constexpr int32_t kMultiversionedFlag = 8;

// What an index gets from the table's registration and keyword.
struct IndexStorage {
  // Null when no keyword was given; a record with an empty name is treated as no keyword for
  // clustering and storage.
  DB_DBTUNE_KEYWORD* keyword = nullptr;
  // True for a registered table that archives without being multiversioned; it decides whether
  // unique indexes get the KWX_TO_DATE key.
  bool archives_unversioned = false;
};

// The registration comes from the host's hook when one is set, otherwise from the shared-state
// store. A table without a registration is no error: the record is cleared, its flags count as 0
// and the index is made as for a plain table. Object flags 0x40000 give an archiving table,
// 0x40008 do not. A keyword that has no rows of its own makes the call fail.
int read_index_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* keyword, IndexStorage* s) {
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const int found = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, table, &reg)
                                                : db_shared_state_store().registration_get_by_name(inst, table, &reg);
  if (found != 0) reg = DB_REGINFO{};
  s->archives_unversioned = found == 0 && reg.registration_id > 0 && (reg.object_flags & kArchivingFlag) &&
                            !(reg.object_flags & kMultiversionedFlag);
  return db_load_keyword(inst, keyword, true, &s->keyword, reg.object_flags);
}

bool keyword_named(const IndexStorage& s) { return s.keyword && s.keyword->name[0]; }

// Archived versions of a row repeat its key values, so a unique index on them alone would refuse
// the second version. With the date as the last key, two rows may share the other keys as long as
// their dates differ.
Text archive_text(const IndexStorage& s, bool unique) {
  return s.archives_unversioned && unique ? Text(u",[KWX_TO_DATE]") : Text();
}

// The index name after its last ".", as one bracketed identifier.
int index_identifier(DB_INSTANCE* inst, const VYRWCHAR* index, Text* bare, Text* out) {
  Text n = vyr::core::wstr(index);
  // Callers may qualify the index with an owner: "dbo.ix1" becomes ix1. CREATE INDEX takes no
  // owner on the index name.
  if (size_t dot = n.rfind(u'.'); dot != Text::npos) n = n.substr(dot + 1);
  *bare = db_bare_part(n);
  return db_column_identifier(inst, n.c_str(), out);
}

// Makes one index in up to two attempts. With a keyword that asks for clustering, the first
// statement is a clustered one; if the DBMS says the table already has a clustered index, the same
// keys are tried again without the word.
int create_one_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                     int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  vyr_xerr_clear(&inst->common.xerr);
  TableNameParts parts;
  Text object, name, bare, keys;
  if (int rc = db_split_in_current_database(inst, table, &parts, &object)) return rc;
  if (int rc = index_identifier(inst, index, &bare, &name)) return rc;
  if (int rc = db_index_column_list(inst, vyr::core::wstr(columns), &keys)) return rc;
  // The prefix alone, in exactly this case, selects a primary XML index. Such an index takes
  // neither the clustering nor the storage clause of the keyword.
  const bool primary_xml = bare.compare(0, 8, u"xmlprim_") == 0;
  const Text kind_word = primary_xml ? u"PRIMARY XML " : u"";
  IndexStorage s;
  if (int rc = read_index_storage(inst, table, keyword, &s)) return rc;
  Text partition;
  if (s.keyword) {
    // An adds table has its own partition parameter; every other kind uses the business table's.
    const int32_t id = kind == DB_TABLE_KIND_ADDS ? kA_PARTITION_USER : kB_PARTITION_USER;
    if (int rc = db_dbtune_get_extra_index_column(inst, s.keyword, id, object, &keys, 1, &partition)) return rc;
  }
  const Text unique_word = unique == 1 ? u"UNIQUE" : u"";
  const Text archive = archive_text(s, unique == 1);
  // For a unique index on column A of an archiving table the key list reads ([A],[KWX_TO_DATE]); a
  // partition column, if the keyword gives one, stands between the two.
  Text sql = u"CREATE " + unique_word + u" " + kind_word + u" INDEX " + name + u" on " + object + u" (" + keys +
             partition + archive + u") ";
  Text storage;
  if (keyword_named(s) && !primary_xml) {
    const bool adds = kind == DB_TABLE_KIND_ADDS;
    // Replaces the whole statement built above. On an adds table the clustered form leaves out the
    // archive key.
    if (vyr::common::db_dbtune_param_get_int(s.keyword, adds ? kA_CLUSTER_USER : kB_CLUSTER_USER) > 0)
      sql = u"CREATE " + unique_word + u" clustered INDEX " + name + u" on " + object + u" (" + keys + partition +
            (adds ? Text() : archive) + u")";
    storage = db_keyword_text(s.keyword, adds ? kA_INDEX_USER : kB_INDEX_USER);
    if (!storage.empty()) sql += u" " + storage;
  }
  int rc = db_execute_immediate(inst, sql, true, 1);
  // The back-end maps the DBMS's 1902 (a clustered index exists already) to this code.
  if (rc != QO_UNSUPPORTED) return rc;
  // Keys, partition column and storage clause are kept, so the index differs from the wanted one
  // only in not being clustered. The warning is logged only if this attempt succeeds; the caller
  // then gets 0.
  Text again = u"CREATE " + unique_word + u" INDEX " + name + u" on " + object + u" (" + keys + partition + archive +
               u") ";
  if (!storage.empty()) again += u" " + storage;
  rc = db_execute_immediate(inst, again, true, 1);
  if (rc == 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "WARNING: Clustered index exists on table '%U'. Create nonclustered index\n", table);
  return rc;
}

// Makes all the indexes of the list or, as far as dropping them again succeeds, none. Registration
// and keyword are read once, since they belong to the table and not to a single index. An empty
// list returns 0 without running any DDL.
int create_described_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* list,
                             const VYRWCHAR* keyword, int32_t kind) {
  vyr_xerr_clear(&inst->common.xerr);
  IndexStorage s;
  if (int rc = read_index_storage(inst, table, keyword, &s)) return rc;
  TableNameParts parts;
  Text object;
  if (int rc = db_split_in_current_database(inst, table, &parts, &object)) return rc;
  // Bracketed names of the indexes made so far, needed to undo them if a later one fails.
  std::vector<Text> made;
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    const DB_INDEX_DESC& d = list[i];
    Text name, bare, keys;
    if ((rc = index_identifier(inst, d.index_name, &bare, &name)) != 0) break;
    for (int16_t c = 0; c < d.column_count && rc == 0; ++c) {
      Text column;
      if ((rc = db_column_identifier(inst, d.column_names[c], &column)) != 0) break;
      // Without sort orders every key is ascending; otherwise 0 means descending and any other
      // value ascending. Columns A and B with orders 1 and 0 give "[A] ASC,[B] DESC".
      const bool descending = d.sort_orders && d.sort_orders[c] == 0;
      keys += (c ? u"," : u"") + column + (descending ? u" DESC" : u" ASC");
    }
    if (rc != 0) break;
    // An index without key columns is refused before any SQL is built, and the indexes made before
    // it are dropped below.
    if (d.column_count < 1) {
      rc = QO_INVALID_PARAM_VALUE;
      break;
    }
    Text sql = u"CREATE " + Text(d.unique == 1 ? u"UNIQUE" : u"") + u" INDEX " + name + u" on " + object + u" (" + keys;
    const Text archive = archive_text(s, d.unique == 1);
    if (keyword_named(s)) {
      // A deletes table has no partition parameter, and the -1 skips the lookup; its storage
      // clause comes from a parameter of its own as well.
      const int32_t partition_id = kind == DB_TABLE_KIND_ADDS ? kA_PARTITION_USER
                                   : kind == DB_TABLE_KIND_DELETES ? -1 : kB_PARTITION_USER;
      const int32_t storage_id = kind == DB_TABLE_KIND_ADDS ? kA_INDEX_USER
                                 : kind == DB_TABLE_KIND_DELETES ? kD_INDEX_ALL : kB_INDEX_USER;
      Text partition;
      if (partition_id > 0 &&
          (rc = db_dbtune_get_extra_index_column(inst, s.keyword, partition_id, object, &keys, 1, &partition)) != 0)
        break;
      // The keyword's storage clause follows the keys after a blank, as in every other index text.
      const Text with = db_keyword_text(s.keyword, storage_id);
      sql += partition + archive + u")" + (with.empty() || with[0] == u' ' ? with : u" " + with);
    } else {
      sql += archive + u")";
    }
    // Only an index that was really created is remembered, so the undo never drops one that
    // existed before under the same name.
    if ((rc = db_execute_immediate(inst, sql, true, 1)) == 0) made.push_back(name);
  }
  if (rc == 0) return 0;
  // Whatever stopped the batch, the indexes it made go again; the first failure is kept.
  const DB_XERR kept = inst->common.xerr;
  for (const Text& name : made) db_execute_immediate(inst, u"DROP INDEX " + name + u" ON " + object, false, 1);
  inst->common.xerr = kept;
  return rc;
}

// Returns QO_INDEX_NOEXIST for a missing table as well as a missing index, which lets callers
// treat both as already gone. The index name is taken whole, so unlike on creation an owner must
// not stand before it.
int drop_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index) {
  vyr_xerr_clear(&inst->common.xerr);
  Text schema;
  if (int rc = db_get_schema_name(inst, &schema)) return rc;
  TableNameParts parts;
  Text object, name, bare;
  if (int rc = db_table_sql_name(inst, table, schema, &parts, &object)) return rc;
  VYRWCHAR now[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, now);
  // The object name written into the statement carries no database. Without this check, a table
  // qualified with another database would lead to dropping an index of a table with the same name
  // in the current one.
  if (db_compare_names(inst, db_bare_part(parts.database).c_str(),
                       db_bare_part(db_fold_part(inst, vyr::core::wstr(now))).c_str()) != 0)
    return QO_INVALID_DATABASE;
  if (int rc = db_column_identifier(inst, index, &name)) return rc;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  // The form with ON belongs to the newer servers; older ones know only the form with the index
  // name behind the table's.
  const Text sql = level > 2 ? u"DROP INDEX " + name + u" ON " + object : u"DROP INDEX " + object + u"." + name;
  int rc = db_execute_immediate(inst, sql, true, 1);
  // The DBMS tells a missing index either way.
  if (rc != QO_TABLE_NOEXIST && rc != QO_INDEX_NOEXIST) return rc;
  // The failed statement's transaction is dealt with first, so the caller can go on after the "no
  // such index" answer.
  db_trans_commit_or_restart(inst);
  return QO_INDEX_NOEXIST;
}

// Index names are unique only within a table, so one name can belong to several tables of the same
// owner. Such an ambiguous name is refused instead of returning whichever table comes first.
int name_from_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  int rc = db_cursor_prepare(
      st, inst,
      u"select object_name(i.object_id) from sys.indexes i inner join  sys.objects o on i.object_id = "
      u"o.object_id where o.type  = 'U'  AND USER_NAME(o.schema_id) = ? and i.name = ?",
      two);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_current_user_name(inst));
  if (rc == 0) rc = db_cursor_set_text(st, 2, vyr::core::wstr(index));
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_INDEX_NOEXIST;
  if (rc != 0) return rc;
  Text name;
  bool null = false;
  // The name has to be read before the next fetch, which moves the cursor off this row.
  db_cursor_text(st, 1, &null, &name);
  // Looks for a second row: getting one is the error, and QO_NO_MORE_ROWS is the wanted result.
  // Any other code is a real failure and is returned.
  rc = st.fetch();
  if (rc == 0) return QO_INVALID_PARAM_VALUE;
  if (rc != QO_NO_MORE_ROWS) return rc;
  vyr::core::wcopy(table, DB_INDEX_NAME_LEN, name);
  return 0;
}

}  // namespace

// Turns "A, B ,C" into the three bracketed names with commas and no blanks. Only blanks are
// trimmed, and an empty item, as in "A,,B", is still passed to db_column_identifier, which decides
// whether it is a name. After an error *out holds the items that came before it.
int db_index_column_list(DB_INSTANCE* inst, const Text& columns, Text* out) {
  out->clear();
  size_t start = 0;
  while (true) {
    size_t end = columns.find(u',', start);
    Text item = columns.substr(start, end == Text::npos ? Text::npos : end - start);
    while (!item.empty() && item.front() == u' ') item.erase(0, 1);
    while (!item.empty() && item.back() == u' ') item.pop_back();
    Text column;
    if (int rc = db_column_identifier(inst, item.c_str(), &column)) return rc;
    *out += (out->empty() ? u"" : u",") + column;
    if (end == Text::npos) return 0;
    start = end + 1;
  }
}

// The list is built by the shared reader, so it is released by the shared counterpart and not
// piece by piece here.
void db_free_index_descriptions(int32_t count, DB_INDEX_DESC* list) {
  vyr::cli::db_free_index_descriptions(count, list);
}

// Gives one description per index, with its columns in key order. *count and *out are cleared
// first, so they are defined after an early error. The clustered list is optional and may be null.
int db_table_get_index_list(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** out,
                            std::vector<int32_t>* clustered) {
  *count = 0;
  *out = nullptr;
  if (clustered) clustered->clear();
  Text schema;
  if (int rc = db_get_schema_name(inst, &schema)) return rc;
  TableNameParts parts;
  Text object;
  if (int rc = db_table_sql_name(inst, table, schema, &parts, &object)) return rc;
  if (!db_database_is_usable(inst, nullptr, db_bare_part(parts.database).c_str())) return QO_INVALID_DATABASE;
  IndexStorage s;
  // Only archives_unversioned is needed here. It is set before the keyword is loaded, so the
  // result of the call does not matter for it.
  read_index_storage(inst, table, nullptr, &s);
  // One row per key column. A key_ordinal of 0 marks columns that are merely included, and
  // hypothetical indexes exist only for tuning, so both are left out.
  Text sql =
      u"SELECT i.name, c.name, cast(i.is_unique as INTEGER),  cast(ic.is_descending_key as INTEGER),i.type FROM  "
      u"sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id  AND i.index_id = ic.index_id "
      u"INNER JOIN sys.columns c ON   ic.object_id = c.object_id AND ic.column_id = c.column_id WHERE  i.object_id = "
      u"object_id(?) AND i.is_hypothetical = 0 AND ic.key_ordinal > 0 ";
  // Hides what archiving added: a unique index created on A has the keys A and KWX_TO_DATE and is
  // described with A alone, so it can be created again from its description without doubling the
  // date column.
  if (s.archives_unversioned)
    sql += u"AND i.name NOT LIKE 'kwx_ct1_%' AND i.name NOT LIKE 'kwx_ct2_%'     AND i.name NOT LIKE 'kwx_ct3_%' AND "
           u"c.name != 'KWX_FROM_DATE'     AND c.name != 'KWX_TO_DATE' AND c.name != 'KWX_ARCHIVE_OID' ";
  // The rows of one index must stand together, with keys in their order, for the reader to group
  // them.
  sql += u"ORDER BY i.index_id, ic.key_ordinal";
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 226}};
  int rc = db_cursor_prepare(st, inst, sql, one);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_bracketed_part(parts.database) + u"." + object);
  if (rc == 0) rc = st.execute();
  // The result of prepare or execute goes in as well, so the reader handles both a failure and an
  // empty result.
  return vyr::cli::db_index_rows_read(db_primary_calls(), st, rc, count, out, clustered);
}

// A table without a primary key gives 0 with an empty key name and no columns; callers must test
// the columns and not the return code.
int db_table_get_primary_key_columns(DB_INSTANCE* inst, const VYRWCHAR* table, Text* key, std::vector<Text>* columns) {
  key->clear();
  columns->clear();
  // A global temporary table lives in tempdb whatever its qualifier says.
  const Text raw = vyr::core::wstr(table);
  // The last part decides: "mydb.dbo.##work" has the last part "##work" and is looked up as ##work
  // in tempdb.
  const Text last = raw.substr(raw.rfind(u'.') == Text::npos ? 0 : raw.rfind(u'.') + 1);
  const bool global_temp = last.compare(0, 2, u"##") == 0;
  Text looked_up;
  if (global_temp) {
    // The two signs are no part of a regular identifier here, so they are taken off and the rest
    // is checked; "##" alone is refused.
    if (last.size() == 2 || DB_check_identifier(inst, last.substr(2).c_str()) != 0) return QO_INVALID_NAME;
    looked_up = u"tempdb.dbo." + db_bracket_identifier(last);
  } else {
    TableNameParts parts;
    Text object;
    if (int rc = db_table_sql_name(inst, table, db_current_user_name(inst), &parts, &object)) return rc;
    looked_up = db_bracketed_part(parts.database) + u"." + object;
  }
  // The catalogue views describe the database they are read from, so the views themselves need the
  // prefix too, not only the table name given to object_id.
  const Text prefix = global_temp ? u"tempdb." : u"";
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 226}};
  int rc =
      db_cursor_prepare(st, inst,
                        u"SELECT c.name, i.name FROM " + prefix + u"sys.indexes i INNER JOIN " + prefix +
                            u"sys.index_columns ic    ON i.object_id = ic.object_id AND i.index_id = ic.index_id    "
                            u"INNER JOIN " +
                            prefix +
                            u"sys.columns c ON ic.object_id = c.object_id    AND ic.column_id = c.column_id    WHERE "
                            u"i.object_id = object_id(?) AND i.is_primary_key = 1    ORDER BY ic.key_ordinal",
                        one);
  if (rc == 0) rc = db_cursor_set_text(st, 1, looked_up);
  if (rc == 0) rc = st.execute();
  for (; rc == 0; rc = st.fetch()) {
    Text column;
    bool null = false;
    db_cursor_text(st, 1, &null, &column);
    // Every row repeats the constraint's index name, so it is read from the first one only.
    if (columns->empty()) db_cursor_text(st, 2, &null, key);
    columns->push_back(column);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Clears the way for dropping a column. No index on the column is a success. The first failure
// other than a missing index ends the work, and indexes dropped before it stay dropped.
int db_drop_indexes_on_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  TableNameParts parts;
  Text object;
  if (int rc = db_table_sql_name(inst, table, db_current_user_name(inst), &parts, &object)) return rc;
  // The catalogue, not sp_helpindex: its key texts mark descending keys and leave out
  // included columns, and either keeps the column from being dropped.
  std::vector<Text> names;
  {
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 226}, {DB_CT_NSTRING, 160}};
    // index_id is selected although it is not read: with DISTINCT, SQL Server accepts only
    // selected columns in ORDER BY. An index_id of 0 is the heap and not an index.
    int rc =
        db_cursor_prepare(st, inst,
                          u"SELECT DISTINCT i.name, i.index_id FROM sys.indexes i INNER JOIN sys.index_columns ic ON "
                          u"i.object_id = ic.object_id AND i.index_id = ic.index_id INNER JOIN sys.columns c ON "
                          u"ic.object_id = c.object_id AND ic.column_id = c.column_id WHERE i.object_id = object_id(?) "
                          u"AND i.index_id > 0 AND c.name = ? ORDER BY i.index_id",
                          two);
    if (rc == 0) rc = db_cursor_set_text(st, 1, object);
    // Compared as a value and not written as an identifier, so the name is folded like a catalogue
    // name and loses its quotes.
    if (rc == 0) rc = db_cursor_set_text(st, 2, db_bare_part(db_fold_part(inst, vyr::core::wstr(column))));
    if (rc == 0) rc = st.execute();
    for (; rc == 0; rc = st.fetch()) {
      Text name;
      bool null = false;
      db_cursor_text(st, 1, &null, &name);
      names.push_back(name);
    }
    // The loop can end only with a code other than 0, and QO_NO_MORE_ROWS is the good one. The
    // names are collected first and the cursor closes with this block, before any DDL runs on the
    // connection.
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (const Text& name : names) {
    int rc = DB_table_drop_index(inst, (db_bracketed_part(parts.owner) + u"." + db_bracketed_part(parts.table)).c_str(),
                                 db_bracket_identifier(name).c_str());
    // A secondary XML index goes with its primary one.
    if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The keyword may be null, which gives an index without partition or storage clauses. The kind
// selects which set of keyword parameters applies.
int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !table || !index || !columns) return QO_INVALID_POINTER;
  try {
    return db_with_reconnect(inst, "Creating index on table.",
                          [&] { return create_one_index(inst, table, index, columns, unique, keyword, kind); });
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A null list is accepted when count is 0, since no element is then read.
int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                            const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !table || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  try {
    return db_with_reconnect(inst, "Creating indexes on table.",
                          [&] { return create_described_indexes(inst, table, count, indexes, keyword, kind); });
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index) {
  if (!inst || !table || !index) return QO_INVALID_POINTER;
  try {
    return drop_index(inst, table, index);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The buffer must hold DB_INDEX_NAME_LEN characters. It is emptied first, so it is a valid empty
// string after any failure past the pointer check.
int DB_table_get_name_from_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table) {
  if (!inst || !index || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  try {
    return name_from_index_name(inst, index, table);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes) {
  if (!inst || !table || !count || !indexes) return QO_INVALID_POINTER;
  try {
    return db_table_get_index_list(inst, table, count, indexes, nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
