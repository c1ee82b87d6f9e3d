// What users may do with a DB2 table: one user's privileges (its groups, roles and DBADM
// counted), every grantee's privileges with and without the grant option, and the extent
// of a spatial column as the Spatial Extender's functions read it.
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_probes.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// Starting value for minima, negated for maxima, so that any ordinary coordinate replaces it.
constexpr double kExtentStart = 9.999e35;

// A name outside these four gives 0, so OR-ing it into a mask changes nothing.
int privilege_bit(const Text& name) {
  if (name == u"SELECT") return vyr::cli::kPrivSelect;
  if (name == u"UPDATE") return vyr::cli::kPrivUpdate;
  if (name == u"INSERT") return vyr::cli::kPrivInsert;
  if (name == u"DELETE") return vyr::cli::kPrivDelete;
  return 0;
}

// One grantee's row of authority letters added to the list: a grantee's rows merge.
int grantinfo_add(DB_INSTANCE* inst, std::vector<DB_GRANTINFO>* list, const Text& grantee, const Text& letters) {
  // Only the last entry is compared, so a grantee's rows merge only when they arrive one after
  // another.
  if (list->empty() || vyr::core::wstr(list->back().grantee) != grantee) {
    DB_GRANTINFO entry{};
    vyr::core::wcopy(entry.grantee, DB_GRANTEE_NAME_LEN, grantee);
    list->push_back(entry);
  }
  // Taken after the push_back, which may move the vector's storage.
  DB_GRANTINFO& entry = list->back();
  int32_t dba = 0;
  if (int rc = db_user_get_dba_mask(inst, grantee.c_str(), &dba)) return rc;
  // A grantee whose mask is kPrivAll gets every privilege without the grant option, and the
  // letters of this row are not parsed.
  if (dba == vyr::cli::kPrivAll) {
    entry.without_grant_option |= vyr::cli::kPrivAll;
    return 0;
  }
  Text names[kAuthorityPositions];
  int grantable[kAuthorityPositions];
  // Each authority position yields a name and whether it is grantable; the bit goes into one of
  // the two masks accordingly, added to what earlier rows gave.
  if (int rc = db_table_parse_authorities(vyr::core::narrow(letters).c_str(), names, grantable)) return rc;
  for (int i = 0; i < kAuthorityPositions; ++i)
    (grantable[i] ? entry.with_grant_option : entry.without_grant_option) |= privilege_bit(names[i]);
  return 0;
}

// On success with grants, the caller receives one calloc block of count entries and owns it. The
// caller must have set the list to null and the count to 0, because the path without grants leaves
// both untouched.
int grantinfo_list(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_GRANTINFO** out,
                   int32_t* count) {
  db_instance_xerr_clear(inst);
  VYRWCHAR qualified[kQualifiedWidth * 2 + 2] = {};
  const Text bare = vyr::core::wstr(table);
  // The 2 covers the period between the parts and the terminator.
  if (bare.size() + (owner ? vyr::core::wstr(owner).size() : 0) + 2 > std::size(qualified)) return QO_INVALID_NAME;
  // A table name that already carries its owner wins over the owner argument; a period inside
  // quotes does not count as a separator.
  if (owner && owner[0] && !db_has_period_outside_quotes(bare)) DB_table_make_name(nullptr, owner, table, qualified);
  else vyr::core::wcopy(qualified, std::size(qualified), bare);
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(qualified), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kGrantInfoQuery, params, false);
  // The catalogue is matched by value, so the quotes of a delimited name are taken off before
  // binding.
  if (rc == 0) rc = st.setWString(1, 0, db_unquote_identifier(name.owner).c_str());
  if (rc == 0) rc = st.setWString(2, 0, db_unquote_identifier(name.table).c_str());
  if (rc == 0) rc = st.execute();
  std::vector<DB_GRANTINFO> list;
  for (; rc == 0; rc = st.fetch()) {
    Text grantee, letters;
    bool null = false;
    if ((rc = calls.text(st, 1, &null, &grantee)) != 0 || (rc = calls.text(st, 2, &null, &letters)) != 0) break;
    // This failure leaves with its own code, whereas a failed cursor read goes on to the check
    // below and becomes QO_DB_IO_ERROR.
    if ((rc = grantinfo_add(inst, &list, grantee, letters)) != 0) return rc;
  }
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  if (list.empty()) {
    // No grant to anyone else: the table must still be there.
    const Text object = db_statement_part(name.owner) + u"." + db_statement_part(name.table);
    return db_table_check_columns(inst, u"*", object);
  }
  *out = static_cast<DB_GRANTINFO*>(std::calloc(list.size(), sizeof(DB_GRANTINFO)));
  if (!*out) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < list.size(); ++i) (*out)[i] = list[i];
  *count = int32_t(list.size());
  return 0;
}

// Writes straight into the caller's arrays, which must already hold the starting values; a failure
// midway leaves the values read so far.
int spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                   double* envelope, double* zm) {
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), user ? vyr::core::wstr(user) : Text(), false, &name))
    return rc;
  const Text owner = db_statement_part(name.owner), bare = db_statement_part(name.table),
             col = db_statement_part(vyr::core::wstr(column));
  // These names become part of the SQL text and cannot be bound as parameters, so an empty part
  // ends the call before the text is built.
  if (owner.empty() || bare.empty() || col.empty()) return QO_INVALID_NAME;
  // The aggregates give one row even when nothing matches, with nulls in it. Rows whose VyrEntity
  // or VyrNumPoints is 0 do not count towards the extent.
  Text sql = u" SELECT MIN(DB2GSE.ST_MinX(" + col + u")),         MIN(DB2GSE.ST_MinY(" + col +
             u")),         MAX(DB2GSE.ST_MaxX(" + col + u")),         MAX(DB2GSE.ST_MaxY(" + col +
             u")),         MIN(DB2GSE.ST_MinZ(" + col + u")),         MAX(DB2GSE.ST_MaxZ(" + col +
             u")),         MIN(DB2GSE.ST_MinM(" + col + u")),         MAX(DB2GSE.ST_MaxM(" + col + u"))  FROM " +
             owner + u"." + bare + u"  WHERE DB2GSE.VyrEntity(" + col + u") != 0  AND DB2GSE.VyrNumPoints(" + col +
             u") != 0 ";
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, {}, false);
  if (rc == 0) rc = st.execute();
  // Envelope: min x, min y, max x, max y; zm: min z, min m, max z, max m.
  double* const targets[8] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3],
                              &zm[0],       &zm[2],       &zm[1],       &zm[3]};
  for (int c = 0; c < 8 && rc == 0; ++c) {
    bool null = false;
    double v = 0;
    rc = calls.real(st, c + 1, &null, &v);
    // The query lists min and max of z before those of m, so its sixth column, max z, lands in
    // zm[2]. A null, as for shapes without z, leaves the starting value in place.
    if (rc == 0 && !null) *targets[c] = v;
  }
  // Having no row is success too: the extent then keeps its starting values.
  if (rc == 0 || rc == QO_NO_MORE_ROWS || rc == QO_SUCCESS_WITH_INFO) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

int user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  try {
    // A null or empty user stands for the connected one.
    return db_table_get_grantee_permissions(inst, user && user[0] ? user : inst->current_user, table, mask, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  return vyr::db2::user_permissions(inst, user, table, mask);
}

// Answers exactly as DB_table_get_user_permissions does, through the same helper.
int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  return vyr::db2::user_permissions(inst, user, table, mask);
}

int DB_table_get_grantinfo_list(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_GRANTINFO** list,
                                int32_t* count) {
  if (!inst || !table || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  // No C++ exception may cross the C interface, so a failed allocation is turned into a code here.
  try {
    return vyr::db2::grantinfo_list(inst, owner, table, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                                int32_t, int32_t, double* envelope, double* zm) {
  if (!inst || !table || !column || !envelope || !zm) return QO_INVALID_POINTER;
  // Minima start high and maxima low, so an extent without shapes comes back inverted, with min x
  // at 9.999e35 above max x at -9.999e35. Callers can recognise an empty result by that.
  envelope[0] = envelope[1] = zm[0] = zm[1] = vyr::db2::kExtentStart;
  envelope[2] = envelope[3] = zm[2] = zm[3] = -vyr::db2::kExtentStart;
  try {
    return vyr::db2::spatial_extent(inst, user, table, column, envelope, zm);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
