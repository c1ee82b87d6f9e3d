/*
 * Turns table and column metadata into DDL: a whole new table, or one column added to an existing
 * table. Names and default texts are checked or rebuilt before they are joined into a statement,
 * since DDL takes no markers for them. A new table is made first, and its defaults, identity,
 * primary key, unique constraints and shape registrations follow as separate steps. Adding a
 * serial column to a table that may hold rows takes another path, which numbers those rows from a
 * temporary sequence before the identity is set. The two C entry points check pointers, clear the
 * instance's error and turn a failed allocation into a code.
 */
#include "tables/db2_metadata_columns.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_describe_types.h"
#include "catalog/db2_gse.h"
#include "catalog/db2_names.h"
#include "catalog/db2_srids.h"
#include "connection/db2_execute.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_create.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/layers.h"
#include "vyr/layer_record.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/server_config.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

Text decimal_text(int64_t v) { return vyr::core::widen(std::to_string(v)); }

// Runs of spaces and tabs become one space and the ends are trimmed, so a tab or a double space
// between the words of a register does not matter: "current \t date " becomes "CURRENT DATE".
Text collapsed_upper(const Text& s) {
  Text out;
  for (char16_t c : s) {
    if (c == u' ' || c == u'\t') {
      if (!out.empty() && out.back() != u' ') out += u' ';
      continue;
    }
    out += vyr::core::ascii_upper(c);
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

// Accepts an optional sign, digits with at most one point, and an optional exponent, with nothing
// left over. "-1.5e3", ".5" and "5." pass; ".", "1e" and "1 2" do not.
bool is_number(const Text& s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i, ++digits;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so one on either side is enough.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    size_t exp = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// The body of a well-formed string literal, its doubled quotes undone.
bool string_body(const Text& s, Text* body) {
  // Two characters are the least a literal can have; '' gives an empty body and still succeeds.
  if (s.size() < 2 || s.front() != u'\'' || s.back() != u'\'') return false;
  body->clear();
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    const char16_t c = s[i];
    if (c < 0x20 && c != u'\t') return false;
    if (c == u'\'') {
      // A quote inside the body must be followed by a second one that is not the closing quote.
      // 'it''s' yields it's, while 'a'' fails: the quote at index 2 has only the closing one after
      // it.
      if (i + 2 >= s.size() || s[i + 1] != u'\'') return false;
      ++i;
    }
    *body += c;
  }
  return true;
}

// The words are compared after collapsing and upper-casing, so they must be listed in upper case
// with single spaces. A word not listed here, other than NULL, is refused as a default.
const char16_t* const kRegisters[] = {u"CURRENT TIMESTAMP", u"CURRENT_TIMESTAMP", u"CURRENT DATE", u"CURRENT_DATE",
                                      u"CURRENT TIME",      u"CURRENT_TIME",      u"USER",         u"CURRENT USER",
                                      u"CURRENT_USER"};

std::atomic<uint32_t> g_sequence_serial{0};
// Seconds times 1000 plus a running number modulo 1000, in 32 bits that wrap. Time 2 with serial
// 1005 gives 2005. Up to 1000 calls within one second get different tags, also from several
// threads, because the serial is atomic.
uint32_t clock_tag() { return uint32_t(std::time(nullptr)) * 1000u + g_sequence_serial.fetch_add(1) % 1000u; }
Db2SequenceTag g_sequence_tag = clock_tag;

}  // namespace

// Returns the generator that was in place so a caller can put it back; null selects the
// clock-based one again.
Db2SequenceTag db_sequence_tag_set(Db2SequenceTag tag) {
  const Db2SequenceTag before = g_sequence_tag;
  g_sequence_tag = tag ? tag : clock_tag;
  return before;
}

// Rebuilds a stored default as text that can stand behind DEFAULT: a string literal, a number,
// NULL or a listed register, tried in that order. Anything else returns false and leaves out
// untouched, so free text, such as a function call, never reaches the DDL.
bool db_default_clause_text(const Text& stored, Text* out) {
  Text text = stored;
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.erase(0, 1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  if (text.empty()) return false;
  Text body;
  if (string_body(text, &body)) {
    *out = u"'";
    // The literal is written anew from its body, each inner quote doubled again: it's becomes
    // 'it''s'.
    for (char16_t c : body) *out += c == u'\'' ? Text(u"''") : Text(1, c);
    *out += u"'";
    return true;
  }
  if (is_number(text)) {
    *out = text;
    return true;
  }
  const Text word = collapsed_upper(text);
  if (word == u"NULL") {
    *out = word;
    return true;
  }
  for (const char16_t* r : kRegisters)
    if (word == r) {
      *out = word;
      return true;
    }
  return false;
}

// Adds a serial column in an order that matters: the column with default 0 so existing rows
// satisfy NOT NULL, then a sequence, then one update that numbers the rows, then the identity. The
// identity must continue after the numbers already given out.
int db_column_add_identity(DB_INSTANCE* inst, const Text& table, const Text& column) {
  const bool wide = inst->server_config && inst->server_config->int64types;
  int rc = db_execute_ddlsql(inst,
                             u"ALTER TABLE " + table + u" ADD " + column + u" " + (wide ? u"BIGINT" : u"INTEGER") +
                                 u" NOT NULL DEFAULT 0 ",
                             true, 3);
  if (rc != 0) return rc;
  // A name no other connection or call of this one takes, in the caller's own schema.
  const Text sequence = u"VYR_SEQ_" + decimal_text(inst->vyr_id) + u"_" + decimal_text(g_sequence_tag());
  rc = db_execute_ddlsql(inst, u"CREATE SEQUENCE " + sequence + u" START WITH 1 INCREMENT BY 1 NOCACHE NOCYCLE", true,
                         3);
  if (rc != 0) return rc;
  int64_t rows = 0;
  {
    // The block destroys the cursor on the sequence before the sequence is dropped.
    vyr::odbc::CliCursor st;
    rc = st.prepare(inst, nullptr, u"UPDATE " + table + u" SET " + column + u" = NEXTVAL FOR " + sequence + u" ");
    int32_t changed = 0;
    if (rc == 0) rc = st.executeCount(&changed);
    // An empty table has nothing to update and is no failure; rows stays 0 and the identity starts
    // at 1.
    if (rc == QO_NO_MORE_ROWS || rc == kDb2NoRow) rc = 0;
    if (rc != 0) db_instance_set_cursor_xerr(inst, st.lastError());
    rows = changed > 0 ? changed : 0;
  }
  // The numbering sequence goes whatever the update did; its failure is kept first.
  const DB_XERR kept = inst->common.xerr;
  const int dropped = db_execute_ddlsql(inst, u"DROP SEQUENCE " + sequence, true, 3);
  if (rc != 0) {
    inst->common.xerr = kept;
    return rc;
  }
  // A failed drop counts only when the update succeeded, and then the identity is not set.
  if (dropped != 0) return dropped;
  // The sequence gave out 1 to rows, so 250 numbered rows make the identity start at 251.
  return db_column_set_identity(inst, table, column, true, rows + 1);
}

namespace {

// The column's reference system: one equal to the layer's reference, or one made for it
// with the engine's auxiliary row.
int reference_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  int rc = DB_connection_get_valid_srid(inst, 0, ref, srid);
  // Only an unknown reference goes on to be created; success and other failures return as they
  // are.
  if (rc != QO_SRID_UNKNOWN) return rc;
  if ((rc = db_sp_gsespatialref_def_insert(inst, ref, srid)) != 0) return rc;
  if (!inst->has_system_tables) return 0;
  // The steps above may have left an error on the instance though they count as success, so it is
  // cleared before the auxiliary call.
  db_instance_xerr_clear(inst);
  if ((rc = db_sref_aux_call(inst, SrefAuxCall::kInsert, *srid, ref)) != 0) return rc;
  return db_commit_ddlsql(inst) == 0 ? 0 : int(QO_DB_IO_ERROR);
}

// Checks the column layouts and the table's own names before the first DDL. After the table
// exists, a failing step other than a default returns at once, and nothing here drops the table
// again.
int create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const DB_TABLE_METADATA* md, QO_LAYER* layer) {
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<int16_t> buffer_types;
  // Runs parallel to defs and buffer_types. Skipped columns shift the positions: for A, an OTHER
  // column and B, B is entry 2 of the metadata but entry 1 here, so later loops index kept and
  // columns, not md->columns.
  std::vector<const DB_COLUMN_METADATA*> kept;
  for (int32_t i = 0; i < md->column_count; ++i) {
    const DB_COLUMN_METADATA& c = md->columns[i];
    if (c.column_type == DB_CT_OTHER) continue;
    DB_COLUMN_DEF d{};
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, vyr::core::wstr(c.name));
    d.type = c.column_type;
    d.size = c.size;
    d.decimal_digits = c.decimal_digits;
    d.nullable = c.nullable;
    d.rowid_kind = 3;
    int32_t length = 0;
    int16_t buffer_type = 0;
    if (int rc = db_column_buffer_layout(d.type, d.size, &length, &buffer_type)) return rc;
    // A shape column takes the layer's reference: without one nothing is made.
    if (d.type == DB_CT_SHAPE && (!layer || !layer->coordref)) return QO_INVALID_POINTER;
    defs.push_back(d);
    buffer_types.push_back(buffer_type);
    kept.push_back(&c);
  }
  // The caller's owner holds the new table, and its shape columns are registered there.
  const Text owner = user && user[0] ? vyr::core::wstr(user) : vyr::core::wstr(inst->current_user);
  const Text owner_part = db_statement_part(owner), table_part = db_statement_part(vyr::core::wstr(md->table_name));
  if (owner_part.empty() || table_part.empty()) return QO_INVALID_NAME;
  const Text table = owner_part + u"." + table_part;
  std::vector<Text> type_texts;
  if (int rc = db_table_create_with_defaults(inst, table.c_str(), int32_t(defs.size()), defs.data(), nullptr, 0,
                                             nullptr, nullptr, buffer_types.data(), &type_texts))
    return rc;
  std::vector<Text> columns;
  for (const DB_COLUMN_METADATA* c : kept) columns.push_back(db_statement_part(vyr::core::wstr(c->name)));
  for (size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i]->default_text || !kept[i]->default_text[0]) continue;
    Text value;
    // Starts as a failure so that a default whose text is refused ends in the same warning as one
    // the database rejects. Neither stops the creation; the column just stays without that
    // default.
    int rc = QO_INVALID_PARAM_VALUE;
    if (db_default_clause_text(vyr::core::wstr(kept[i]->default_text), &value))
      rc = db_execute_ddlsql(inst, u" ALTER TABLE " + table + u" ALTER COLUMN " + columns[i] + u" SET DEFAULT " + value +
                                       u" ",
                             true, 3);
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "WARNING: non-fatal error setting default value for table %U, column %U.\n", table.c_str(),
                       kept[i]->name);
  }
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i]->serial) {
      // The new table is empty, so numbering starts at 1. The break leaves any further serial
      // column without an identity, as a Db2 table can have one identity column.
      if (int rc = db_column_set_identity(inst, table, columns[i], false, 1)) return rc;
      break;
    }
  if (md->pk_column_count > 0 && md->pk_columns) {
    const Text key = vyr::core::wstr(md->pk_constraint);
    Text sql = u" ALTER TABLE " + table;
    // An unnamed key leaves the constraint's name to the database. A name that is given but
    // unusable fails instead of falling back to that.
    if (!key.empty()) {
      const Text key_name = db_statement_part(key);
      if (key_name.empty()) return QO_INVALID_NAME;
      sql += u"  ADD CONSTRAINT " + key_name + u"  PRIMARY KEY ( ";
    } else {
      sql += u"  ADD PRIMARY KEY ( ";
    }
    for (int32_t k = 0; k < md->pk_column_count; ++k) {
      const Text column = db_statement_part(vyr::core::wstr(md->pk_columns[k]));
      if (column.empty()) return QO_INVALID_NAME;
      // The first column gets a plain space and later ones a comma, so ID and REGION give "ID ,
      // REGION" inside the brackets.
      sql += (k ? u" , " : u" ") + column;
    }
    if (int rc = db_execute_ddlsql(inst, sql + u" ) ", true, 3)) return rc;
  }
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i]->unique)
      if (int rc = db_execute_ddlsql(inst, u" ALTER TABLE " + table + u" ADD UNIQUE ( " + columns[i] + u" ) ", true, 3))
        return rc;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i]->column_type != DB_CT_SHAPE) continue;
    int32_t srid = 0;
    // The layer and its reference cannot be null here: the first loop refused shape columns
    // without them.
    if (int rc = reference_srid(inst, layer->coordref, &srid)) return rc;
    // Registration takes the owner as a plain value, so its quotes are removed, unlike in the DDL,
    // where the statement form is needed.
    if (int rc = db_sp_gsecolumn_def_register(inst, db_unquote_identifier(owner).c_str(), md->table_name,
                                              kept[i]->name, srid))
      return rc;
    // Committed column by column, so a failure at a second shape column leaves the first one
    // registered.
    if (int rc = db_commit_ddlsql(inst)) return rc;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

// A null metadata column array is accepted only together with a count that is not positive.
// Allocation failures must not leave as exceptions, since the function has C linkage.
int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const DB_TABLE_METADATA* metadata,
                                       QO_LAYER* layer) {
  if (!inst || !metadata || (metadata->column_count > 0 && !metadata->columns)) return QO_INVALID_POINTER;
  try {
    vyr::db2::db_instance_xerr_clear(inst);
    return vyr::db2::create_with_metadata(inst, user, metadata, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  using namespace vyr::db2;
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    db_instance_xerr_clear(inst);
    const std::u16string object = vyr::core::wstr(table), name = db_statement_part(vyr::core::wstr(column->name));
    // The table name goes into the statement as given, so it has to pass the check first; the
    // column name is replaced by its statement form.
    if (!db_table_name_as_given(object) || name.empty()) return QO_INVALID_NAME;
    // A serial column takes its type from the instance's settings; the type, size, default and
    // uniqueness in the metadata are not used.
    if (column->serial) return db_column_add_identity(inst, object, name);
    Db2TypeNames names;
    if (int rc = db_table_type_names(inst, false, &names)) return rc;
    DB_COLUMN_DEF def{};
    vyr::core::wcopy(def.name, DB_COLUMN_NAME_LEN, vyr::core::wstr(column->name));
    def.type = column->column_type;
    def.size = column->size;
    def.decimal_digits = column->decimal_digits;
    def.nullable = column->nullable;
    def.rowid_kind = 3;
    std::u16string type;
    int rc = db_add_column_type(def, names, &type);
    if (rc == QO_INVALID_COLUMN_TYPE)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_table_add_column_with_metadata::Invalid column type (%d)\n", int(column->column_type));
    if (rc != 0) return rc;
    std::u16string sql = u" ALTER TABLE " + object + u" ADD " + name + u" " + type + u" ";
    if (!column->nullable) sql += u" NOT NULL ";
    if (column->unique) sql += u" UNIQUE ";
    std::u16string value;
    const std::u16string stored = column->default_text ? vyr::core::wstr(column->default_text) : u"";
    // The default is part of the single ALTER here. A refused one is logged and left out, and the
    // column is still added.
    const bool with_value = !stored.empty() && db_default_clause_text(stored, &value);
    if (!stored.empty() && !with_value)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "WARNING: non-fatal error setting default value for table %U, column %U.\n", table,
                       column->name);
    if (with_value) sql += u" DEFAULT " + value;
    else if (!column->nullable) sql += u" WITH DEFAULT ";
    return db_execute_ddlsql(inst, sql, true, 3);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
