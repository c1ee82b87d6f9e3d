/*
 * Composes the CREATE VIEW, CREATE PROCEDURE and CREATE TRIGGER statements of an archive view as
 * strings and hands them back through `out` without running them. The view, procedure and trigger
 * builders check names first and join text afterwards, because the helpers paste names in
 * unquoted. Procedure and trigger meet by position: the parameter list and the trigger's arguments
 * walk the column list in the same order and skip the same archive columns. Both objects also take
 * their name from one function, so order, skipping and naming have to change for the two together.
 */
#include "versioning/ifx_archive_view_texts.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_names.h"
#include "vyr/backend/registration.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The open end of a row's validity: its current version.
constexpr const char16_t* kOpenEnd = u"DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)";
constexpr const char16_t* kFrom = u"KWX_FROM_DATE";
constexpr const char16_t* kTo = u"KWX_TO_DATE";
constexpr const char16_t* kOid = u"KWX_ARCHIVE_OID";


// Compared without regard to case, so a column list that spells these names in lower case is still
// recognised and its archive columns stay out of the view, the parameters and the trigger
// arguments.
bool archive_column(const Text& c) { return vyr::core::wequal_nocase(c, kFrom) || vyr::core::wequal_nocase(c, kTo) || vyr::core::wequal_nocase(c, kOid); }

// The owner and the row-id column are checked on every call; `view` and `table` add the name that
// the text being built will contain. An empty column list passes.
int check_names(const DB_REGINFO& reg, const std::vector<Text>& columns, bool view, bool table) {
  if (!db_plain_name(vyr::core::wstr(reg.owner)) || !db_plain_name(vyr::core::wstr(reg.rowid_column)))
    return QO_INVALID_PARAM_VALUE;
  if (view && !db_plain_name(vyr::core::wstr(reg.imv_view_name))) return QO_INVALID_PARAM_VALUE;
  if (table && !db_plain_name(vyr::core::wstr(reg.table_name))) return QO_INVALID_PARAM_VALUE;
  for (const Text& c : columns)
    if (!db_plain_name(c)) return QO_INVALID_PARAM_VALUE;
  return 0;
}

// What the procedures share: the owner, the row id, the table with its database, the
// row-id routine and the clock.
struct ArchivePieces {
  // `now` already ends in "()" and can stand as an expression, while `get_ids` is a bare routine
  // name whose arguments the procedure text supplies.
  Text owner, key, business, get_ids, now;
  Text name(int64_t n, int kind) const { return owner + u"." + db_make_nvv_trigger_name(n, kind); }
};

int pieces(DB_INSTANCE* inst, const DB_REGINFO& reg, ArchivePieces* p) {
  // Room for two names, a table name and three more characters.
  VYRWCHAR business[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
  if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, business)) return rc;
  p->owner = vyr::core::wstr(reg.owner);
  p->key = vyr::core::wstr(reg.rowid_column);
  p->business = vyr::core::wstr(business);
  p->get_ids = db_make_registration_routine_name(reg.database_name, reg.owner, reg.registration_id, u"_get_ids");
  p->now = db_make_vyr_object_name(inst, u"current_UTC_time", false) + u"()";
  return 0;
}

// " INSERT INTO <table> ( <every column but the oid> ) VALUES ( ... " with the row id's,
// the from date's and the to date's own values.
Text insert_version(const ArchivePieces& p, const std::vector<Text>& columns, const Text& rowid, const Text& from) {
  // Names and values grow in step, so each value sits under its column. With row id ID, the
  // columns ID, NAME, KWX_FROM_DATE, KWX_TO_DATE and KWX_ARCHIVE_OID list the first four, valued
  // `rowid`, new_NAME_val, `from` and the open end.
  Text names, values;
  for (const Text& c : columns) {
    if (vyr::core::wequal_nocase(c, kOid)) continue;
    if (!names.empty()) names += u" , ", values += u" , ";
    names += c;
    values += vyr::core::wequal_nocase(c, p.key)  ? rowid
              : vyr::core::wequal_nocase(c, kFrom) ? from
              : vyr::core::wequal_nocase(c, kTo)   ? Text(kOpenEnd)
                                    : u" new_" + c + u"_val ";
  }
  // The VALUES parenthesis is left open; the procedure texts close it with their "); END".
  return u" INSERT INTO " + p.business + u" ( " + names + u" ) VALUES ( " + values;
}

// A row id given by the client is kept, and a null one is replaced by a number from the row-id
// routine. Either way l_rowid is what the INSERT stores.
int S_archive_insert_procedure_sql(const ArchivePieces& p, int64_t n, const std::vector<Text>& columns,
                                   const Text& declared, Text* out) {
  *out = u" CREATE PROCEDURE " + p.name(n, 0) + u" ( " + declared + u" )  DEFINE l_rowid BIGINT ;  DEFINE l_num_ids "
         u"BIGINT ;  BEGIN  /** Generate new ROWID value if appropriate. **/  IF new_" + p.key +
         u"_val IS NOT NULL THEN  LET l_rowid =  new_" + p.key + u"_val ;  ELSE  EXECUTE FUNCTION " + p.get_ids +
         u" ( 2 , 1 ) INTO l_rowid , l_num_ids ;  END IF ;  /** INSERT INTO business table. **/ " +
         insert_version(p, columns, u" l_rowid ", u" " + p.now + u" ") + u"); END ;  END PROCEDURE ";
  return 0;
}

// Matching the open end as well as the row id closes the current version alone; versions closed
// earlier keep their end dates. Deleting a row that has no current version changes nothing.
int S_archive_delete_procedure_sql(const ArchivePieces& p, int64_t n, Text* out) {
  *out = u" CREATE PROCEDURE " + p.name(n, 1) + u" ( old_" + p.key + u"_val INT )  BEGIN UPDATE " + p.business +
         u" SET " + kTo + u" =  " + p.now + u" WHERE " + p.key + u" = old_" + p.key + u"_val  AND " + kTo + u" = " +
         kOpenEnd + u" ;  END ;  END PROCEDURE ";
  return 0;
}

// The clock is read once into l_current_timestamp, so the old version ends at the very moment the
// new one begins. The UPDATE must come before the INSERT: the new version has the same row id and
// the open end, and would otherwise be closed as well.
int S_archive_update_procedure_sql(const ArchivePieces& p, int64_t n, const std::vector<Text>& columns,
                                   const Text& declared, Text* out) {
  *out = u" CREATE PROCEDURE " + p.name(n, 2) + u" ( " + declared +
         u" )  DEFINE l_current_timestamp DATETIME YEAR TO FRACTION (5) ;  DEFINE l_maximum_timestamp DATETIME YEAR TO "
         u"FRACTION (5) ;  BEGIN  /** Get timestamp values. **/  LET l_current_timestamp =  " + p.now +
         u" ; LET l_maximum_timestamp = " + kOpenEnd + u" ;  /** UPDATE base table. **/ UPDATE " + p.business +
         u" SET " + kTo + u" = l_current_timestamp WHERE " + p.key + u" = old_" + p.key + u"_val AND " + kTo +
         u" = l_maximum_timestamp;  /** INSERT INTO base table. **/ " +
         insert_version(p, columns, u" old_" + p.key + u"_val ", u" l_current_timestamp ") + u"); END ;  END PROCEDURE ";
  return 0;
}

// The trigger's arguments: the data columns as the procedure declares them.
Text arguments(const std::vector<Text>& columns, const Text& key, bool update) {
  // For ID (the row id), NAME and KWX_FROM_DATE an update gives " old.ID ,  new.NAME". Taking the
  // row id from the old row means an edit cannot move a version to another id.
  Text out;
  for (const Text& c : columns) {
    if (archive_column(c)) continue;
    if (!out.empty()) out += u" , ";
    out += (update && vyr::core::wequal_nocase(c, key) ? u" old." : u" new.") + c;
  }
  return out;
}

// `kind` indexes the table unchecked, so callers must have limited it to 0, 1 or 2.
Text trigger_head(const DB_REGINFO& reg, int kind) {
  static const char16_t* const kOn[] = {u" INSTEAD OF INSERT ON ", u" INSTEAD OF DELETE ON ", u" INSTEAD OF UPDATE ON "};
  const Text owner = vyr::core::wstr(reg.owner);
  return u" CREATE TRIGGER " + owner + u"." + db_make_nvv_trigger_name(reg.registration_id, kind) + kOn[kind] + owner +
         u"." + vyr::core::wstr(reg.imv_view_name);
}

// Opens two parentheses, the action list's and the call's, which the trigger texts close with " )
// ) ". The procedure called has the trigger's own name.
Text trigger_call(const DB_REGINFO& reg, int kind) {
  return u" FOR EACH ROW ( EXECUTE PROCEDURE " + vyr::core::wstr(reg.owner) + u"." +
         db_make_nvv_trigger_name(reg.registration_id, kind) + u" ( ";
}

int S_archive_insert_trigger_sql(const DB_REGINFO& reg, const std::vector<Text>& columns, Text* out) {
  *out = trigger_head(reg, 0) + u" REFERENCING NEW AS new " + trigger_call(reg, 0) +
         arguments(columns, vyr::core::wstr(reg.rowid_column), false) + u" ) ) ";
  return 0;
}

int S_archive_delete_trigger_sql(const DB_REGINFO& reg, Text* out) {
  *out = trigger_head(reg, 1) + u" REFERENCING OLD AS old " + trigger_call(reg, 1) + u"old." +
         vyr::core::wstr(reg.rowid_column) + u" ) ) ";
  return 0;
}

int S_archive_update_trigger_sql(const DB_REGINFO& reg, const std::vector<Text>& columns, Text* out) {
  *out = trigger_head(reg, 2) + u" REFERENCING NEW AS new OLD AS old " + trigger_call(reg, 2) +
         arguments(columns, vyr::core::wstr(reg.rowid_column), true) + u" ) ) ";
  return 0;
}

}  // namespace

// For example, 42 with kind 2 gives "nvv42_update".
Text db_make_nvv_trigger_name(int64_t n, int kind) {
  static const char16_t* const kSuffix[] = {u"_insert", u"_delete", u"_update"};
  if (kind < 0 || kind > 2) return Text();
  return u"nvv" + vyr::core::widen(std::to_string(n)) + kSuffix[kind];
}

int db_archive_view_make_sql(DB_INSTANCE*, const DB_REGINFO& reg, const std::vector<Text>& columns, Text* out) {
  if (!out) return QO_INVALID_POINTER;
  // A view needs at least one data column; the archive's own columns are not shown.
  if (std::none_of(columns.begin(), columns.end(), [](const Text& c) { return !archive_column(c); }))
    return QO_INVALID_PARAM_VALUE;
  if (int rc = check_names(reg, columns, true, true)) return rc;
  // The caller's text is assigned once the whole statement has been joined, so a refused name or a
  // failed column check leaves `out` as it was.
  try {
    const Text owner = vyr::core::wstr(reg.owner);
    Text list;
    for (const Text& c : columns) {
      if (archive_column(c)) continue;
      if (!list.empty()) list += u",";
      list += c;
    }
    *out = u"CREATE VIEW " + owner + u"." + vyr::core::wstr(reg.imv_view_name) + u" AS SELECT " + list + u" FROM " +
           owner + u"." + vyr::core::wstr(reg.table_name) + u" WHERE " + kTo + u" = " + kOpenEnd;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Appends to `out` rather than replacing it, and checks no names: db_archive_procedure_make_sql
// has done so before calling.
int S_append_archive_parameter_list(const DB_REGINFO& reg, const std::vector<Text>& columns,
                                    const std::vector<MvColumnType>& types, int kind, Text* out) {
  if (!out) return QO_INVALID_POINTER;
  // Types are found by the column's index in the full list, so the archive columns need their
  // entries too although they are skipped below.
  if (types.size() != columns.size()) return QO_INVALID_PARAM_VALUE;
  const Text key = vyr::core::wstr(reg.rowid_column);
  // Collected apart, so a declaration that fails leaves the caller's text unchanged.
  Text list;
  for (size_t j = 0; j < columns.size(); ++j) {
    if (archive_column(columns[j])) continue;
    if (!list.empty()) list += u" , ";
    // The prefixes must agree with the names the procedure bodies use: the update reads
    // old_<K>_val, the insert new_<K>_val.
    const Text prefix = kind == 2 && vyr::core::wequal_nocase(columns[j], key) ? u"old_" : u"new_";
    if (int rc = db_mv_column_declaration(prefix + columns[j] + u"_val", types[j], &list)) return rc;
  }
  *out += list;
  return 0;
}

int db_archive_procedure_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<Text>& columns,
                                  const std::vector<MvColumnType>& types, int kind, Text* out) {
  if (!out) return QO_INVALID_POINTER;
  out->clear();
  if (kind < 0 || kind > 2) return 0;
  // The delete uses just the row id, so its column names are not checked. The view is not checked
  // either, as no procedure text names it.
  if (int rc = check_names(reg, kind == 1 ? std::vector<Text>{} : columns, false, true)) return rc;
  try {
    ArchivePieces p;
    if (int rc = pieces(inst, reg, &p)) return rc;
    // Returns before the parameter list is built, so a delete does not need `types` to match
    // `columns`.
    if (kind == 1) return S_archive_delete_procedure_sql(p, reg.registration_id, out);
    Text declared;
    if (int rc = S_append_archive_parameter_list(reg, columns, types, kind, &declared)) return rc;
    return kind == 0 ? S_archive_insert_procedure_sql(p, reg.registration_id, columns, declared, out)
                     : S_archive_update_procedure_sql(p, reg.registration_id, columns, declared, out);
  } catch (const std::bad_alloc&) {
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

int db_archive_trigger_make_sql(DB_INSTANCE*, const DB_REGINFO& reg, const std::vector<Text>& columns, int kind,
                                Text* out) {
  if (!out) return QO_INVALID_POINTER;
  out->clear();
  if (kind < 0 || kind > 2) return 0;
  // The trigger is created on the view and calls a procedure, so the view's name is checked and
  // the table's is not.
  if (int rc = check_names(reg, kind == 1 ? std::vector<Text>{} : columns, true, false)) return rc;
  try {
    if (kind == 0) return S_archive_insert_trigger_sql(reg, columns, out);
    if (kind == 1) return S_archive_delete_trigger_sql(reg, out);
    return S_archive_update_trigger_sql(reg, columns, out);
  } catch (const std::bad_alloc&) {
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
