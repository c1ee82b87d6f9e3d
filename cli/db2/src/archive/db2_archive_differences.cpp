// The rows of an archived table that changed between two moments, classified inside
// DB2 into a session table of the connection: inserted, updated, deleted, or inserted
// and deleted in the window (reported as deleted). The date columns are the archive
// record's, so a history table with other date names is read as well as one archived in
// place.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "catalog/db2_spatial_tail.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_registration_lookup.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_steps.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/common/archive_exports.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/vtime.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace {

using U = std::u16string;

// The Spatial Extender's envelope test of a layer whose stream has a filter envelope:
// the rectangle in map coordinates and the layer's SRID.
struct DiffFilter {
  U clause;
  double plane[4] = {};
  int32_t srid = 0;
};

int layer_filter(DB_STREAM* s, const DB_REGINFO& reg, DiffFilter* out) {
  if (!(reg.object_flags & DB_REG_LAYER)) return 0;
  DB_INSTANCE* inst = s->common.instance;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, s, reg.table_name, nullptr, reg.owner, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  s->common.layer = layer;
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars, layer->spatial_column);
  const int64_t* e = s->filter_envelope;
  if (s->filter_count <= 0 || !(e[0] <= e[2] && e[1] <= e[3])) return 0;
  const KxCoordRef* ref = layer->coordref;
  if (!ref) return QO_INVALID_POINTER;
  if (int32_t kx = KxsEnvelopeToPlane(ref, e, out->plane)) return MUB_map_shape_error_to_vyr(kx);
  out->srid = ref->srid;
  out->clause = u"AND DB2GSE.EnvelopesIntersect(" + U(reg.owner) + u"." + U(reg.table_name) + u"." +
                U(layer->spatial_column) +
                u", cast(? as double),cast(? as double), cast(? as double),cast(? as double), cast(? as int))" +
                vyr::db2::kEnvelopePredicateTail;
  return 0;
}

// Fills the session table with each changed row id and its kind.
int fill_changes(DB_INSTANCE* inst, const U& changes, const U& table, const U& rowid, const U& f, const U& t,
                 const DiffFilter& filter, const SQL_TIMESTAMP_STRUCT& low, const SQL_TIMESTAMP_STRUCT& high) {
  int rc = vyr::db2::db_execute_ddlsql(inst,
                                       u"DECLARE GLOBAL TEMPORARY TABLE " + changes +
                                           u"  (    VYR_ROW_ID BIGINT NOT NULL,    DML_TYPE INTEGER NOT NULL  )  "
                                           u"NOT LOGGED ON COMMIT PRESERVE ROWS WITH REPLACE",
                                       true, vyr::db2::kDb2KeepOpen);
  if (rc != 0 && rc != vyr::db2::kDb2NoRow) return rc;
  const U lo = u" ? /* low moment */ ", hi = u" ? /* high moment */ ";
  const U sql = u" INSERT INTO " + changes + u"  SELECT " + rowid + u" ,  CASE    WHEN ( MIN ( " + f + u" ) >" + lo +
                u"     AND MAX ( " + t + u" ) >" + hi + u")   THEN 1 /* INSERT */    WHEN ( MIN ( " + f + u" ) <=" +
                lo + u"     AND MAX ( " + t + u" ) >" + hi + u")   THEN 2 /* UPDATE */    WHEN ( MIN ( " + f +
                u" ) <=" + lo + u"     AND MAX ( " + t + u" ) <=" + hi +
                u")   THEN 3 /* DELETE */    ELSE 4 /* INSERT followed by DELETE */  END  FROM " + table +
                u"  WHERE ( ( " + f + u" >" + lo + u"     AND " + f + u" <=" + hi + u")    OR ( " + t + u" >" + lo +
                u"     AND " + t + u" <=" + hi + u") )  " + filter.clause + u"  GROUP BY " + rowid + u" ";
  std::vector<vyr::common::CursorParam> params(10, {DB_CT_DATE, 16});
  if (!filter.clause.empty()) {
    params.insert(params.end(), 4, {DB_CT_DOUBLE, 8});
    params.push_back({DB_CT_INTEGER, 4});
  }
  vyr::odbc::CliCursor st;
  rc = st.prepareWithParams(inst, nullptr, sql, params);
  for (int i = 0; i < 10 && rc == 0; ++i) rc = st.setDate(i + 1, 0, i % 2 ? &high : &low);
  if (!filter.clause.empty()) {
    for (int i = 0; i < 4 && rc == 0; ++i) rc = st.setDouble(11 + i, 0, filter.plane[i]);
    if (rc == 0) rc = st.setInt(15, 0, filter.srid);
  }
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS || rc == vyr::db2::kDb2NoRow) rc = 0;
  if (rc != 0) vyr::db2::db_instance_set_cursor_xerr(inst, st.lastError());
  st.close();
  return rc;
}

int read_changes(DB_INSTANCE* inst, const U& changes, std::vector<int64_t>* lists) {
  vyr::common::CursorError failure;
  const int rc = vyr::cli::db_archive_changes_read(inst, changes, lists, &failure);
  if (rc != 0) vyr::db2::db_instance_set_cursor_xerr(inst, failure);
  return rc;
}

}  // namespace

extern "C" int DB_stream_query_archive_differences(DB_STREAM* stream, const DB_REGINFO* registration,
                                                   const DB_ARCHIVE_INFO* archive, double from, double to,
                                                   int64_t counts[3], int64_t* ids[3]) {
  return vyr::common::db_archive_export_differences(
      stream, registration, archive, counts, ids, [&](DB_INSTANCE* inst) -> int {
        // A history table's dates are the local moments its archive moves wrote; a table
        // archived in place keeps UTC ones.
        const DB_REGINFO& reg = *registration;
        const bool history = (reg.object_flags & DB_REG_HISTORY) != 0;
        SQL_TIMESTAMP_STRUCT low{}, high{};
        if (int rc = vyr::cli::db_archive_moment_timestamp(from, history, &low)) return rc;
        if (int rc = vyr::cli::db_archive_moment_timestamp(to, history, &high)) return rc;
        vyr::core::wcopy(stream->table_owner, vyr::cli::kStreamNameChars, reg.owner);
        vyr::core::wcopy(stream->table_name, vyr::cli::kStreamTableChars, reg.table_name);
        U rowid = reg.rowid_column;
        if (reg.object_flags & DB_REG_HISTORY) {
          // A history table's versions each have a row id of their own; the rows are
          // told apart by the business table's.
          DB_REGINFO business{};
          if (int rc = vyr::db2::db_registration_get_by_name(inst, archive->table_name, &business)) return rc;
          rowid = business.rowid_column;
        }
        const U f = archive->from_date[0] ? U(archive->from_date) : U(u"KWX_FROM_DATE");
        const U t = archive->to_date[0] ? U(archive->to_date) : U(u"KWX_TO_DATE");
        const U changes = u"SESSION.VYR_ARCHIVING_CHANGES_" + vyr::core::widen(std::to_string(reg.registration_id));
        DiffFilter filter;
        std::vector<int64_t> lists[3];
        int rc = layer_filter(stream, reg, &filter);
        if (rc == 0)
          rc = fill_changes(inst, changes, U(reg.owner) + u"." + U(reg.table_name), rowid, f, t, filter, low, high);
        if (rc == 0) {
          // An archive-moment layer query joins these rows next.
          inst->archive_changes_table = changes, inst->archive_low_moment = low, inst->archive_high_moment = high;
          rc = read_changes(inst, changes, lists);
        }
        if (rc != 0) {
          vyr::db2::db_stream_take_instance_error(inst, stream);
          return rc;
        }
        return vyr::common::db_archive_differences_answer(lists[0], lists[1], lists[2], counts, ids);
      });
}
