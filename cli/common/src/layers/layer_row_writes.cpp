/*
 * Writes a layer to the database through three prepared calls: insert and update of the layer's
 * row, and insert of its geometry column row. Each function prepares the policy's call text with a
 * fixed parameter list, binds the values by marker number and executes. Binding stops at the first
 * error, which also skips the execution. QO_NO_MORE_ROWS from the execution counts as success.
 * Marker numbers, parameter lists and the policy's call texts must be changed together.
 */
#include "vyr/cli/layers/layer_row_writes.h"

#include <string>

#include "vyr/common/cursor.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using vyr::common::CursorParam;

// The layer's secondary srid is written with its row; the update's mask asks for it.
constexpr int32_t kSecondarySrid = 0x20000000;
// The insert tests its bit in eflags, whereas this one is tested in layer_mask.
constexpr int32_t kSecondaryOnUpdate = 0x8;

// A null pointer and an empty string are both stored as NULL.
int bind_text_or_null(const LayerRowWritePolicy& p, vyr::odbc::CliCursor& v, int marker, const VYRWCHAR* s) {
  return s && s[0] ? p.calls->set_text(v, marker, vyr::core::wstr(s)) : p.calls->set_null(v, marker);
}

// Zero is stored as NULL. For optimal_array_size and stats_date nothing is lost, as
// db_layer_read_columns turns a NULL back into 0.
int bind_int_or_null(const LayerRowWritePolicy& p, vyr::odbc::CliCursor& v, int marker, int32_t value) {
  return value ? v.setInt(marker, 0, value) : p.calls->set_null(v, marker);
}

// A range whose minimum is above its maximum is no range: both ends NULL.
int bind_range(const LayerRowWritePolicy& p, vyr::odbc::CliCursor& v, int marker, double low, double high) {
  // The range takes marker and marker + 1. The empty range 9.999e35 to -9.999e35 gives two NULLs,
  // while equal ends such as 0 and 0 are still a range and are written.
  if (low > high) {
    int rc = p.calls->set_null(v, marker);
    return rc ? rc : p.calls->set_null(v, marker + 1);
  }
  int rc = v.setDouble(marker, 0, low);
  return rc ? rc : v.setDouble(marker + 1, 0, high);
}

int32_t storage_type_of(int32_t eflags) { return (eflags & 0x2000000) ? 1 : 2; }
int32_t dimension_of(int32_t eflags) { return (eflags & 0x10000) ? 3 : 2; }

}  // namespace

// Adds the layer's row with 27 values. srid is the primary reference's and comes from the caller,
// not from the layer's own reference.
int db_layer_row_insert(const LayerRowWritePolicy& p, DB_INSTANCE* inst, const QO_LAYER& layer, int32_t srid) {
  // One entry for each marker, in marker order, so entry 9 describes the first grid size. Adding a
  // value in the middle shifts all later marker numbers.
  static const CursorParam params[] = {
      {DB_CT_INTEGER, 10}, {DB_CT_NSTRING, 64}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 226}, {DB_CT_NSTRING, 32},
      {DB_CT_NSTRING, 32}, {DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10}, {DB_CT_DOUBLE, 8},    {DB_CT_DOUBLE, 8},
      {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},    {DB_CT_DOUBLE, 8},
      {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},    {DB_CT_INTEGER, 10},
      {DB_CT_NSTRING, 32}, {DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10}, {DB_CT_INT64, 19},    {DB_CT_INTEGER, 10},
      {DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10}};
  vyr::odbc::CliCursor st;
  int rc = p.calls->prepare(st, inst, p.insert_call(inst), params, false);
  if (rc != 0) {
    MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "DB_sp_layer_def_insert open error.\n");
    return rc;
  }
  auto& v = st;
  // Each bind runs only while rc is 0, so the first failure falls through to the return at the
  // end.
  rc = v.setInt(1, 0, layer.layer_id);
  if (rc == 0) rc = bind_text_or_null(p, v, 2, layer.description);
  if (rc == 0) rc = p.calls->set_text(v, 3, vyr::core::wstr(layer.database_name));
  if (rc == 0) rc = p.calls->set_text(v, 4, vyr::core::wstr(layer.table_name));
  if (rc == 0) rc = p.calls->set_text(v, 5, vyr::core::wstr(layer.owner));
  if (rc == 0) rc = p.calls->set_text(v, 6, vyr::core::wstr(layer.spatial_column));
  if (rc == 0) rc = v.setInt(7, 0, layer.eflags);
  if (rc == 0) rc = v.setInt(8, 0, layer.layer_mask);
  const double doubles[] = {layer.gsize1, layer.gsize2, layer.gsize3, layer.minx, layer.miny, layer.maxx, layer.maxy};
  // These seven values take markers 9 to 15; the z range then takes 16 and 17, and the m range 18
  // and 19.
  for (int i = 0; i < 7 && rc == 0; ++i) rc = v.setDouble(9 + i, 0, doubles[i]);
  if (rc == 0) rc = bind_range(p, v, 16, layer.minz, layer.maxz);
  if (rc == 0) rc = bind_range(p, v, 18, layer.minm, layer.maxm);
  if (rc == 0) rc = v.setInt(20, 0, layer.cdate);
  if (rc == 0) rc = bind_text_or_null(p, v, 21, layer.layer_config);
  if (rc == 0) rc = bind_int_or_null(p, v, 22, layer.optimal_array_size);
  if (rc == 0) rc = bind_int_or_null(p, v, 23, layer.stats_date);
  if (rc == 0) rc = v.setInt64(24, 0, layer.minimum_id);
  if (rc == 0) rc = v.setInt(25, 0, srid);
  if (rc == 0) rc = v.setInt(26, 0, layer.base_layer_id);
  // The secondary srid is written only if the layer's flag asks for it, the reference exists and
  // its srid is not 0; otherwise the marker gets NULL.
  const KxCoordRef* second = layer.secondary_coordref;
  if (rc == 0)
    rc = (layer.eflags & kSecondarySrid) && second && second->srid ? v.setInt(27, 0, second->srid)
                                                                   : p.calls->set_null(v, 27);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The DBMS code is looked at only after a failure, so that a code left from earlier work cannot
  // turn a success into QO_ALREADY_REGISTERED.
  if (rc != 0 && ::common_state(inst)->xerr.dbms_code == p.duplicate_key_code) return QO_ALREADY_REGISTERED;
  return rc;
}

// Rewrites the row with 21 values. Names, cdate and the primary srid are not among them; layer_id,
// at marker 19, is what identifies the layer.
int db_layer_row_update(const LayerRowWritePolicy& p, DB_INSTANCE* inst, const QO_LAYER& layer) {
  static const CursorParam params[] = {
      {DB_CT_NSTRING, 64}, {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},
      {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},
      {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},   {DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10}, {DB_CT_NSTRING, 32},
      {DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10}, {DB_CT_INT64, 19},   {DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10},
      {DB_CT_INTEGER, 10}};
  int32_t secondary = 0;
  const bool has_secondary = (layer.layer_mask & kSecondaryOnUpdate) && layer.secondary_coordref;
  if (has_secondary) {
    // The secondary srid is looked up before the call is prepared, so a failed lookup returns with
    // nothing written.
    if (int rc = p.find_srid(inst, layer.secondary_coordref, &secondary)) return rc;
  }
  int32_t geometry_type = 0;
  p.geometry_type(layer.eflags, &geometry_type);
  vyr::odbc::CliCursor st;
  int rc = p.calls->prepare(st, inst, p.update_call(inst), params, false);
  if (rc != 0) return rc;
  auto& v = st;
  rc = bind_text_or_null(p, v, 1, layer.description);
  const double doubles[] = {layer.gsize1, layer.gsize2, layer.gsize3, layer.minx, layer.miny, layer.maxx, layer.maxy};
  // The seven values take markers 2 to 8, one place after the description, and the two ranges
  // follow at 9 and 11.
  for (int i = 0; i < 7 && rc == 0; ++i) rc = v.setDouble(2 + i, 0, doubles[i]);
  if (rc == 0) rc = bind_range(p, v, 9, layer.minz, layer.maxz);
  if (rc == 0) rc = bind_range(p, v, 11, layer.minm, layer.maxm);
  if (rc == 0) rc = v.setInt(13, 0, layer.eflags);
  if (rc == 0) rc = v.setInt(14, 0, layer.layer_mask);
  if (rc == 0) rc = bind_text_or_null(p, v, 15, layer.layer_config);
  if (rc == 0) rc = bind_int_or_null(p, v, 16, layer.optimal_array_size);
  if (rc == 0) rc = bind_int_or_null(p, v, 17, layer.stats_date);
  if (rc == 0) rc = v.setInt64(18, 0, layer.minimum_id);
  if (rc == 0) rc = v.setInt(19, 0, layer.layer_id);
  if (rc == 0) rc = v.setInt(20, 0, geometry_type);
  // NULL is bound when the mask does not ask for the secondary reference or the layer has none.
  if (rc == 0) rc = has_secondary ? v.setInt(21, 0, secondary) : p.calls->set_null(v, 21);
  if (rc == 0) rc = st.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Adds the row that describes the layer's spatial column, with 7 texts and 4 integers. It names
// both the layer's table and the feature table that the policy gives for it.
int db_layer_geocol_row_insert(const LayerRowWritePolicy& p, DB_INSTANCE* inst, const QO_LAYER& layer,
                               int32_t srid) {
  static const CursorParam params[] = {{DB_CT_NSTRING, 32},  {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 226},
                                       {DB_CT_NSTRING, 32},  {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32},
                                       {DB_CT_NSTRING, 226}, {DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10},
                                       {DB_CT_INTEGER, 10},  {DB_CT_INTEGER, 10}};
  // The bare name of the layer's feature table.
  std::u16string feature = p.feature_table(layer);
  // Cuts through the last dot: "db.owner.f12" leaves "f12", and a name without a dot stays whole.
  if (const size_t dot = feature.rfind(u'.'); dot != std::u16string::npos) feature.erase(0, dot + 1);
  int32_t geometry_type = 0;
  p.geometry_type(layer.eflags, &geometry_type);
  vyr::odbc::CliCursor st;
  int rc = p.calls->prepare(st, inst, p.geocol_call(inst), params, false);
  if (rc != 0) {
    MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "DB_sp_layer_def_insert error\n");
    return rc;
  }
  auto& v = st;
  // Database and owner are bound twice, since the feature table is recorded under the same ones as
  // the layer's table.
  const std::u16string texts[] = {vyr::core::wstr(layer.database_name), vyr::core::wstr(layer.owner),
                                  vyr::core::wstr(layer.table_name),    vyr::core::wstr(layer.spatial_column),
                                  vyr::core::wstr(layer.database_name), vyr::core::wstr(layer.owner), feature};
  for (int i = 0; i < 7 && rc == 0; ++i) rc = p.calls->set_text(v, 1 + i, texts[i]);
  // With eflags 0x10010 the storage type is 2, as bit 0x2000000 is clear, and the dimension is 3,
  // as bit 0x10000 is set. The four values take markers 8 to 11.
  const int32_t ints[] = {storage_type_of(layer.eflags), geometry_type, dimension_of(layer.eflags), srid};
  for (int i = 0; i < 4 && rc == 0; ++i) rc = v.setInt(8 + i, 0, ints[i]);
  if (rc == 0) rc = st.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::cli
