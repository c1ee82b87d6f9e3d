/*
 * Writes the Oracle SELECT text that shows one versioned table as a state sees it, or the rows
 * that differ between two states. The public functions check their pointers or pass straight on to
 * version_query_generate, which validates the kind, gathers names, log file, keyset and spatial
 * context in a VersionQuery, and hands the kind's step list to the shared writer. The writer calls
 * back into OraPieces for the named fragments and conditions, and those call the S_make functions
 * that append text. OraVersionedRead is input and output at once: it says what to restrict by, and
 * generation sets marks in it for placeholders the text now holds, so binding has to come after
 * generation. Failures travel back as nonzero codes, and text appended before a failure stays in
 * the buffer.
 */
#include "versioning/ora_version_query.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "layers/ora_sdo_dimensions.h"
#include "logfile/ora_log.h"
#include "registry/ora_registration_scan.h"
#include "stream/ora_search_sql.h"
#include "stream/ora_select_list.h"
#include "versioning/ora_version_select_list.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/version_filters.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// Layers whose shapes the table holds as values the DBMS searches itself.
constexpr int32_t kNativeShapeStorage = kQueryStGeometry | kQuerySdoGeometry | kQueryTopology;

// Widening char by char is enough because std::to_string yields ASCII digits and a possible minus
// sign: 42 becomes u"42".
U vq_decimal(int64_t v) {
  U out;
  for (char c : std::to_string(v)) out += char16_t(c);
  return out;
}

// Dots inside quotes do not split the name, so OWNER."X.Y" gives "X.Y" with its quotes kept. A
// name without a separating dot comes back whole.
U last_part(const U& name) {
  const size_t dot = db_last_dot_outside_quotes(name);
  return dot == U::npos ? name : name.substr(dot + 1);
}

// Appends the pieces and ends the line when the text is pretty-printed.
int piece_line(SQL_STRING* s, std::initializer_list<std::u16string_view> pieces) {
  for (std::u16string_view p : pieces) {
    // Optional fragments are passed as empty views and skipped here; the line still ends even when
    // nothing was appended.
    if (p.empty()) continue;
    // The append takes a null-terminated string while a view may point into the middle of a longer
    // one, so the piece is copied first.
    const U piece(p);
    if (int rc = db_sql_string_append_w(s, piece.c_str())) return rc;
  }
  return db_sql_string_end_line(s);
}

// Everything the pieces of one table entry's read need.
struct VersionQuery {
  // The pointers in this struct are borrowed from the caller of the generation, and the strings
  // are owned here. The struct lives for one call of version_query_generate.
  DB_INSTANCE* inst = nullptr;
  // May be null. The XML pieces then write nothing, no keyset or id list applies, and no
  // placeholder marks are recorded.
  OraVersionedRead* read = nullptr;
  const DB_STATE_SELECT* ss = nullptr;
  const DB_STATE_SELECT_TABLE* entry = nullptr;
  const VYRWCHAR* table = nullptr;
  OraTableName name;  // the table as parsed, its owner defaulted
  // The qualified deletes name goes into FROM lists, the bare one into optimizer hints and index
  // names, such as the _IDX1 and _PK hints of the aj piece.
  U adds, deletes, deletes_bare, admin;
  const DB_LOGFILE_INFO* log = nullptr;  // only when it belongs to this registration
  bool keyset = false;
  bool force_rowid = false;
  // Drops the closing parenthesis of the standard view, the one step list that tests it.
  bool open_ended = false;
  U sdo_shape;  // kind 8: the SDO_GEOMETRY layer's spatial column, or empty
  // At most one of grid and native is set, depending on how the layer stores its shapes. The step
  // lists test them separately, and native chooses a different WHERE part.
  const OraSpatialContext* grid = nullptr;  // the grid join of the standard view
  const OraSpatialContext* native = nullptr;  // the predicate of a layer of native shapes
  U grid_from;                              // its candidates' derived table
  bool archive = false;
};

// Kind 8 compares rows without their shapes when the table is a layer that keeps them
// as SDO_GEOMETRY: the registration by the server's lookup (else the registry), then
// the layer. Its failures (-220 not registered, -37 no registry) end the generation.
int update_nochange_shape(DB_INSTANCE* inst, const OraTableName& name, U* shape) {
  // Cleared first because an empty result is a valid answer: the table is not a layer, or its
  // shapes are stored another way, and the select list then needs no shape replaced.
  shape->clear();
  // Both lookups get the names without quotes, whereas the SQL text elsewhere uses the table name
  // as the caller wrote it.
  const U owner = db_strip_identifier_quotes(name.owner), table = db_strip_identifier_quotes(name.table);
  const U qualified = owner + u"." + table;
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  const int rc = hooks.registration_by_name_hook
                     ? hooks.registration_by_name_hook(hooks.server_context, qualified.c_str(), &reg)
                     : S_query_registry_table_by_name(inst, owner.c_str(), table.c_str(), &reg);
  if (rc != 0) return rc;
  if (!(reg.object_flags & DB_REG_LAYER)) return 0;
  QO_LAYER* layer = nullptr;
  if (int lrc = DB_layer_get_info_by_table_name(inst, nullptr, qualified.c_str(), nullptr, owner.c_str(), &layer))
    return lrc;
  if (layer && (layer->eflags & kQuerySdoGeometry)) *shape = layer->spatial_column;
  return 0;
}

}  // namespace

// The log file's distinct row ids, named LF in the FROM list.
int S_make_logfile_from_item(DB_INSTANCE* inst, OraVersionedRead* read, const DB_LOGFILE_INFO* log, SQL_STRING* s) {
  // The hint takes the unqualified table name, hence last_part. DISTINCT matters because the item
  // is joined to the branch: a row id logged twice would otherwise return its row twice.
  const U data = db_make_logfile_data_table_name(inst, *log);
  if (int rc = piece_line(s, {u" (SELECT /*+ USE_HASH (", last_part(data), u") */ DISTINCT vyr_row_id "})) return rc;
  if (int rc = piece_line(s, {u"FROM ", data, u" "})) return rc;
  // When the log file carries a data id, the table is filtered by it through :lf_data_id, and the
  // value is kept in the read beside its mark so that it can be bound later.
  if (!db_log_without_data_id(*log)) {
    if (int rc = piece_line(s, {u" WHERE ", data, u".logfile_data_id = :lf_data_id "})) return rc;
    if (read) {
      read->lf_data_id_bound = true;
      read->lf_data_id = log->data_id;
    }
  }
  // The trailing comma means that another FROM item has to follow; the step lists place the
  // branch's own table or a derived table after it.
  return piece_line(s, {u") LF,"});
}

// The branch's row matched to the log file: by the registration's row id, or by the
// column of a layer's or a user column's log file, unless the layer's shapes are
// SDO_GEOMETRY, topology or ST_Geometry values (those log files hold row ids: an object
// column compares with no id).
int S_make_logfile_condition(const OraVersionedRead* read, const DB_LOGFILE_INFO* log, std::u16string_view alias,
                             SQL_STRING* s) {
  // A log file of layer 12 while layer 12 is being read with SDO_GEOMETRY shapes uses the
  // registration's row id column. The same log file read against a different layer, or a user
  // column's log file, uses the logged column.
  bool own = (log->flags & (DB_LOG_LAYER | DB_LOG_USER_COLUMN)) != 0;
  if (own && (log->flags & DB_LOG_LAYER) && read && read->layer && read->layer->layer_id == log->layer_id &&
      (read->layer->eflags & kNativeShapeStorage))
    own = false;
  // Ends in AND, as the keyset and id list conditions do, so a step list can chain them in front
  // of a condition that is always there.
  return piece_line(s, {u" LF.vyr_row_id = ", alias, u".", own ? log->column_name : log->reginfo.rowid_column, u" AND "});
}

// Writes nothing without a grid layer or for native shapes, so the select list stays as it is. The
// leading comma means that the piece has to follow a nonempty list. Kinds 3 and 4 give four
// envelope columns, kinds 10 and 11 the upper corner alone, and another kind fails before any text
// is written.
int S_make_grid_columns(const OraSpatialContext* spatial, SQL_STRING* s) {
  if (!spatial || !spatial->layer || (spatial->layer->eflags & kNativeShapeStorage)) return 0;
  const int32_t g = spatial->grid_kind;
  const bool envelopes = g == 3 || g == 4;
  if (!envelopes && g != 10 && g != 11) return QO_INVALID_FETCH_KIND;
  if (int rc = piece_line(s, {envelopes ? u",S_.sp_fid,S_.eminx,S_.eminy,S_.emaxx,S_.emaxy " : u",S_.sp_fid,S_.emaxx,S_.emaxy  "}))
    return rc;
  // The cells come only with the candidates that keep every cell of a feature.
  return spatial->envelope_order && envelopes ? piece_line(s, {u" , S_.gx, S_.gy "}) : 0;
}

// Matches the candidates' feature id to the shape column on the branch's alias. Unlike the log
// file and keyset conditions it ends without AND; branch_where adds that itself.
int S_make_spatial_join(const OraSpatialContext* spatial, std::u16string_view alias, SQL_STRING* s) {
  if (!spatial || !spatial->layer || (spatial->layer->eflags & kNativeShapeStorage)) return 0;
  // A column named by the search takes precedence over the layer's registered one. The select list
  // piece makes the same choice, so the joined column and the extra selected column agree.
  const U column = spatial->spatial_column && spatial->spatial_column[0] ? U(spatial->spatial_column)
                                                                          : U(spatial->layer->spatial_column);
  if (int rc = piece_line(s, {u"S_.SP_FID = ", alias, u".", column})) return rc;
  // One row a feature: its first cell.
  const bool cells = spatial->envelope_order && (spatial->grid_kind == 3 || spatial->grid_kind == 4);
  // When the candidates keep every cell, a feature lying in three cells has three candidate rows.
  // Without the rn test it would come back three times.
  return cells ? piece_line(s, {u" AND S_.rn =1 "}) : 0;
}

// A layer kept as SDO_GEOMETRY, topology or ST_Geometry values: the branch's rows in the window by
// the type's own predicate, then the rest of the branch's WHERE part (the log file, the
// lineage's deletes and, for the adds branch, its states), the lineages bound by number.
int S_make_native_spatial_join(DB_INSTANCE* inst, OraVersionedRead* read, const OraSpatialContext* spatial,
                               const DB_LOGFILE_INFO* log, const U& deletes, const VYRWCHAR* rowid,
                               std::u16string_view alias, SQL_STRING* s) {
  // Requires a spatial context with a layer; version_query_generate has checked both before it
  // sets the native context. It writes the whole rest of the WHERE part, including the log file
  // match, which is why native_where leaves lf_cond out.
  const QO_LAYER& l = *spatial->layer;
  // The step lists use alias b for the base table and a for the adds table, so the alias alone
  // decides the branch.
  const bool adds = alias != u"b";
  const bool sdo = (l.eflags & (kQuerySdoGeometry | kQueryTopology)) != 0;
  const U column = spatial->spatial_column && spatial->spatial_column[0] ? U(spatial->spatial_column)
                                                                          : U(l.spatial_column);
  const U x(alias);
  int rc = 0;
  // The window filters are the search's own, on the branch's alias.
  OraSearchQuery q;
  // The search query points at the layer rather than holding a copy, and uses the same effective
  // column and type owner as a search outside a version would be given here.
  q.layer = &l;
  q.storage = l.eflags;
  q.versioned = true;
  q.envelope_order = spatial->envelope_order;
  q.column = column;
  q.type_owner = inst->st_owner;
  U filter;
  if (sdo) {
    // The window is transformed as the search binds it: geodetic layers on release codes
    // 10 to 12 only.
    const bool geodetic =
        (l.layer_mask & kLayerMaskGeodetic) != 0 && inst->dbms_release >= 10 && inst->dbms_release <= 12;
    if (geodetic) MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "spatialtype_spatial_query::geodetic layer query.\n");
    rc = spatialtype_spatial_query(q, adds ? 2 : 1, geodetic, &filter);
  } else {
    rc = S_add_stgeom_envelope_filter(q, x, &filter);
  }
  if (rc == 0) rc = piece_line(s, {filter});
  // Native layers are matched by row id even for a layer's own log file, in line with
  // S_make_logfile_condition, since an object column cannot be compared with an id.
  if (rc == 0 && log) rc = piece_line(s, {u" AND LF.vyr_row_id = ", x, u".", rowid, u" "});
  // A base row has a single version, so its row id is enough. An adds row can have several: with
  // (7,5) replaced by (7,8), a deletion naming state 5 must remove the first and keep the second,
  // so the pair is compared.
  if (rc == 0)
    rc = adds ? piece_line(s, {u" AND (", x, u".", rowid, u", ", x, u".VYR_STATE_ID)"})
              : piece_line(s, {u" AND ", x, u".", rowid});
  if (rc == 0) rc = piece_line(s, {u" NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID"});
  if (rc == 0 && adds) rc = piece_line(s, {u", VYR_STATE_ID"});
  if (rc == 0) rc = piece_line(s, {u" FROM ", deletes, u" WHERE "});
  if (rc != 0) return rc;
  // The numbering keeps the placeholders of the two branches apart: the base branch uses
  // :lineage_name1 and :state_id1, the adds branch the pair ending in 2 for its deletes and the
  // pair ending in 3 for its join to the lineage table. The window filter above receives the same
  // 1 or 2.
  const U k = adds ? u"2" : u"1";
  const U lineage = u"SELECT  l.lineage_id FROM " + inst->admin_schema +
                    u".state_lineages l WHERE l.lineage_name = :lineage_name" + k + u" AND l.lineage_id <= :state_id" + k;
  const U sl = u".VYR_STATE_ID = SL.lineage_id AND ";
  const U sl_bounds = u"SL.lineage_name = :lineage_name3 AND SL.lineage_id <= :state_id3";
  // These four cases differ in where the state test stands and in who closes the subquery.
  // ST_Geometry layers test the state inside the deletes subquery in both branches; for
  // SDO_GEOMETRY and topology the adds branch closes the subquery first and tests the state on its
  // own alias. The parentheses have to stay balanced across the separate pieces.
  if (!sdo && !adds) {
    rc = piece_line(s, {u"DELETED_AT IN ("});
    if (rc == 0) rc = piece_line(s, {lineage, u") AND VYR_STATE_ID = 0)"});
  }
  if (!sdo && adds) {
    rc = piece_line(s, {u"DELETED_AT IN (", lineage, u") AND VYR_STATE_ID > 0) AND "});
    if (rc == 0) rc = piece_line(s, {x});
    if (rc == 0) rc = piece_line(s, {sl, sl_bounds});
  }
  if (sdo && !adds) rc = piece_line(s, {u"DELETED_AT IN (", lineage, u") AND VYR_STATE_ID = 0 )"});
  if (sdo && adds) {
    rc = piece_line(s, {u"DELETED_AT IN (", lineage, u")) AND ", x, sl});
    if (rc == 0) rc = piece_line(s, {x, u".VYR_STATE_ID > 0 AND ", sl_bounds});
  }
  // Tells the binding step that this text carries the numbered lineage placeholders.
  if (read) read->native_lineage_bound = true;
  return rc;
}

// Needs a read with a key column, which the generator ensures before it sets the keyset flag.
// DISTINCT keeps a key stored twice in the keyset from doubling its row. As with the log file
// item, the closing comma expects another FROM item.
int S_make_keyset_from_item(DB_INSTANCE* inst, OraVersionedRead* read, SQL_STRING* s) {
  if (int rc = piece_line(s, {u" (SELECT DISTINCT ", read->keyset_key_column, u" "})) return rc;
  if (int rc = piece_line(s, {u"FROM ", db_make_keyset_table_name(inst, nullptr), u" "})) return rc;
  if (int rc = piece_line(s, {u"WHERE keyset_id = :keyset_id"})) return rc;
  read->keyset_bound = true;
  return piece_line(s, {u") KS,"});
}

// The configured column may be qualified, but the branch's alias takes the place of its qualifier:
// OWNER.T.ID is written as b.ID for the base branch.
int S_make_keyset_condition(const OraVersionedRead* read, std::u16string_view alias, SQL_STRING* s) {
  return piece_line(s, {u" KS.", read->keyset_key_column, u" = ", alias, u".", last_part(read->keyset_table_column),
                  u" AND "});
}

// Turns the bound collection into rows with a column named ID. The cast to the vyrnumtab type in
// the administration schema gives Oracle the element type, and the CARDINALITY hint makes the
// optimizer plan for a single row. The mark is set because the text now names :numtab.
int S_make_id_list_from_item(DB_INSTANCE* inst, OraVersionedRead* read, SQL_STRING* s) {
  if (int rc = piece_line(s, {u" (select /*+ CARDINALITY (t 1) */  t.column_value as ID from  TABLE (CAST (:numtab AS "}))
    return rc;
  if (int rc = piece_line(s, {inst->admin_schema})) return rc;
  read->numtab_bound = true;
  return piece_line(s, {u".vyrnumtab)) t) lf,"});
}

// Compares with the table entry's row id column, while the log file condition takes its column
// from the log file's own registration.
int S_make_id_list_condition(const DB_STATE_SELECT_TABLE* entry, std::u16string_view alias, SQL_STRING* s) {
  return piece_line(s, {u" LF.id = ", alias, u".", entry->rowid_column, u"  AND "});
}

namespace {

bool same_name(const std::u16string& a, const std::u16string& b) {
  return vyr::core::wequal_nocase(a, b);
}
// The parsed name may be quoted, so the quotes come off before the comparison, which ignores case.
// Column records are therefore expected to hold bare names.
bool xml_of_table(const OraVersionXmlColumn& x, const OraTableName& t) {
  return same_name(x.owner, db_strip_identifier_quotes(t.owner)) && same_name(x.table, db_strip_identifier_quotes(t.table));
}
U xml_doc_table(const OraVersionXmlColumn& x) { return db_make_xml_doc_table_name(x.column_id, x.owner.c_str()); }
// The column id makes the alias unique, so the log files of two XML columns can stand in one FROM
// list: column 12 gets XLF_12. The FROM item builds the same text by hand, and the two have to
// stay alike.
U xml_log_alias(const OraVersionXmlColumn& x) { return u"XLF_" + vq_decimal(x.column_id); }

}  // namespace

// Reports through wrote whether an item was added, so that the caller puts a comma after the items
// and none after nothing.
int S_make_xml_from_items(DB_INSTANCE* inst, const OraVersionedRead* read, const OraTableName& table, SQL_STRING* s,
                          bool* wrote) {
  *wrote = false;
  if (!read) return 0;
  for (const OraVersionXmlColumn& x : read->xml) {
    // A column takes part when it has an XPath condition or a log file. If it has both, the XPath
    // branch is taken here and in the conditions; the two loops must use the same test, or a
    // condition would name an item missing from the FROM list.
    if (!xml_of_table(x, table) || (x.xpath.empty() && !x.log)) continue;
    if (!x.xpath.empty()) {
      if (int rc = piece_line(s, {*wrote ? u"," : u"", xml_doc_table(x)})) return rc;
    } else {
      // Each id once, as the log file's own item reads them: a log file may name a
      // document twice, and its table joined as it stands would read the row twice.
      const bool data_id = !db_log_without_data_id(*x.log);
      if (int rc = piece_line(s, {*wrote ? u", " : u"", u"(SELECT DISTINCT vyr_row_id",
                                  data_id ? u", logfile_data_id" : u"", u" FROM ",
                                  db_make_logfile_data_table_name(inst, *x.log), u") XLF_", vq_decimal(x.column_id),
                                  u" "}))
        return rc;
    }
    *wrote = true;
  }
  return 0;
}

// Companion of S_make_xml_from_items over the same columns in the same order. Conditions are
// joined by AND between them, and the caller adds the final AND if something was written.
int S_make_xml_conditions(DB_INSTANCE*, const OraVersionedRead* read, const OraTableName& table,
                          std::u16string_view alias, SQL_STRING* s, bool* wrote) {
  *wrote = false;
  if (!read) return 0;
  for (const OraVersionXmlColumn& x : read->xml) {
    if (!xml_of_table(x, table) || (x.xpath.empty() && !x.log)) continue;
    if (*wrote)
      if (int rc = db_sql_string_append(s, " AND ")) return rc;
    if (!x.xpath.empty()) {
      if (int rc = piece_line(s, {u"  ", alias, u".", x.column, u" = ", xml_doc_table(x), u".VYR_XML_ID AND ", x.xpath}))
        return rc;
    } else {
      if (int rc = piece_line(s, {alias, u".", x.column, u" = ", xml_log_alias(x), u".vyr_row_id"})) return rc;
      // The data id is written as a number in the text, so several XML log files need neither
      // separate placeholders nor marks in the read.
      if (!db_log_without_data_id(*x.log))
        if (int rc = piece_line(s, {u" AND ", u" ", xml_log_alias(x), u".logfile_data_id = ", vq_decimal(x.log->data_id)}))
          return rc;
    }
    *wrote = true;
  }
  return 0;
}

namespace {

// The kinds' step lists (vyr/common/version_filters.h). A deletes subquery reads the
// lineage's deletes hashed; kind 3 and the id-list reads join the adds rows to the
// lineage table instead of naming the lineage's states.
using Steps = std::string;

// Opens the WHERE part of a deletes subquery and ties it to the LF item of the enclosing branch,
// so deletes of rows outside the log file or id list are not considered. Each part ends in AND
// because a DELETED_AT condition follows. Without a log file or id list it expands to nothing.
Steps deletes_where() {
  return "{?log}LF.vyr_row_id = vyr_deletes_row_id AND |{/}{?idlist} lf.ID = VYR_DELETES_ROW_ID AND |{/}";
}
// With the spatial search's grid join, both branches lead with the grid index's
// candidates and carry their columns.
Steps branch_from(const char* alias, const char* table) {
  // Braces name a piece or a name to fill in, a question mark opens a part that depends on a
  // condition, and a bar ends a line. With no restrictions, alias b and table T, the result is the
  // select list followed by FROM and the table under alias b. The optional FROM items come first,
  // and each brings its own comma.
  return Steps("SELECT {?grid}/*+ LEADING */ |{/}{list ") + alias + "}{?grid}{grid_cols}{/}{xml_list " + alias +
         "} FROM {?grid}{grid_from}S_, |{/}{xml_from}{?idlist}{id_from}{/}{lf_from}{ks_from}{" + table + "} " + alias +
         "|";
}
Steps branch_where(const char* alias) {
  // Each optional condition is followed by its own AND, so the caller can continue with a required
  // condition whatever combination was written.
  return Steps(" WHERE {xml_cond ") + alias + "}{?grid}{grid_join " + alias + "} AND {/}{?idlist}{id_cond " + alias +
         "}{/}{lf_cond " + alias + "}{ks_cond " + alias + "}";
}

// A layer kept as SDO_GEOMETRY, topology or ST_Geometry values: the type's predicate and the
// branch's remaining conditions in one piece, after the id list's and keyset's matches.
Steps native_where(const char* alias) {
  return Steps(" WHERE {xml_cond ") + alias + "}{?idlist}{id_cond " + alias + "}{/}{ks_cond " + alias +
         "}{native_join " + alias + "}";
}

Steps standard_steps() {
  // A base row is shown unless the lineage deletes it as state 0, and an adds row of the lineage
  // is shown unless the lineage deletes exactly that version. Suppose state 5 changes row 7 and
  // state 8 changes it again: deletes hold (7,0) at 5 and (7,5) at 8, adds hold (7,5) and (7,8). A
  // lineage reaching 5 returns version 5, since the deletion at 8 is outside it; one reaching 8
  // returns version 8.
  return "(" + branch_from("b", "T") + "{?native}" + native_where("b") + "{:}" + branch_where("b") +
         "b.{r}| NOT IN (SELECT {aj} VYR_DELETES_ROW_ID|" + " FROM {D} WHERE |" + deletes_where() +
         "DELETED_AT IN ({L}) |AND VYR_STATE_ID = 0)|{/}" + " UNION ALL " + branch_from("a", "A") +
         "{?sl},{admin}.state_lineages SL{/}" + "{?native}" + native_where("a") + "{:}" + branch_where("a") +
         "(a.{r}, a.VYR_STATE_ID)| NOT IN (SELECT {aj} VYR_DELETES_ROW_ID|,VYR_STATE_ID |" +
         " FROM {D} WHERE |" + deletes_where() + "DELETED_AT IN ({L}) |AND VYR_STATE_ID > 0)|" +
         "{?sl}{?src_bound} AND a|.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = :source_lineage_name AND "
         "SL.lineage_id <= :source_state_id |{bind_source}" +
         "{:} AND a|.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = {lname} AND SL.lineage_id <= {sid}|{/}" +
         "{:} AND a.VYR_STATE_ID IN ({L}) |{/}{/}" + "{?closed}) |{/}{alias}";
}

// The deletes table's derived table names no log file: a derived table cannot see the
// FROM items beside it, and the base branch's own log-file condition keeps its rows.
Steps normal_insert_steps() {
  const Steps deletes = "(SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID| FROM {D}| WHERE |";
  // The base branch does its anti-join as an outer join: b rows that find no deletion get a null
  // d.VYR_STATE_ID, and that test keeps them. The adds branch still uses NOT IN on the pair of row
  // id and state. The log file decides which opening SELECT and hint are written.
  return Steps("{?log}(SELECT /*+ USE_HASH (LF) USE_NL(b)*/ {:}(SELECT /*+  */ {/}") +
         "{list b} /* Wendal NORMAL_FILTER_INSERT */ |FROM {lf_from}" +
         "(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID| FROM {D}| WHERE |" + "DELETED_AT IN ({L})) d, |{T} b | WHERE |{lf_cond b} b.{r} = d.VYR_DELETES_ROW_ID(+) AND |" +
         "d.VYR_STATE_ID IS NULL |UNION ALL |SELECT {list a} FROM |{lf_from} {A} a | WHERE |{lf_cond a}" +
         " (a.{r},a.VYR_STATE_ID ) NOT IN |" + deletes + "{?log}LF.vyr_row_id = vyr_deletes_row_id AND |{/}" +
         "DELETED_AT IN ({L})) AND |a.VYR_STATE_ID IN ({L}) |) {alias}|";
}

Steps normal_insert_sl_join_steps() {
  // Same two branches as kind 4, with the keyset joined into both and the adds rows chosen through
  // the lineage table. The lineage name and state id of that join are written as numbers from the
  // select record, while the deletes still use the lineage text.
  return Steps("(SELECT /*+  */ {list b} /* Wendal NORMAL_FILTER_INSERT_SL_JOIN */ |FROM {lf_from}{ks_from}") +
         "(SELECT /*+ USE_HASH({d_bare}) */ VYR_DELETES_ROW_ID,VYR_STATE_ID| FROM {D}|" +
         " WHERE DELETED_AT IN ({L})) d, |{T} b |WHERE |{lf_cond b}{ks_cond b}" +
         " b.{r} = d.VYR_DELETES_ROW_ID(+) AND |d.VYR_STATE_ID IS NULL |UNION ALL |SELECT {list a} FROM |" +
         "{lf_from}{ks_from} {A} a,{admin}.state_lineages SL | WHERE |{lf_cond a}{ks_cond a}" +
         " (a.{r},a.VYR_STATE_ID ) NOT IN |(SELECT /*+ HASH_AJ */  VYR_DELETES_ROW_ID,VYR_STATE_ID| FROM {D}|" +
         " WHERE |{?log}LF.vyr_row_id = vyr_deletes_row_id AND |{/}DELETED_AT IN ({L})) AND |" +
         "a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = {lname} AND SL.lineage_id <= {sid} |) {alias}|";
}

// The difference kinds. Every step ends a line ("|") unless it is a lead-in the next
// piece continues; {slw X} is the lineage condition of text X on the alias SL.
const char kLfDeletes[] = "{?log}LF.vyr_row_id = vyr_deletes_row_id AND |{/}";

// " (asec.r,asec.VYR_STATE_ID) NOT IN (the deletions in X) ": the version is current.
// `tight` breaks the line before " WHERE " instead of after "FROM D ".
Steps current_in(const char* alias, const char* lineage, const char* hint, const char* tail, bool tight = false) {
  // The enclosing query must have the log file item in its FROM list when there is a log file,
  // because the subquery refers to LF. The tail is " AND " where another condition follows and
  // blank or empty where this one is the last. The state in the pair makes it test one version,
  // not the whole row.
  return Steps("(") + alias + ".{r}," + alias + ".VYR_STATE_ID) NOT IN |(SELECT " + hint +
         "VYR_DELETES_ROW_ID,VYR_STATE_ID |" + (tight ? "FROM {D}| WHERE |" : "FROM {D} |WHERE |") + kLfDeletes +
         "DELETED_AT IN ({" + lineage + "}))" + tail + "|";
}

Steps nochange_update_steps() {
  // Rows changed on the difference side and left alone by the source, in the source's version. If
  // state 9 on the difference side replaces base row 7, asec is (7,9), dsec holds 7 and the base
  // row is returned. The deletions are read DISTINCT, so a row replaced twice is joined once. The
  // parts under S add the source's own deletes and its adds branch; without them the base table
  // alone is read.
  const char* aj = "/*+ HASH_AJ */ ";
  return Steps("(SELECT {list b} /* Wendal DIFF_NOCHANGE_UPDATE */ |FROM {lf_from}") +
         "(SELECT DISTINCT VYR_DELETES_ROW_ID| FROM {D}| WHERE DELETED_AT IN ({LD})) dsec, |{A} asec, |{T} b |WHERE " +
         "{?S}b.{r} NOT IN |(SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID |FROM {D} |WHERE VYR_STATE_ID = 0 AND |" +
         kLfDeletes + "DELETED_AT IN ({L})) AND |{/}{lf_cond b} b.{r} = asec.{r} AND |asec.VYR_STATE_ID IN ({LX}) AND |" +
         "asec.{r} = dsec.VYR_DELETES_ROW_ID AND |" + current_in("asec", "LD", aj, " ") +
         "{?S} UNION ALL |SELECT {list a} FROM {lf_from}" +
         "(SELECT DISTINCT VYR_DELETES_ROW_ID |FROM {D}| WHERE DELETED_AT IN ({LD})) dsec, |{A} asec, |{A} a |" +
         "WHERE a.VYR_STATE_ID IN ({L}) AND |" + current_in("a", "L", aj, " AND ") +
         "{?LS}a.{r} NOT IN |(SELECT /*+ HASH_AJ */ DISTINCT VYR_DELETES_ROW_ID |FROM {D} dd |"
         "WHERE dd.DELETED_AT IN ({LS})) AND |{/}" +
         "{lf_cond a} a.{r} = asec.{r} AND |asec.VYR_STATE_ID IN ({LX}) AND |asec.{r} = dsec.VYR_DELETES_ROW_ID AND |" +
         current_in("asec", "LD", aj, " ") + "{/}) {alias}|";
}

Steps nochange_delete_steps() {
  // Rows that the difference side deleted and did not bring back. The outer join looks for an adds
  // version at or after the deletion: row 7 deleted at 9 with a new version at 9 finds one and is
  // dropped as an update, while row 8 deleted at 9 with none gets a null asec and stays. The parts
  // under LS also leave out rows the source itself deleted.
  const char* aj = "/*+ HASH_AJ */  ";
  return Steps("(SELECT |{list b} /* Wendal DIFF_NOCHANGE_DELETE */ |FROM {lf_from}") +
         "(SELECT /*+ USE_HASH({d_bare}) */  DISTINCT VYR_DELETES_ROW_ID,DELETED_AT | FROM {D} |"
         " WHERE DELETED_AT IN ({LX})) dsec, |(SELECT a.{r},a.VYR_STATE_ID |"
         " FROM {admin}.state_lineages SL,{A} a | WHERE VYR_STATE_ID = SL.lineage_id AND {slw LD}) asec, |{T} b |WHERE " +
         "{?S}b.{r} NOT IN |(SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID |FROM {D} |WHERE |" + kLfDeletes +
         "DELETED_AT IN ({L})) AND |{?LS}b.{r} NOT IN |(SELECT /*+ HASH_AJ */ DISTINCT VYR_DELETES_ROW_ID |FROM {D} |"
         "WHERE DELETED_AT IN ({LS})) AND |{/}{/}" +
         "{lf_cond b}b.{r} = dsec.VYR_DELETES_ROW_ID AND |dsec.VYR_DELETES_ROW_ID = asec.{r}(+) AND |"
         "dsec.DELETED_AT <= asec.VYR_STATE_ID(+) AND |asec.VYR_STATE_ID IS NULL |" +
         "{?S} UNION ALL |SELECT |{list a} FROM {lf_from}{admin}.state_lineages SL,{A} a,|"
         "(SELECT /*+ USE_HASH({d_bare}) */  DISTINCT VYR_DELETES_ROW_ID,DELETED_AT| FROM {D} |"
         " WHERE DELETED_AT IN ({LX})) dsec, |(SELECT {r},VYR_STATE_ID| FROM {admin}.state_lineages SL,{A}|"
         " WHERE VYR_STATE_ID = SL.lineage_id AND {slw LX}) asec |WHERE a.VYR_STATE_ID = SL.lineage_id AND {slw L} AND |" +
         current_in("a", "L", aj, " AND ", true) +
         "{?LS}a.{r} NOT IN |(SELECT /*+ HASH_AJ */  DISTINCT VYR_DELETES_ROW_ID |FROM {D}| "
         "WHERE DELETED_AT IN ({LS})) AND |{/}" +
         "{lf_cond a}a.{r} = dsec.VYR_DELETES_ROW_ID AND |dsec.VYR_DELETES_ROW_ID = asec.{r}(+) AND |"
         "dsec.DELETED_AT <= asec.VYR_STATE_ID(+) AND |asec.VYR_STATE_ID IS NULL |{/}) {alias}|";
}

Steps update_nochange_steps() {
  // Rows the source changed that still exist on the difference side, either in the base table or
  // as a current adds version. The deletes subquery d is not DISTINCT, so a row replaced at states
  // 5 and 8 matches twice; UNION removes the repeat, and without a difference state DISTINCT does.
  // Both compare whole rows, which Oracle cannot do for SDO_GEOMETRY objects, hence the shape
  // list.
  const char* aj = "/*+ HASH_AJ */  ";
  return Steps("(SELECT |{?!DS}DISTINCT |{/}{shape_list a} /* Wendal DIFF_UPDATE_NOCHANGE */ |FROM |{lf_from}") +
         " {T} b,|(SELECT VYR_DELETES_ROW_ID |FROM {D} |WHERE DELETED_AT IN ({L})) d, |{A} a |"
         "WHERE a.VYR_STATE_ID IN ({LS}) AND |{lf_cond a}a.{r} = d.VYR_DELETES_ROW_ID AND |" +
         current_in("a", "L", aj, " AND ") + "a.{r} = b.{r} |" +
         "{?DS} AND b.{r} NOT IN |(SELECT /*+ HASH_AJ */  VYR_DELETES_ROW_ID |FROM {D} |WHERE |" + kLfDeletes +
         "DELETED_AT IN ({LD})) | UNION |SELECT |{shape_list a} FROM {A} asec,|{lf_from}"
         "(SELECT VYR_DELETES_ROW_ID |FROM {D} |WHERE DELETED_AT IN ({L})) d, |{A} a |"
         "WHERE a.VYR_STATE_ID IN ({LS}) AND |{lf_cond a}a.{r} = d.VYR_DELETES_ROW_ID AND |" +
         current_in("a", "L", aj, " AND ") + "a.{r} = asec.{r} AND |asec.VYR_STATE_ID IN ({LD}) AND |" +
         current_in("asec", "LD", aj, " ") +
         "{?LX}AND asec.{r} NOT IN |(SELECT /*+ HASH_AJ */  VYR_DELETES_ROW_ID |FROM {D} |"
         "WHERE DELETED_AT IN ({LX})) |{/}{/}) {alias}|";
}

Steps update_update_steps() {
  // Rows changed on both sides, in the source's version. With adds (7,5) in the source part, (7,9)
  // in the difference part and base row 7 deleted by both lineages, a is (7,5) and asec is (7,9),
  // and (7,5) is returned. Requiring d and dsec keeps out rows that were merely inserted, since no
  // deletion names them.
  const char* aj = "/*+ HASH_AJ */  ";
  return Steps("(SELECT |{list a} /* Wendal DIFF_UPDATE_UPDATE */ | FROM |{lf_from}") +
         "(SELECT /*+ USE_HASH({d_bare}) */  DISTINCT VYR_DELETES_ROW_ID |FROM {D}| WHERE DELETED_AT IN ({L})) d,|"
         "(SELECT /*+ USE_HASH({d_bare}) */  DISTINCT VYR_DELETES_ROW_ID| FROM {D} |"
         "WHERE DELETED_AT IN ({LD})) dsec,|{A} a, |{A} asec |WHERE a.VYR_STATE_ID IN ({LS}) AND |{lf_cond a}"
         "a.{r} = d.VYR_DELETES_ROW_ID AND |" +
         current_in("a", "L", aj, " AND ") +
         "a.{r} = asec.{r} AND |asec.VYR_STATE_ID IN ({LX}) AND |asec.{r} = dsec.VYR_DELETES_ROW_ID AND |" +
         current_in("asec", "LD", aj, "") + ") {alias}|";
}

// The hint of kind 10, after its SELECT and in its deletes subqueries.
const char kUpdateDeleteHint[] = " /*+ LEADING USE_NL(SL,d) INDEX(SL LINEAGES_PK) */ ";

Steps update_delete_steps() {
  // Rows the source changed and the difference side deleted. The outer part finds the source's
  // current version of a replaced row; the IN subquery then keeps the row id only if the
  // difference part holds a deletion with no adds version at or after it.
  const Steps h = kUpdateDeleteHint;
  return "(SELECT " + h + "|{list a} /* Wendal DIFF_UPDATE_DELETE */ |FROM {lf_from} {A} a,{admin}.state_lineages SL, |" +
         "(SELECT " + h + " DISTINCT VYR_DELETES_ROW_ID| FROM {D} |WHERE DELETED_AT IN ({L})) d |" +
         "WHERE a.VYR_STATE_ID = SL.lineage_id AND {slw LS} AND |{lf_cond a} a.{r} = d.VYR_DELETES_ROW_ID AND |" +
         current_in("a", "L", "/*+ HASH_AJ */  ", " AND ") + "a.{r} IN (SELECT dsec.VYR_DELETES_ROW_ID |" +
         "FROM (SELECT " + h + " DISTINCT VYR_DELETES_ROW_ID,DELETED_AT | FROM {D} |" +
         " WHERE DELETED_AT IN ({LX})) dsec, |(SELECT a2.{r},a2.VYR_STATE_ID |"
         " FROM {A} a2, {admin}.state_lineages SL | WHERE a2.VYR_STATE_ID = SL.lineage_id AND {slw LX}) asec |"
         "WHERE dsec.VYR_DELETES_ROW_ID = asec.{r}(+) AND |dsec.DELETED_AT <= asec.VYR_STATE_ID(+) AND |"
         "asec.VYR_STATE_ID IS NULL) |) {alias}|";
}

// Kinds 11 and 15: the current version of a row whose version in the source part no
// deletion at or before it precedes (in the source lineage, or for 15 its part only).
Steps versioned_insert_steps(bool restore) {
  // An insert has no deletion at or before its first version. Row 7 added at state 5 finds no dsec
  // match and stays; row 8 replaced at state 5 has a deletion at 5, and since 5 >= 5 matches, the
  // IS NULL test drops it. Kind 15 looks for that deletion in the source part alone, so an older
  // deletion does not count and a restored row qualifies.
  return Steps("(SELECT /*+ USE_NL(a asec) USE_HASH(dsec) */ |{list a} /* Wendal ") +
         (restore ? "DIFF_INSERT_RESTORE" : "VERSION INSERT") +
         " */ |FROM {lf_from}{A} a,{admin}.state_lineages SL, |{A} asec, |"
         "(SELECT /*+ USE_NL({d_bare}) */  VYR_DELETES_ROW_ID,DELETED_AT| FROM {D} |WHERE DELETED_AT IN ({" +
         (restore ? "LS" : "L") + "})) dsec |WHERE a.VYR_STATE_ID = SL.lineage_id AND {slw L} AND |{lf_cond a}" +
         current_in("a", "L", "/*+ HASH_AJ */ ", " AND ") + "{?LX}a.{r} NOT IN |(SELECT " +
         (restore ? "/*+ HASH_AJ INDEX_DESC(SL LINEAGES_PK) */ " : "/*+ HASH_AJ */ ") +
         " DISTINCT {r} |FROM {admin}.state_lineages SL,{A} |WHERE VYR_STATE_ID = SL.lineage_id AND {slw LX}) AND |{/}"
         "a.{r} = asec.{r} AND |asec.VYR_STATE_ID IN ({LS}) AND |asec.{r} = dsec.VYR_DELETES_ROW_ID(+) AND |"
         "asec.VYR_STATE_ID >= dsec.DELETED_AT(+) AND |dsec.DELETED_AT IS NULL |) {alias}|";
}

// A version replaced in the source part counts only when it was made before that part:
// a row the source part inserted and then changed is an insert, not also an update.
Steps update_steps() {
  // With a source part of states 5 and 6, base row 7 replaced at 5 is deleted as state 0, which
  // lies outside the part, so it counts. Row 8 inserted at 5 and changed at 6 is deleted as state
  // 5, inside the part, so it does not.
  const Steps h = " /*+ LEADING USE_NL(SL,d) */ ";
  return "(SELECT " + h + "|{list a} /* Wendal DIFF_UPDATE */ |FROM {lf_from} {A} a,{admin}.state_lineages SL, |" +
         "(SELECT " + h + " DISTINCT VYR_DELETES_ROW_ID| FROM {D} |" +
         "WHERE DELETED_AT IN ({LS}) AND VYR_STATE_ID NOT IN ({LS})) d |" +
         "WHERE a.VYR_STATE_ID = SL.lineage_id AND {slw LS} AND |{lf_cond a} a.{r} = d.VYR_DELETES_ROW_ID AND |" +
         current_in("a", "LS", "/*+ HASH_AJ */  ", "") + ") {alias}|";
}

// An adds version deleted in the source part counts only for a row that existed before
// that part: a row the source part inserted and deleted again never was one there.
Steps delete_steps() {
  // Returns the version the deletion removed, found through the row id and state stored in the
  // deletes table; base rows carry state 0 there. If row 7 is replaced at 5 and deleted at 6, the
  // deletion of (7,0) finds adds version 5 and is discarded, while the deletion of (7,5) at 6
  // finds nothing later, so version 5 is returned from the adds table.
  return Steps("(SELECT |{list b} /* Wendal DIFF_DELETE */ |FROM {lf_from}{T} b |WHERE (b.{r},0) IN |") +
         "(SELECT dsec.VYR_DELETES_ROW_ID,dsec.VYR_STATE_ID |"
         "FROM (SELECT DISTINCT VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID | FROM {D} |"
         "WHERE DELETED_AT IN ({LS})) dsec,|(SELECT a2.{r},a2.VYR_STATE_ID |"
         " FROM {A} a2, {admin}.state_lineages SL | WHERE a2.VYR_STATE_ID = SL.lineage_id AND {slw LS}) asec |"
         "WHERE |{lf_cond b} dsec.VYR_DELETES_ROW_ID = asec.{r}(+) AND |dsec.DELETED_AT <= asec.VYR_STATE_ID(+) AND |"
         "asec.VYR_STATE_ID IS NULL) | UNION ALL |SELECT |{list a} FROM {lf_from}{A} a |"
         "WHERE (a.{r},a.VYR_STATE_ID) IN |(SELECT dsec.VYR_DELETES_ROW_ID,dsec.VYR_STATE_ID |"
         "FROM (SELECT DISTINCT VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID | FROM {D} |"
         "WHERE DELETED_AT IN ({LS})) dsec,|(SELECT {r},VYR_STATE_ID |FROM {A} |WHERE VYR_STATE_ID IN ({LS})) asec |"
         "WHERE |{lf_cond a} dsec.VYR_DELETES_ROW_ID = asec.{r}(+) AND |dsec.DELETED_AT <= asec.VYR_STATE_ID(+) AND |"
         "asec.VYR_STATE_ID IS NULL) |"
         " AND a.{r} IN (SELECT VYR_DELETES_ROW_ID FROM {D} |"
         "WHERE DELETED_AT IN ({LS}) AND VYR_STATE_ID NOT IN ({LS})) |) {alias}|";
}

Steps restore_steps() {
  // Rows gone in the past part that have a current version made in the source part. sec_view holds
  // the row ids whose past deletion had no adds version at or after it; a row deleted at 3 with a
  // version made at 5 in the source part is returned in version 5. Joining d also requires a
  // deletion of the row in the source lineage.
  return Steps("(SELECT  /*+ ALL_ROWS USE_HASH(a) */ |{list a} /* Wendal DIFF_RESTORE */ |FROM {lf_from}") +
         " {A} a,{admin}.state_lineages SL, |(SELECT  DISTINCT VYR_DELETES_ROW_ID| FROM {D} |"
         "WHERE DELETED_AT IN ({L})) d, |(SELECT  /*+ NO_MERGE(ASEC) NO_MERGE(DSEC) USE_HASH(ASEC) */ "
         "dsec.VYR_DELETES_ROW_ID |FROM (SELECT  /*+ LEADING USE_HASH(SL) */ a2.{r},a2.VYR_STATE_ID |"
         " FROM {admin}.state_lineages SL,{A} a2 | WHERE a2.VYR_STATE_ID = SL.lineage_id AND {slw LP}) asec, |"
         "(SELECT  DISTINCT VYR_DELETES_ROW_ID,DELETED_AT | FROM {D} | WHERE DELETED_AT IN ({LP})) dsec |"
         "WHERE dsec.VYR_DELETES_ROW_ID = asec.{r}(+) AND |dsec.DELETED_AT <= asec.VYR_STATE_ID(+) AND |"
         "asec.VYR_STATE_ID IS NULL) sec_view |WHERE a.VYR_STATE_ID = SL.lineage_id AND {slw LS} AND |{lf_cond a}"
         " a.{r} = d.VYR_DELETES_ROW_ID AND |" +
         current_in("a", "L", "/*+ HASH_AJ */  ", " AND ") + "a.{r} = sec_view.VYR_DELETES_ROW_ID |) {alias}|";
}

Steps no_rows_steps() {
  // Keeps the select list and FROM items of a real read, so the statement has a column layout,
  // while 1 = 2 rejects every row.
  return "(SELECT {list a} /* Wendal DIFF_RETURNS_NO_ROWS */ |FROM {lf_from}{A} a |WHERE {lf_cond a}1 = 2 |) {alias}|";
}

const vyr::common::VersionFilterPolicy& ora_filter_policy() {
  // The kinds table below stores c_str pointers into these strings. They are static and never
  // changed after construction, so the pointers stay valid for later calls.
  static const Steps standard = standard_steps(), insert = normal_insert_steps(),
                     sl_join = normal_insert_sl_join_steps();
  // The table below refers to these lists by position: d[0] is kind 6 and d[9] is kind 15, but
  // d[10] is kind 17, as kind 16 has no text. Insert or reorder entries here and there together.
  static const std::vector<Steps> d = {nochange_update_steps(),  nochange_delete_steps(), update_nochange_steps(),
                                       update_update_steps(),    update_delete_steps(),   versioned_insert_steps(false),
                                       update_steps(),           delete_steps(),          restore_steps(),
                                       versioned_insert_steps(true), no_rows_steps()};
  // The difference kinds log nothing.
  static const vyr::common::VersionFilterKind kinds[] = {
      {2, standard.c_str(), "S_make_standard_version_filter,SQL = %U\n", false},
      {3, standard.c_str(), "S_make_standard_version_filter,SQL = %U\n", false},
      {4, insert.c_str(), "S_make_normal_insert_filter,SQL = %U\n", false},
      {5, sl_join.c_str(), "S_make_normal_insert_sl_join_filter,SQL = %U\n", false},
      {6, d[0].c_str(), nullptr, false},
      {7, d[1].c_str(), nullptr, false},
      {8, d[2].c_str(), nullptr, false},
      {9, d[3].c_str(), nullptr, false},
      {10, d[4].c_str(), nullptr, false},
      {11, d[5].c_str(), nullptr, false},
      {12, d[6].c_str(), nullptr, false},
      {13, d[7].c_str(), nullptr, false},
      {14, d[8].c_str(), nullptr, false},
      {15, d[9].c_str(), nullptr, false},
      {17, d[10].c_str(), nullptr, false},
  };
  // The kind count comes from the array itself. Kinds 2 and 3 share one step list, and the sl
  // condition makes the difference between them while writing.
  static const vyr::common::VersionFilterPolicy policy{kinds, sizeof(kinds) / sizeof(kinds[0]), true, false};
  return policy;
}

// Supplies what the step lists name: piece writes a fragment into the text, and condition decides
// whether an optional part is written. Pieces for features the query does not use return 0 without
// writing, so one step list serves plain and restricted reads.
class OraPieces final : public vyr::common::VersionFilterPieces {
 public:
  // Holds a reference, so the VersionQuery has to outlive this object and be filled in before
  // writing starts.
  explicit OraPieces(VersionQuery& q) : q_(q) {}
  // The table a select list is written for, as the query's read describes it.
  OraVersionListTable list_table(const OraVersionedRead* rd) const {
    // With a null read the table is listed as a plain one: no layer, no large objects, no whole
    // objects.
    OraVersionListTable t;
    t.entry = q_.entry;
    t.table = q_.table;
    t.large_objects = rd && rd->large_objects;
    t.layer = rd ? rd->layer : nullptr;
    t.whole_objects = rd && rd->whole_objects;
    return t;
  }
  int piece(std::string_view name, std::string_view arg, SQL_STRING* s) override {
    // The argument is widened byte by byte, which fits the ASCII aliases in the step lists. For
    // slw the raw argument is used instead, as it names a lineage text.
    const U alias(arg.begin(), arg.end());
    OraVersionedRead* rd = q_.read;
    if (name == "list") {
      OraVersionListTable t = list_table(rd);
      // Column properties go to the select list for stream reads alone; another read passes null
      // even if it has some.
      t.properties = rd && rd->stream ? rd->properties : nullptr;
      // The shape a search tests comes along: the grid join's column, or an ST_Geometry
      // layer's own.
      const VYRWCHAR* extra = nullptr;
      if (const OraSpatialContext* sc = q_.grid ? q_.grid : q_.native)
        extra = sc->spatial_column && sc->spatial_column[0] ? sc->spatial_column : sc->layer->spatial_column;
      else if (t.layer && (t.layer->eflags & kQueryStGeometry) && S_is_layer_table(q_.inst, t))
        extra = t.layer->spatial_column;
      return S_make_select_list(q_.inst, t, alias.c_str(), q_.force_rowid, extra, rd ? rd->list_log : nullptr, s);
    }
    if (name == "lf_from") return q_.log ? S_make_logfile_from_item(q_.inst, rd, q_.log, s) : 0;
    if (name == "lf_cond") return q_.log ? S_make_logfile_condition(rd, q_.log, alias, s) : 0;
    if (name == "ks_from") return q_.keyset ? S_make_keyset_from_item(q_.inst, rd, s) : 0;
    if (name == "ks_cond") return q_.keyset ? S_make_keyset_condition(rd, alias, s) : 0;
    if (name == "id_from") return S_make_id_list_from_item(q_.inst, rd, s);
    if (name == "id_cond") return S_make_id_list_condition(q_.entry, alias, s);
    if (name == "xml_list") {
      // Columns are added with the comma in front because the piece follows the select list
      // directly. Both branches expand it, so the two sides of the UNION ALL keep the same number
      // of columns.
      if (!rd || !rd->xml_columns_listed) return 0;
      for (const OraVersionXmlColumn& x : rd->xml)
        if (xml_of_table(x, q_.name))
          if (int rc = db_sql_string_append_w(s, (u"," + alias + u"." + x.column).c_str())) return rc;
      return 0;
    }
    if (name == "xml_from" || name == "xml_cond") {
      bool wrote = false;
      int rc = name == "xml_from" ? S_make_xml_from_items(q_.inst, rd, q_.name, s, &wrote)
                                  : S_make_xml_conditions(q_.inst, rd, q_.name, alias, s, &wrote);
      // The separator depends on wrote: a table without matching XML columns would otherwise leave
      // a stray comma or AND in the statement.
      if (rc == 0 && wrote) rc = db_sql_string_append(s, name == "xml_from" ? "," : " AND ");
      return rc;
    }
    if (name == "shape_list") {
      // Rows compared by their attributes: an SDO_GEOMETRY layer's shapes compare as 1.
      const OraVersionListTable t = list_table(rd);
      const bool sdo = !q_.sdo_shape.empty();
      return S_make_select_list_with_shape(q_.inst, t, alias.c_str(), sdo, sdo ? q_.sdo_shape.c_str() : nullptr, s);
    }
    if (name == "grid_cols") return S_make_grid_columns(q_.grid, s);
    if (name == "grid_from") return db_sql_string_append_w(s, q_.grid_from.c_str());
    if (name == "grid_join") return S_make_spatial_join(q_.grid, alias, s);
    if (name == "native_join")
      return S_make_native_spatial_join(q_.inst, rd, q_.native, q_.log, q_.deletes, q_.entry->rowid_column, alias, s);
    if (name == "aj") {
      // The grid kinds of corners only read the deletes table by its indexes.
      const int32_t g = q_.grid ? q_.grid->grid_kind : 0;
      if (g != 10 && g != 11) return db_sql_string_append(s, "/*+ HASH_AJ */");
      // The index names are built from the bare deletes name by suffix. An archive read names the
      // _IDX1 index and leaves out the _PK hint.
      U hint = u"/*+ HASH_AJ INDEX(" + q_.deletes + u" " + q_.deletes_bare + u"_IDX1) ";
      if (!q_.archive) hint += u"INDEX(" + q_.deletes + u" " + q_.deletes_bare + u"_PK) ";
      return db_sql_string_append_w(s, (hint + u"*/").c_str());
    }
    if (name == "slw") return sl_condition(arg, s);
    if (name == "admin") return db_sql_string_append_w(s, q_.admin.c_str());
    if (name == "d_bare") return db_sql_string_append_w(s, q_.deletes_bare.c_str());
    if (name == "lname") return db_sql_string_append_w(s, vq_decimal(q_.ss->lineage_name).c_str());
    if (name == "sid") return db_sql_string_append_w(s, vq_decimal(q_.ss->state_id).c_str());
    if (name == "bind_source") {
      // Writes no text. The step list reaches this piece in the part that has just written the
      // source lineage placeholders, so the mark is set exactly when they are present.
      if (rd) rd->source_lineage_bound = true;
      return 0;
    }
    // A step list naming a piece unknown here makes the generation fail instead of leaving a hole
    // in the SQL.
    return QO_INVALID_PARAM_VALUE;
  }
  bool condition(std::string_view name) override {
    const OraVersionedRead* rd = q_.read;
    const bool id_list = rd && rd->id_list;
    if (name == "log") return q_.log != nullptr;
    if (name == "idlist") return id_list;
    // The adds branch of a native search names SL in its own conditions.
    if (name == "sl") return q_.ss->filter_type == 3 || id_list || q_.native;
    if (name == "native") return q_.native != nullptr;
    if (name == "src_bound") {
      // Both placeholders must appear in the lineage text before the adds branch reuses them;
      // otherwise it writes the lineage name and state id as numbers. A missing text counts as
      // empty and gives the numeric form.
      const std::u16string_view src = q_.ss->lineage_text ? q_.ss->lineage_text : u"";
      return src.find(u":source_state_id") != src.npos && src.find(u":source_lineage_name") != src.npos;
    }
    if (name == "closed") return !q_.open_ended;
    if (name == "grid") return q_.grid != nullptr;
    return false;
  }
  void count(const VYRWCHAR*) override {}

 private:
  // The condition of lineage text `which` on the lineage table's alias SL: the text's
  // own condition after its WHERE, its alias l renamed, so that the values (inline or
  // bound) are those the text carries.
  int sl_condition(std::string_view which, SQL_STRING* s) {
    const VYRWCHAR* text = which == "L"    ? q_.ss->lineage_text
                           : which == "LD" ? q_.ss->difference_lineage_text
                           : which == "LS" ? q_.ss->source_only_text
                           : which == "LX" ? q_.ss->difference_only_text
                           : which == "LP" ? q_.ss->past_text
                                           : nullptr;
    // A text the record does not carry, or one without a WHERE, stops the generation, since the
    // lineage join would otherwise have no condition.
    if (!text) return QO_INVALID_PARAM_VALUE;
    U t(text);
    const size_t where = t.find(u"WHERE ");
    if (where == U::npos) return QO_INVALID_PARAM_VALUE;
    // Drops everything up to the first "WHERE "; the 6 is the length of that word and its blank.
    t.erase(0, where + 6);
    // For example, "l.lineage_name = 4 AND l.lineage_id <= 9" becomes "SL.lineage_name = 4 AND
    // SL.lineage_id <= 9". The search is case sensitive, so an alias already renamed is not found
    // again, and moving on by 3 steps over "SL.". A letter, digit, underscore or dot in front
    // means that the l ends a longer name, which is left alone.
    for (size_t at = t.find(u"l.lineage_"); at != U::npos; at = t.find(u"l.lineage_", at + 3)) {
      const char16_t before = at ? t[at - 1] : u' ';
      if (before == u'_' || (before >= u'a' && before <= u'z') || (before >= u'A' && before <= u'Z') ||
          (before >= u'0' && before <= u'9') || before == u'.')
        continue;
      t.replace(at, 1, u"SL");
    }
    return db_sql_string_append_w(s, t.c_str());
  }

  VersionQuery& q_;
};

// Whether the lineage texts the kind needs are there: a difference kind without one
// would write part of a statement (the caller reads such a pair as kind 17).
bool version_query_texts_present(const DB_STATE_SELECT& ss) {
  // An empty text counts as missing, just like a null one.
  const auto has = [](const VYRWCHAR* t) { return t && t[0]; };
  const bool L = has(ss.lineage_text), LD = has(ss.difference_lineage_text), LS = has(ss.source_only_text),
             LX = has(ss.difference_only_text), LP = has(ss.past_text);
  // These mirror the optional parts of the step lists. Kinds 6 and 7 use the source lineage only
  // in their parts for a nonzero state, and kind 8 uses the difference lineage only when there is
  // a difference state, so the text is required in just those cases.
  const bool S = ss.state_id != 0, DS = ss.difference_state_id != 0;
  switch (ss.filter_type) {
    case 6: case 7: return LD && LX && (!S || L);
    case 8: return L && LS && (!DS || LD);
    case 9: return L && LD && LS && LX;
    case 10: return L && LS && LX;
    case 11: case 15: return L && LS;
    case 12: case 13: return LS;
    case 14: return L && LS && LP;
    default: return true;
  }
}

// One table entry's read into `s` by the kind's step list.
int version_query_generate(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* ss,
                           const OraSpatialContext* spatial, const VYRWCHAR* table, const VYRWCHAR* default_owner,
                           int32_t index, bool force_rowid, SQL_STRING* s, bool archive = false) {
  const int32_t kind = ss->filter_type;
  // Kinds run from 2 to 17 without 16. A number outside that is a bad parameter, while a valid
  // number with no step list in the policy is reported as not available.
  if (kind < 2 || kind > 17 || kind == 16) return QO_INVALID_PARAM_VALUE;
  if (!vyr::common::db_version_filter_known(ora_filter_policy(), kind)) return QO_OPERATION_NOT_AVAILABLE;
  // The index is checked before the table entry is taken from the array; nothing has been appended
  // to the buffer when one of these checks fails.
  if (!ss->tables || index < 0 || index >= ss->table_count || !table) return QO_INVALID_PARAM_VALUE;
  if (!version_query_texts_present(*ss)) return QO_INVALID_PARAM_VALUE;
  // Only the standard view joins the spatial search's candidates.
  const OraSpatialContext* grid = kind == 2 || kind == 3 ? spatial : nullptr;
  if (grid) {
    const int32_t g = grid->grid_kind;
    if (g != 3 && g != 4 && g != 10 && g != 11) return QO_INVALID_FETCH_KIND;
    if (!grid->layer) return QO_INVALID_POINTER;
  }
  VersionQuery q;
  q.archive = archive;
  q.inst = inst;
  q.read = read;
  q.ss = ss;
  q.entry = &ss->tables[index];
  q.table = table;
  q.force_rowid = force_rowid;
  // The owner given by the caller, or else the connected user, applies when the table name has
  // none of its own. The adds and deletes names are then built from the registration id and that
  // owner without quotes.
  const U owner = default_owner && default_owner[0] ? U(default_owner) : db_connected_user(inst);
  if (int rc = db_parse_table_name(table, owner, &q.name)) return rc;
  const U bare_owner = db_strip_identifier_quotes(q.name.owner);
  q.adds = db_make_adds_table_name(q.entry->registration_id, bare_owner.c_str());
  q.deletes = db_make_deletes_table_name(q.entry->registration_id, bare_owner.c_str());
  q.deletes_bare = db_make_deletes_table_name(q.entry->registration_id, nullptr);
  q.admin = inst->admin_schema;
  // A log file of another registration is left aside, and this table is then read without that
  // restriction. That lets one select record with several tables carry a single log file.
  if (ss->log && ss->log->registration_id == q.entry->registration_id) q.log = ss->log;
  // The keyset belongs to one table of the record, so the others are written without it even when
  // they share the same read.
  q.keyset = read && read->keyset_table_index == index && !read->keyset_key_column.empty();
  if (kind == 8)
    if (int rc = update_nochange_shape(inst, q.name, &q.sdo_shape)) return rc;
  // Left open only when no stream reads it; a stream's spatial reads, the other open
  // ones, are not built here.
  q.open_ended = read && !read->stream && read->open_ended;
  // Native layers search their own shape column and need no grid table; the others get the derived
  // table of grid candidates, built once and written into both branches.
  if (grid && (grid->layer->eflags & kNativeShapeStorage)) {
    q.native = grid;
  } else if (grid) {
    int32_t markers = 0;
    if (int rc = db_spatial_filter_from_item(*grid->layer, grid->grid_kind, grid->envelope_order, false, &q.grid_from,
                                             &markers))
      return rc;
    q.grid = grid;
    // Both branches name the same placeholders: bound once by name.
    if (read) read->grid_markers = markers;
  }
  // The names are pointers into q and the entry, so q must not be changed between here and the end
  // of the write.
  const vyr::common::VersionFilterNames names{table, q.adds.c_str(), q.deletes.c_str(), u"", q.entry->rowid_column,
                                              q.entry->alias};
  OraPieces pieces(q);
  return vyr::common::db_version_filter_write(ora_filter_policy(), pieces, names, *ss, s, inst->common.log);
}

// The buffer of a generation: the caller's string, a growing one or the caller's fixed
// buffer; the growing text goes back through *text after a failure too.
int version_query_buffer(int64_t length, VYRWCHAR** text, SQL_STRING* acc, int (*run)(void*, SQL_STRING*), void* arg) {
  // An accumulator takes precedence, and length and text are then ignored. It is appended to, not
  // reset, so the SQL can follow text the caller already has there.
  if (acc) return run(arg, acc);
  if (!text) return QO_INVALID_POINTER;
  SQL_STRING own;
  if (length >= 1) {
    if (!*text) return QO_INVALID_POINTER;
    // The length counts 16-bit characters and is doubled for the buffer size: 4096 characters
    // become 8192 bytes. The first character is cleared so that a failure before any append leaves
    // an empty string.
    db_sql_string_init_fixed(&own, *text, uint64_t(length) * 2);
    (*text)[0] = 0;
    return run(arg, &own);
  }
  // The growing buffer is handed over even when the generation failed, so the caller has to
  // release it in either case.
  db_sql_string_init(&own);
  const int rc = run(arg, &own);
  *text = own.text;
  return rc;
}

// Carries the arguments through the untyped callback pointer. It sits on the caller's stack, which
// is enough because version_query_buffer runs the callback before it returns.
struct VersionQueryCall {
  DB_INSTANCE* inst;
  OraVersionedRead* read;
  const DB_STATE_SELECT* ss;
  const OraSpatialContext* spatial;
  const VYRWCHAR* table;
  const VYRWCHAR* owner;
  int32_t index;
  bool force_rowid;
  bool archive = false;
};
int run_call(void* arg, SQL_STRING* s) {
  const VersionQueryCall& c = *static_cast<const VersionQueryCall*>(arg);
  return version_query_generate(c.inst, c.read, c.ss, c.spatial, c.table, c.owner, c.index, c.force_rowid, s,
                                c.archive);
}

}  // namespace

namespace {

// A kind's generator on its own: the record read as that kind.
int generate_kind(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select, int32_t kind,
                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  if (!inst || !select || !s) return QO_INVALID_POINTER;
  // A copy of the record gets the requested kind, so the caller's own filter_type stays as it was.
  // The copy is shallow: tables, texts and log file are still the caller's.
  DB_STATE_SELECT as_kind = *select;
  as_kind.filter_type = kind;
  // No spatial context is passed and the row id is not forced, so a standard view made this way
  // has no grid or native search in it.
  return version_query_generate(inst, read, &as_kind, nullptr, table, owner, index, false, s);
}

}  // namespace

int S_make_standard_version_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                   const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, bool sl_join,
                                   SQL_STRING* s) {
  // Kind 3 joins the adds rows to the lineage table, kind 2 lists the lineage's states in a
  // subquery.
  return generate_kind(inst, read, select, sl_join ? 3 : 2, table, owner, index, s);
}

int S_make_normal_insert_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 4, table, owner, index, s);
}

int S_make_normal_insert_sl_join_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                        const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 5, table, owner, index, s);
}

int S_make_nochange_update_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 6, table, owner, index, s);
}

int S_make_nochange_delete_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 7, table, owner, index, s);
}

int S_make_update_nochange_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 8, table, owner, index, s);
}

int S_make_update_update_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 9, table, owner, index, s);
}

int S_make_update_delete_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 10, table, owner, index, s);
}

int S_make_versioned_insert_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                   const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 11, table, owner, index, s);
}

int S_make_delete_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                         const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 13, table, owner, index, s);
}

int S_make_restore_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                          const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 14, table, owner, index, s);
}

int S_make_versioned_insert_restore_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                           const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 15, table, owner, index, s);
}

// Gives callers a statement with the table's columns and no rows, for instance for a pair of
// states whose difference texts are missing.
int S_make_returns_no_rows_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, SQL_STRING* s) {
  return generate_kind(inst, read, select, 17, table, owner, index, s);
}

int S_make_update_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                         const VYRWCHAR* table, const VYRWCHAR* owner, int32_t index, int32_t column_forcing,
                         SQL_STRING* s) {
  if (!inst || !select || !s) return QO_INVALID_POINTER;
  DB_STATE_SELECT as_kind = *select;
  // Does the work of generate_kind itself because the forcing flag has to reach the select list,
  // which the shared helper sets to false.
  as_kind.filter_type = 12;
  return version_query_generate(inst, read, &as_kind, nullptr, table, owner, index, column_forcing != 0, s);
}

int S_make_archive_version_filter(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                  const OraSpatialContext* spatial, const VYRWCHAR* table, const VYRWCHAR* owner,
                                  int32_t index, SQL_STRING* s) {
  // Reads the record with the kind it already has and forces the row id into the lists. inst and
  // select must not be null here, since they are passed on without a check.
  return version_query_generate(inst, read, select, spatial, table, owner, index, true, s, true);
}

// The SQL goes to acc if given, otherwise into the caller's buffer of length characters, or with a
// length below 1 into a new buffer returned through text. In the last case the caller owns the
// buffer.
int db_state_select_generate_sql(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                 const OraSpatialContext* spatial, const VYRWCHAR* table,
                                 const VYRWCHAR* default_owner, int32_t table_index, int64_t length, VYRWCHAR** text,
                                 int32_t column_forcing, SQL_STRING* acc) {
  if (!inst || !select) return QO_INVALID_POINTER;
  // Only the update difference hands the forcing to its lists.
  // A stream's array fetch selects the state id when the table's columns hold it.
  if (read && read->stream && read->properties) S_check_for_vyr_state_id(inst, read->properties, select, table_index);
  VersionQueryCall c{inst, read, select, spatial, table, default_owner, table_index,
                     select->filter_type == 12 && column_forcing};
  return version_query_buffer(length, text, acc, run_call, &c);
}

int db_state_select_generate_archive_sql(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                         const OraSpatialContext* spatial, const VYRWCHAR* table,
                                         const VYRWCHAR* default_owner, int32_t table_index, int64_t length,
                                         VYRWCHAR** text, SQL_STRING* acc) {
  if (!inst || !select) return QO_INVALID_POINTER;
  // The archive form exists for the plain standard view; kind 3 is refused too, although it shares
  // the step list.
  if (select->filter_type != 2) return QO_INVALID_PARAM_VALUE;
  // The two flags at the end force the row id into the lists and leave out the primary key index
  // hint on the deletes table.
  VersionQueryCall c{inst, read, select, spatial, table, default_owner, table_index, true, true};
  return version_query_buffer(length, text, acc, run_call, &c);
}

// Returns the size in characters including the terminator, found by generating the text and
// measuring it. Errors are not reported: the result then reflects whatever text was written before
// the failure.
int64_t db_state_select_get_sql_size(DB_INSTANCE* inst, OraVersionedRead* read, const DB_STATE_SELECT* select,
                                     const OraSpatialContext* spatial, const VYRWCHAR* table,
                                     const VYRWCHAR* default_owner, int32_t table_index) {
  int64_t size = 1;
  if (inst && select) {
    // A probe's binds are not the caller's: the marks of the real generation count.
    OraVersionedRead probe = read ? *read : OraVersionedRead{};
    // Passing null on when the caller has no read keeps the generated text the same, since a null
    // read and an empty one are not treated alike everywhere.
    OraVersionedRead* p = read ? &probe : nullptr;
    U fixed(4096, u'\0');
    VYRWCHAR* text = fixed.data();
    // Most of the cost is one generation into a local buffer of 4096 characters; only a text that
    // does not fit leads to a second run with a growing buffer.
    int rc = db_state_select_generate_sql(inst, p, select, spatial, table, default_owner, table_index, 4096, &text, 0,
                                          nullptr);
    if (rc == QO_SQL_BUFFER_FULL) {
      VYRWCHAR* grown = nullptr;
      db_state_select_generate_sql(inst, p, select, spatial, table, default_owner, table_index, 0, &grown, 0, nullptr);
      size = int64_t(grown ? std::u16string_view(grown).size() : 0) + 1;
      // The grown buffer belongs to this function, also after a failed run, and free accepts null
      // if none was allocated.
      std::free(grown);
    } else {
      size = int64_t(std::u16string_view(fixed.c_str()).size()) + 1;
    }
  }
  // select is tested again because the block above is also skipped for a null inst, so this
  // addition applies even when no text was measured.
  if (select && select->state_id == 0) size += 828;
  return size;
}

// Answers from the kind and the state alone, without generating the SQL. A null record gives 0.
int32_t db_state_select_has_set_operator(const DB_STATE_SELECT* select, VYR_ERRLOG* log) {
  if (!select) return 0;
  switch (select->filter_type) {
    case 2: case 3: case 4: case 5: case 8: case 9: case 13: return 1;
    // With state 0 these kinds read the base table alone; the adds branch and its UNION ALL are
    // written for a nonzero state.
    case 6: case 7: return select->state_id != 0 ? 1 : 0;
    case 0: case 1: case 10: case 11: case 12: case 14: case 15: case 17: return 0;
    default:
      // Kind 16 and numbers outside the known range end up here: they are logged and answered with
      // 1, so a caller treats the text as if it had a set operator.
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Unknown filter type %d encountered in db_state_select_has_set_operator().\n",
                       int(select->filter_type));
      return 1;
  }
}

}  // namespace vyr::ora
