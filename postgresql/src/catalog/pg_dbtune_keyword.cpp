// A DBTUNE keyword read from the table into the common keyword record: the keyword's
// own rows and its default keyword's, over this back-end's parameters.
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "catalog/pg_dbtune.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::pg {

using vyr::common::db_dbtune_keyword_name;

int db_dbtune_keyword_reset(DB_DBTUNE_KEYWORD* k) {
  return vyr::common::db_dbtune_keyword_reset(k, db_dbtune_param(0), PG_DBTUNE_PARAMS);
}

int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) {
  if (!inst || !out || !default_keyword) return QO_INVALID_POINTER;
  // Cleared ahead of the probe and the queries, so an early error return leaves an empty name and
  // own_rows 0.
  out->name[0] = 0;
  out->own_rows = 0;
  std::string table = db_systab_name(inst, "vyr_dbtune");
  // A null keyword makes kw and def equal, so the default keyword's rows then count as own rows.
  std::u16string kw = db_dbtune_keyword_name(keyword ? keyword : default_keyword);
  std::u16string def = db_dbtune_keyword_name(default_keyword);
  std::string kw8, def8;
  kw8 = vyr::core::narrow(kw);
  def8 = vyr::core::narrow(def);
  // Before the set-up loads it the table is missing: the catalogue tells, quietly.
  if (int rc = db_probe_table(inst, "*", table, 0); rc != 0) return rc;
  // The archive form is chosen by counting its rows: for LOB with the flag set, LOB_ARCHIVE is
  // read if it has at least one row, otherwise LOB. The default keyword never gets the suffix.
  if (keyword && (object_flags & DB_DBTUNE_ARCHIVING_FLAG)) {
    DBCursor cur;
    PgParamDef d = {PG_CT_STRING, 64};
    std::u16string sql = from_utf8("SELECT COUNT(*) FROM " + table + " WHERE keyword = $1");
    int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 1, &d);
    std::string archive = kw8 + "_ARCHIVE";
    if (rc == 0) rc = cur.setString(1, 0, archive.c_str());
    if (rc == 0) rc = cur.execute();
    int64_t n = 0;
    int ind = 0;
    if (rc == 0) cur.getInt64(1, &ind, &n);
    if (rc != 0) return rc;
    if (n > 0) {
      // Both forms must switch: kw8 is bound to the query below, while kw decides which rows are
      // own and names the record.
      kw8 = archive;
      kw = from_utf8(archive);
    }
  }
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 64}};
  // One query fetches both keywords, and sorting by parameter mixes their rows, so each row is
  // classified before it is stored.
  std::u16string sql = from_utf8("SELECT keyword, parameter_name, config_string FROM " + table +
                                 " where keyword = $1 OR keyword = $2 ORDER BY parameter_name");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc == 0) rc = cur.setString(1, 0, kw8.c_str());
  if (rc == 0) rc = cur.setString(2, 0, def8.c_str());
  if (rc == 0) rc = cur.execute();
  if (rc == QO_NO_MORE_ROWS) return db_dbtune_keyword_reset(out);  // built-in defaults only; the name stays empty
  if (rc != 0) return rc;
  if ((rc = db_dbtune_keyword_reset(out)) != 0) return rc;
  std::vector<VYRWCHAR> value(DBTUNE_ERROR_CONFIG_LEN + 1);
  // The columns are read before the first fetch because execute has already delivered a row;
  // running out of rows ends the loop and becomes 0 on return.
  while (rc == 0) {
    VYRWCHAR rkw[DBTUNE_NAME_LEN + 8] = {}, name[DBTUNE_NAME_LEN] = {};
    int ind = 0, null_value = 0;
    value[0] = 0;
    cur.getWString(1, &ind, rkw, DBTUNE_NAME_LEN + 8);
    cur.getWString(2, &ind, name, DBTUNE_NAME_LEN);
    cur.getWString(3, &null_value, value.data(), value.size());
    bool own = db_dbtune_keyword_name(rkw).compare(0, kw.size(), kw) == 0 && wlen(rkw) >= kw.size();
    if (own) {
      out->own_rows = 1;
      wcopy(out->name, DBTUNE_NAME_LEN, kw.c_str());
    }
    // The second argument marks a row of the default keyword; a null config_string is stored as
    // empty text.
    int st = db_dbtune_store_param(out, !own, name, null_value ? std::u16string() : std::u16string(value.data()));
    if (st != 0 && st != QO_UNKNOWN_DBTUNE_PARAMETER) return st;  // rows of parameters this release does not know are skipped
    rc = cur.fetch();
  }
  // Only default rows were found: the record still takes the requested name, and own_rows stays 0.
  if (!out->name[0]) wcopy(out->name, DBTUNE_NAME_LEN, kw.c_str());
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::pg
