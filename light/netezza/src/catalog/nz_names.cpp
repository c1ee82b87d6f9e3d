// Object names: "table", "owner.table", "database.owner.table" and column names with up
// to four parts split into their parts, the default owner and the current database filled
// in, and the connection's case rule applied.
#include <string>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

// Turns one dotted name into separate parts written to buffers the caller owns. Each parser splits
// the text into local strings, tests every part against its capacity, and copies to the outputs
// only once all of them fit, so a refusal leaves the outputs empty. Missing database and owner
// parts are filled in on the way, and case folding comes last, in place in the output buffers. The
// exported functions pass these parsers as callbacks to the shared light functions.
#define NZ_FAMILY "dbname"

namespace vyr::netezza {

namespace {

// Copies at most capacity - 1 units of [from, from + n) into out and terminates.
void copy_part(VYRWCHAR* out, const VYRWCHAR* from, size_t n, size_t capacity) {
  // A null output means the caller does not want that part.
  if (!out) return;
  // The capacity must be at least 1, because capacity - 1 is unsigned and would wrap at 0. With
  // capacity 32, a 40-unit source gives k = 31 and the terminator lands in out[31].
  size_t k = n < capacity - 1 ? n : capacity - 1;
  for (size_t i = 0; i < k; ++i) out[i] = from[i];
  out[k] = 0;
}

void copy_text(VYRWCHAR* out, const std::u16string& from, size_t capacity) {
  copy_part(out, from.data(), from.size(), capacity);
}

// The last '.' outside double quotes, or npos.
size_t last_separator(const std::u16string& text) {
  // A dot inside a quoted part does not split it: "a.b".c is cut before c.
  const VYRWCHAR* dot = MUB_dstrrchr(text.c_str(), u'.', u'"', u'"');
  return dot ? size_t(dot - text.c_str()) : std::u16string::npos;
}

// A part fits when it leaves room for the terminator; a cut one could name another object.
bool fits(const std::u16string& part, size_t capacity) { return part.size() < capacity; }

// Any of the four may be null. Writing the first unit is enough to make a part read as empty.
void clear_parts(VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  for (VYRWCHAR* p : {database, owner, table, column})
    if (p) p[0] = 0;
}

// Writes the connection's name as it is stored; the callers fold it afterwards together with
// explicitly given names.
void current_database(DB_INSTANCE* inst, VYRWCHAR* out) {
  copy_part(out, inst->database_name, size_t(MUB_wstrlen(inst->database_name)), NZ_DATABASE_LEN);
}

}  // namespace

// Works in place; n is the buffer's capacity at the calls in these parsers, not the length of the
// text. A null or empty part is left alone, so optional outputs can be passed straight in.
void db_fold_name(DB_INSTANCE* inst, VYRWCHAR* part, int32_t n) {
  if (!part || !part[0]) return;
  if (inst->identifier_upper)
    light_wstr_to_upper(inst, part, n);
  else
    light_wstr_to_lower(inst, part, n);
}

// A null or empty name is no error: the table comes out empty and the owner is the default one.
int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) {
  if (database) database[0] = 0;
  std::u16string copy(name ? name : u"");
  // Blanks are no part of a table name.
  MUB_RemoveSpaces(copy.data());
  // The blanks were removed in the raw buffer, which leaves the string's own size unchanged.
  // Without this resize the leftover units would end up in the table part and count against its
  // capacity.
  copy.resize(size_t(MUB_wstrlen(copy.c_str())));
  std::u16string db_part, owner_part, table_part;
  // For db1.bob.t1 the last separator is at 7, so the table is t1 and the rest is db1.bob; the
  // first dot of the rest, at 3, then gives database db1 and owner bob.
  const size_t last = last_separator(copy);
  if (last == std::u16string::npos) {
    owner_part = default_owner ? default_owner : u"";
    table_part = copy;
  } else {
    table_part = copy.substr(last + 1);
    const std::u16string rest = copy.substr(0, last);
    const size_t first = rest.find(u'.');
    if (first != std::u16string::npos) {
      db_part = rest.substr(0, first);
      owner_part = rest.substr(first + 1);
    } else {
      owner_part = rest;
    }
    // An owner written in apostrophes loses them.
    if (!owner_part.empty() && owner_part.front() == u'\'' && owner_part.back() == u'\'')
      owner_part = owner_part.size() >= 2 ? owner_part.substr(1, owner_part.size() - 2) : u"";
  }
  // All parts are tested before owner or table is written. An owner of 31 units passes and one of
  // 32 is refused, since the terminator needs the last unit.
  if (!fits(db_part, NZ_DATABASE_LEN) || !fits(owner_part, NZ_OWNER_LEN) || !fits(table_part, NZ_TABLE_LEN)) {
    clear_parts(database, owner, table, nullptr);
    return inst->conn.exit_trace_always ? NZ_EXIT(inst, QO_NAME_TOO_LONG) : QO_NAME_TOO_LONG;
  }
  if (database) {
    if (db_part.empty())
      current_database(inst, database);
    else
      copy_text(database, db_part, NZ_DATABASE_LEN);
    // Folding covers the current database as well as a given one, so both come out in the same
    // form.
    db_fold_name(inst, database, NZ_DATABASE_LEN);
  }
  copy_text(owner, owner_part, NZ_OWNER_LEN);
  // An owner in double quotes keeps its case and its quotes. One that was in apostrophes has
  // already lost them and folds like a plain name.
  if (owner[0] != u'"') db_fold_name(inst, owner, NZ_OWNER_LEN);
  copy_text(table, table_part, NZ_TABLE_LEN);
  db_fold_name(inst, table, NZ_TABLE_LEN);
  return inst->conn.exit_trace_always ? NZ_EXIT(inst, 0) : 0;
}

// Unlike the table parser, this one keeps blanks in the text, and each of the four outputs may be
// null.
int db_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                         VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  if (database) database[0] = 0;
  if (owner) owner[0] = 0;
  if (table) table[0] = 0;
  std::u16string text(name ? name : u"");
  constexpr size_t kExpressionLen = 259;  // 258 and the terminator
  const auto refuse = [&] {
    clear_parts(database, owner, table, column);
    return inst->conn.exit_trace_always ? NZ_EXIT(inst, QO_NAME_TOO_LONG) : QO_NAME_TOO_LONG;
  };
  // Tested before any splitting, so the dot in SUM(t.a) does not cut the expression. The text is
  // not folded, the other parts stay empty, and the column buffer must have room for 259 units
  // here, more than NZ_COLUMN_LEN.
  if (text.find(u'(') != std::u16string::npos) {
    if (!fits(text, kExpressionLen)) return refuse();
    copy_text(column, text, kExpressionLen);
    return inst->conn.exit_trace_always ? NZ_EXIT(inst, 0) : 0;
  }
  // Without a separator the whole text is the column, and table and owner stay empty: the default
  // owner is used only when a table is named.
  std::u16string db_part, owner_part, table_part, column_part = text;
  const size_t last = last_separator(text);
  if (last != std::u16string::npos) {
    column_part = text.substr(last + 1);
    const std::u16string rest = text.substr(0, last);
    const size_t second = last_separator(rest);
    if (second == std::u16string::npos) {
      table_part = rest;
      owner_part = default_owner ? std::u16string(default_owner) : std::u16string();
    } else {
      table_part = rest.substr(second + 1);
      const std::u16string front = rest.substr(0, second);
      // For db1.bob.t1.c1 the column is c1, the table t1 and the front db1.bob; its dot at 3 gives
      // owner bob and database db1.
      const size_t dot = front.rfind(u'.');
      if (dot == std::u16string::npos) {
        owner_part = front;
      } else {
        owner_part = front.substr(dot + 1);
        db_part = front.substr(0, dot);
      }
    }
  }
  if (!fits(column_part, NZ_COLUMN_LEN) || !fits(table_part, NZ_TABLE_LEN) || !fits(owner_part, NZ_OWNER_LEN) ||
      !fits(db_part, NZ_DATABASE_LEN))
    return refuse();
  copy_text(column, column_part, NZ_COLUMN_LEN);
  copy_text(table, table_part, NZ_TABLE_LEN);
  copy_text(owner, owner_part, NZ_OWNER_LEN);
  // A bare column name gets the current database too, although its owner and table are empty.
  if (database) {
    if (db_part.empty())
      current_database(inst, database);
    else
      copy_text(database, db_part, NZ_DATABASE_LEN);
  }
  // The owner keeps its case.
  db_fold_name(inst, column, NZ_COLUMN_LEN);
  if (table) db_fold_name(inst, table, NZ_TABLE_LEN);
  if (database) db_fold_name(inst, database, NZ_DATABASE_LEN);
  return inst->conn.exit_trace_always ? NZ_EXIT(inst, 0) : 0;
}

}  // namespace vyr::netezza

using vyr::netezza::db_parse_column_name;
using vyr::netezza::db_parse_table_name;

extern "C" {

int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  return NZ_EXIT(inst, vyr::light::db_table_parse_name_with(inst, name, database, owner, table, db_parse_table_name));
}

int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  return NZ_EXIT(inst, vyr::light::db_column_parse_name_with(inst, text, database, owner, table, column, false,
                                                             db_parse_column_name));
}

// Differs from DB_column_parse_name only in the true passed ahead of the parser.
int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column) {
  return NZ_EXIT(inst, vyr::light::db_column_parse_name_with(inst, text, database, owner, table, column, true,
                                                             db_parse_column_name));
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
