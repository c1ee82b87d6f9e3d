// Spatial references of the light builds: the DBMS's spatial catalogue is the only
// store. An SRID's coordinate reference is read once per connection and then served from
// the instance's cache; a column's SRID comes from the geometry-columns catalogue; a
// coordinate reference finds its SRID by definition text or authority, and one that none
// matches is registered. Each build names its catalogue (LightSrefCatalog).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_sref.h"
#include "vyr/light/odbc/light_sref.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::light {

namespace {

constexpr int32_t kAuthNameBytes = 256;
constexpr int32_t kSrtextBytes = 2048;
// Registrations retried after another session took the same new SRID.
constexpr int kRegisterAttempts = 5;

// A failed insert that met another session's row with the same key: a DBMS error whose
// state is a unique violation.
bool is_duplicate_key(DB_INSTANCE* inst, const LightSrefCatalog& catalog, int rc) {
  if (rc != QO_DB_IO_ERROR) return false;
  const DB_XERR& x = inst->common.xerr;
  const bool by_native = catalog.duplicate_key_native != 0 && x.dbms_code == catalog.duplicate_key_native;
  return by_native || (x.text[0] == u'2' && x.text[1] == u'3' && x.text[2] == u'5' && x.text[3] == u'0' &&
                       x.text[4] == u'5' && x.text[5] == 0);
}

}  // namespace

int db_srid_cache_append(DB_INSTANCE* inst, const KxCoordRef* ref) {
  return light_srid_cache_append(&inst->coordrefs, &inst->coordref_count, ref);
}

void db_srid_cache_free(DB_INSTANCE* inst) {
  if (inst) light_srid_cache_free(&inst->coordrefs, &inst->coordref_count);
}

int db_srid_cache_find(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref, bool* found) {
  const KxCoordRef* entry = light_srid_cache_find(inst->coordrefs, inst->coordref_count, srid);
  *found = entry != nullptr;
  return entry ? light_coordref_duplicate_keeping_text(entry, ref) : 0;
}

#define LIGHT_FAMILY "dbsref_io"

int db_read_srid_row(DB_INSTANCE* inst, const LightSrefCatalog& catalog, int32_t srid, KxCoordRef* ref) {
  VYRWCHAR sql[160];
  MUB_wsprintf(sql, " SELECT    auth_srid,    srtext  FROM %U  WHERE srid = ? ", catalog.srid_table);
  int32_t auth_srid = 0;
  int auth_ind = 0;
  std::string srtext;
  bool srtext_null = false;
  const vyr::common::CursorParam marker[] = {{DB_CT_INTEGER, 0}};
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}, {DB_CT_CLOB, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, marker);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setInt(1, 0, srid);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, &auth_ind, &auth_srid);
  // The definition is read whole.
  if (rc == 0) rc = light_read_text_column(&cursor, 2, &srtext, &srtext_null);
  cursor.close();
  if (rc == QO_NO_MORE_ROWS) return LIGHT_EXIT(inst, QO_SRID_UNKNOWN);
  if (rc != 0) return LIGHT_EXIT(inst, rc);
  if (auth_ind == vyr::common::kCursorNull) auth_srid = -1;

  if ((rc = db_coordref_set_default(ref)) != 0) return LIGHT_EXIT(inst, rc);
  ref->srid = srid;
  if (auth_srid == kLightUnknownAuthSrid) {
    // the unknown system of the default
  } else if (auth_srid == -1) {
    RqObject* cs = srtext_null ? nullptr : rq_coordsys_from_string(srtext.c_str());
    if (!cs) return LIGHT_EXIT(inst, QO_COORDSYS_UNREADABLE);
    int32_t krc = KxCoordRefSetCoordSys(ref, cs);
    rq_coordsys_del(cs);
    if (krc != 0) return LIGHT_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
    if ((rc = light_coordref_give_text(ref, srtext.c_str())) != 0) return LIGHT_EXIT(inst, rc);
  } else {
    RqObject* cs = rq_factory_coordsys(auth_srid);
    if (!cs) return LIGHT_EXIT(inst, QO_COORDSYS_UNKNOWN);
    int32_t krc = KxCoordRefSetCoordSys(ref, cs);
    std::vector<char> text(8192);
    rq_coordsys_to_string(cs, text.data(), text.size());
    rq_coordsys_del(cs);
    if (krc != 0) return LIGHT_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
    if ((rc = light_coordref_give_text(ref, text.data())) != 0) return LIGHT_EXIT(inst, rc);
    if ((rc = MUB_coordref_get_default_offsets_units(auth_srid, 0x90080, ref)) != 0) return LIGHT_EXIT(inst, rc);
    ref->srid = srid;
  }
  ref->xy_round = KxsCalcCRound(ref->xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  return LIGHT_EXIT(inst, 0);
}


#undef LIGHT_FAMILY
#define LIGHT_FAMILY "dbtable_io"

int db_srid_from_geom_cols(DB_INSTANCE* inst, const LightSrefCatalog& catalog, const VYRWCHAR* owner,
                           const VYRWCHAR* table, const VYRWCHAR* column, int32_t* srid) {
  *srid = -999;
  VYRWCHAR sql[256];
  MUB_wsprintf(sql,
               " SELECT srid  FROM %U  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ?  "
               "AND srid IS NOT NULL ",
               catalog.geocol_table);
  int32_t found = 0;
  // Sized texts, or texts of a length the driver chooses where the catalogue asks so.
  const int32_t part = catalog.names_unsized ? 0 : 32, whole = catalog.names_unsized ? 0 : 160;
  // The catalogue holds quoted names without their quotes.
  VYRWCHAR o[LIGHT_OWNER_LEN + 1] = {}, t[LIGHT_TABLE_LEN + 1] = {}, c[LIGHT_COLUMN_LEN + 1] = {};
  light_catalogue_name(owner, o, sizeof o / sizeof o[0]);
  light_catalogue_name(table, t, sizeof t / sizeof t[0]);
  light_catalogue_name(column, c, sizeof c / sizeof c[0]);
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, part}, {DB_CT_NSTRING, whole}, {DB_CT_NSTRING, part}};
  const DB_XERR kept = inst->common.xerr;
  int found_null = 0;
  int rc = light_read_ints_by_column_names(inst, sql, names, o, t, c, std::span(&found, 1), std::span(&found_null, 1));
  if (rc == 0) *srid = found;
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // A catalogue the DBMS may lack is no failure: the extended error stays as it was.
  if (rc == QO_TABLE_NOEXIST && catalog.geocols_optional) {
    rc = 0;
    inst->common.xerr = kept;
  }
  if (rc != 0 && !catalog.names_unsized) rc = QO_DB_IO_ERROR;
  return LIGHT_EXIT(inst, rc);
}

int db_srid_from_coordref(DB_INSTANCE* inst, const LightSrefCatalog& catalog, const KxCoordRef* ref,
                          const char16_t* extra_conditions, int32_t auth_srid, const char* auth_name, int32_t* srid) {
  VYRWCHAR head[256];
  MUB_wsprintf(head,
               " SELECT srid  FROM %U  WHERE ( srtext = ? OR         ( auth_name = ? AND           auth_srid = ? ) ) ",
               catalog.srid_table);
  std::u16string sql = head;
  if (extra_conditions) sql += extra_conditions;
  std::string text = ref->description ? ref->description : "";
  std::string name = auth_name ? auth_name : "";
  int rc = light_read_srid_by_definition(inst, sql, text, name, auth_srid, srid);
  if (rc == QO_NO_MORE_ROWS) rc = QO_SRID_UNKNOWN;
  return LIGHT_EXIT(inst, rc);
}

int db_register_srid(DB_INSTANCE* inst, const LightSrefCatalog& catalog, const KxCoordRef* ref, int32_t* srid) {
  int32_t code = -1;
  std::string name;
  if (int rc = light_authority_of(ref->description, kLightUnknownAuthSrid, &code, &name)) return LIGHT_EXIT(inst, rc);
  const bool no_authority = code == -1;
  std::string text = ref->description ? ref->description : "";
  if (text.size() > size_t(kSrtextBytes)) return LIGHT_EXIT(inst, QO_NAME_TOO_LONG);
  VYRWCHAR max_sql[128], insert_sql[256];
  MUB_wsprintf(max_sql, " SELECT MAX(SRID) FROM %U ", catalog.srid_table);
  MUB_wsprintf(insert_sql,
               " INSERT INTO %U  (    srid,    auth_name,    auth_srid,    srtext  )  VALUES  (?, ?, ?, ?) ",
               catalog.srid_table);
  int rc = 0;
  // Two sessions may read the same maximum: the one whose insert meets the other's row
  // reads the maximum again.
  for (int attempt = 0; attempt < kRegisterAttempts; ++attempt) {
    int32_t highest = 0;
    rc = db_fetch_int(inst, max_sql, &highest);
    // An empty catalogue answers NULL (no value) or no row: the numbering starts.
    if (rc == QO_NO_MORE_ROWS) highest = 0, rc = 0;
    if (rc != 0) return LIGHT_EXIT(inst, rc);
    int32_t next = highest >= catalog.first_own_srid - 1 ? highest + 1 : catalog.first_own_srid;
    // Without an authority its name and code go as NULL; the definition goes narrow.
    const vyr::common::CursorParam markers[] = {{DB_CT_INTEGER, 0},
                                                {DB_CT_STRING, int32_t(kAuthNameBytes)},
                                                {DB_CT_INTEGER, 0},
                                                {DB_CT_STRING, int32_t(kSrtextBytes)}};
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareWithParams(inst, nullptr, insert_sql, markers);
    if (rc == 0) rc = cursor.setInt(1, 0, next);
    if (rc == 0) rc = cursor.setString(2, no_authority ? 1 : 0, name.c_str());
    if (rc == 0) rc = cursor.setInt(3, no_authority ? 1 : 0, code);
    if (rc == 0) rc = cursor.setString(4, 0, text.c_str());
    if (rc == 0) rc = cursor.execute();
    if (rc == 0 && cursor.touchedNoRow()) rc = QO_NO_MORE_ROWS;
    if (rc == QO_NO_MORE_ROWS) light_no_row_xerr(inst);
    cursor.close();
    if (rc == 0) {
      *srid = next;
      return LIGHT_EXIT(inst, 0);
    }
    if (!is_duplicate_key(inst, catalog, rc)) break;
  }
  return LIGHT_EXIT(inst, rc);
}

int db_srid_from_first_value(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* srid) {
  int32_t found = 0;
  int rc = db_fetch_int(inst, sql, &found);
  if (rc == 0) *srid = found;
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

#undef LIGHT_FAMILY

// The two exports' bodies: their trace line is the build's own.
int db_srtext_of(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text, SridLookup lookup) {
  if (!inst || !text) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  text[0] = 0;
  KxCoordRef* ref = nullptr;
  if (int32_t krc = KxCoordRefCreate(&ref)) return MUB_map_shape_error_to_vyr(krc);
  int rc = lookup(inst, srid, ref);
  if (rc == 0) {
    const char* d = ref->description ? ref->description : "";
    // The caller's buffer holds DB_SRTEXT_WIDE_LEN units: a longer text is refused,
    // never cut.
    if (MUB_utf16_size(d, -1) >= DB_SRTEXT_WIDE_LEN)
      rc = QO_NAME_TOO_LONG;
    else
      MUB_wstrfromUTF8(text, DB_SRTEXT_WIDE_LEN, d, -1);
  }
  std::free(ref->description);
  ref->description = nullptr;
  KxCoordRefFree(ref);
  return rc;
}

int db_valid_srid_of(DB_INSTANCE* inst, KxCoordRef* coordref, int32_t* srid, SridMatch match) {
  if (!inst || !coordref || !srid) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  *srid = -999;
  if (!KxsCoordRefIsActive(coordref)) return QO_COORDREF_INACTIVE;
  int32_t code = -1;
  std::string name;
  if (int rc = light_authority_of(coordref->description, kLightUnknownAuthSrid, &code, &name)) return rc;
  int32_t found = -999;
  int rc = match(inst, coordref, code, name.c_str(), &found);
  if (rc != 0) return QO_SRID_UNKNOWN;
  *srid = found;
  return 0;
}

}  // namespace vyr::light
