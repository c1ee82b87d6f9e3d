// The shape type, srid and dimensions of a table's spatial column and of a client's
// query's one spatial column, read from one non-empty shape of the data; a query's
// column also gets its coordinate reference.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_srids.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "statement/db2_describe.h"
#include "tables/db2_shape_dims_form.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/described_columns.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shape_type_answers.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// A Spatial Extender column's storage kind.
constexpr int32_t kSpatialExtenderKind = 5;
// The two masks are separate bits, so their sum tells which dimensions are present: 65536 for z
// alone, 524288 for measures alone, 589824 for both.
constexpr int32_t kThreeD = 0x10000;
constexpr int32_t kMeasured = 0x80000;

// The defaults stand for "no shape seen": callers test srid against kSridUnregistered to tell
// whether a sample supplied one.
struct Sample {
  int32_t entity = 0;
  int32_t srid = kSridUnregistered;
  int32_t dims = 0;
};

// The sampling select over `from` of the (delimited) column as `prefix` names it.
Text sample_sql(const Text& column, const Text& from) {
  // The masks go into the statement as decimal text, and the database adds them up itself.
  const Text kx = vyr::core::widen(std::to_string(kThreeD));
  const Text km = vyr::core::widen(std::to_string(kMeasured));
  return u" SELECT    DB2GSE.VyrEntity ( " + column + u" ) AS kx_type ,    DB2GSE.ST_SRID ( " + column +
         u" ) AS qo_srid ,    " + db_shape_dims_term(column, kx, km) + u" AS shape_dims  FROM " + from + u"  WHERE " + column + u" IS NOT NULL  AND DB2GSE.ST_IsEmpty ( " + column +
         u" ) != 1  FETCH FIRST 1 ROW ONLY ";
}

// *found false (the sample as it stands) when no row has a shape.
int run_sample(DB_INSTANCE* inst, const Text& sql, Sample* out, bool* found) {
  *found = false;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, {}, false);
  if (rc == 0) rc = st.execute();
  // No row means no non-empty shape. This is a success with found left false, and the sample keeps
  // the values the caller put there.
  if (rc == QO_NO_MORE_ROWS) return 0;
  int64_t values[3] = {};
  for (int i = 0; i < 3 && rc == 0; ++i) {
    bool null = false;
    rc = calls.int64(st, i + 1, &null, &values[i]);
    // A null result counts as 0.
    if (null) values[i] = 0;
  }
  // Failures of prepare, execute and reading all end in one code; the cursor's own error goes to
  // the instance for the detail.
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *out = {int32_t(values[0]), int32_t(values[1]), int32_t(values[2])};
  *found = true;
  return 0;
}

// Samples the data first and falls back on the registration when the table has no non-empty shape.
// In that case the type and dimensions stay 0 and only the srid is filled.
int table_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                     Sample* sample) {
  ColumnName name;
  // Table and column are joined and parsed as one dotted name, with the user passed along for the
  // owner. The parts come back separately, so each can be delimited on its own.
  db_parse_column_name(inst, vyr::core::wstr(table) + u"." + vyr::core::wstr(column), vyr::core::wstr(user), false,
                       &name);
  const Text owner = db_delimited_identifier(name.owner), bare = db_delimited_identifier(name.table),
             col = db_delimited_identifier(name.column);
  if (owner.empty() || bare.empty() || col.empty()) return QO_INVALID_NAME;
  bool found = false;
  if (int rc = run_sample(inst, sample_sql(col, owner + u"." + bare), sample, &found)) return rc;
  if (found) return 0;
  // No shape: the srid the column is registered with, or none.
  sample->entity = 0;
  // The lookup takes the parsed names, not the delimited forms used in the select.
  if (int rc = db_srid_from_geometry_columns(inst, name.owner, name.table, name.column, &sample->srid)) return rc;
  if (sample->srid == kSridUnregistered) sample->srid = kSridDefault;
  return 0;
}

// The reference reset to the default, without a srid.
int default_coordref(KxCoordRef* ref) {
  if (int rc = db_coordref_set_default(ref)) return rc;
  // Set after the reset, so the srid does not depend on what the default reference carries.
  ref->srid = kSridDefault;
  return 0;
}

// Checks the text, describes its columns, hands them out, and samples the data only when exactly
// one column is spatial. The order matters: the text must pass the fragment check before it is
// prepared or embedded.
int query_shape_type(DB_INSTANCE* inst, const Text& sql, int16_t* count, DB_COLUMN_DEF** definitions,
                     int32_t* storage_kind, Sample* sample, KxCoordRef* ref) {
  // The client's text is embedded as a derived table: one statement with result columns
  // only.
  if (int rc = vyr::common::db_sql_fragment_check(sql)) return rc;
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = statement.prepareStatementText(sql);
  if (!SQL_SUCCEEDED(r)) {
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, statement.statement(), r);
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  Db2Described described;
  int rc = db_describe_select(inst, nullptr, &statement, &described);
  if (rc != 0) return rc;
  const DB_COLUMN_DEF* spatial = nullptr;
  int spatial_count = 0;
  // The definitions go to the caller before the spatial columns are counted, so they are also
  // there when the answer is that there is no spatial column or more than one.
  if ((rc = vyr::cli::db_hand_out_column_defs(described.defs, definitions, count, &spatial, &spatial_count)) != 0)
    return rc;
  if (spatial_count > 0) *storage_kind = kSpatialExtenderKind;
  if (spatial_count != 1) {
    // Without a single spatial column there is no srid to look up, so the reference is set to the
    // default before the code is returned.
    if ((rc = default_coordref(ref)) != 0) return rc;
    return spatial_count == 0 ? QO_NO_SPATIAL_COLUMN : QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  const Text column = db_delimited_identifier(vyr::core::wstr(spatial->name));
  if (column.empty()) return QO_INVALID_NAME;
  *sample = Sample{};
  bool found = false;
  // The client's text becomes a derived table named ql, and the column is qualified with that
  // name, so the sampling select works on the query's result columns.
  if ((rc = run_sample(inst, sample_sql(u"ql." + column, u"( " + sql + u" ) ql"), sample, &found)) != 0) return rc;
  // No shape was found, or it carries no registered srid: the default reference is the answer, and
  // that is a success.
  if (sample->srid == kSridUnregistered) return default_coordref(ref);
  return db_lookup_srid(inst, sample->srid, ref);
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                            int32_t* index_dims, double* envelope, double* envelope2) {
  using namespace vyr::db2;
  // The coordinate system kind, index dimensions and envelopes are not required here, unlike the
  // pointers written directly below.
  if (!inst || !user || !table || !column || !shape_type || !srid || !shape_flags) return QO_INVALID_POINTER;
  *shape_type = 0, *srid = kSridUnregistered, *shape_flags = 0;
  vyr::common::db_shape_type_reserved_answers(cs_kind, index_dims, envelope, envelope2);
  db_instance_xerr_clear(inst);
  try {
    Sample sample;
    const int rc = table_shape_type(inst, user, table, column, &sample);
    // Copied on success only; after a failure the caller finds the values set at the start, with
    // the srid unregistered.
    if (rc == 0) *shape_type = sample.entity, *srid = sample.srid, *shape_flags = sample.dims;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The four values are the column's shape type, storage kind, srid and dimensions.
int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** definitions, int32_t* shape_type, int32_t* storage_kind, int32_t* srid,
                            int32_t* shape_flags, KxCoordRef* coordref) {
  using namespace vyr::db2;
  // All outputs are required here and are reset before any work, so an early failure leaves no
  // stale values in them.
  if (!inst || !sql || !count || !definitions || !shape_type || !storage_kind || !srid || !shape_flags || !coordref)
    return QO_INVALID_POINTER;
  *count = 0, *definitions = nullptr;
  *shape_type = 0, *storage_kind = 0, *srid = kSridUnregistered, *shape_flags = 0;
  db_instance_xerr_clear(inst);
  try {
    Sample sample;
    // The sample is filled in by the call and copied out whatever the code is. With two spatial
    // columns, for example, the type and dimensions are 0 and the srid is the default one, next to
    // the error code.
    const int rc = query_shape_type(inst, vyr::core::wstr(sql), count, definitions, storage_kind, &sample, coordref);
    *shape_type = sample.entity, *shape_flags = sample.dims;
    // A column without a shape's srid has the default reference's.
    *srid = sample.srid == kSridUnregistered ? kSridDefault : sample.srid;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
