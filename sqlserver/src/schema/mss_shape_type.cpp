// Shape types of geometry and geography columns by sampling: one row's shape fetched
// through a stream of its own, as a client's query would fetch it, so the SRID and the
// z and m flags are the ones the stream records for the column.
#include "schema/mss_shape_type.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_stream.h"
#include "catalog/mss_database_visit.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_describe.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/common/state.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/row_pointers.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr const char* kTableShapeOperation = "Getting table's shape type.";

// The SELECT of one shape of the table's column; a layer whose CAD data lives beside the
// shape has it selected too.
int table_sample_sql(DB_INSTANCE* inst, const TableNameParts& p, const Text& column, const QO_LAYER* layer,
                     const Text& qualified, Text* sql) {
  // Every name goes into the statement in brackets, part by part, so a dot or blank inside a part
  // cannot split the three-part name.
  const Text col = db_bracket_identifier(column);
  const Text table = db_bracket_identifier(db_bare_part(p.database)) + u"." +
                     db_bracket_identifier(db_bare_part(p.owner)) + u"." +
                     db_bracket_identifier(db_bare_part(p.table));
  const bool native = layer && (layer->eflags & kLayerNativeStorage);
  // The tests run from special to general: a layer with both mask bits set takes this branch and
  // never reaches the CAD join. Without a layer, or with one not in native storage, neither branch
  // applies and the plain SELECT at the end is used.
  if (native && (layer->layer_mask & DB_HAS_GEOM_COL_MASK)) {
    *sql = u"SELECT top 1 " + col + u", KWX_GEOMATTR_DATA FROM " + table + u" WHERE " + col + u" IS NOT NULL";
    return 0;
  }
  if (native && (layer->layer_mask & kLayerMaskCadData)) {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    // The join needs the registered row id column, so without the hook the table is answered as
    // unregistered.
    if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    DB_REGINFO reg{};
    if (int rc = h.registration_by_name_hook(h.server_context, qualified.c_str(), &reg)) return rc;
    // The row id column's name becomes part of the statement text, hence the same identifier check
    // as the caller's column gets.
    if (DB_check_identifier(inst, reg.rowid_column) != 0) return QO_INVALID_NAME;
    // The LEFT JOIN keeps a shape that has no CAD row, with CAD then NULL. An inner join could
    // find no sample in a table that does hold shapes.
    const Text cad = db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner);
    *sql = u"SELECT top 1 " + col + u", " + cad + u".CAD FROM " + table + u" LEFT JOIN " + cad + u" ON " + cad +
           u".GEOMETRY_ID = " + table + u"." + db_bracket_identifier(vyr::core::wstr(reg.rowid_column)) +
           u" WHERE " + col + u" IS NOT NULL";
    return 0;
  }
  *sql = u"SELECT top 1 " + col + u" FROM " + table + u" WHERE " + col + u" IS NOT NULL";
  return 0;
}

// Builds and runs the sampling SELECT for one column. The sample is reset first, so a repeated
// call after a reconnect carries nothing over from the failed one. Global temporary tables leave
// early; other tables go through the database check, the visit, the column check and the layer
// lookup, in that order.
int sample_table(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                 MssShapeSample* sample) {
  *sample = MssShapeSample{};
  // Checked before anything else because the column name ends up in the statement on both paths.
  if (DB_check_identifier(inst, column) != 0) return QO_INVALID_NAME;
  // A null or empty user means the connected user's own table.
  const Text owner_default = user && user[0] ? vyr::core::wstr(user) : db_current_user_name(inst);
  const Text col = vyr::core::wstr(column);
  TableNameParts p;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), owner_default, true, &p)) return rc;
  // The bare name decides the path: "##t" is a global temporary table, while "##" alone is too
  // short and is handled as an ordinary name.
  const Text bare = db_bare_part(p.table);
  if (bare.size() > 2 && bare.compare(0, 2, u"##") == 0) {
    // A global temporary table is found from any database under its own name, which
    // the brackets keep one name.
    const Text c = db_bracket_identifier(col);
    return vyr::cli::shape_sample_row(inst, owner_default,
                      u"SELECT top 1 " + c + u" FROM " + db_bracket_identifier(bare) + u" WHERE " + c + u" IS NOT NULL",
                      sample);
  }
  Text owner_table;
  // Splits the name again, this time refusing with -322 a part that is no identifier, before any
  // part is used in a lookup or a statement.
  if (int rc = db_table_sql_name(inst, table, owner_default, &p, &owner_table)) return rc;
  const Text database = db_bare_part(p.database), owner = db_bare_part(p.owner), name = db_bare_part(p.table);
  if (!db_database_is_usable(inst, nullptr, database.c_str())) return QO_INVALID_DATABASE;
  // The column lookup names only owner and table, so the table's database has to be the current
  // one first.
  MssDatabaseVisit visit(inst);
  if (int rc = visit.enter(database)) return rc;
  int32_t kind = 0;
  // The call serves as a check: its code stops a missing or non-spatial column here, and the kind
  // itself is not read afterwards.
  if (int rc = db_column_get_spatial_kind(inst, owner, name, col, &kind)) return rc;
  VYRWCHAR qualified[32 + 32 + 160 + 3] = {};
  if (int rc = DB_table_make_name(database.c_str(), owner.c_str(), name.c_str(), qualified)) return rc;
  QO_LAYER* layer = nullptr;
  // Layers are looked up only where the system tables exist. A column without a layer is no error:
  // layer stays null and the plain SELECT samples it.
  if (inst->system_tables) {
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, qualified, column, nullptr, &layer);
    if (rc == QO_LAYER_NOEXIST) layer = nullptr;
    else if (rc != 0) return rc;
  }
  Text sql;
  if (int rc = table_sample_sql(inst, p, col, layer, vyr::core::wstr(qualified), &sql)) return rc;
  if (int rc = vyr::cli::shape_sample_row(inst, owner_default, sql, sample)) return rc;
  // On success the result is that of leaving the database, so a failure to return is reported even
  // though the sample was read.
  return visit.leave();
}

// One SELECT of the client's: no second statement and no comment outside quotes.
int check_query_text(const Text& sql) {
  if (int rc = vyr::common::db_sql_fragment_check(sql)) return rc;
  // Looks at pairs of characters, hence the bound i + 1; an empty text or a single character skips
  // the loop.
  for (size_t i = 0; i + 1 < sql.size(); ++i) {
    if (sql[i] == u'\'' || sql[i] == u'"' || sql[i] == u'[') {
      const char16_t closing = sql[i] == u'[' ? u']' : sql[i];
      size_t end = i + 1;
      // A doubled closing character is part of the content. For 'a''b' the scan starts at 1, meets
      // the pair at 2 and 3, jumps to 4 and stops at the quote at 5. An unclosed quote runs to the
      // end of the text.
      while (end < sql.size() && !(sql[end] == closing && (end + 1 >= sql.size() || sql[end + 1] != closing)))
        end += sql[end] == closing ? 2 : 1;
      i = end;
      continue;
    }
    if (sql[i] == u'/' && sql[i + 1] == u'*') return QO_SQL_SYNTAX_ERROR;
  }
  size_t start = 0;
  // Leading blanks and opening parentheses are passed over, so "((select a from t))" is still
  // recognised as a SELECT.
  while (start < sql.size() && (sql[start] == u' ' || sql[start] == u'\t' || sql[start] == u'\n' ||
                                sql[start] == u'\r' || sql[start] == u'('))
    ++start;
  // start is at most the text's length, so substr cannot throw; a text of blanks alone gives an
  // empty head and is refused below.
  Text head = sql.substr(start, 6);
  for (char16_t& c : head)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  // The word must end here: "SELECT*" passes, "SELECTED" does not, and "SELECT(a)" is refused as
  // well because a parenthesis is not among the accepted followers.
  const bool select = head == u"SELECT" && (sql.size() == start + 6 || sql[start + 6] == u' ' ||
                                            sql[start + 6] == u'\t' || sql[start + 6] == u'\n' ||
                                            sql[start + 6] == u'\r' || sql[start + 6] == u'*');
  return select ? 0 : QO_SQL_SYNTAX_ERROR;
}

}  // namespace

// One attempt without reconnecting; DB_table_get_shape_type wraps it in db_with_reconnect.
int S_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                           MssShapeSample* sample) {
  return sample_table(inst, user, table, column, sample);
}

int S_table_get_entity_mask(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* mask,
                            int32_t* zm_flags) {
  *mask = 0;
  *zm_flags = 0;
  MssShapeSample sample;
  // The null user makes the connected user the default owner. On failure both outputs keep the
  // zeros set above.
  if (int rc = db_with_reconnect(inst, kTableShapeOperation,
                                 [&] { return sample_table(inst, nullptr, table, column, &sample); }))
    return rc;
  *mask = db_entity_mask_of_shape_type(sample.shape_type);
  *zm_flags = sample.zm_flags;
  return 0;
}

int S_query_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** defs,
                           int32_t* spatial_kind, MssShapeSample* sample, KxCoordRef* ref) {
  // check_query_text is handed over as the rule for the client's text, and unqualified names get
  // the connected user as owner.
  return vyr::cli::shape_sample_query(inst, db_current_user_name(inst), sql, check_query_text, count, defs,
                                      spatial_kind, sample, ref);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// cs_kind and index_dims are the client protocol's two reserved values, always 0 and 2;
// both envelopes are returned empty.
int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                            int32_t* index_dims, double* envelope, double* envelope2) {
  // user, cs_kind, index_dims and the two envelopes may be null; the other pointers are required.
  if (!inst || !table || !column || !shape_type || !srid || !shape_flags) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  *shape_type = 0, *srid = kSampleSridUnknown, *shape_flags = 0;
  if (cs_kind) *cs_kind = 0;
  if (index_dims) *index_dims = 2;
  // Each envelope is four doubles, the two minima before the two maxima.
  for (double* e : {envelope, envelope2}) {
    if (!e) continue;
    e[0] = e[1] = DB_ENVELOPE_EMPTY_MIN;
    e[2] = e[3] = DB_ENVELOPE_EMPTY_MAX;
  }
  try {
    MssShapeSample sample;
    // The outputs are copied before rc is returned, so after a failure they show whatever the
    // sample held at that point.
    const int rc = db_with_reconnect(inst, kTableShapeOperation,
                                     [&] { return S_table_get_shape_type(inst, user, table, column, &sample); });
    *shape_type = sample.shape_type, *srid = sample.srid, *shape_flags = sample.zm_flags;
    return rc;
  } catch (...) {
    // No exception may cross the C interface, so every kind is turned into this one code.
    return QO_OUT_OF_MEMORY;
  }
}

// The four values are the column's shape type, spatial kind, SRID and z/m flags; the
// stream argument is not used (the sample runs on a stream of its own).
int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** definitions, int32_t* shape_type, int32_t* spatial_kind, int32_t* srid,
                            int32_t* shape_flags, KxCoordRef* coordref) {
  if (!inst || !sql || !count || !definitions || !shape_type || !spatial_kind || !srid || !shape_flags || !coordref)
    return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  *count = 0, *definitions = nullptr;
  try {
    MssShapeSample sample;
    const int rc = db_with_reconnect(inst, "Getting query's shape type.", [&] {
      // The lambda can run again after a reconnect, so the columns of the earlier attempt are
      // released first. On the first run the pointer is null and free does nothing.
      std::free(*definitions);
      *definitions = nullptr;
      return S_query_get_shape_type(inst, sql, count, definitions, spatial_kind, &sample, coordref);
    });
    *shape_type = sample.shape_type, *srid = sample.srid, *shape_flags = sample.zm_flags;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
