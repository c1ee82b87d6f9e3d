// The fixed summary queries of a registered table that the server prepares with its own
// values: per row id, the versions a lineage range added (type 1) or deleted (type 2),
// and for an archived table the span of each object's history rows in two time ranges
// (type 3), with named binds and the stream's spatial filter for the archive
// differences. The stream keeps the kind and the registration.
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "shared_state/ora_sm_store.h"
#include "stream/ora_stream.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;
using Piece = std::u16string_view;

// Collects the query text line by line and keeps the first failure in rc. Once it is set, later
// lines add nothing, so the builders append without checking and return rc at the end. The string
// belongs to the caller.
struct QueryOut {
  SQL_STRING* s;
  int rc = 0;
  void line(std::initializer_list<Piece> pieces) {
    // Each piece is copied because a string view need not end in a zero, which the append relies
    // on.
    for (Piece p : pieces)
      if (rc == 0 && !p.empty()) rc = db_sql_string_append_w(s, Text(p).c_str());
    if (rc == 0) rc = db_sql_string_end_line(s);
  }
};

// A layer with this bit in its eflags is filtered with ST_EnvIntersects, any other with
// mdsys.sdo_filter.
constexpr int32_t kPqStGeometry = 0x4000000;

// The archiving table's registration from the registry, by its qualified name.
int registry_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  // The name is split at its first dot: "GIS.ROADS" gives the owner GIS and the table ROADS. A
  // name without a dot counts as not registered.
  const Text name = table;
  const size_t dot = name.find(u'.');
  if (dot == Text::npos) return QO_TABLE_NOREGISTERED;
  const Text owner = name.substr(0, dot), bare = name.substr(dot + 1);
  return db_shared_state_store().registration_get_by_parts(inst, u"", owner.c_str(), bare.c_str(), out);
}

// Identifiers cannot be bound, so names pass this check before they are written into the text. An
// empty name is refused as well.
int pq_checked(Piece p) { return p.empty() || db_ddl_name_check(p) != 0 ? QO_INVALID_NAME : 0; }

// The three markers are filled in text order: the lineage name, the lower bound, the upper bound.
// The lower bound is left out and the upper one included, so 10 and 20 select the lineage ids 11
// to 20. Each marker has a blank before it, as db_sql_rewrite_placeholders requires.
void lineage_range(QueryOut& o, const Text& admin) {
  o.line({u"(SELECT  /*+  */ l.lineage_id "});
  o.line({u"FROM ", admin, u".state_lineages l "});
  o.line({u"WHERE l.lineage_name = ? AND "});
  o.line({u"l.lineage_id > ? AND "});
  o.line({u"l.lineage_id <= ?) "});
}

int adds_summary(DB_INSTANCE* inst, const DB_REGINFO* r, QueryOut& o) {
  const Text rid = r->rowid_column;
  if (int rc = pq_checked(rid)) return rc;
  o.line({u"SELECT ", rid, u" ", u"VYR_ADDS_ROW_ID", u", count (", rid, u") ", u"COUNT_ROW_ID",
          u",min(vyr_state_id)  ", u"MIN_VYR_STATE_ID", u",max(vyr_state_id) ", u"MAX_VYR_STATE_ID", u" "});
  o.line({u"FROM ", db_make_adds_table_name(r->registration_id, r->owner), u" "});
  o.line({u"WHERE ", u"VYR_STATE_ID", u" IN "});
  lineage_range(o, inst->admin_schema);
  o.line({u"GROUP BY ", rid, u" "});
  o.line({u"ORDER BY ", rid, u" "});
  return o.rc;
}

// The column names are fixed here, so there is no row id column to check as in adds_summary.
int deletes_summary(DB_INSTANCE* inst, const DB_REGINFO* r, QueryOut& o) {
  o.line({u"SELECT ", u"VYR_DELETES_ROW_ID", u", count (", u"VYR_DELETES_ROW_ID", u") ", u"COUNT_ROW_ID", u",min (",
          u"DELETED_AT", u") ", u"MIN_DELETED_AT", u",max (", u"DELETED_AT", u") ", u"MAX_DELETED_AT", u" "});
  o.line({u"FROM ", db_make_deletes_table_name(r->registration_id, r->owner), u" "});
  o.line({u"WHERE ", u"DELETED_AT", u" IN "});
  lineage_range(o, inst->admin_schema);
  o.line({u"GROUP BY ", u"VYR_DELETES_ROW_ID", u" "});
  o.line({u"ORDER BY ", u"VYR_DELETES_ROW_ID", u" "});
  return o.rc;
}

// The row id column comes from the registration of the table named in the archive record, while
// the rows are read from the table of the registration passed in.
int history_summary(DB_STREAM* stream, const DB_REGINFO* r, const DB_ARCHIVE_INFO* archive, QueryOut& o) {
  DB_INSTANCE* inst = stream->common.instance;
  if (!archive) return QO_INVALID_POINTER;
  DB_REGINFO archived{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // The hook is asked first when one is set, and the registry only without it; a failed hook is
  // not followed by a registry lookup.
  const int found = h.registration_by_name_hook
                        ? h.registration_by_name_hook(h.server_context, archive->table_name, &archived)
                        : registry_by_name(inst, archive->table_name, &archived);
  if (found != 0) return found;
  const Text rid = archived.rowid_column, f = archive->from_date, u = archive->to_date;
  for (Piece p : {Piece(rid), Piece(f), Piece(u)})
    if (int rc = pq_checked(p)) return rc;
  const Text t = Text(r->owner) + u"." + r->table_name;
  const bool spatial = stream->filters.group.count > 0;
  stream->predefined.kind = spatial ? 9 : 8;
  o.line({u"SELECT ", rid, u" ", u"VYR_ROW_ID", u", MIN (", f, u") ", u"MIN_FROM_DATE", u",MAX (", u, u") ",
          u"MAX_TO_DATE", u" "});
  o.line({u"FROM ", t, u" "});
  // The two forms can give different spans. With named binds the date test picks the rows that are
  // summed up; otherwise it picks objects, and MIN and MAX run over all their rows. Take an object
  // with rows 10 to 20 and 20 to 30, where only the second matches: the first form gives 20 to 30,
  // the second 10 to 30.
  if (stream->predefined.named_binds) {
    // The parentheses keep the OR together, because a spatial condition may follow with AND and
    // would otherwise apply to the second date range alone.
    o.line({u"WHERE (", f, u" > :i1 AND ", f, u" <= :i2 OR ", u, u" > :i3 AND ", u, u" <= :i4) "});
    const QO_LAYER* layer = stream->common.layer;
    if (spatial && layer) {
      const Text lt = layer->table_name, sc = layer->spatial_column;
      for (Piece p : {Piece(lt), Piece(sc)})
        if (int rc = pq_checked(p)) return rc;
      if (layer->eflags & kPqStGeometry)
        o.line({u"AND ", inst->st_owner, u".", u"ST_EnvIntersects(", lt, u".", sc, u",", u":1,:2,:3,:4) = 1 "});
      else
        o.line({u"AND mdsys.sdo_filter(", lt, u".", sc, u", ",
                u"mdsys.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)", u", 'querytype=window') = 'TRUE'"});
    }
  } else {
    o.line({u"WHERE ", rid, u" IN "});
    o.line({u"(SELECT ", rid});
    o.line({u" FROM ", t, u" "});
    o.line({u"WHERE ", f, u" > ? AND ", f, u" <= ? OR ", u, u" > ? AND ", u, u" <= ?) "});
  }
  o.line({u"GROUP BY ", rid, u" "});
  o.line({u"ORDER BY ", rid, u" "});
  return o.rc;
}

}  // namespace

}  // namespace vyr::ora

// The caller sets predefined.named_binds and the stream's filters beforehand, since the history
// query depends on them. On success *text belongs to the caller; on failure it is null.
extern "C" int DB_registered_table_make_predefined_query(DB_STREAM* stream, const DB_REGINFO* registration,
                                                         const DB_ARCHIVE_INFO* archive, int32_t kind,
                                                         VYRWCHAR** text) {
  using namespace vyr::ora;
  if (!text) return QO_INVALID_POINTER;
  *text = nullptr;
  if (!stream || !stream->common.instance || !registration) return QO_INVALID_POINTER;
  if (kind != DB_PREDEFINED_ADDS && kind != DB_PREDEFINED_DELETES && kind != DB_PREDEFINED_HISTORY)
    return QO_REDUCED_BUILD;
  for (const VYRWCHAR* p : {registration->owner, registration->table_name})
    if (!p[0] || db_ddl_name_check(p) != 0) return QO_INVALID_NAME;
  try {
    DB_INSTANCE* inst = stream->common.instance;
    // The stream is marked before the text is built, so these fields stay set even when building
    // fails.
    stream->predefined.flag = 1;
    stream->predefined.registration_id = registration->registration_id;
    SQL_STRING s;
    db_sql_string_init(&s);
    QueryOut o{&s};
    int rc = 0;
    if (kind == DB_PREDEFINED_ADDS) {
      stream->predefined.kind = 6;
      rc = adds_summary(inst, registration, o);
    } else if (kind == DB_PREDEFINED_DELETES) {
      stream->predefined.kind = 7;
      rc = deletes_summary(inst, registration, o);
    } else {
      rc = history_summary(stream, registration, archive, o);
    }
    if (rc == 0) {
      *text = s.text;
      // The text now belongs to the caller; clearing the pointer keeps the free below from
      // releasing it.
      s.text = nullptr;
    }
    db_sql_string_free(&s);
    return rc;
  } catch (...) {
    // No exception may leave through the C interface, so whatever is thrown becomes an out of
    // memory code.
    return QO_OUT_OF_MEMORY;
  }
}
