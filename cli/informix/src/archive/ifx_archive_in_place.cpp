// Archiving in place on Informix, switched on and off in the caller's unit of work.
#include "archive/ifx_archive_in_place.h"

#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "archive/ifx_archive_catalogue.h"
#include "archive/ifx_archive_keys.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_statement.h"
#include "registry/ifx_column_registry.h"
#include "registry/ifx_mv_view_drop.h"
#include "registry/ifx_registry_rows.h"
#include "shared_state/ifx_sm_store.h"
#include "versioning/ifx_archive_view_texts.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/column_registry.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

constexpr const char16_t* kFrom = u"KWX_FROM_DATE";
constexpr const char16_t* kTo = u"KWX_TO_DATE";
constexpr const char16_t* kOid = u"KWX_ARCHIVE_OID";
// A row whose KWX_TO_DATE holds this moment is current. enable writes it into all rows, and
// disable deletes the rows that end before it, so both must go on using the same value.
constexpr const char16_t* kOpenEnd = u"DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)";
constexpr int32_t kRowid64 = 0x10;
constexpr int32_t kUuidColumn = 0x100;
// What a DROP INDEX answers when the index is not there; drop_uuid_index turns it into success.
constexpr int kIndexMissing = -64;

Text number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// Every statement joins the open transaction; its failure is the extended error.
int run(DB_INSTANCE* inst, const Text& sql) { return db_execute_ddlsql(inst, sql, true, kKeepOpen); }
// For clearing, where a statement may well fail because its object does not exist: the flag that
// run passes as true is false here.
int run_quiet(DB_INSTANCE* inst, const Text& sql) { return db_execute_ddlsql(inst, sql, false, kKeepOpen); }

// The identifiers the statements are built from. Registration 42 of owner gis gives the index
// gis.r42_vyr_rowid_uk and the table gis.l42, so enable, disable and the clearing reach the same
// objects from the registration alone.
struct Names {
  Text owner, table, qualified, rowid, rowid_index, lock_table, n;
};

// The registration's names, each a plain name before any text is built.
int names_of(const DB_REGINFO& reg, Names* out) {
  out->owner = vyr::core::wstr(reg.owner);
  out->table = vyr::core::wstr(reg.table_name);
  out->rowid = vyr::core::wstr(reg.rowid_column);
  // Identifiers cannot be bound as parameters in DDL, so they are spliced into the text. A name
  // that is not plain, the row id column's included, ends the work before any statement runs.
  if (!db_plain_name(out->owner) || !db_plain_name(out->table) || !db_plain_name(out->rowid))
    return QO_INVALID_PARAM_VALUE;
  out->n = number(reg.registration_id);
  out->qualified = out->owner + u"." + out->table;
  out->rowid_index = out->owner + u".r" + out->n + u"_vyr_rowid_uk";
  out->lock_table = out->owner + u".l" + out->n;
  return 0;
}

// Column names as Informix keeps them in its registries: lower case.
Text stored(const char16_t* column) {
  Text s(column);
  for (char16_t& c : s) c = vyr::core::ascii_lower(c);
  return s;
}

// The fields not set here stay zero. The column name goes in lower case (kwx_to_date), although
// the DDL spells it in upper case.
DB_COLUMN_REGINFO registry_entry(const DB_REGINFO& reg, const char16_t* column, int32_t type, int32_t size) {
  DB_COLUMN_REGINFO c{};
  vyr::core::wcopy(c.database_name, DB_REGINFO_NAME_LEN, vyr::core::wstr(reg.database_name));
  vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, vyr::core::wstr(reg.owner));
  vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, vyr::core::wstr(reg.table_name));
  vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, stored(column));
  c.vyr_type = type;
  c.column_size = size;
  return c;
}

// The same three entries are inserted by enable and deleted by disable and by the clearing. The
// id's type and size follow the flag that chooses BIGINT or INTEGER in enable, so the two choices
// have to change together.
std::vector<DB_COLUMN_REGINFO> archive_entries(const DB_REGINFO& reg) {
  const bool wide = reg.object_flags & kRowid64;
  return {registry_entry(reg, kFrom, 7, 16), registry_entry(reg, kTo, 7, 16),
          registry_entry(reg, kOid, wide ? 11 : 2, wide ? 8 : 4)};
}

// The registered columns carrying the UUID flag: the server's records where it keeps
// them, else the column registry's rows.
int uuid_columns(DB_INSTANCE* inst, const Names& names, std::vector<Text>* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.column_defs_hook) {
    DB_COLUMN_REGINFO* records = nullptr;
    int16_t count = 0;
    if (int rc = h.column_defs_hook(h.server_context, names.qualified.c_str(), &records, &count)) return rc;
    for (int16_t i = 0; i < count; ++i)
      if (records[i].object_flags & kUuidColumn) out->push_back(vyr::core::wstr(records[i].column_name));
    // The names were copied into out above, so the records can be handed back here.
    if (h.column_defs_release) h.column_defs_release(count, records);
  } else {
    std::vector<vyr::cli::ColumnRow> rows;
    if (int rc = vyr::cli::db_column_registry_read(column_registry_policy(), inst, names.qualified.c_str(), &rows))
      return rc;
    for (const vyr::cli::ColumnRow& r : rows)
      if (r.c.object_flags & kUuidColumn) out->push_back(vyr::core::wstr(r.c.column_name));
  }
  // These names end up in CREATE INDEX texts, so they pass the same test as the table's own,
  // whichever source gave them.
  for (const Text& c : *out)
    if (!db_plain_name(c)) return QO_INVALID_PARAM_VALUE;
  return 0;
}

int drop_uuid_index(DB_INSTANCE* inst, const Names& names) {
  const int rc = run(inst, u"DROP INDEX " + names.owner + u".UUID_" + names.n + u" ");
  return rc == kIndexMissing ? 0 : rc;
}

// Best effort: when the server's time cannot be read, nothing is stamped and the caller is not
// told.
void stamp_registry(DB_INSTANCE* inst) {
  int64_t now = 0;
  if (DB_dbms_current_time(inst, &now) == 0) db_shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
}

// Also handed to S_create_archive_view as its way of writing the registration, so that write takes
// the same route as the flag's.
int write_in_unit(DB_INSTANCE* inst, const DB_REGINFO* reg) { return db_sp_registry_def_update(inst, reg, true); }

// Refusals come first, because the clearing drops the archive columns and whatever they hold. Then
// the columns are added and filled, the keys widened by KWX_TO_DATE, and the registry and
// catalogue rows written. A failure in between leaves the steps done so far for the caller to roll
// back.
int enable(DB_INSTANCE* inst, const DB_REGINFO& reg, int64_t archive_time) {
  Names names;
  if (int rc = names_of(reg, &names)) return rc;
  // Clearing a table archived already would turn its history into current rows: refused
  // whatever moment is asked for.
  if (reg.object_flags & DB_REG_ARCHIVING) return QO_ALREADY_ARCHIVING;
  DB_ARCHIVE_INFO existing{};
  const int found = DB_archive_get_info(inst, reg.registration_id, -1, &existing);
  if (found == 0) return QO_ALREADY_ARCHIVING;
  // Success above means a catalogue row exists. QO_NOT_ARCHIVED is the one answer that lets the
  // switch go on; another code is a failed lookup and is passed up.
  if (found != QO_NOT_ARCHIVED) return found;
  if (archive_time == 0) return QO_INVALID_PARAM_VALUE;

  S_clear_archive_objects(inst, &reg);
  const std::time_t t = std::time_t(archive_time);
  std::tm utc{};
  // gmtime_r gives null when the year does not fit its field. Otherwise 86400, for example,
  // becomes DATETIME(1970-01-02 00:00:00.00000) YEAR TO FRACTION(5).
  if (!gmtime_r(&t, &utc)) return QO_INVALID_PARAM_VALUE;
  char moment[80];
  std::snprintf(moment, sizeof moment, "DATETIME(%04d-%02d-%02d %02d:%02d:%02d.00000) YEAR TO FRACTION(5)",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  const Text at = vyr::core::widen(moment);
  std::vector<Text> uuids;
  if (int rc = uuid_columns(inst, names, &uuids)) return rc;
  const bool wide = reg.object_flags & kRowid64;
  const Text sequence = u"kwx_archive_oid_" + names.n;
  const Text dated = u" DATETIME YEAR TO FRACTION(5)";

  // The columns are NOT NULL from the start, so rows already in the table need the defaults for a
  // value. The UPDATE below replaces those values, and the MODIFY then declares the dates without
  // a default.
  if (int rc = run(inst, u"ALTER TABLE " + names.qualified + u" ADD ( " + kFrom + dated +
                             u" DEFAULT CURRENT YEAR TO FRACTION(5) NOT NULL, " + kTo + dated +
                             u" DEFAULT CURRENT YEAR TO FRACTION(5) NOT NULL, " + kOid + (wide ? u" BIGINT" : u" INTEGER") +
                             u" DEFAULT 0 NOT NULL ) "))
    return rc;
  if (int rc = run(inst, u"CREATE SEQUENCE " + sequence + u" START WITH 1 INCREMENT BY 1 NOCACHE NOCYCLE")) return rc;
  // Keeps other sessions from adding rows between the numbering and the MODIFY that sets where the
  // serial goes on; the lock lasts until the transaction ends.
  if (int rc = run(inst, u"LOCK TABLE " + names.qualified + u" IN EXCLUSIVE MODE")) return rc;
  // Each existing row becomes a current row valid from the archive moment, with its own number
  // from the sequence, which the unique constraint on the id needs later.
  int rc = run(inst, u"UPDATE " + names.qualified + u" SET " + kFrom + u" = " + at + u" , " + kTo + u" = " + kOpenEnd +
                         u" , " + kOid + u" = " + sequence + u".NEXTVAL ");
  if (rc != 0 && rc != kNoRowTouched) return rc;
  // An empty table is no failure and counts as 0. The count is taken before the next statement
  // runs on the instance.
  const int64_t numbered = rc == kNoRowTouched ? 0 : inst->rows_affected;
  if ((rc = run(inst, u"DROP SEQUENCE " + sequence + u" ")) != 0) return rc;
  // The id column turns into a serial that goes on after the numbers given out: with 250 rows it
  // starts at 251, with an empty table at 1.
  if ((rc = run(inst, u"ALTER TABLE " + names.qualified + u" MODIFY ( " + kFrom + dated + u" NOT NULL, " + kTo +
                          dated + u" NOT NULL, " + kOid + (wide ? u" BIGSERIAL(" : u" SERIAL(") +
                          number(numbered + 1) + u") ) ")) != 0)
    return rc;
  // Not unique, since several versions of one row share its row id. It is made before the keys are
  // rebuilt, and as a plain index it is not picked up there and widened.
  if ((rc = run(inst, u"CREATE INDEX " + names.rowid_index + u" ON " + names.qualified + u" (" + names.rowid + u")")))
    return rc;
  if ((rc = S_rebuild_unique_keys(inst, names.owner, names.table, true))) return rc;
  for (const Text& column : uuids) {
    if ((rc = drop_uuid_index(inst, names))) return rc;
    if ((rc = run(inst, u"CREATE UNIQUE INDEX " + names.owner + u".UUID_" + names.n + u" ON " + names.qualified +
                            u"(" + column + u", " + kTo + u") ")))
      return rc;
  }
  // Index kwx_ct1 and constraints kwx_ct2 and kwx_ct3 come after S_rebuild_unique_keys, which
  // works on every unique constraint it finds. Made earlier, kwx_ct3 would get KWX_TO_DATE added
  // and no longer keep the id unique by itself.
  if ((rc = run(inst, u"CREATE INDEX kwx_ct1_" + names.n + u" ON " + names.qualified + u" (" + kFrom + u"," + kTo +
                          u")")))
    return rc;
  if ((rc = run(inst, u"ALTER TABLE " + names.qualified + u" ADD CONSTRAINT UNIQUE (" + kTo + u"," + names.rowid +
                          u") CONSTRAINT kwx_ct2_" + names.n)))
    return rc;
  if ((rc = run(inst, u"ALTER TABLE " + names.qualified + u" ADD CONSTRAINT UNIQUE (" + kOid + u") CONSTRAINT kwx_ct3_" +
                          names.n)))
    return rc;
  // The caller's registration is const and stays as it was; the flagged copy is what the registry
  // and the archive view are given.
  DB_REGINFO archived = reg;
  archived.object_flags |= DB_REG_ARCHIVING;
  // The flag, the stamp and the view below do not stop the switch.
  (void)write_in_unit(inst, &archived);
  stamp_registry(inst);
  if ((rc = run(inst, u"CREATE TABLE " + names.lock_table + u" ( dummy CHAR(1) )"))) return rc;
  if ((rc = run(inst, u"REVOKE ALL ON " + names.lock_table + u" FROM PUBLIC"))) return rc;
  if ((rc = run(inst, u"GRANT SELECT ON " + names.lock_table + u" TO PUBLIC"))) return rc;
  (void)S_create_archive_view(inst, &archived, kKeepOpen, write_in_unit);
  // One row a call: the shared writer's statement does not outlive a row's answer.
  for (const DB_COLUMN_REGINFO& entry : archive_entries(reg))
    if ((rc = vyr::cli::db_column_registry_def_insert(column_registry_unit_policy(), inst, &entry, 1))) return rc;
  // The catalogue row comes last, so it is written only once the steps whose results are checked
  // have succeeded. Its column names are lower case like the registry's, and the table's own
  // registration number fills both id arguments.
  DB_ARCHIVE_INFO columns{};
  vyr::core::wcopy(columns.from_date, DB_ARCHIVE_COLUMN_LEN, stored(kFrom));
  vyr::core::wcopy(columns.to_date, DB_ARCHIVE_COLUMN_LEN, stored(kTo));
  return S_sp_archive_def_insert(inst, reg.registration_id, reg.registration_id, utc, columns);
}

// Undoes enable in an order set by dependencies: history rows go before the keys shrink, and
// indexes and constraints on the archive columns go before the columns. The catalogue row is left
// to the caller, which deletes it in the same unit.
int disable(DB_INSTANCE* inst, int32_t registration_id) {
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  int rc = h.registration_by_id_hook ? h.registration_by_id_hook(h.server_context, registration_id, &reg)
                                     : db_shared_state_store().registration_get_by_id(inst, registration_id, &reg);
  if (rc != 0) return rc;
  Names names;
  if ((rc = names_of(reg, &names))) return rc;
  std::vector<Text> uuids;
  if ((rc = uuid_columns(inst, names, &uuids))) return rc;
  if ((rc = S_drop_archive_view(inst, reg, kKeepOpen))) return rc;
  // Must run before the keys lose KWX_TO_DATE. A row 7 with versions ending in 2020, in 2021 and
  // at the open end would be there three times under the key 7; after the delete only the open one
  // is left. No history at all is fine too.
  rc = run(inst, u"DELETE FROM " + names.qualified + u" WHERE " + kTo + u" < " + kOpenEnd);
  if (rc != 0 && rc != kNoRowTouched) return rc;
  for (const Text& column : uuids) {
    if ((rc = drop_uuid_index(inst, names))) return rc;
    if ((rc = run(inst, u"CREATE INDEX UUID_" + names.n + u" ON " + names.qualified + u"(" + column + u") "))) return rc;
  }
  if ((rc = run(inst, u"DROP INDEX kwx_ct1_" + names.n))) return rc;
  // Both constraints go before the rebuild, which would otherwise find them: kwx_ct2 would come
  // back as a unique key on the row id, and kwx_ct3 would be made anew on a column about to be
  // dropped.
  if ((rc = run(inst, u"ALTER TABLE " + names.qualified + u" DROP CONSTRAINT kwx_ct2_" + names.n))) return rc;
  if ((rc = run(inst, u"ALTER TABLE " + names.qualified + u" DROP CONSTRAINT kwx_ct3_" + names.n))) return rc;
  if ((rc = S_rebuild_unique_keys(inst, names.owner, names.table, false))) return rc;
  if ((rc = run(inst, u"ALTER TABLE " + names.qualified + u" DROP ( " + kFrom + u", " + kTo + u", " + kOid + u" ) ")))
    return rc;
  if ((rc = run(inst, u"DROP INDEX " + names.rowid_index))) return rc;
  // One version per row is left, so the row id can be unique again. Creating the index after
  // S_rebuild_unique_keys also spares it a second rebuild there.
  if ((rc = run(inst, u"CREATE UNIQUE INDEX " + names.rowid_index + u" ON " + names.qualified + u" (" + names.rowid +
                          u")")))
    return rc;
  if ((rc = run(inst, u"DROP TABLE " + names.lock_table))) return rc;
  for (const DB_COLUMN_REGINFO& entry : archive_entries(reg))
    if ((rc = vyr::cli::db_column_registry_def_delete(column_registry_unit_policy(), inst, &entry))) return rc;
  return 0;
}

}  // namespace

// Results are ignored, so one absent object does not keep the rest from being removed. On a table
// that is archived this discards the validity dates, so callers must rule that out first, as
// enable does.
void S_clear_archive_objects(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  Names names;
  if (!inst || !reg || names_of(*reg, &names) != 0) return;
  (void)run_quiet(inst, u"ALTER TABLE " + names.qualified + u" DROP ( " + kFrom + u", " + kTo + u", " + kOid + u" ) ");
  (void)run_quiet(inst, u"DROP SEQUENCE kwx_archive_oid_" + names.n + u" ");
  (void)run_quiet(inst, u"DROP INDEX " + names.rowid_index);
  (void)run(inst, u"DROP TABLE " + names.lock_table);
  for (const DB_COLUMN_REGINFO& entry : archive_entries(*reg))
    (void)vyr::cli::db_column_registry_def_delete(column_registry_unit_policy(), inst, &entry);
  (void)S_drop_archive_view(inst, *reg, kKeepOpen);
  (void)S_sp_archive_def_delete(inst, reg->registration_id);
}

int S_archive_enable_in_place(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t archive_time) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    // Running out of memory becomes a return code here, so the export that called still reaches
    // its rollback.
    return enable(inst, *reg, archive_time);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int S_archive_disable_in_place(DB_INSTANCE* inst, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return disable(inst, registration_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
