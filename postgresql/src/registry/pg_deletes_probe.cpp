#include "registry/pg_deletes_probe.h"

#include <cstdlib>
#include <cstring>

#include <libpq-fe.h>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_warm.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

// The planner's row count and the table's size, compared here: a new back-end parses
// and plans the comparisons and the count on cold catalogue caches, which costs more
// than the read itself. No row: no such table.
const char16_t kDeletesProbeSql[] =
    u"SELECT c.reltuples::float8, pg_catalog.pg_relation_size(c.oid) FROM pg_catalog.pg_class c "
    u"WHERE c.oid = pg_catalog.to_regclass($1)";

// Rows the planner knows nothing of: never analysed (-1) or seen empty, yet not empty.
bool unknown_rows(double reltuples, int64_t size) { return reltuples <= 0 && size > 0; }

void take_probe_ahead(DB_INSTANCE* inst, const PGresult* r) {
  PgDeletesProbeAhead& a = inst->deletes_ahead;
  if (!a.sent || PQnfields(r) != 2 || PQntuples(r) > 1) return;  // dropped meanwhile
  a.answered = true;
  a.probe = PQntuples(r) == 1 && !PQgetisnull(r, 0, 0) && !PQgetisnull(r, 0, 1) &&
            unknown_rows(std::strtod(PQgetvalue(r, 0, 0), nullptr), std::strtoll(PQgetvalue(r, 0, 1), nullptr, 10));
}

}  // namespace

bool db_deletes_probe_ahead(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO& reg, PgWarmStatement* out) {
  if (!inst || !table || !out) return false;
  inst->deletes_ahead = PgDeletesProbeAhead{};
  // An earlier pipeline still on its way would refuse this one, and its answer would land
  // in a probe named for this table.
  if (inst->primary_warming) return false;
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  VYRWCHAR deletes[PG_OBJECT_NAME_LEN] = {};
  if (db_parse_table_name(inst, table, inst->user_name, db, owner, tab) != 0) return false;
  if (db_make_deletes_table_name(inst, reg.registration_id, owner[0] ? owner : nullptr, deletes) != 0) return false;
  *out = PgWarmStatement(vyr::core::narrow(kDeletesProbeSql), 1, take_probe_ahead, {vyr::core::narrow(deletes)});
  PgDeletesProbeAhead& a = inst->deletes_ahead;
  a.sent = true;
  a.deletes = deletes;
  a.serial = inst->trans_serial[0];
  return true;
}

int db_deletes_need_probe(DB_INSTANCE* inst, const VYRWCHAR* deletes_table, bool* probe) {
  if (!inst || !deletes_table || !probe) return QO_INVALID_POINTER;
  *probe = false;
  if (inst->deletes_ahead.sent) {
    if (inst->primary_warming) db_primary_warm_settle(inst);  // its answer may still be on its way
    const PgDeletesProbeAhead a = inst->deletes_ahead;
    inst->deletes_ahead = PgDeletesProbeAhead{};
    if (a.answered && a.serial == inst->trans_serial[0] && a.deletes == deletes_table) {
      *probe = a.probe;
      return 0;
    }
  }
  DBCursor cur;
  // A catalogue read run once: parsed in its execution's round trip, and holding no work,
  // so the query's statements after it need no savepoint when nothing else is held.
  cur.prepareAtFirstExecute();
  cur.readsOnly();
  PgParamDef def{PG_CT_NSTRING, PG_OBJECT_NAME_LEN};
  int rc = cur.prepareWithParams(inst, nullptr, kDeletesProbeSql, 1, &def);
  if (rc == 0) rc = cur.setWString(1, 0, deletes_table);
  if (rc == 0) rc = cur.execute();
  int tuples_null = 0, size_null = 0;
  double tuples = 0;
  int64_t size = 0;
  if (rc == 0) rc = cur.getDouble(1, &tuples_null, &tuples);
  if (rc == 0) rc = cur.getInt64(2, &size_null, &size);
  cur.close();
  if (rc == QO_NO_MORE_ROWS) return 0;  // no such table
  if (rc != 0) return rc;
  *probe = !tuples_null && !size_null && unknown_rows(tuples, size);
  return 0;
}

}  // namespace vyr::pg
