// Raster and band id generators of a raster column: one sequence each in the column
// owner's schema (vyr_rid_n, vyr_bid_n), read on the secondary connection so that an id
// handed out stays used whatever the caller's transaction does.
#include <string>

#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "raster_store/pg_raster_store.h"
#include "statement/pg_connection.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "tables/pg_table_util.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// Band 0 picks the raster sequence and any other value the band sequence: column 12 gives
// vyr_rid_12 for band 0 and vyr_bid_12 for band 1.
std::string sequence_name(const QO_RASTERCOLUMN& c, int32_t band) {
  return (band ? "vyr_bid_" : "vyr_rid_") + std::to_string(c.rastercolumn_id);
}

// The quoted, owner-qualified sequence; -322 for an owner that breaks the identifier rule.
std::string sequence_qualified(const QO_RASTERCOLUMN& c, int32_t band) {
  return db_utf8(db_raster_quoted(c.owner)) + "." + db_quote_identifier(sequence_name(c, band));
}

bool current_user_owns(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  // A failed lookup counts as not being the owner, so callers then neither create nor drop a
  // sequence.
  if (DB_instance_get_current_user(inst, user) != 0) return false;
  return db_lower(RasterText(user)) == db_lower(RasterText(c.owner));
}

int sequence_exists(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, int32_t band, bool* exists) {
  int64_t n = 0;
  std::u16string sql = from_utf8("SELECT count(*) FROM pg_class k JOIN pg_namespace s ON s.oid = k.relnamespace "
                                 "WHERE k.relkind = 'S' AND s.nspname = " +
                                 db_sql_literal(db_utf8(db_lower(RasterText(c.owner)))) +
                                 " AND k.relname = " + db_sql_literal(sequence_name(c, band)));
  // *exists is set even when the query fails, and is then no evidence of absence; the caller must
  // look at the code first.
  int rc = db_select_int64_secondary(inst, sql.c_str(), &n);
  *exists = n > 0;
  return rc;
}

}  // namespace

int db_raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                      int64_t (*start)(void*, const QO_RASTERCOLUMN*), void* user, int64_t* id) {
  *id = 0;
  try {
    // Built before any statement runs, so an owner name that throws -322 leaves the secondary
    // connection untouched.
    const std::string qualified = sequence_qualified(*column, band);
    bool exists = false;
    int rc = sequence_exists(inst, *column, band, &exists);
    if (rc == 0 && !exists) {
      if (!current_user_owns(inst, *column)) {
        // Ends the transaction in which the lookup ran, so that it does not stay open on the
        // secondary connection.
        db_trans_commit_secondary(inst);
        return QO_FAILURE;
      }
      // start must give the first free id, not the highest used one: if it returns 58, the
      // sequence starts with 58 and the first nextval yields 58. Without start, ids begin at 1.
      int64_t first = start ? start(user, column) : 1;
      if (first <= 0) {
        db_trans_commit_secondary(inst);
        return QO_FAILURE;
      }
      // Another session may make it first: that one counts.
      std::u16string create = from_utf8("CREATE SEQUENCE IF NOT EXISTS " + qualified + " START WITH " +
                                        std::to_string(first) + " INCREMENT BY 1 MAXVALUE 2147483647");
      rc = db_execute_direct_secondary(inst, create.c_str(), 0, 1);
    }
    if (rc == 0) {
      std::u16string next = from_utf8("SELECT nextval(" + db_sql_literal(qualified) + "::regclass)");
      rc = db_select_int64_secondary(inst, next.c_str(), id);
    }
    // *id is already filled when the commit runs, so an id counts only if the answer is 0.
    if (rc == 0) return db_trans_commit_secondary(inst);
    // PostgreSQL refuses further statements in a failed transaction until it is rolled back; rc
    // keeps the first failure.
    db_trans_rollback_secondary(inst);
    return rc;
  } catch (int code) {
    return code;
  }
}

int db_raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) {
  try {
    // Another user's column is answered with 0, so success does not prove that the sequence is
    // gone.
    if (!current_user_owns(inst, *column)) return 0;
    std::u16string sql = from_utf8("DROP SEQUENCE IF EXISTS " + sequence_qualified(*column, band));
    int rc = db_execute_direct_secondary(inst, sql.c_str(), 0, 1);
    if (rc != 0) db_trans_rollback_secondary(inst);
    return rc;
  } catch (int code) {
    return code;
  }
}

}  // namespace vyr::pg
