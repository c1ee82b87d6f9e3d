// The stored spatial reference equal to a coordinate reference.
#include "vyr/cli/layers/srid_lookup.h"

#include <cmath>

#include "vyr/cli/layers/layer_row_read.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int db_srid_lookup_run(DB_INSTANCE* inst, std::u16string_view sql, KxCoordRef* ref, int32_t* srid, int32_t* auth_srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  const int32_t pairs[] = {DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8,
                           DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8, DB_CT_STRING, 1024, DB_CT_INTEGER, 10, DB_CT_DOUBLE, 8,
                           DB_CT_DOUBLE, 8, DB_CT_DOUBLE, 8};
  auto tol = [](double v) { return std::isnan(v) ? -1.0 : (v < 0 ? 0.0 : v); };
  vyr::odbc::CliCursor c;
  int rc = c.prepareWithParams(inst, nullptr, sql, 12, pairs);
  const double values[] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
  for (int16_t i = 0; rc == 0 && i < 7; ++i) rc = c.setDouble(static_cast<int16_t>(i + 1), 0, values[i]);
  if (rc == 0) rc = c.setString(8, 0, ref->description && ref->description[0] ? ref->description : "UNKNOWN");
  if (rc == 0) rc = c.setInt(9, 0, ref->object_flags);
  if (rc == 0) rc = c.setDouble(10, 0, tol(ref->xy_cluster_tol));
  if (rc == 0) rc = c.setDouble(11, 0, tol(ref->z_cluster_tol));
  if (rc == 0) rc = c.setDouble(12, 0, tol(ref->m_cluster_tol));
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return -1;
  if (rc != 0) {
    ref->state_flags = 0;
    return rc;
  }
  int32_t equal = -1, unnamed = -1;
  bool answered = false;
  for (; rc == 0 && !answered; rc = answered ? 0 : c.fetch()) {
    const int32_t row_srid = db_layer_read_int(c, 1, 0);
    const bool auth_null = db_layer_int_null(c, 2);
    const int32_t row_auth = db_layer_read_int(c, 2, 0);
    if (!auth_srid) {
      *srid = row_srid;
      answered = true;
    } else if (row_srid == ref->srid && !auth_null && (*auth_srid == 0 || *auth_srid == row_auth)) {
      *srid = row_srid;
      *auth_srid = row_auth;
      answered = true;
    } else if (ref->srid <= 0 && !auth_null && row_auth == *auth_srid) {
      *srid = row_srid;
      answered = true;
    } else if (!auth_null && row_auth == *auth_srid) {
      equal = row_srid;
    } else if (auth_null) {
      unnamed = row_srid;
    }
  }
  if (!answered && rc != QO_NO_MORE_ROWS) {
    ref->state_flags = 0;
    return rc;
  }
  int result = 0;
  if (!answered) {
    if (equal >= 0) {
      *srid = equal;
    } else if (unnamed >= 0) {
      *srid = unnamed;
      result = -4;
    } else {
      return -1;
    }
  }
  ref->state_flags = 0;
  return result;
}

}  // namespace vyr::cli
