// Exports of versioned reads: lineage texts and subqueries, the predefined statistics
// queries of registered tables.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "connection/pg_db_stream.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "stream/pg_archive_diff.h"
#include "stream/pg_stream.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "versioning/pg_version_sql.h"
#include "versioning/pg_versioning_util.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

using namespace vyr::pg;

namespace {

using U = std::u16string;

U exports_sl_table(DB_INSTANCE* inst) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  db_make_state_lineages_table_name(inst, name);
  return U(name);
}

// Pieces appended as one call each (one line break per call when pretty).
int put_all(SQL_STRING* s, std::initializer_list<U> calls) {
  for (const U& c : calls) {
    if (int rc = db_sql_string_append_w(s, c.c_str())) return rc;
    if (int rc = db_sql_string_end_line(s)) return rc;
  }
  return 0;
}

// The text of a growing string handed to the caller (an empty text when nothing was
// appended), or the code.
int hand_over_sql(SQL_STRING* s, int rc, VYRWCHAR** out) {
  if (rc == 0 && !s->text) rc = db_sql_string_append(s, "");
  if (rc != 0) {
    db_sql_string_free(s);
    return rc;
  }
  *out = s->text;
  return 0;
}

enum class LineageBound { upper, upper_lower_incl, upper_lower_excl };

// "SELECT l.lineage_id FROM <SL> l WHERE ..." with markers or inline numbers.
int lineage_subquery(DB_INSTANCE* inst, LineageBound form, bool bind, int64_t name, int64_t high, int64_t low,
                     VYRWCHAR** out) {
  SQL_STRING s;
  db_sql_string_init(&s);
  std::vector<U> calls = {u"SELECT l.lineage_id ", u"FROM " + exports_sl_table(inst) + u" l "};
  if (bind) {
    calls.push_back(u"WHERE l.lineage_name = $1 AND ");
    calls.push_back(form == LineageBound::upper ? U(u"l.lineage_id <= $2") : U(u"l.lineage_id <= $2 AND "));
    if (form == LineageBound::upper_lower_incl) calls.push_back(u"l.lineage_id >= $3");
    if (form == LineageBound::upper_lower_excl) calls.push_back(u"l.lineage_id > $3");
  } else {
    calls.push_back(u"WHERE l.lineage_name = " + vyr::common::db_decimal(name) + u" AND ");
    calls.push_back(form == LineageBound::upper ? u"l.lineage_id <= " + vyr::common::db_decimal(high)
                                                : u"l.lineage_id <= " + vyr::common::db_decimal(high) + u" AND ");
    if (form == LineageBound::upper_lower_incl) calls.push_back(u"l.lineage_id >= " + vyr::common::db_decimal(low));
    if (form == LineageBound::upper_lower_excl) calls.push_back(u"l.lineage_id > " + vyr::common::db_decimal(low));
  }
  int rc = 0;
  for (const U& c : calls) {
    if ((rc = put_all(&s, {c})) != 0) break;
  }
  return hand_over_sql(&s, rc, out);
}

// Whether the start state lies on the state's lineage list.
int on_lineage(const DB_STATE_INFO* state, int64_t start) {
  if (!state->lineage_list) return QO_STATE_NOT_IN_LINEAGE;
  bool held = false;
  if (int rc = vyr::common::db_lineage_holds(*state, start, &held)) return rc;
  return held ? 0 : QO_STATE_NOT_IN_LINEAGE;
}

int partial(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start, DB_LINEAGE_SUBQUERY* out, LineageBound form,
            bool bind) {
  if (!state || !out) return QO_INVALID_POINTER;
  if (int rc = on_lineage(state, start)) {
    out->text = nullptr;
    return rc;
  }
  VYRWCHAR* text = nullptr;
  int rc = lineage_subquery(inst, form, bind, state->lineage_name, state->state_id, start, &text);
  if (rc != 0) return rc;
  out->text = text;
  out->low_id = start;
  out->high_id = state->state_id;
  out->lineage_name = state->lineage_name;
  return 0;
}

void log_sql(DB_INSTANCE* inst, const char* who, const VYRWCHAR* text) {
  MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_DIAG, "%s,SQL = %U\n", who, text ? text : u"");
}

// The aggregate pieces of the predefined queries.
U agg_count(bool wide, const U& col, const U& alias, bool type1) {
  if (!wide) return u", cast(count (" + col + u") as INTEGER) AS " + alias;
  return type1 ? u", count (" + col + u") " + alias : u", count (" + col + u") AS " + alias;
}
U agg_minmax(bool wide, const char16_t* fn, const U& expr_open, const U& alias) {
  // expr_open is "(vyr_state_id)" or " (DELETED_AT)"
  if (!wide) return u",cast(" + U(fn) + expr_open + u" as INTEGER) AS " + alias;
  return u", " + U(fn) + expr_open + u" AS " + alias;
}

int predefined(DB_STREAM* stream, const DB_REGINFO* reg, const DB_ARCHIVE_INFO* archive, int32_t kind,
               SQL_STRING* s) {
  DB_INSTANCE* inst = stream->common.instance;
  bool wide = inst && inst->cfg_int64types != 0;
  U rid(reg->rowid_column), SL = exports_sl_table(inst);
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  if (kind == DB_PREDEFINED_ADDS) {
    if (int rc = db_make_adds_table_name(inst, reg->registration_id, reg->owner, name)) return rc;
    return put_all(s, {u"SELECT " + rid + u" AS VYR_ADDS_ROW_ID" + agg_count(wide, rid, u"COUNT_ROW_ID", true) +
                           agg_minmax(wide, u"min", u"(vyr_state_id)", u"MIN_VYR_STATE_ID") +
                           agg_minmax(wide, u"max", u"(vyr_state_id)", u"MAX_VYR_STATE_ID") + u" ",
                       u"FROM " + U(name) + u" ", u"WHERE VYR_STATE_ID IN ",
                       u"(SELECT  l.lineage_id FROM " + SL +
                           u" l WHERE l.lineage_name = $1 AND l.lineage_id > $2 AND l.lineage_id <= $3) ",
                       u"GROUP BY " + rid + u" ", u"ORDER BY " + rid + u" "});
  }
  if (kind == DB_PREDEFINED_DELETES) {
    if (int rc = db_make_deletes_table_name(inst, reg->registration_id, reg->owner, name)) return rc;
    return put_all(s, {u"SELECT VYR_DELETES_ROW_ID" + agg_count(wide, u"VYR_DELETES_ROW_ID", u"COUNT_ROW_ID", false) +
                           agg_minmax(wide, u"min", u" (DELETED_AT)", u"MIN_DELETED_AT") +
                           agg_minmax(wide, u"max", u" (DELETED_AT)", u"MAX_DELETED_AT") + u" ",
                       u"FROM " + U(name) + u" ", u"WHERE DELETED_AT IN ",
                       u"(SELECT l.lineage_id FROM " + SL +
                           u" l WHERE l.lineage_name = $1 AND l.lineage_id > $2 AND l.lineage_id <= $3) ",
                       u"GROUP BY VYR_DELETES_ROW_ID ", u"ORDER BY VYR_DELETES_ROW_ID "});
  }
  // History rows of a time window: the row-id column of the registration the archive
  // record names.
  if (!archive) return QO_INVALID_POINTER;
  DB_REGINFO by_name{};
  auto hook = inst ? inst->common.hooks.registration_by_name_hook : nullptr;
  int rc = hook ? hook(inst->common.hooks.server_context, archive->table_name, &by_name)
                : inst ? db_registry_get_by_name(inst, archive->table_name, &by_name) : QO_INVALID_POINTER;
  if (rc != 0) return rc;
  U H = (reg->database_name[0] ? U(reg->database_name) + u"." : U()) + U(reg->owner) + u"." + U(reg->table_name);
  U hrid(by_name.rowid_column), from(archive->from_date), to(archive->to_date);
  if ((rc = put_all(s, {u"SELECT " + hrid + u" AS VYR_ROW_ID, MIN (" + from + u") AS MIN_FROM_DATE,MAX (" + to +
                            u") AS MAX_TO_DATE ",
                        u"FROM " + H + u" ",
                        u"WHERE (" + from + u" > $1 AND " + from + u" <= $2 OR " + to + u" > $3 AND " + to +
                            u" <= $4) "})) != 0)
    return rc;
  if (db_archive_diff_filtered(stream)) {
    const QO_LAYER* layer = stream->common.layer;
    if (!layer) return QO_INVALID_POINTER;
    if (stream->layer_storage_flags & PG_STORAGE_POSTGIS) {
      if ((rc = db_get_postgis_schema(inst)) != 0) return rc;
      U schema(inst->postgis_schema);
      // The search shape comes in the layer's own reference.
      int32_t srid = layer->coordref ? layer->coordref->srid : -1;
      U column = U(stream->rec.owner) + u"." + U(stream->rec.table) + u"." + U(layer->spatial_column);
      rc = put_all(s, {u" AND ((" + column + u" OPERATOR(" + schema + u".&&) " + schema + u".ST_setSRID(" + schema +
                       u".ST_GeomFromEWKB($5)," +
                       vyr::common::db_decimal(srid) + u")) = 't') "});
    } else {
      // $1 is the window's first moment: the shape is the fifth parameter here too.
      rc = put_all(s, {u"AND ( " + H + u"." + U(layer->spatial_column) + u" &&  $5) = 't' "});
    }
    if (rc != 0) return rc;
  }
  return put_all(s, {u"GROUP BY " + hrid + u" ", u"ORDER BY " + hrid + u" "});
}

}  // namespace

extern "C" {

int DB_state_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, void*, int32_t, VYRWCHAR** text,
                            int32_t bind, int32_t, int32_t) {
  if (!state || !text) return QO_INVALID_POINTER;
  try {
    SQL_STRING s;
    db_sql_string_init(&s);
    U table = exports_sl_table(inst);
    int rc = put_all(
        &s, {u"SELECT l.lineage_id ", u"FROM " + table + u" l ",
             bind ? U(u"WHERE l.lineage_name = $1 AND ")
                  : u"WHERE l.lineage_name = " + vyr::common::db_decimal(state->lineage_name) + u" AND ",
             bind ? U(u" l.lineage_id <= $2") : u" l.lineage_id <= " + vyr::common::db_decimal(state->state_id)});
    VYRWCHAR* out = nullptr;
    if ((rc = hand_over_sql(&s, rc, &out)) != 0) return rc;
    *text = out;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out) {
  if (!state || !out) return QO_INVALID_POINTER;
  try {
    VYRWCHAR* text = nullptr;
    if (int rc = lineage_subquery(inst, LineageBound::upper, true, 0, 0, 0, &text)) return rc;
    out->text = text;
    out->high_id = state->state_id;
    out->lineage_name = state->lineage_name;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_partial_lineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start,
                                      DB_LINEAGE_SUBQUERY* out) {
  try {
    return partial(inst, state, start, out, LineageBound::upper_lower_incl, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_partial_sublineage_subquery(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start,
                                         DB_LINEAGE_SUBQUERY* out) {
  if (!out) return QO_INVALID_POINTER;
  try {
    return partial(inst, state, start, out, LineageBound::upper_lower_excl, out->bind != 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_list_subquery(DB_INSTANCE* inst, const int64_t* ids, int32_t count, int64_t lineage_name,
                           DB_LINEAGE_SUBQUERY* out) {
  if (!out) return QO_INVALID_POINTER;
  // Bounds come from the first and last element: an empty list has none.
  if (!ids || count < 1) return QO_INVALID_POINTER;
  try {
    VYRWCHAR* text = nullptr;
    if (int rc = lineage_subquery(inst, LineageBound::upper_lower_incl, true, 0, 0, 0, &text)) return rc;
    out->text = text;
    out->low_id = ids[0];
    out->high_id = ids[count - 1];
    out->lineage_name = lineage_name;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_make_predefined_query(DB_STREAM* stream, const DB_REGINFO* reg,
                                              const DB_ARCHIVE_INFO* archive, int32_t kind, VYRWCHAR** text) {
  if (!stream || !reg || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  stream->query_kind = kind;
  if (kind != DB_PREDEFINED_ADDS && kind != DB_PREDEFINED_DELETES && kind != DB_PREDEFINED_HISTORY)
    return QO_REDUCED_BUILD;
  try {
    SQL_STRING s;
    db_sql_string_init(&s);
    int rc = predefined(stream, reg, archive, kind, &s);
    VYRWCHAR* out = nullptr;
    if ((rc = hand_over_sql(&s, rc, &out)) != 0) return rc;
    log_sql(stream->common.instance, "DB_registered_table_make_predefined_query", out);
    *text = out;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
