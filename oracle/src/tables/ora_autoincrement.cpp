/*
 * Numbers a table's column through a sequence and a BEFORE INSERT trigger, both named after the
 * table's object id, or restarts the identity column where the table has one. Resetting and
 * switching look for an identity first on servers recent enough, then fall back to the pair.
 * Switching on checks the column, reads its highest value and creates sequence, trigger and column
 * comment in that order; switching off drops the trigger before the sequence. DBMS error numbers
 * become engine codes here, and the instance's extended error is saved around follow-up statements
 * so that they cannot replace an earlier failure.
 */
#include "tables/ora_autoincrement.h"

#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/common/table_metadata.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

Text id_text(uint32_t id) { return vyr::core::widen(std::to_string(id)); }

// One DBMS number counts as success beside 0. With 4080 as `missing`, results 0 and 4080 give 0,
// 1031 gives QO_NO_PERMISSIONS and any other number QO_DB_IO_ERROR.
int map_drop(int32_t ora, int32_t missing) {
  if (ora == 0 || ora == missing) return 0;
  return ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
}

}  // namespace

// An id has at most ten digits, so the two bare names stay within 14 and 16 characters however
// long the table's name is. Owner GIS and id 71234 give GIS.SEQ_71234 and GIS.BIFER_71234.
// db_table_create_autoincrement spells the same prefixes itself, so both places must change
// together.
Text db_autoincrement_sequence_name(const Text& owner, uint32_t object_id) { return owner + u".SEQ_" + id_text(object_id); }
Text db_autoincrement_trigger_name(const Text& owner, uint32_t object_id) {
  return owner + u".BIFER_" + id_text(object_id);
}

int db_table_drop_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  OraTableName name;
  if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
  // DDL takes no bind variables, so the names go into its text as they are and are checked before
  // any statement is built.
  if (int rc = db_ddl_name_check(name.owner + u"." + name.table)) return rc;
  int32_t is_view = 0;
  uint32_t id = 0;
  // The id is looked up from the table, which must therefore still exist; once it is gone,
  // db_autoincrement_sequence_drop works from an id the caller kept.
  if (int rc = db_table_object_exists(inst, name.owner.c_str(), name.table.c_str(), &is_view, &id)) return rc;
  // 4080: no such trigger; 2289: no such sequence.
  if (int rc = map_drop(db_execute_immediate(inst, (u"drop trigger " + db_autoincrement_trigger_name(name.owner, id)).c_str(), 0,
                                             kExecEndsTransaction),
                        4080))
    return rc;
  // The trigger went first, so no insert can meet a trigger whose sequence is gone. A trigger that
  // could not be dropped has already returned above and leaves the sequence in place.
  return map_drop(db_execute_immediate(inst, (u"drop sequence " + db_autoincrement_sequence_name(name.owner, id)).c_str(), 0,
                                       kExecEndsTransaction),
                  2289);
}

int db_column_is_autoincrement(DB_INSTANCE* inst, const Text& table, const Text& column, bool* numbered) {
  *numbered = false;
  constexpr int32_t kDetailsAndKey = 0x4 | 0x8;
  DB_TABLE_METADATA md{};
  const int rc = DB_table_get_dbms_metadata(inst, nullptr, table.c_str(), kDetailsAndKey, &md);
  if (rc != 0) return rc;
  // The caller's column may be quoted, while the metadata is compared with a bare name and without
  // regard to case.
  const Text bare = db_strip_identifier_quotes(column);
  for (int32_t i = 0; i < md.column_count; ++i)
    if (md.columns[i].serial && vyr::core::wequal_nocase(vyr::core::wstr(md.columns[i].name), bare)) *numbered = true;
  vyr::common::db_table_metadata_release(&md);
  return 0;
}

int db_table_column_max(DB_INSTANCE* inst, const Text& table, const Text& column, int64_t* highest) {
  *highest = 0;
  OraCursor c;
  // Table and column become part of the SQL text, so callers must pass them already checked and
  // quoted where they need it.
  int rc = c.prepare(inst, nullptr, u"SELECT MAX(" + column + u") FROM " + table);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return QO_DB_IO_ERROR;
  int ind = 0;
  if (c.getInt64(1, &ind, highest) != 0) return QO_DB_IO_ERROR;
  // MAX over no rows still returns one row, holding NULL: the indicator is then -1 and the answer
  // 0.
  if (ind == -1) *highest = 0;
  return 0;
}

void db_autoincrement_sequence_drop(DB_INSTANCE* inst, const Text& owner, uint32_t object_id) {
  // Put back at the end, so that neither the look-up nor the drop covers the error state the
  // caller had before.
  const DB_XERR kept = inst->common.xerr;
  OraCursor c;
  // The catalogue stores names without quotes, so the bound values are bare; the drop itself takes
  // the owner as it was given.
  const Text seq = u"SEQ_" + id_text(object_id), bare_owner = db_strip_identifier_quotes(owner);
  int rc = c.prepare(inst, nullptr,
                     u"SELECT COUNT(*) FROM ALL_SEQUENCES WHERE sequence_owner = :owner AND sequence_name = :sequence_name");
  if (rc == 0) rc = c.setWString(1, 0, bare_owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, seq.c_str());
  if (rc == 0) rc = c.execute();
  int64_t n = 0;
  int ind = 0;
  // A failed look-up ends here as quietly as a count of 0: no drop is tried.
  if (rc == 0 && c.getInt64(1, &ind, &n) == 0 && n > 0) {
    c.reset();
    db_execute_immediate(inst, (u"drop sequence " + db_autoincrement_sequence_name(owner, object_id)).c_str(), 0,
                         kExecEndsTransaction);
  }
  inst->common.xerr = kept;
}

}  // namespace vyr::ora

namespace vyr::ora {

namespace {

using Text = std::u16string;

// Unlike in map_drop, no error number counts as success here, so callers pick out 955, 2289 or
// 4080 before they map the rest.
int map_ddl_code(int32_t ora) { return ora == 0 ? 0 : ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR; }

// Oracle commits around DDL, so work pending on the connection is committed too, and the steps of
// a create or a reset cannot be rolled back together.
int run_ddl(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction); }

// The parsed table with its object id.
int table_with_id(DB_INSTANCE* inst, const VYRWCHAR* table, OraTableName* name, uint32_t* id) {
  if (int rc = db_parse_table_name(table, db_connected_user(inst), name)) return rc;
  if (int rc = db_ddl_name_check(name->owner + u"." + name->table)) return rc;
  int32_t is_view = 0;
  return db_table_object_exists(inst, name->owner.c_str(), name->table.c_str(), &is_view, id);
}

Text sequence_text(const Text& sequence, int64_t start) {
  // No maximum, no cycle, no cache: every id in order.
  return u"CREATE SEQUENCE " + sequence + u" INCREMENT BY 1 START WITH " + vyr::core::widen(std::to_string(start)) +
         u" NOCYCLE NOCACHE";
}

// With identity columns: the owner's identity column restarted past its highest value.
int identity_restart(DB_INSTANCE* inst, const OraTableName& name, const Text& column) {
  // LIMIT VALUE makes the server find the highest value itself, so no MAX query is needed. The
  // column goes in as SQL; both callers quote it first.
  return map_ddl_code(run_ddl(inst, u"ALTER TABLE " + name.owner + u"." + name.table + u" MODIFY " + column +
                                        u" GENERATED BY DEFAULT AS IDENTITY (START WITH LIMIT VALUE)"));
}

// Switching on over an existing column: it must be able to take the ids (a whole number,
// never NULL, without default, unique or the table's one key column), and a registered
// table's row ids are the engine's. Numbering starts past the highest value.
int autoincrement_switch_on(DB_INSTANCE* inst, const VYRWCHAR* table, const OraTableName& name, const Text& column) {
  constexpr int32_t kEverything = 0x10;
  DB_TABLE_METADATA md{};
  if (int rc = DB_table_get_dbms_metadata(inst, nullptr, table, kEverything, &md)) return rc;
  const Text bare = db_strip_identifier_quotes(column);
  // Stays false when no column has the name, so an unknown column is refused with the same code as
  // an unsuitable one.
  bool fits = false;
  for (int32_t i = 0; i < md.column_count; ++i) {
    const DB_COLUMN_METADATA& m = md.columns[i];
    if (!vyr::core::wequal_nocase(vyr::core::wstr(m.name), bare)) continue;
    const bool whole = (m.column_type == DB_CT_INTEGER || m.column_type == DB_CT_INT64) && m.decimal_digits == 0;
    // Being one part of a key of several columns is not enough, since values may repeat there;
    // such a column needs its own unique mark.
    const bool only_key = md.pk_column_count == 1 &&
                          vyr::core::wequal_nocase(vyr::core::wstr(md.pk_columns[0]), vyr::core::wstr(m.name));
    const bool has_default = m.default_text && m.default_text[0];
    fits = whole && !m.nullable && !has_default && (m.unique || only_key);
  }
  const bool registered = md.registered != 0;
  vyr::common::db_table_metadata_release(&md);
  if (!fits) return QO_INVALID_COLUMN_TYPE;
  if (registered) return QO_REDUCED_BUILD;
  int64_t highest = 0;
  if (int rc = db_table_column_max(inst, name.owner + u"." + name.table, column, &highest)) return rc;
  // A highest value of 41 starts the sequence at 42; an empty table gives 0 and starts it at 1.
  return db_table_create_autoincrement(inst, table, column.c_str(), highest + 1);
}

}  // namespace

int S_create_autoincrement_trigger(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column,
                                   const Text& sequence, const Text& trigger) {
  // Only a NULL column draws a number: a row that brings its own value keeps it and the sequence
  // does not move.
  const Text head = u"CREATE OR REPLACE TRIGGER " + owner + u"." + trigger + u" BEFORE INSERT ON " + owner + u"." +
                    table + u" FOR EACH ROW DECLARE BEGIN IF :NEW." + column + u" IS NULL THEN ";
  // PL/SQL on older servers cannot assign NEXTVAL directly, so below this release the trigger
  // selects it from DUAL.
  const Text body = inst->dbms_release >= 15
                        ? u":NEW." + column + u" := " + owner + u"." + sequence + u".NEXTVAL;"
                        : u"SELECT " + owner + u"." + sequence + u".NEXTVAL INTO :NEW." + column + u" FROM DUAL;";
  const Text sql = head + body + u" END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;";
  const int32_t ora = run_ddl(inst, sql);
  if (ora == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: <%U>\n", sql.c_str());
  return db_map_execute_error(inst, ora);
}

int db_table_create_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int64_t start) {
  OraTableName name;
  uint32_t id = 0;
  if (int rc = table_with_id(inst, table, &name, &id)) return rc;
  const Text col = column;
  if (int rc = db_ddl_name_check(col)) return rc;
  const Text seq = u"SEQ_" + id_text(id), trigger = u"BIFER_" + id_text(id);
  // The sequence comes first because the trigger's body refers to it and would not compile without
  // it.
  const int32_t ora = run_ddl(inst, sequence_text(name.owner + u"." + seq, start));
  // 955 means the name is already taken, as after an earlier switching on. That object stays
  // untouched and no trigger is made.
  if (ora == 955) return QO_SEQUENCE_EXISTS;
  if (ora != 0) return map_ddl_code(ora);
  if (int rc = S_create_autoincrement_trigger(inst, name.owner, name.table, col, seq, trigger)) return rc;
  // The comment only marks the column for readers: its failure changes neither the result nor the
  // extended error.
  const DB_XERR kept = inst->common.xerr;
  run_ddl(inst, u"COMMENT ON COLUMN " + name.owner + u"." + name.table + u"." + col + u" IS 'TULO auto-incrementing' ");
  inst->common.xerr = kept;
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// The two kinds of numbering restart differently: an identity goes on past its highest value,
// while the sequence is dropped and made again from 1. A table with neither returns 0.
int DB_table_reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    OraTableName name;
    if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
    if (int rc = db_ddl_name_check(name.owner + u"." + name.table)) return rc;
    if (inst->dbms_release >= 17) {
      Text identity;
      int32_t found = 0;
      if (int rc = db_table_get_identity_column(inst, name.owner, name.table, &identity, &found)) return rc;
      if (found) return identity_restart(inst, name, db_quote_identifier(identity));
    }
    uint32_t id = 0;
    if (int rc = table_with_id(inst, table, &name, &id)) return rc;
    const Text trigger = db_autoincrement_trigger_name(name.owner, id), seq = db_autoincrement_sequence_name(name.owner, id);
    // Disabling also tests whether the trigger exists. While it is off, inserts cannot fail on the
    // sequence that is missing between drop and create.
    const int32_t off = run_ddl(inst, u"alter trigger " + trigger + u" disable");
    if (off == 4080) return 0;  // no trigger: nothing to reset
    if (off != 0) return map_ddl_code(off);
    // From here the trigger is enabled again on every way out, or inserts would get
    // no ids.
    int rc = 0;
    const int32_t dropped = run_ddl(inst, u"drop sequence " + seq);
    // 2289 means the sequence was already gone, which is no obstacle, as the next step creates it.
    if (dropped != 0 && dropped != 2289) rc = map_ddl_code(dropped);
    if (rc == 0) {
      const int32_t made = run_ddl(inst, sequence_text(seq, 1));
      rc = made == 955 ? QO_SEQUENCE_EXISTS : map_ddl_code(made);
    }
    // Dropping the sequence invalidated the trigger that refers to it. Compiling now brings a
    // problem out here instead of at the next insert.
    if (rc == 0) rc = map_ddl_code(run_ddl(inst, u"alter trigger " + trigger + u" compile"));
    // Enabling may overwrite the extended error, so the one belonging to an earlier failure is put
    // back along with its code. The result of enabling counts only when all steps before it
    // succeeded.
    const DB_XERR kept = inst->common.xerr;
    const int on = map_ddl_code(run_ddl(inst, u"alter trigger " + trigger + u" enable"));
    if (rc != 0) {
      inst->common.xerr = kept;
      return rc;
    }
    return on;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Takes the next number from the table's sequence. NEXTVAL uses the number up, whether or not a
// row is ever stored with it.
int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  if (!inst || !table || !value) return QO_INVALID_POINTER;
  *value = 0;
  try {
    OraTableName name;
    uint32_t id = 0;
    if (int rc = table_with_id(inst, table, &name, &id)) return rc;
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT " + db_autoincrement_sequence_name(name.owner, id) + u".NEXTVAL FROM dual");
    if (rc == 0) rc = c.execute();
    // 2289 says that the sequence does not exist, which here means the table is not numbered
    // through one.
    if (rc != 0) return inst->common.xerr.dbms_code == 2289 ? QO_NO_AUTOINCREMENT : QO_DB_IO_ERROR;
    int ind = 0;
    return c.getInt64(1, &ind, value) == 0 ? 0 : QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

extern "C" {

int DB_table_set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t on) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    OraTableName name;
    if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
    if (int rc = db_ddl_name_check(name.owner + u"." + name.table)) return rc;
    const Text col = column;
    if (int rc = db_ddl_name_check(col)) return rc;
    if (inst->dbms_release >= 17) {
      Text identity;
      int32_t found = 0;
      if (int rc = db_table_get_identity_column(inst, name.owner, name.table, &identity, &found)) return rc;
      // Only the identity column itself takes this path; for another column of the table the
      // sequence and trigger below apply.
      if (found && vyr::core::wequal_nocase(identity, db_strip_identifier_quotes(col))) {
        if (on) return identity_restart(inst, name, db_quote_identifier(identity));
        // Off leaves the identity as it is: a BY DEFAULT identity already takes a row's
        // own number, and switching on again restarts it past the rows. Dropping it
        // would leave the column numbering nothing from then on.
        return 0;
      }
    }
    if (on) return autoincrement_switch_on(inst, table, name, col);
    const int rc = db_table_drop_autoincrement(inst, table);
    // The caller gets the code and extended error of the drop; blanking the column's comment may
    // fail unseen.
    const DB_XERR kept = inst->common.xerr;
    run_ddl(inst, u"COMMENT ON COLUMN " + name.owner + u"." + name.table + u"." + col + u" IS ' ' ");
    inst->common.xerr = kept;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
