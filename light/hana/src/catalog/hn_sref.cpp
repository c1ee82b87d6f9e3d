#include "catalog/hn_sref.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_sref.h"
#include "vyr/light/odbc/names.h"
#include "vyr/proj/rq.h"
#include "vyr/spatial_ref_record.h"
#include "vyr/shape/errors.h"

#define HN_FAMILY "dbsref_io"

namespace vyr::hana {

namespace sref {

// The DBMS's SRS id of the unknown coordinate system.
constexpr int32_t kUnknownSrsId = 2147483646;
constexpr const char16_t* kSridTable = u"SYS.ST_SPATIAL_REFERENCE_SYSTEMS";
constexpr const char16_t* kGeocolTable = u"SYS.ST_GEOMETRY_COLUMNS";
constexpr size_t kTextBytes = 8192;

// The catalogue keeps names upper-cased unless they were quoted, and quoted ones without
// their quotes.
void catalogue_name(DB_INSTANCE* inst, const VYRWCHAR* in, VYRWCHAR* out, int32_t capacity) {
  const bool quoted = in && in[0] == u'"';
  light_catalogue_name(in, out, size_t(capacity));
  if (!quoted) light_wstr_to_upper(inst, out, capacity);
}

}  // namespace sref

int32_t db_srid_to_dbms(int32_t srid) { return srid == 4326 ? HN_SRID_4326 : srid; }
int32_t db_srid_from_dbms(int32_t srs_id) { return srs_id == HN_SRID_4326 ? 4326 : srs_id; }

int32_t S_geometry_type_from_name(const VYRWCHAR* name) {
  struct Kind {
    const char16_t* names[3];
    int32_t type;
  };
  static const Kind kinds[] = {
      {{u"st_point", u"point", nullptr}, 1},
      {{u"st_multipoint", u"multipoint", nullptr}, 257},
      {{u"st_linestring", u"linestring", u"line"}, 2},
      {{u"st_multilinestring", u"multilinestring", u"multiline"}, 258},
      {{u"st_polygon", u"polygon", nullptr}, 8},
  };
  for (const Kind& k : kinds)
    for (const char16_t* n : k.names)
      if (n && name && vyr::core::wcasecmp(name, n) == 0) return k.type;
  return 264;  // multipolygons and anything else
}

void db_srid_cache_free(DB_INSTANCE* inst) {
  if (inst) light_srid_cache_free(&inst->coordrefs, &inst->coordref_count);
}

int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  if (const KxCoordRef* entry = light_srid_cache_find(inst->coordrefs, inst->coordref_count, srid))
    return HN_EXIT(inst, light_coordref_duplicate_keeping_text(entry, ref));
  const std::u16string sql =
      u" SELECT    srs_id,    definition  FROM " + std::u16string(sref::kSridTable) + u"  WHERE srs_id = ? ";
  int32_t srs_id = 0;
  int srs_ind = 0;
  std::string definition;
  bool definition_null = false;
  const vyr::common::CursorParam marker[] = {{DB_CT_INTEGER, 0}};
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}, {DB_CT_CLOB, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, marker);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setInt(1, 0, db_srid_to_dbms(srid));
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, &srs_ind, &srs_id);
  // The whole definition, however long: a cut definition is another system.
  if (rc == 0) rc = light_read_text_column(&cursor, 2, &definition, &definition_null);
  cursor.close();
  if (rc == QO_NO_MORE_ROWS) return HN_EXIT(inst, QO_SRID_UNKNOWN);
  if (rc != 0) return HN_EXIT(inst, rc);
  srs_id = srs_ind == vyr::common::kCursorNull ? -1 : db_srid_from_dbms(srs_id);

  if ((rc = db_coordref_set_default(ref)) != 0) return HN_EXIT(inst, rc);
  ref->srid = srid;
  if (srs_id != sref::kUnknownSrsId && srid != 0) {
    // The SRS id is the projection library's code; the definition serves where it is not.
    RqObject* cs = srs_id == -1 ? nullptr : rq_factory_coordsys(srs_id);
    if (!cs && !definition_null) cs = rq_coordsys_from_string(definition.c_str());
    if (!cs) return HN_EXIT(inst, srs_id == -1 ? QO_COORDSYS_UNREADABLE : QO_COORDSYS_UNKNOWN);
    int32_t krc = KxCoordRefSetCoordSys(ref, cs);
    std::vector<char> text(sref::kTextBytes);
    if (krc == 0 && rq_coordsys_to_string(cs, text.data(), text.size()) < 0) rc = QO_COORDSYS_UNKNOWN;
    if (krc == 0 && rc == 0) rc = light_coordref_give_text(ref, text.data());
    if (krc == 0 && rc == 0) rc = MUB_coordref_get_default_offsets_units_using_cs(cs, 0x90080, ref);
    rq_coordsys_del(cs);
    if (krc != 0) return HN_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
    if (rc != 0) return HN_EXIT(inst, rc);
    ref->srid = srid;
  }
  ref->xy_round = KxsCalcCRound(ref->xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  return HN_EXIT(inst, light_srid_cache_append(&inst->coordrefs, &inst->coordref_count, ref));
}

#undef HN_FAMILY
#define HN_FAMILY "dbtable_io"

int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* shape_type, int32_t* srid) {
  *srid = kNoSrid;
  *shape_type = 0;
  VYRWCHAR o[LIGHT_OWNER_LEN + 1] = {}, t[LIGHT_TABLE_LEN + 1] = {}, c[LIGHT_COLUMN_LEN + 1] = {};
  sref::catalogue_name(inst, owner, o, LIGHT_OWNER_LEN);
  sref::catalogue_name(inst, table, t, LIGHT_TABLE_LEN);
  sref::catalogue_name(inst, column, c, LIGHT_COLUMN_LEN);
  const std::u16string sql = u" SELECT SRS_ID, DATA_TYPE_NAME  FROM " + std::u16string(sref::kGeocolTable) +
                             u"  WHERE schema_name = ?  AND table_name = ?  AND column_name = ?  AND srs_id IS NOT "
                             u"NULL ";
  int32_t found = 0;
  VYRWCHAR type[LIGHT_COLUMN_LEN + 1] = {};
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}, {DB_CT_NSTRING, 256}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, names);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setWString(1, 0, o);
  if (rc == 0) rc = cursor.setWString(2, 0, t);
  if (rc == 0) rc = cursor.setWString(3, 0, c);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, nullptr, &found);
  if (rc == 0) rc = cursor.getWString(2, nullptr, type, LIGHT_COLUMN_LEN);
  cursor.close();
  if (rc == 0) {
    *srid = db_srid_from_dbms(found);
    *shape_type = S_geometry_type_from_name(type);
  }
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return HN_EXIT(inst, QO_DB_IO_ERROR);
  return HN_EXIT(inst, 0);
}

int S_get_srid_from_geometry(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t* srid) {
  *srid = kNoSrid;
  // Names are written into the text: each must be a name.
  for (const VYRWCHAR* n : {owner, table, column})
    if (int rc = light_check_sql_name(n)) return HN_EXIT(inst, rc);
  const std::u16string c = column;
  const std::u16string sql = u" SELECT TOP 1 " + c + u".ST_SRID()  FROM " + owner + u"." + table + u"  WHERE " + c +
                             u" IS NOT NULL AND   " + c + u".ST_IsEmpty() = 0";
  int32_t found = 0;
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, nullptr, &found);
  cursor.close();
  if (rc == 0) *srid = db_srid_from_dbms(found);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return HN_EXIT(inst, rc);
  return HN_EXIT(inst, 0);
}

int S_get_srid_from_coordref(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_code, const char* auth_name,
                             int32_t* srid) {
  const std::u16string sql = u" SELECT srs_id  FROM " + std::u16string(sref::kSridTable) +
                             u"  WHERE ( definition = ? OR         ( organization = ? AND           "
                             u"organization_coordsys_id = ? ) ) ";
  std::string text = ref->description ? ref->description : "";
  std::string name = auth_name ? auth_name : "";
  int32_t found = 0;
  int rc = light_read_srid_by_definition(inst, sql, text, name, auth_code, &found);
  if (rc == 0) *srid = db_srid_from_dbms(found);
  if (rc == QO_NO_MORE_ROWS) return HN_EXIT(inst, QO_SRID_UNKNOWN);
  if (rc != 0) return HN_EXIT(inst, rc);
  return HN_EXIT(inst, 0);
}

}  // namespace vyr::hana

using namespace vyr::hana;

extern "C" {

#undef HN_FAMILY
#define HN_FAMILY "dbsref_io"

int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  if (!inst || !text) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  text[0] = 0;
  KxCoordRef* ref = nullptr;
  if (int32_t krc = KxCoordRefCreate(&ref)) return HN_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
  int rc = db_lookup_srid(inst, srid, ref);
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
  return HN_EXIT(inst, rc);
}

int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t, KxCoordRef* coordref, int32_t* srid) {
  if (!inst || !coordref || !srid) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *srid = kNoSrid;
  if (!KxsCoordRefIsActive(coordref)) return HN_EXIT(inst, QO_COORDREF_INACTIVE);
  int32_t code = -1;
  std::string name;
  // "UNKNOWN" is the DBMS's unknown system.
  if (int rc = light_authority_of(coordref->description, 2147483646, &code, &name)) return HN_EXIT(inst, rc);
  int32_t found = kNoSrid;
  if (S_get_srid_from_coordref(inst, coordref, code, name.c_str(), &found) != 0)
    return HN_EXIT(inst, QO_SRID_UNKNOWN);
  *srid = found;
  return HN_EXIT(inst, 0);
}

#undef HN_FAMILY
#define HN_FAMILY "dbtable_io"

int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t, KxCoordRef* coordref) {
  if (!inst || !table || !column || !coordref) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, tab[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = light_parse_table_name(inst, table, user ? user : inst->current_user, nullptr, owner, tab, nullptr))
    return HN_EXIT(inst, rc);
  int32_t srid = kNoSrid, shape_type = 0;
  int rc = S_get_srid_from_geom_cols(inst, owner, tab, column, &shape_type, &srid);
  if (rc == 0 && srid == kNoSrid) rc = S_get_srid_from_geometry(inst, owner, tab, column, &srid);
  if (rc == 0) rc = db_lookup_srid(inst, srid, coordref);
  return HN_EXIT(inst, rc);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
