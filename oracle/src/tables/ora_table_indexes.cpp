// A table's B-tree indexes: made one at a time or as a batch that leaves nothing behind
// when one fails, described from the catalogue, dropped, and traced to their table. A
// unique index of an archiving, unversioned table also takes the archive end date, so
// that closed rows do not collide with their live successors.
#include "tables/ora_table_indexes.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// Any kind other than 1 or 2, zero included, takes the kB_INDEX_USER parameter, so an unknown kind
// still gets storage text and is not refused.
int32_t index_param(int32_t kind) {
  return kind == 1 ? kA_INDEX_USER : kind == 2 ? kD_INDEX_STATE_ROWID : kB_INDEX_USER;
}

// Whether the table's unique indexes take KWX_TO_DATE: registered with archiving and
// not multiversioned. A registration that cannot be read counts as none.
bool archiving_unversioned(DB_INSTANCE* inst, const VYRWCHAR* table) {
  // The hook looks a table up by its qualified name, so the text is parsed first and a bare name
  // gets the connected user as owner. Every way of not getting a registration answers false, which
  // leaves the unique index with just the caller's columns.
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return false;
  OraTableName name;
  if (db_parse_table_name(table, db_connected_user(inst), &name) != 0) return false;
  DB_REGINFO reg{};
  if (hooks.registration_by_name_hook(hooks.server_context, (name.owner + u"." + name.table).c_str(), &reg) != 0)
    return false;
  return (reg.object_flags & DB_REG_ARCHIVING) && !(reg.object_flags & DB_REG_MULTIVERSION);
}

// Accepts one bare identifier. A dot outside quotes would make it a qualified name and is refused:
// A.B gives QO_INVALID_NAME, while a dot between double quotes is not counted as a separator.
int index_column_check(std::u16string_view column) {
  if (int rc = db_ddl_name_check(column)) return rc;
  return db_last_dot_outside_quotes(column) == std::u16string_view::npos ? 0 : QO_INVALID_NAME;
}

// A column list as the client writes it: names, each with an optional ASC or DESC,
// separated by commas.
int index_column_list_check(const Text& list) {
  // Traced with "A, B DESC": the first pass takes "A"; the second takes " B DESC", trims it to "B
  // DESC", accepts DESC as the order and checks "B". The list is only checked here; the caller
  // puts its own text into the statement unchanged.
  size_t start = 0;
  for (;;) {
    size_t end = list.find(u',', start);
    Text item = list.substr(start, end == Text::npos ? Text::npos : end - start);
    while (!item.empty() && item.front() == u' ') item.erase(0, 1);
    while (!item.empty() && item.back() == u' ') item.pop_back();
    const size_t blank = item.find(u' ');
    if (blank != Text::npos) {
      // The order is everything behind the first blank, so a name and its order must be exactly
      // one blank apart: "B  DESC" with two blanks leaves " DESC", which matches neither word.
      const Text order = item.substr(blank + 1);
      if (!vyr::core::wequal_nocase(order, u"ASC") && !vyr::core::wequal_nocase(order, u"DESC"))
        return QO_INVALID_NAME;
      item.resize(blank);
    }
    if (int rc = index_column_check(item)) return rc;
    // No further comma means this was the last item. A trailing comma instead sends one more,
    // empty item through the name check.
    if (end == Text::npos) return 0;
    start = end + 1;
  }
}

// One CREATE INDEX: 0, or the product code of Oracle's answer with the extended error
// naming the table. A failure that reports no Oracle code is still a failure.
int run_index(DB_INSTANCE* inst, DB_VYA* vya, const Text& sql, const Text& table, bool batch) {
  // A positive result of the prepare is folded to QO_DB_IO_ERROR, so callers get a product code; a
  // negative one is a product code already and passes through.
  int rc = db_vya_prepare_stmt(vya, sql.c_str());
  if (rc != 0) return rc > 0 ? QO_DB_IO_ERROR : rc;
  rc = db_vya_execute_default(vya, 1);
  if (rc == 0) return 0;
  // The Oracle number is taken from the extended error that the failed execute left in the
  // instance, so nothing may clear that record between the two.
  const int32_t ora = inst->common.xerr.dbms_code;
  switch (ora) {
    case 942: return QO_TABLE_NOEXIST;
    case 904: return QO_COLUMN_NOEXIST;
    // Oracle answers 955 when the name is in use and 1408 when the same column list is already
    // indexed; callers see one code for both.
    case 955:
    case 1408: return QO_INDEX_EXISTS;
    default:
      if (batch)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_create_index() Execute Error (%d)\nSQL \"%U\"\n", ora,
                         sql.c_str());
      else
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_create_index() Execute Error (%d)\nSQL:\n%U\n\n", ora,
                         sql.c_str());
      // Only unexpected answers are logged and get the table's name in the extended error; the
      // cases above return their code alone.
      db_instance_xerr_append_name(inst, table.c_str());
      return QO_DB_IO_ERROR;
  }
}

// Gives the storage text that ends a CREATE INDEX. A missing keyword or parameter gives an empty
// text, and the statement then ends at its closing parenthesis.
Text keyword_tail(const DB_DBTUNE_KEYWORD* k, int32_t kind) {
  if (!k) return Text();
  const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, index_param(kind));
  return v ? Text(v) : Text();
}

}  // namespace

// Table and index may be qualified here, as just the columns are held to bare names. A
// std::bad_alloc is not caught and reaches the caller.
int db_table_create_index_by_config_string(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* const* columns,
                                           int32_t count, const VYRWCHAR* index, const VYRWCHAR* config) {
  if (!inst || !table || !index || count < 1 || !columns) return QO_INVALID_POINTER;
  const Text t = table, name = index;
  if (int rc = db_ddl_name_check(t)) return rc;
  if (int rc = db_ddl_name_check(name)) return rc;
  Text sql = u"CREATE INDEX " + name + u" ON " + t + u"(";
  for (int32_t i = 0; i < count; ++i) {
    if (int rc = index_column_check(columns[i])) return rc;
    sql += Text(columns[i]) + u",";
  }
  // Each column was added with a comma behind it, so the last comma becomes the closing
  // parenthesis: "(A,B," turns into "(A,B)". This relies on count being at least 1, checked at the
  // top; with no column it would overwrite the opening parenthesis.
  sql.back() = u')';
  if (config && config[0]) sql += u" " + Text(config);
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 0) return 0;
  // Unlike run_index, this path gives a missing table or column no code of its own: both are
  // logged and end as QO_DB_IO_ERROR.
  if (ora == 955 || ora == 1408) return QO_INDEX_EXISTS;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                   "db_table_create_index_by_config_string: \nError creating index %U on table %U, Oracle Error "
                   "%d\nSQL: %U\n\n",
                   index, table, ora, sql.c_str());
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// The index name must be bare, so the index is made in the connected user's schema whatever owner
// the table name carries.
int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !table || !index || !columns) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const Text t = table, name = index, cols = columns;
    if (int rc = db_ddl_name_check(t)) return rc;
    if (int rc = index_column_check(name)) return rc;
    if (int rc = index_column_list_check(cols)) return rc;
    Text sql = Text(u"CREATE ") + (unique == 1 ? u"UNIQUE" : u"") + u" INDEX " + name + u" on " + t + u" (" + cols +
               u" ";
    if (unique && archiving_unversioned(inst, table)) sql += u",KWX_TO_DATE";
    sql += u")";
    DB_DBTUNE_KEYWORD* k = nullptr;
    // The keyword is loaded before the statement area is set up, so a failure can return here with
    // no area to free.
    if (int rc = db_table_load_keyword(inst, keyword, &k)) return rc;
    sql += keyword_tail(k, kind);
    DB_VYA vya;
    db_vya_init(inst, &vya);
    const int rc = run_index(inst, &vya, sql, t, false);
    db_vya_free(&vya);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                            const VYRWCHAR* keyword, int32_t kind) {
  // A null index array is accepted when count is zero or less; both loops then do nothing and the
  // call returns 0.
  if (!inst || !table || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const Text t = table;
    if (int rc = db_ddl_name_check(t)) return rc;
    // Every text is built and checked before the first index is made.
    std::vector<Text> texts;
    const bool archive = archiving_unversioned(inst, table);
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = db_table_load_keyword(inst, keyword, &k)) return rc;
    for (int32_t i = 0; i < count; ++i) {
      const DB_INDEX_DESC& d = indexes[i];
      if (d.column_count < 1 || !d.column_names || !d.sort_orders) return QO_INVALID_PARAM_VALUE;
      // A bare index name matters twice: the CREATE puts the index in the connected user's schema,
      // and the undoing DROP finds it there by the same name.
      if (int rc = index_column_check(d.index_name)) return rc;
      Text sql = Text(u"CREATE ") + (d.unique == 1 ? u"UNIQUE" : u"") + u" INDEX " + d.index_name + u" on " + t + u" (";
      for (int16_t c = 0; c < d.column_count; ++c) {
        if (int rc = index_column_check(d.column_names[c])) return rc;
        // Only sort order 1 means ascending; any other value gives DESC. Columns A and B with
        // orders 1 and 0 become "A ASC,B DESC".
        sql += (c ? u"," : u"") + Text(d.column_names[c]) + (d.sort_orders[c] == 1 ? u" ASC" : u" DESC");
      }
      if (d.unique && archive) sql += u",KWX_TO_DATE";
      texts.push_back(sql + u")" + keyword_tail(k, kind));
    }
    DB_VYA vya;
    db_vya_init(inst, &vya);
    int rc = 0;
    int32_t made = 0;
    // The break skips the increment, so made counts just the indexes that exist. If the third of
    // four fails, made is 2 and the loop below drops entries 0 and 1.
    for (; made < count && rc == 0; ++made)
      if ((rc = run_index(inst, &vya, texts[size_t(made)], t, true)) != 0) break;
    if (rc != 0) {
      // The batch is all or nothing: the indexes it made go again, the first failure kept.
      const DB_XERR kept = inst->common.xerr;
      for (int32_t i = 0; i < made; ++i)
        db_execute_immediate(inst, (u" DROP INDEX " + Text(indexes[i].index_name)).c_str(), 0, kExecEndsTransaction);
      // The DROP statements report into the same extended error, so without this the caller would
      // read about the clean-up and not about the index that failed.
      inst->common.xerr = kept;
    }
    db_vya_free(&vya);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The array, and the column_names and sort_orders of each entry, are heap blocks that pass to the
// caller. Failures inside or after the row loop also hand over what was read, so *count and
// *indexes matter even with an error code.
int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes) {
  if (!inst || !table || !count || !indexes) return QO_INVALID_POINTER;
  *count = 0;
  *indexes = nullptr;
  try {
    OraTableName name;
    if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
    // The catalogue views hold names without their quotes, so the quotes go before the names are
    // bound and compared.
    const Text owner = db_strip_identifier_quotes(name.owner), tname = db_strip_identifier_quotes(name.table);
    Text sql =
        u"SELECT ind.index_name, ind.uniqueness, col.column_name FROM all_indexes ind, all_ind_columns col WHERE "
        u"ind.table_owner = :owner_name and ind.table_name = :table_name and ind.index_name = col.index_name and "
        u"ind.table_owner = col.table_owner and ind.table_name = col.table_name and ind.index_type not like "
        u"'FUNCTION%' ";
    // Hides the archive columns, among them the KWX_TO_DATE that the create functions append, so
    // that a client sees the columns it asked for.
    if (archiving_unversioned(inst, table))
      sql +=
          u"and col.index_name not like 'KWX_CT1_%' and col.index_name not like 'KWX_CT2_%' and col.index_name not "
          u"like 'KWX_CT3_%' and col.column_name != 'KWX_FROM_DATE' and col.column_name != 'KWX_TO_DATE' and "
          u"col.column_name != 'KWX_ARCHIVE_OID' ";
    // The loop below starts a new descriptor whenever the index name changes, so the rows of one
    // index must be adjacent and in column order.
    sql += u"ORDER BY ind.index_name, col.column_position";
    OraCursor c;
    int rc = c.prepare(inst, nullptr, sql);
    if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = c.setWString(2, 0, tname.c_str());
    if (rc == 0) rc = c.execute();
    DB_INDEX_DESC* out = nullptr;
    int32_t n = 0, allocated = 0;
    // A successful execute already stands on the first row, so the body reads before it fetches.
    // An empty result arrives as QO_NO_MORE_ROWS from the execute itself.
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR index[DB_INDEX_NAME_LEN] = {}, uniqueness[13] = {}, column[2001] = {};
      int ind = 0;
      c.getWString(1, &ind, index, DB_INDEX_NAME_LEN);
      c.getWString(2, &ind, uniqueness, 13);
      c.getWString(3, &ind, column, 2001);
      // An expression's column (a nested attribute) is not a column of the table.
      if (Text(column).find(u'.') != Text::npos) continue;
      // Rows (I1,A), (I1,B), (I2,C) give two descriptors with 2 and 1 columns. The test for n == 0
      // comes first because there is no earlier entry to compare with.
      if (n == 0 || Text(out[n - 1].index_name) != index) {
        if (n == allocated) {
          auto* grown = static_cast<DB_INDEX_DESC*>(std::realloc(out, sizeof(DB_INDEX_DESC) * size_t(allocated + 5)));
          if (!grown) {
            *indexes = out;
            *count = n;
            return QO_OUT_OF_MEMORY;
          }
          // A failed realloc leaves the old block valid, which is why out is replaced only here
          // and the branch above can still hand it over.
          out = grown;
          allocated += 5;
        }
        DB_INDEX_DESC& d = out[n++];
        // realloc leaves the new entries uninitialised; the column count and both pointers must be
        // zero before they are used.
        d = DB_INDEX_DESC{};
        d.column_names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(std::calloc(32, sizeof *d.column_names));
        d.sort_orders = static_cast<int32_t*>(std::calloc(32, sizeof(int32_t)));
        if (!d.column_names || !d.sort_orders) {
          *indexes = out;
          *count = n;
          return QO_OUT_OF_MEMORY;
        }
        d.unique = Text(uniqueness) == u"UNIQUE" ? 1 : 0;
        vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, Text(index));
      }
      DB_INDEX_DESC& d = out[n - 1];
      if (d.column_count >= 32) continue;  // the DBMS's own limit
      // The record's slot holds 31 characters.
      vyr::core::wcopy(d.column_names[d.column_count], DB_INDEX_COLUMN_LEN, Text(column).substr(0, DB_INDEX_COLUMN_LEN - 1));
      // Ascending is the one order that can occur here: Oracle keeps an index with a DESC column
      // as function-based, and the query leaves those out.
      d.sort_orders[d.column_count++] = 1;
    }
    *indexes = out;
    *count = n;
    // Running out of rows is the normal end. Anything else, a failed prepare or bind included, is
    // a failure.
    if (rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_describe_indexes() failed for %U\n", table);
      return QO_DB_IO_ERROR;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The table argument is ignored. The index name goes through the table-name parser, which splits
// off an owner or supplies the connected user.
int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* index) {
  if (!inst || !index) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Unquoted parts fold to upper case, quoted ones keep theirs.
    OraTableName name;
    if (int rc = db_parse_table_name(index, db_connected_user(inst), &name)) return rc;
    const int32_t ora =
        db_execute_immediate(inst, (u"drop index " + name.owner + u"." + name.table).c_str(), 0, kExecEndsTransaction);
    return ora == 0 ? 0 : ora == 1418 ? QO_INDEX_NOEXIST : QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Searches the connected user's own indexes only. The caller's buffer must hold DB_INDEX_NAME_LEN
// units, and it is an empty string until a name has been read.
int DB_table_get_name_from_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table) {
  if (!inst || !index || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  try {
    Text folded;
    if (int rc = db_identifier_part(index, DB_INDEX_NAME_LEN - 1, &folded)) return rc;
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT table_name FROM user_indexes WHERE index_name = :index_name");
    const Text bare = db_strip_identifier_quotes(folded);
    if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) return QO_INDEX_NOEXIST;
    if (rc != 0) return QO_DB_IO_ERROR;
    int ind = 0;
    if (c.getWString(1, &ind, table, DB_INDEX_NAME_LEN) != 0) return QO_DB_IO_ERROR;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
