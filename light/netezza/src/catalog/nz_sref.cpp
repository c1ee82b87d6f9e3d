// Spatial references of the Netezza build: the light family's catalogue code over INZA,
// with the maker's layout of INZA.SPATIAL_REF_SYS (origins and units stored with the
// definition, ST_CreateSRS choosing new SRIDs) beside the older one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_sref.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::netezza {

namespace {

// The older layout numbers its own SRIDs on from the largest; names are bound without a
// length.
const vyr::light::LightSrefCatalog kCatalog{u"INZA.SPATIAL_REF_SYS", u"INZA.GEOMETRY_COLUMNS", 0, 0, true};

constexpr int32_t kAuthNameBytes = 256;
// Counts bytes without a terminator: a definition of 2048 bytes can be registered, one of 2049 is
// refused.
constexpr int32_t kSrtextBytes = 2048;
// The smallest buffer allocated for a definition read back, not a limit on its length.
constexpr int32_t kDefinitionBytes = 1024;

// A value as the maker's catalogue compares it: "%.16E" in the C locale.
std::u16string literal(double v) {
  // Sixteen decimals make 17 significant digits, enough to tell any two doubles apart; 0.5 becomes
  // 5.0000000000000000E-01. The longest finite result has 24 characters, well within the buffer.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.16E", v);
  std::u16string out;
  for (const char* p = buffer; *p; ++p) out += char16_t(*p);
  return out;
}

// The seven origins and units, in the catalogue's order.
void origins_units(const KxCoordRef* ref, std::u16string out[7]) {
  // This order is shared by the column list in S_lookup_srid_new, by kColumns in the search and by
  // the arguments of ST_CreateSRS. Changing it in one place would pair values with the wrong
  // columns.
  const double v[7] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
  for (int i = 0; i < 7; ++i) out[i] = literal(v[i]);
}

}  // namespace

#define NZ_FAMILY "dbsref_io"

// The connection's cache is asked first, and both a hit and a cache error end the call. On a miss
// the row is read in the layout the connection uses and appended to the cache; a failed read is
// not stored, so a later call tries again.
int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  bool found = false;
  int rc = vyr::light::db_srid_cache_find(inst, srid, ref, &found);
  if (found || rc != 0) return NZ_EXIT(inst, rc);
  rc = inst->vyr_st_functions ? S_lookup_srid_new(inst, srid, ref) : vyr::light::db_read_srid_row(inst, kCatalog, srid, ref);
  if (rc != 0) return NZ_EXIT(inst, rc);
  return NZ_EXIT(inst, vyr::light::db_srid_cache_append(inst, ref));
}

// Fills ref from one catalogue row in a fixed order: origins and units, then SRID and rounding
// values, then the definition text. The row is read completely before ref is touched, so a query
// error leaves ref unchanged.
int S_lookup_srid_new(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  VYRWCHAR sql[256];
  MUB_wsprintf(sql,
               " SELECT    falsex,    falsey,    xyunits,    falsez,    zunits,    falsem,    munits,    srtext  "
               "FROM %U  WHERE srid = ? ",
               kCatalog.srid_table);
  // falsex, falsey, xyunits, falsez, zunits, falsem, munits
  double v[7] = {};
  const vyr::common::CursorParam marker[] = {{DB_CT_INTEGER, 0}};
  std::vector<vyr::common::CursorParam> columns(7, vyr::common::CursorParam{DB_CT_DOUBLE, 0});
  columns.push_back({DB_CT_CLOB, 0});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, marker);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setInt(1, 0, srid);
  if (rc == 0) rc = cursor.execute();
  // Result columns count from 1, so v[0] comes from column 1 and the definition follows as column
  // 8.
  for (int i = 0; rc == 0 && i < 7; ++i) rc = cursor.getDouble(i + 1, nullptr, &v[i]);
  // The definition is read whole: a text longer than one buffer is not cut.
  std::string srtext;
  bool srtext_null = false;
  if (rc == 0) rc = light_read_text_column(&cursor, 8, &srtext, &srtext_null);
  // Closed before the result is tested, so the error paths release the cursor too.
  cursor.close();
  // No row here means the SRID is not in the catalogue, which callers see as a code of its own.
  if (rc == QO_NO_MORE_ROWS) return NZ_EXIT(inst, QO_SRID_UNKNOWN);
  if (rc != 0) return NZ_EXIT(inst, rc);
  // The stored origins and units make the record active with its rounding values.
  if (int32_t krc = KxCoordRefSetOriginsUnits(ref, v[0], v[1], v[2], v[3], v[4], v[5], v[6]))
    return NZ_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
  ref->srid = srid;
  // Needs the xyunits set just above, and the half value in turn needs xy_round, so these steps
  // must keep their order.
  ref->xy_round = KxsCalcCRound(ref->xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  // A fresh zeroed definition buffer holding srtext.
  const size_t bytes = srtext.size() + 1 > size_t(kDefinitionBytes) ? srtext.size() + 1 : size_t(kDefinitionBytes);
  // The zero fill supplies the terminator that memcpy does not copy. A 300-byte definition gets
  // 1024 bytes and a 2000-byte one gets 2001.
  char* text = static_cast<char*>(std::calloc(1, bytes));
  if (!text) return NZ_EXIT(inst, QO_OUT_OF_MEMORY);
  std::memcpy(text, srtext.data(), srtext.size());
  // ref owns its description as a heap block released with free. The old one goes only after the
  // new allocation has succeeded, so running out of memory leaves ref with a valid pointer.
  std::free(ref->description);
  ref->description = text;
  // An empty definition is stored but not parsed.
  if (!srtext.empty()) {
    if (int32_t krc = KxCoordRefSetByDescription(ref, text)) return NZ_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
  }
  return NZ_EXIT(inst, 0);
}

#undef NZ_FAMILY
#define NZ_FAMILY "dbtable_io"

// The older layout searches without a condition on origins and units; the maker's layout adds one
// for each of the seven.
int S_get_srid_from_coordref(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, const char* auth_name,
                             int32_t* srid) {
  if (!inst->vyr_st_functions)
    return vyr::light::db_srid_from_coordref(inst, kCatalog, ref, nullptr, auth_srid, auth_name, srid);
  // Every origin and unit must match within its own magnitude over 10^15.
  static const char16_t* const kColumns[7] = {u"falsex ", u"falsey ", u"xyunits", u"falsez ",
                                              u"zunits ", u"falsem ", u"munits "};
  std::u16string values[7];
  origins_units(ref, values);
  std::u16string extra;
  // For xyunits = 1000 this adds AND ABS( xyunits - 1.0000000000000000E+03 ) <= ABS( xyunits /
  // POW(10.0,15) ), a tolerance of 1E-12. The tolerance scales with the stored value, so a stored
  // 0 matches only 0.
  for (int i = 0; i < 7; ++i) {
    extra += u" AND ABS( ";
    extra += kColumns[i];
    extra += u" - " + values[i] + u" ) <= ABS( ";
    extra += kColumns[i];
    extra += u" / POW(10.0,15) ) ";
  }
  return vyr::light::db_srid_from_coordref(inst, kCatalog, ref, extra.c_str(), auth_srid, auth_name, srid);
}

// The server picks the number; srid is written only when the call succeeds.
int S_table_insert_spatial_reference_new(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid) {
  int32_t code = -1;
  std::string name;
  if (int rc = light_authority_of(ref->description, kLightUnknownAuthSrid, &code, &name)) return NZ_EXIT(inst, rc);
  // A code of -1 stands for a definition without an authority; name and code are then bound as
  // NULL.
  const bool no_authority = code == -1;
  std::string text = ref->description ? ref->description : "";
  if (text.size() > size_t(kSrtextBytes)) return NZ_EXIT(inst, QO_NAME_TOO_LONG);
  std::u16string v[7];
  origins_units(ref, v);
  std::u16string sql = u"{CALL ST_CreateSRS(?, ?, ?, ";
  // The origins and units go into the call as literals, so only four markers remain: three before
  // them and the definition after them, which is therefore marker 4 and not 11.
  for (int i = 0; i < 7; ++i) sql += v[i] + u", ";
  sql += u"?)}";
  // The first marker goes as NULL; without an authority its name and code too. The
  // definition goes narrow.
  int32_t made = 0;
  const vyr::common::CursorParam markers[] = {{DB_CT_STRING, 512},
                                              {DB_CT_STRING, int32_t(kAuthNameBytes)},
                                              {DB_CT_INTEGER, 0},
                                              {DB_CT_STRING, int32_t(kSrtextBytes)}};
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, markers);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setString(1, 1, nullptr);
  if (rc == 0) rc = cursor.setString(2, no_authority ? 1 : 0, name.c_str());
  if (rc == 0) rc = cursor.setInt(3, no_authority ? 1 : 0, code);
  if (rc == 0) rc = cursor.setString(4, 0, text.c_str());
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, nullptr, &made);
  cursor.close();
  // A call that returns no row has made no SRID: the extended error is recorded and the code is
  // still returned as a failure.
  if (rc == QO_NO_MORE_ROWS) light_no_row_xerr(inst);
  if (rc != 0) return NZ_EXIT(inst, rc);
  *srid = made;
  return NZ_EXIT(inst, 0);
}

int S_table_insert_spatial_reference_old(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid) {
  return vyr::light::db_register_srid(inst, kCatalog, ref, srid);
}

int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid) {
  return vyr::light::db_srid_from_geom_cols(inst, kCatalog, owner, table, column, srid);
}

// Asks the data itself, for columns where the catalogue gives no SRID. Identifiers cannot be bound
// as markers, which is why the three names are checked and then joined into the statement.
int S_get_srid_from_geometry(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t* srid) {
  *srid = -999;
  // Names are written into the text: each must be a name.
  for (const VYRWCHAR* n : {owner, table, column})
    if (int rc = light_check_sql_name(n)) return NZ_EXIT(inst, rc);
  std::u16string sql = u" SELECT ST_SRID ( ";
  sql += column;
  sql += u" )  FROM ";
  sql += owner;
  sql += u".";
  sql += table;
  // NULL and empty geometries are left out so that the single row LIMIT 1 allows comes from a real
  // shape.
  sql += u"  WHERE ";
  sql += column;
  sql += u" IS NOT NULL  AND NOT ST_IsEmpty ( ";
  sql += column;
  sql += u" )  LIMIT 1 ";
  int rc = vyr::light::db_srid_from_first_value(inst, sql.c_str(), srid);
  return NZ_EXIT(inst, rc);
}

}  // namespace vyr::netezza

using namespace vyr::netezza;

extern "C" {

#undef NZ_FAMILY
#define NZ_FAMILY "dbsref_io"

int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  // The lookup is handed over as a callback, so the text comes through the same per-connection
  // cache.
  return NZ_EXIT(inst, vyr::light::db_srtext_of(inst, srid, text, db_lookup_srid));
}

#undef NZ_FAMILY
#define NZ_FAMILY "dbtable_io"

// Finds the SRID in two steps, the geometry columns catalogue and then the stored data, and loads
// its coordinate reference.
int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t /*kind*/, KxCoordRef* coordref) {
  if (!inst || !table || !column || !coordref) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  VYRWCHAR owner[NZ_OWNER_LEN] = {}, tab[NZ_TABLE_LEN] = {}, col[NZ_COLUMN_LEN] = {};
  // The user, or the current user when null, is only the default: an owner written in the table
  // name wins. The database part is not asked for.
  if (int rc = db_parse_table_name(inst, table, user ? user : inst->current_user, nullptr, owner, tab))
    return NZ_EXIT(inst, rc);
  // The column is taken as one plain name and not split at dots. Its length is tested first so
  // that the copy cannot shorten it: 31 units fit, 32 are refused.
  if (vyr::core::wlen(column) >= NZ_COLUMN_LEN) return NZ_EXIT(inst, QO_NAME_TOO_LONG);
  vyr::core::wcopy(col, NZ_COLUMN_LEN, column);
  db_fold_name(inst, col, NZ_COLUMN_LEN);
  int32_t srid = -999;
  int rc = S_get_srid_from_geom_cols(inst, owner, tab, col, &srid);
  // A value still at -999 after a successful catalogue search means no SRID was found there, and
  // only then is the table itself queried.
  if (rc == 0 && srid == -999) rc = S_get_srid_from_geometry(inst, owner, tab, col, &srid);
  if (rc == 0) rc = db_lookup_srid(inst, srid, coordref);
  return NZ_EXIT(inst, rc);
}

int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t /*kind*/, KxCoordRef* coordref, int32_t* srid) {
  // Passing S_get_srid_from_coordref makes the search follow the connection's layout.
  return NZ_EXIT(inst, vyr::light::db_valid_srid_of(inst, coordref, srid, S_get_srid_from_coordref));
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
