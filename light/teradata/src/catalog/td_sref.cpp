// Spatial references: the DBMS's spatial catalogue is the only store. An SRID's
// coordinate reference is read once per connection and then served from the
// instance's cache; a column's SRID comes from the geometry-columns catalogue or from
// its first value; a coordinate reference finds its SRID by definition text or
// authority, and one that none matches is registered.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "catalog/td_sref.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/light_sref.h"
#include "vyr/proj/rq.h"
#include "vyr/spatial_ref_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::teradata {

namespace sref {

constexpr int32_t kUnknownAuthSrid = 500000;
constexpr int32_t kFirstOwnSrid = 300001;
constexpr int32_t kAuthNameBytes = 256;
constexpr int32_t kSrtextBytes = 2048;
// Registrations retried after another session took the same new SRID.
constexpr int kRegisterAttempts = 5;
// The DBMS's answer to a row whose unique key another row holds.
constexpr int32_t kDuplicateKeyNative = 2801;

// A failed insert that met another session's row with the same key: a DBMS error whose
// state is a unique violation.
bool is_duplicate_key(DB_INSTANCE* inst, int rc) {
  if (rc != QO_DB_IO_ERROR) return false;
  const DB_XERR& x = inst->common.xerr;
  return x.dbms_code == kDuplicateKeyNative || (x.text[0] == u'2' && x.text[1] == u'3' && x.text[2] == u'5' &&
                                                x.text[3] == u'0' && x.text[4] == u'5' && x.text[5] == 0);
}

std::u16string srid_table(DB_INSTANCE* inst) {
  VYRWCHAR name[64];
  db_make_srid_table_name(nullptr, name);
  (void)inst;
  return name;
}

std::u16string geocol_table() {
  VYRWCHAR name[64];
  db_make_geocol_table_name(nullptr, name);
  return name;
}

}  // namespace sref

void db_srid_cache_free(DB_INSTANCE* inst) {
  if (inst) light_srid_cache_free(&inst->coordrefs, &inst->coordref_count);
}

#undef TD_FAMILY
#define TD_FAMILY "dbsref_io"

int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  using namespace sref;
  if (const KxCoordRef* entry = light_srid_cache_find(inst->coordrefs, inst->coordref_count, srid))
    return TD_EXIT(inst, light_coordref_duplicate_keeping_text(entry, ref));
  VYRWCHAR sql[160];
  MUB_wsprintf(sql, " SELECT    auth_srid,    srtext  FROM %U  WHERE srid = ? ", srid_table(inst).c_str());
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int32_t auth_srid = 0, wanted = srid;
  SQLLEN auth_ind = 0;
  std::string srtext;
  bool srtext_null = false;
  int rc = db_cli_prepare_stmt(&s, sql);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_SLONG, &auth_srid, sizeof auth_srid, &auth_ind);
  if (rc == 0) rc = db_cli_bind_by_pos(&s, SQL_C_SLONG, SQL_INTEGER, 0, &wanted, 0, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  if (rc == 0) rc = db_cli_fetch(&s);
  if (rc == 0) rc = light_read_text_column(&s, 2, &srtext, &srtext_null);
  if (rc == QO_NO_MORE_ROWS) {
    db_cli_free(&s);
    return TD_EXIT(inst, QO_SRID_UNKNOWN);
  }
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, &s);
    db_cli_free(&s);
    return TD_EXIT(inst, rc);
  }
  db_cli_free(&s);
  if (auth_ind == SQL_NULL_DATA) auth_srid = -1;

  if ((rc = db_coordref_set_default(ref)) != 0) return TD_EXIT(inst, rc);
  ref->srid = srid;
  if (auth_srid == kUnknownAuthSrid) {
    // the unknown system of the default
  } else if (auth_srid == -1) {
    RqObject* cs = srtext_null ? nullptr : rq_coordsys_from_string(srtext.c_str());
    if (!cs) return TD_EXIT(inst, QO_COORDSYS_UNREADABLE);
    int32_t krc = KxCoordRefSetCoordSys(ref, cs);
    rq_coordsys_del(cs);
    if (krc != 0) return TD_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
    if ((rc = light_coordref_give_text(ref, srtext.c_str())) != 0) return TD_EXIT(inst, rc);
  } else {
    RqObject* cs = rq_factory_coordsys(auth_srid);
    if (!cs) return TD_EXIT(inst, QO_COORDSYS_UNKNOWN);
    int32_t krc = KxCoordRefSetCoordSys(ref, cs);
    std::vector<char> text(8192);
    rq_coordsys_to_string(cs, text.data(), text.size());
    rq_coordsys_del(cs);
    if (krc != 0) return TD_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
    if ((rc = light_coordref_give_text(ref, text.data())) != 0) return TD_EXIT(inst, rc);
    if ((rc = MUB_coordref_get_default_offsets_units(auth_srid, 0x90080, ref)) != 0) return TD_EXIT(inst, rc);
    ref->srid = srid;
  }
  ref->xy_round = KxsCalcCRound(ref->xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  return TD_EXIT(inst, light_srid_cache_append(&inst->coordrefs, &inst->coordref_count, ref));
}

#undef TD_FAMILY
#define TD_FAMILY "dbtable_io"

int S_get_srid_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid) {
  *srid = -999;
  VYRWCHAR sql[256];
  MUB_wsprintf(sql,
               " SELECT srid  FROM %U  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ?  "
               "AND srid IS NOT NULL ",
               sref::geocol_table().c_str());
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int32_t found = 0;
  int rc = db_cli_prepare_stmt(&s, sql);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_SLONG, &found, sizeof found, nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(&s, SQL_C_WCHAR, SQL_VARCHAR, 32, const_cast<VYRWCHAR*>(owner), 32, nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(&s, SQL_C_WCHAR, SQL_VARCHAR, 160, const_cast<VYRWCHAR*>(table), 160, nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(&s, SQL_C_WCHAR, SQL_VARCHAR, 32, const_cast<VYRWCHAR*>(column), 32, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  if (rc == 0) rc = db_cli_fetch(&s);
  if (rc == 0) *srid = found;
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, &s);
    rc = QO_DB_IO_ERROR;
  }
  db_cli_free(&s);
  return TD_EXIT(inst, rc);
}

int S_get_srid_from_geometry(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t* srid) {
  *srid = -999;
  // Names are written into the text: each must be a name.
  for (const VYRWCHAR* n : {owner, table, column})
    if (int rc = db_check_sql_name(n)) return TD_EXIT(inst, rc);
  std::u16string sql = u" SELECT TOP 1 ";
  sql += column;
  sql += u".ST_SRID()  FROM ";
  sql += owner;
  sql += u".";
  sql += table;
  sql += u"  WHERE ";
  sql += column;
  sql += u" IS NOT NULL  AND ";
  sql += column;
  sql += u".ST_IsEmpty() = 0";
  int32_t found = 0;
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int rc = db_cli_prepare_stmt(&s, sql.c_str());
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_SLONG, &found, sizeof found, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  if (rc == 0) rc = db_cli_fetch(&s);
  if (rc == 0) *srid = found;
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) db_cli_set_instance_xerr(inst, &s);
  db_cli_free(&s);
  return TD_EXIT(inst, rc);
}

int S_get_srid_from_coordref(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, const char* auth_name,
                             int32_t* srid) {
  VYRWCHAR sql[256];
  MUB_wsprintf(sql,
               " SELECT srid  FROM %U  WHERE ( srtext = ? OR         ( auth_name = ? AND           auth_srid = ? ) ) ",
               sref::srid_table(inst).c_str());
  std::string text = ref->description ? ref->description : "";
  std::string name = auth_name ? auth_name : "";
  int32_t code = auth_srid, found = 0;
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int rc = db_cli_prepare_stmt(&s, sql);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_SLONG, &found, sizeof found, nullptr);
  if (rc == 0)
    rc = db_cli_bind_by_pos(&s, SQL_C_CHAR, SQL_VARCHAR, text.size() > 1024 ? text.size() : 1024, text.data(),
                            SQLLEN(text.size() + 1), nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(&s, SQL_C_CHAR, SQL_VARCHAR, 256, name.data(), SQLLEN(name.size() + 1), nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(&s, SQL_C_SLONG, SQL_INTEGER, 0, &code, 0, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  if (rc == 0) rc = db_cli_fetch(&s);
  if (rc == 0) *srid = found;
  if (rc == QO_NO_MORE_ROWS) rc = QO_SRID_UNKNOWN;
  else if (rc != 0) db_cli_set_instance_xerr(inst, &s);
  db_cli_free(&s);
  return TD_EXIT(inst, rc);
}

int S_table_insert_spatial_reference(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid) {
  using namespace sref;
  int32_t code = -1;
  std::string name;
  if (int rc = light_authority_of(ref->description, kUnknownAuthSrid, &code, &name)) return TD_EXIT(inst, rc);
  const bool no_authority = code == -1;
  std::string text = ref->description ? ref->description : "";
  if (text.size() > size_t(kSrtextBytes)) return TD_EXIT(inst, QO_NAME_TOO_LONG);
  VYRWCHAR max_sql[128], insert_sql[256];
  MUB_wsprintf(max_sql, " SELECT MAX(SRID) FROM %U ", srid_table(inst).c_str());
  MUB_wsprintf(insert_sql,
               " INSERT INTO %U  (    srid,    auth_name,    auth_srid,    srtext  )  VALUES  (?, ?, ?, ?) ",
               srid_table(inst).c_str());
  int rc = 0;
  // Two sessions may read the same maximum: the one whose insert meets the other's row
  // reads the maximum again.
  for (int attempt = 0; attempt < kRegisterAttempts; ++attempt) {
    int32_t highest = 0;
    rc = db_fetch_int(inst, max_sql, &highest);
    // An empty catalogue answers NULL (no value) or no row: the numbering starts.
    if (rc == QO_NO_MORE_ROWS) highest = 0, rc = 0;
    if (rc != 0) return TD_EXIT(inst, rc);
    int32_t next = highest >= kFirstOwnSrid - 1 ? highest + 1 : kFirstOwnSrid;
    SQLLEN null_ind = no_authority ? SQL_NULL_DATA : SQLLEN(SQL_NTS);
    SQLLEN code_ind = no_authority ? SQL_NULL_DATA : 0;
    DB_CLI_STMT s;
    db_cli_init(inst, &s);
    rc = db_cli_prepare_stmt(&s, insert_sql);
    if (rc == 0) rc = db_cli_bind_by_pos(&s, SQL_C_SLONG, SQL_INTEGER, 0, &next, 0, nullptr);
    if (rc == 0)
      rc = db_cli_bind_by_pos(&s, SQL_C_CHAR, SQL_VARCHAR, kAuthNameBytes, name.data(), SQLLEN(name.size() + 1),
                              &null_ind);
    if (rc == 0) rc = db_cli_bind_by_pos(&s, SQL_C_SLONG, SQL_INTEGER, 0, &code, 0, &code_ind);
    if (rc == 0)
      rc = db_cli_bind_by_pos(&s, SQL_C_CHAR, SQL_CHAR, kSrtextBytes, text.data(), SQLLEN(text.size() + 1), nullptr);
    if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
    if (rc != 0) db_cli_set_instance_xerr(inst, &s);
    db_cli_free(&s);
    if (rc == 0) {
      *srid = next;
      return TD_EXIT(inst, 0);
    }
    if (!is_duplicate_key(inst, rc)) break;
  }
  return TD_EXIT(inst, rc);
}

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

#undef TD_FAMILY
#define TD_FAMILY "dbsref_io"

int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  if (!inst || !text) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  text[0] = 0;
  KxCoordRef* ref = nullptr;
  if (int32_t krc = KxCoordRefCreate(&ref)) return TD_EXIT(inst, MUB_map_shape_error_to_vyr(krc));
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
  return TD_EXIT(inst, rc);
}

#undef TD_FAMILY
#define TD_FAMILY "dbtable_io"

int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t /*kind*/, KxCoordRef* coordref) {
  if (!inst || !table || !column || !coordref) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  VYRWCHAR owner[TD_OWNER_LEN] = {}, tab[TD_TABLE_LEN] = {}, o2[TD_OWNER_LEN] = {}, t2[TD_TABLE_LEN] = {},
           col[TD_COLUMN_LEN] = {};
  db_parse_table_name(inst, table, user ? user : inst->current_user, nullptr, owner, tab);
  std::u16string full = std::u16string(owner) + u"." + tab + u"." + column;
  int rc = db_parse_column_name(inst, full.c_str(), inst->current_user, nullptr, o2, t2, col);
  int32_t srid = -999;
  if (rc == 0) rc = S_get_srid_from_geom_cols(inst, owner, tab, col, &srid);
  if (rc == 0 && srid == -999) rc = S_get_srid_from_geometry(inst, owner, tab, col, &srid);
  if (rc == 0) rc = db_lookup_srid(inst, srid, coordref);
  return TD_EXIT(inst, rc);
}

int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t /*kind*/, KxCoordRef* coordref, int32_t* srid) {
  if (!inst || !coordref || !srid) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  *srid = -999;
  if (!KxsCoordRefIsActive(coordref)) return TD_EXIT(inst, QO_COORDREF_INACTIVE);
  int32_t code = -1;
  std::string name;
  if (int rc = light_authority_of(coordref->description, sref::kUnknownAuthSrid, &code, &name))
    return TD_EXIT(inst, rc);
  int32_t found = -999;
  int rc = S_get_srid_from_coordref(inst, coordref, code, name.c_str(), &found);
  if (rc != 0) return TD_EXIT(inst, QO_SRID_UNKNOWN);
  *srid = found;
  return TD_EXIT(inst, 0);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
