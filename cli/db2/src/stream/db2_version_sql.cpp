// The versioned SELECT on DB2. The base table holds state 0's rows, A<n> the row
// versions later states wrote (VYR_STATE_ID the writing state), D<n> the versions later
// states deleted (DELETED_AT the deleting state): a version of the table is the adds rows
// of its lineage's states that no state of the lineage deleted, and the base rows no
// state of the lineage deleted. The lineage is the connection's source predicate, in
// marker form wherever the source lineage text carries markers.
#include "stream/db2_version_sql.h"

#include <new>
#include <string>
#include <string_view>

#include "catalog/db2_spatial_tail.h"
#include "catalog/db2_names.h"
#include "connection/db2_param_groups.h"
#include "stream/db2_layer_query.h"
#include "stream/db2_lineage_texts.h"
#include "stream/db2_version_xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_files.h"
#include "vyr/common/version_filters.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace vyr::db2 {

namespace version_sql {
namespace {

using U = std::u16string;

// Types 2 and 4 share kNormalSteps. They part only in the select list, where type 4 does not get
// the shape column appended when the caller left it out.
constexpr int32_t kNormalFilter = 2;
constexpr int32_t kNormalFilterInsert = 4;
// With this bit set in a log file's flags, its row ids are matched against the log file's own
// column_name instead of the table's row id column.
constexpr int32_t kLogOwnColumn = 0x80;

// The normal filter: the log-file form where the state select's log file is this
// table's, else the plain form.
constexpr const char kNormalSteps[] =
    "{?lf}"
    "(SELECT {cols a}FROM {LF}{KS}{XJ}{A} a {XO a}WHERE {LFc0 a} AND {KSc0 a}|"
    "EXISTS (SELECT * FROM VYR.state_lineages SL WHERE a.VYR_STATE_ID = SL.lineage_id AND {SL1} ) AND NOT EXISTS ( "
    "SELECT * FROM VYR.state_lineages SL,{D} d WHERE d.DELETED_AT = SL.lineage_id AND {SL1} AND a.VYR_STATE_ID = "
    "d.VYR_STATE_ID AND a.{r} = d.VYR_DELETES_ROW_ID  ) {XW}{ENV a}|"
    "UNION ALL SELECT {cols b}FROM {LF}{KS}{XJ}{T} b {XO b}WHERE NOT EXISTS (SELECT * FROM VYR.state_lineages SL,{D} d "
    "WHERE d.DELETED_AT = SL.lineage_id AND {SL1} AND b.{r} = d.VYR_DELETES_ROW_ID ) {XW}{LFc b}{KSc b}{ENV b}|"
    ") {alias}"
    "{:}"
    "(SELECT {cols a}FROM {XJ}{A} a {XO a}WHERE (a.{r}, a.VYR_STATE_ID) IN |"
    "(SELECT a.{r}, a.VYR_STATE_ID FROM {KS}VYR.state_lineages SL,{A} a WHERE a.VYR_STATE_ID = SL.lineage_id AND "
    "{SL1} {KSc a}|"
    " ) AND NOT EXISTS ( SELECT d.VYR_DELETES_ROW_ID,d.VYR_STATE_ID  FROM VYR.state_lineages SL,{D} d WHERE "
    "d.DELETED_AT = SL.lineage_id AND {SL1} AND a.VYR_STATE_ID = d.VYR_STATE_ID AND a.{r} = d.VYR_DELETES_ROW_ID  ) "
    "{XW}{ENV a}|"
    "UNION ALL SELECT {cols b}FROM {KS}{XJ}{T} b {XO b}WHERE  NOT EXISTS (SELECT d.VYR_DELETES_ROW_ID  FROM "
    "VYR.state_lineages SL,{D} d  WHERE d.DELETED_AT = SL.lineage_id AND {SL1} AND 0 = d.VYR_STATE_ID AND b.{r} = "
    "d.VYR_DELETES_ROW_ID ) {XW}{KSc b}{ENV b}|"
    ") {alias}"
    "{/}";

// The difference kinds, each comparing the source state's version with the difference
// state's: L0 and L1 their lineages, L3 and L2 their parts after the common ancestor, L4
// a past segment; SL 3, 4 and 5 the connection's predicates of those parts.
constexpr const char kDiffNoChangeUpdate[] =
    "( SELECT {cols b}FROM {LF}{T} b WHERE {?S}b.{r} NOT IN (SELECT VYR_DELETES_ROW_ID FROM {D} WHERE VYR_STATE_ID = 0 "
    "AND EXISTS ({L 0} AND DELETED_AT= l.lineage_id)) AND {/}b.{r} in (select asec.{r} FROM {A} asec WHERE EXISTS "
    "({L 2} AND asec.VYR_STATE_ID= l.lineage_id) AND EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} d WHERE EXISTS ({L 1} "
    "AND DELETED_AT= l.lineage_id) AND asec.{r} = d.VYR_DELETES_ROW_ID ) AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID FROM "
    "{D} dd WHERE EXISTS ({L 1} AND DELETED_AT= l.lineage_id) AND asec.{r} = dd.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID "
    "= dd.VYR_STATE_ID) ) {LFc b}{ENV b}|"
    "{?S}UNION ALL SELECT {cols a}FROM {LF}{A} a WHERE EXISTS ({L 0} AND a.VYR_STATE_ID= l.lineage_id) AND NOT EXISTS "
    "(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} dd WHERE EXISTS ({L 0} AND DELETED_AT= l.lineage_id) AND a.{r} = "
    "VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = dd.VYR_STATE_ID) AND {?LS}a.{r} NOT IN (SELECT DISTINCT VYR_DELETES_ROW_ID "
    "FROM {D} dd WHERE EXISTS ({L 3} AND dd.DELETED_AT= l.lineage_id)) AND {/}a.{r} in (select asec.{r} FROM {A} asec "
    "WHERE EXISTS ({L 2} AND asec.VYR_STATE_ID= l.lineage_id) AND EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} d WHERE "
    "EXISTS ({L 1} AND DELETED_AT= l.lineage_id) AND asec.{r} = d.VYR_DELETES_ROW_ID ) AND NOT EXISTS (SELECT "
    "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} dd WHERE EXISTS ({L 1} AND DELETED_AT= l.lineage_id) AND asec.{r} = "
    "dd.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID = dd.VYR_STATE_ID) ) {LFc a}{ENV a}|{/}"
    ") {alias}";

// Rows the source still sees and the difference state's part deleted for good. An update leaves a
// D row and an A row of the same state, so a D row counts as a deletion only when the part has no
// version at or after it. Updated in state 7: DELETED_AT 7 <= VYR_STATE_ID 7 finds the new version
// and the row is left out. Deleted in state 9 after that: no version has a state of 9 or more, so
// the row is returned.
constexpr const char kDiffNoChangeDelete[] =
    "( SELECT {cols b}FROM {LF}{T} b WHERE {?S}NOT EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} WHERE VYR_STATE_ID = 0 "
    "AND b.{r} = VYR_DELETES_ROW_ID AND EXISTS ({L 0} AND DELETED_AT= l.lineage_id)) AND {?LS}NOT EXISTS (SELECT "
    "DISTINCT VYR_DELETES_ROW_ID FROM {D} dd WHERE dd.VYR_STATE_ID = 0 AND b.{r} = dd.VYR_DELETES_ROW_ID AND EXISTS "
    "({L 3} AND dd.DELETED_AT= l.lineage_id)) AND {/}{/}EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} dsec WHERE b.{r} = "
    "VYR_DELETES_ROW_ID AND EXISTS ({L 2} AND DELETED_AT= l.lineage_id) AND NOT EXISTS (SELECT {r}, VYR_STATE_ID FROM "
    "{A} asec WHERE EXISTS ({L 2} AND VYR_STATE_ID= l.lineage_id) AND dsec.VYR_DELETES_ROW_ID = asec.{r} AND "
    "dsec.DELETED_AT <= asec.VYR_STATE_ID ) ) {LFc b}{ENV b}|"
    "{?S}UNION ALL SELECT {cols a}FROM {LF}{A} a WHERE EXISTS ({L 0} AND a.VYR_STATE_ID= l.lineage_id) AND NOT EXISTS "
    "(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} d WHERE EXISTS ({L 0} AND DELETED_AT= l.lineage_id) AND a.{r} = "
    "d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) AND {?LS}NOT EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} "
    "dd WHERE a.{r} = dd.VYR_DELETES_ROW_ID AND EXISTS ({L 3} AND dd.DELETED_AT= l.lineage_id)) AND {/}EXISTS (SELECT "
    "VYR_DELETES_ROW_ID FROM {D} dsec WHERE a.{r} = dsec.VYR_DELETES_ROW_ID AND EXISTS ({L 2} AND DELETED_AT= "
    "l.lineage_id) AND NOT EXISTS (SELECT {r},VYR_STATE_ID FROM {A} asec WHERE EXISTS ({L 2} AND VYR_STATE_ID= "
    "l.lineage_id) AND dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID ) ) {LFc a}{ENV a}|"
    "{/}){alias}";

// Versions written in the source's part that replaced an older version and are still current, for
// rows the difference state can see. The first EXISTS wants some D row for the row id, and the NOT
// EXISTS inside it wants none for this very version. The closing pair of EXISTS looks for the row
// on the other side, in the base table or among its adds, and the brackets around the OR keep the
// conditions after it applying to both.
constexpr const char kDiffUpdateNoChange[] =
    "( SELECT {cols a}FROM {LF}{A} a WHERE a.VYR_STATE_ID IN ({L 3}) AND EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} d "
    "WHERE EXISTS ({L 0} AND d.DELETED_AT= l.lineage_id) AND a.{r} = d.VYR_DELETES_ROW_ID AND NOT EXISTS (SELECT "
    "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} dd WHERE EXISTS ({L 0} AND DELETED_AT= l.lineage_id) AND a.{r} = "
    "dd.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = dd.VYR_STATE_ID ) ) AND (EXISTS ( SELECT bsec.{r} FROM {T} bsec WHERE "
    "a.{r} = bsec.{r} {?DS}AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} WHERE EXISTS ({L 1} AND DELETED_AT= "
    "l.lineage_id) AND bsec.{r} = VYR_DELETES_ROW_ID) {?LX}AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} dd WHERE "
    "dd.VYR_STATE_ID = 0 AND EXISTS ({L 2} AND dd.DELETED_AT= l.lineage_id) AND bsec.{r} = dd.VYR_DELETES_ROW_ID)"
    "{/}{/}) {?DS}OR EXISTS ( SELECT asec.{r} FROM {A} asec WHERE a.{r} = asec.{r} AND EXISTS ({L 1} AND "
    "asec.VYR_STATE_ID= l.lineage_id) AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} dd WHERE EXISTS "
    "({L 1} AND DELETED_AT= l.lineage_id) AND asec.{r}= dd.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID= dd.VYR_STATE_ID ) "
    "{?LX}AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} dd WHERE EXISTS ({L 2} AND dd.DELETED_AT= l.lineage_id) "
    "AND asec.{r}= dd.VYR_DELETES_ROW_ID){/}){/}) {LFc a}{ENV a} ) {alias}";

// Rows changed on both sides: each part holds a version that its own lineage has not deleted, and
// each lineage has a D row showing that an earlier version was replaced. The columns come from the
// source's version; the other side is only tested for.
constexpr const char kDiffUpdateUpdate[] =
    "( SELECT {cols a}FROM {LF}{A} a WHERE a.VYR_STATE_ID IN ({L 3}) AND EXISTS (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID "
    "FROM {D} d WHERE d.DELETED_AT IN ({L 0}) AND a.{r} = d.VYR_DELETES_ROW_ID) AND NOT EXISTS (SELECT "
    "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} d WHERE DELETED_AT IN ({L 0}) AND a.{r} = d.VYR_DELETES_ROW_ID AND "
    "a.VYR_STATE_ID = d.VYR_STATE_ID) AND EXISTS (SELECT asec.{r} FROM {D} dsec, {A} asec WHERE a.{r} = asec.{r} AND "
    "dsec.DELETED_AT IN ({L 1}) AND asec.VYR_STATE_ID IN ({L 2}) AND asec.{r} = dsec.VYR_DELETES_ROW_ID AND NOT EXISTS "
    "(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} d WHERE d.DELETED_AT IN ({L 1}) AND asec.{r} = "
    "d.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID = d.VYR_STATE_ID)) {LFc a}{ENV a} ) {alias}";

// Rows the source's part updated and the difference state's part deleted. The left join with "IS
// NULL" keeps a D row only when that part wrote no version at or after DELETED_AT, which is what
// tells a deletion from an update.
constexpr const char kDiffUpdateDelete[] =
    "( SELECT {cols a}FROM {LF}{A} a WHERE EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} d WHERE DELETED_AT IN ({L 0}) AND "
    "a.{r} = d.VYR_DELETES_ROW_ID) AND a.VYR_STATE_ID IN ({L 3}) AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID "
    "FROM {D} d WHERE DELETED_AT IN ({L 0}) AND a.{r} = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) AND "
    "EXISTS (SELECT dsec.VYR_DELETES_ROW_ID FROM (SELECT DISTINCT VYR_DELETES_ROW_ID,DELETED_AT FROM {D} WHERE "
    "DELETED_AT IN ({L 2})) dsec LEFT OUTER JOIN (SELECT {r},VYR_STATE_ID FROM {A} WHERE VYR_STATE_ID IN ({L 2})) asec "
    "ON (dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID ) WHERE asec.VYR_STATE_ID IS NULL "
    "AND a.{r} = dsec.VYR_DELETES_ROW_ID) {LFc a}{ENV a} ) {alias}";

// Rows first written in the source's part, returned in their current version. asec is a version
// from the part with no deletion of its row at or before its state, and a is the version the whole
// lineage sees. Inserted in state 5 and updated in state 7: version 5 passes because 5 >= 7 is
// false, and a is version 7. A base row updated in state 7 fails, because its version 7 meets
// DELETED_AT 7.
constexpr const char kVersionInsert[] =
    "( SELECT {cols a}FROM {LF}VYR.state_lineages SL, {A} a, {A} asec LEFT OUTER JOIN (SELECT "
    "VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT FROM {D} WHERE DELETED_AT IN ({L 0})) dsec ON (asec.{r} = "
    "dsec.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID >= dsec.DELETED_AT) WHERE a.VYR_STATE_ID = SL.lineage_id AND {SL1} "
    "AND NOT EXISTS (SELECT * FROM {D} dd WHERE DELETED_AT IN ({L 0}) AND a.{r} = dd.VYR_DELETES_ROW_ID AND "
    "a.VYR_STATE_ID = dd.VYR_STATE_ID) AND {?LX}NOT EXISTS (SELECT * FROM VYR.state_lineages SL, {A} aa WHERE "
    "aa.VYR_STATE_ID = SL.lineage_id AND {SL 4} AND a.{r} = aa.{r} ) AND {/}a.{r} = asec.{r} AND asec.VYR_STATE_ID IN "
    "({L 3}) AND dsec.DELETED_AT IS NULL {LFc a}{ENV a} ) {alias}";

// A new version is one of a row the common ancestor saw: the version it replaced is
// older than the source's part (a row inserted within the part is an insert however
// often it changes there).
constexpr const char kDiffUpdate[] =
    "( SELECT {cols a}FROM {LF}{A} a,VYR.state_lineages SL, (SELECT DISTINCT VYR_DELETES_ROW_ID FROM {D} WHERE "
    "DELETED_AT IN ({L 3}) AND VYR_STATE_ID NOT IN ({L 3})) d WHERE a.VYR_STATE_ID = SL.lineage_id AND {SL 3} AND a.{r} = d.VYR_DELETES_ROW_ID AND NOT "
    "EXISTS (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} dd WHERE dd.DELETED_AT IN ({L 3}) AND a.{r} = "
    "dd.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = dd.VYR_STATE_ID) {LFc a} ) {alias}";

// A deleted row is one the common ancestor saw: a row inserted and deleted within the
// source's part never existed on the other side.
constexpr const char kDiffDelete[] =
    "( SELECT {cols b}FROM {LF}{T} b WHERE EXISTS (SELECT dsec.VYR_DELETES_ROW_ID,dsec.VYR_STATE_ID FROM (SELECT "
    "DISTINCT VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID FROM {D} WHERE DELETED_AT IN ({L 3}) AND VYR_STATE_ID = 0) dsec "
    "LEFT OUTER JOIN (SELECT a2.{r},a2.VYR_STATE_ID FROM {A} a2, VYR.state_lineages SL WHERE a2.VYR_STATE_ID = "
    "SL.lineage_id AND {SL 3}) asec ON (dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID) "
    "WHERE asec.VYR_STATE_ID IS NULL AND b.{r} = dsec.VYR_DELETES_ROW_ID) {LFc b}|"
    "UNION ALL SELECT {cols a}FROM {LF}{A} a WHERE EXISTS (SELECT dsec.VYR_DELETES_ROW_ID,dsec.VYR_STATE_ID FROM "
    "(SELECT DISTINCT VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID FROM {D} WHERE DELETED_AT IN ({L 3})) dsec LEFT OUTER "
    "JOIN (SELECT {r},VYR_STATE_ID FROM {A} WHERE VYR_STATE_ID IN ({L 3})) asec ON (dsec.VYR_DELETES_ROW_ID = asec.{r} "
    "AND dsec.DELETED_AT <= asec.VYR_STATE_ID) WHERE asec.VYR_STATE_ID IS NULL AND a.{r} = dsec.VYR_DELETES_ROW_ID AND "
    "a.VYR_STATE_ID = dsec.VYR_STATE_ID) AND EXISTS (SELECT VYR_DELETES_ROW_ID FROM {D} dp WHERE dp.VYR_DELETES_ROW_ID = "
    "a.{r} AND dp.DELETED_AT IN ({L 3}) AND dp.VYR_STATE_ID NOT IN ({L 3})) {LFc a}|) {alias}";

// Rows that a past segment deleted, with no version of its own at or after the deletion, and that
// the source's part holds again. The version returned is one the source lineage has not deleted
// since.
constexpr const char kDiffRestore[] =
    "( SELECT {cols a}FROM {LF}{A} a,VYR.state_lineages SL, (SELECT DISTINCT VYR_DELETES_ROW_ID FROM {D} WHERE "
    "DELETED_AT IN ({L 0})) d WHERE a.VYR_STATE_ID = SL.lineage_id AND {SL 3} AND a.{r} = d.VYR_DELETES_ROW_ID AND "
    "(a.{r},a.VYR_STATE_ID) NOT IN (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} WHERE DELETED_AT IN ({L 0})) AND "
    "a.{r} IN (SELECT dsec.VYR_DELETES_ROW_ID FROM (SELECT DISTINCT VYR_DELETES_ROW_ID,DELETED_AT FROM {D} WHERE "
    "DELETED_AT IN ({L 4})) dsec LEFT OUTER JOIN (SELECT a2.{r},a2.VYR_STATE_ID FROM {A} a2, VYR.state_lineages SL "
    "WHERE a2.VYR_STATE_ID = SL.lineage_id AND {SL 5}) asec ON (dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT "
    "<= asec.VYR_STATE_ID) WHERE asec.VYR_STATE_ID IS NULL) {LFc a} ) {alias}";

// Like kVersionInsert, but only deletions within the source's part rule a row out. A row deleted
// in state 4, before the part, and written again in state 8 within it is returned here, while
// kVersionInsert drops it because its {L 0} also covers state 4.
constexpr const char kDiffInsertRestore[] =
    "( SELECT {cols a}FROM {LF}{A} a,VYR.state_lineages SL, (SELECT DISTINCT {r} FROM VYR.state_lineages SL,{A} aa "
    "LEFT OUTER JOIN (SELECT VYR_DELETES_ROW_ID,DELETED_AT FROM {D} WHERE DELETED_AT IN ({L 3})) dsec ON (aa.{r} = "
    "dsec.VYR_DELETES_ROW_ID AND aa.VYR_STATE_ID >= dsec.DELETED_AT) WHERE aa.VYR_STATE_ID = SL.lineage_id AND {SL 3} "
    "AND dsec.DELETED_AT IS NULL ) asec WHERE a.VYR_STATE_ID = SL.lineage_id AND {SL1} AND NOT EXISTS (SELECT "
    "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D} d WHERE DELETED_AT IN ({L 0}) AND a.VYR_STATE_ID = d.VYR_STATE_ID AND "
    "a.{r} = d.VYR_DELETES_ROW_ID) AND {?LX}NOT EXISTS (SELECT DISTINCT {r} FROM VYR.state_lineages SL,{A} aa WHERE "
    "aa.VYR_STATE_ID = SL.lineage_id AND {SL 4} AND a.{r} = aa.{r}) AND {/}a.{r} = asec.{r} {LFc a} ) {alias}";

// An always false condition gives an empty result that still has the full column list. The log
// file and envelope pieces are still written, so their markers and parameter groups stay in step
// as in the other kinds.
constexpr const char kDiffReturnsNoRows[] = "(SELECT {cols a}FROM {LF}{A} a WHERE 1 = 2 {LFc a}{ENV a}) {alias}";

// Maps a filter type to its steps. A type without an entry, such as 16, makes
// db_state_select_generate_sql return QO_INVALID_PARAM_VALUE.
const vyr::common::VersionFilterKind kKinds[] = {
    {kNormalFilter, kNormalSteps, nullptr, false},
    {kNormalFilterInsert, kNormalSteps, nullptr, false},
    {6, kDiffNoChangeUpdate, nullptr, false},
    {7, kDiffNoChangeDelete, nullptr, false},
    {8, kDiffUpdateNoChange, nullptr, false},
    {9, kDiffUpdateUpdate, nullptr, false},
    {10, kDiffUpdateDelete, nullptr, false},
    {11, kVersionInsert, nullptr, false},
    {12, kDiffUpdate, nullptr, false},
    {13, kDiffDelete, nullptr, false},
    {14, kDiffRestore, nullptr, false},
    {15, kDiffInsertRestore, nullptr, false},
    {17, kDiffReturnsNoRows, nullptr, false},
};
const vyr::common::VersionFilterPolicy kPolicy{kKinds, sizeof kKinds / sizeof kKinds[0], false, false};

// Null counts as having no marker, so callers that need a text must test for null themselves. The
// search does not parse SQL: a question mark inside a quoted literal counts too.
bool has_marker(const VYRWCHAR* text) { return text && std::u16string_view(text).find(u'?') != U::npos; }

U number(int64_t v) { return vyr::core::widen(std::to_string(v)); }


// Writes the DB2 text for the placeholders in the steps. Its main rule is that a piece which
// writes markers also records their parameter group, straight after and once per occurrence, so
// the group list follows the order of the question marks in the statement. It keeps references and
// pointers to the caller's select, stream and restrictions, so it must not outlive the call that
// builds it.
class Db2Pieces final : public vyr::common::VersionFilterPieces {
 public:
  // The index is used unchecked here; db_state_select_generate_sql tests its range first.
  Db2Pieces(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT& select, int32_t index,
            const Db2VersionEnvelope* envelope, const U& database, const U& owner, const U& table)
      : inst_(inst), stream_(stream), select_(select), entry_(select.tables[index]), envelope_(envelope), database_(database), owner_(owner), table_(table) {
    // A log file that belongs to another table of the query is treated as none, which leaves the
    // LF pieces empty and selects the plain form of the normal filter.
    log_ = select.log && select.log->registration_id == entry_.registration_id ? select.log : nullptr;
    // The keyset restricts a single table of the query, so it is joined only when this is that
    // table.
    keyset_ = stream && stream->query_info && stream->query_info->keyset.active &&
              stream->query_info->keyset_table_index == index;
  }
  // The searches of the query on this table.
  void take_xml(const std::vector<vyr::cli::XmlRestriction>* xml) {
    // A null list means no searches. Owner and table must both match, and the entries are kept as
    // pointers into the caller's vector, which must stay unchanged until the SQL is written.
    for (size_t i = 0; xml && i < xml->size(); ++i)
      if (db_compare_names((*xml)[i].owner.c_str(), owner_.c_str()) == 0 &&
          db_compare_names((*xml)[i].table.c_str(), table_.c_str()) == 0)
        xml_.push_back(&(*xml)[i]);
  }

  // The argument after the name is either a table alias ("a", "b") or a lineage number, depending
  // on the piece. An unknown name is an error, so a misspelt placeholder in the steps stops the
  // statement instead of vanishing from it.
  int piece(std::string_view name, std::string_view arg, SQL_STRING* s) override {
    const U alias = vyr::core::widen(std::string(arg));
    if (name == "cols") return select_list(alias, s);
    if (name == "SL1") return source_predicate(s);
    if (name == "L") return lineage_text(arg, s);
    if (name == "SL") return part_predicate(arg, s);
    if (name == "LF") return logfile_join(s);
    if (name == "LFc" || name == "LFc0") return logfile_condition(alias, name == "LFc", s);
    if (name == "KS") return keyset_join(s);
    if (name == "KSc" || name == "KSc0") return keyset_condition(alias, name == "KSc", s);
    if (name == "ENV") return envelope_filter(alias, s);
    if (name == "XJ") return put(db_version_xml_joins_open(xml_, log_ != nullptr), s);
    if (name == "XO") return put(db_version_xml_joins_on(xml_, alias, log_ != nullptr), s);
    if (name == "XW") return put(db_version_xml_conditions(xml_), s);
    return QO_INVALID_PARAM_VALUE;
  }
  // Answers {?lf}, which picks between the two halves of kNormalSteps; any other name gets false
  // here.
  bool condition(std::string_view name) override { return name == "lf" && log_; }
  void count(const VYRWCHAR*) override {}

 private:
  int put(const U& w, SQL_STRING* s) { return db_sql_string_append_w(s, w.c_str()); }
  // Call this only next to the text that holds the markers, since the list's order is what ties
  // values to markers.
  int group(int32_t kind) { return db_param_list_add(inst_->param_groups, entry_.registration_id, kind); }

  // Builds the column list for one arm of the statement. With columns OBJECTID and VYR_STATE_ID
  // and an unlisted shape column GEOM, alias a gives "a.OBJECTID,a.VYR_STATE_ID,a.GEOM " and alias
  // b gives "b.OBJECTID,0 VYR_STATE_ID,b.GEOM ". Both arms of a UNION ALL go through the same
  // steps, so their columns agree in number and order.
  int select_list(const U& alias, SQL_STRING* s) {
    // An alias starting with b stands for the base table throughout the steps.
    const bool base = !alias.empty() && (alias[0] == u'b' || alias[0] == u'B');
    const U prefix = alias == u" " ? U() : alias + u".";
    U text;
    bool state_written = false, shape_listed = false;
    U shape;
    QO_LAYER* layer = nullptr;
    // A failed lookup is not an error: the table is then handled as one without a shape column.
    if (DB_layer_get_info_by_table_name(inst_, stream_, (owner_ + u"." + table_).c_str(), nullptr, nullptr, &layer) ==
            0 &&
        layer)
      shape = vyr::core::wstr(layer->spatial_column);
    for (int16_t i = 0; i < entry_.column_count; ++i) {
      const U c = entry_.columns[i] ? vyr::core::wstr(entry_.columns[i]) : U();
      if (vyr::core::wequal_nocase(c, u"VYR_STATE_ID")) {
        // A repeated VYR_STATE_ID is dropped, so the list names it once.
        if (state_written) continue;
        state_written = true;
        if (!text.empty()) text += u",";
        // Base rows belong to state 0, so the literal 0 takes the column's name and lines up with
        // the adds arm.
        text += base ? u"0 " + c : prefix + c;
        continue;
      }
      if (!text.empty()) text += u",";
      // The word null and anything that is not a plain identifier, such as an expression, goes in
      // as written, because an alias prefix would break it.
      if (vyr::core::wequal_nocase(c, u"null") || !db_ordinary_identifier(c)) {
        text += c;
      } else {
        text += prefix + c;
        shape_listed = shape_listed || (!shape.empty() && vyr::core::wequal_nocase(c, shape));
      }
    }
    const int32_t kind = select_.filter_type;
    // The shape column is added when the caller did not list it, except for types 4, 8 and 13,
    // which return just the columns asked for.
    if (!shape.empty() && !shape_listed && kind != kNormalFilterInsert && kind != 8 && kind != 13)
      text += u"," + prefix + shape;
    // The trailing space is needed: the steps put FROM directly after the column list.
    return put(text + u" ", s);
  }

  // The source lineage: its literal values where the source lineage text is literal and
  // the ids are known, else markers, whose group is recorded at each place.
  int source_predicate(SQL_STRING* s) {
    // This is a reference to the connection's stored predicate, so the assignment below also
    // updates what later users of the connection's source lineage read.
    Db2LineagePredicate& p = db_lineage_predicate(inst_, Db2Lineage::kSource);
    // Markers are used unless everything needed for literals is there. A negative state id or
    // lineage name means unknown. With name 12 and state 40 the literal text is " SL.lineage_name
    // = 12 AND SL.lineage_id <= 40 ".
    const bool markers =
        !select_.lineage_text || has_marker(select_.lineage_text) || select_.state_id < 0 || select_.lineage_name < 0;
    p.text = markers ? U(u" SL.lineage_name = ? AND SL.lineage_id <= ? ")
                     : u" SL.lineage_name = " + number(select_.lineage_name) + u" AND SL.lineage_id <= " +
                           number(select_.state_id) + u" ";
    if (int rc = put(p.text, s)) return rc;
    // Recorded at each use: either form of the normal filter writes this predicate three times and
    // so records the group three times.
    return markers ? group(kGroupLineage1) : 0;
  }

  // Lineage text `n` (0 source, 1 difference, 2 and 3 their parts after the common
  // ancestor, 4 a past segment), its group recorded where it holds markers.
  int lineage_text(std::string_view n, SQL_STRING* s) {
    // Indexed by lineage number, with entries 2 and 3 crossed on purpose: text 2 is the difference
    // state's part, which uses group 4, and text 3 is the source's part, which uses group 3.
    // part_predicate numbers differently: {SL 4} goes with {L 2}, and {SL 5} with {L 4}.
    static const int32_t kGroups[] = {kGroupLineage1, kGroupLineage2, kGroupLineage4, kGroupLineage3,
                                      kGroupLineage5};
    const VYRWCHAR* texts[] = {select_.lineage_text, select_.difference_lineage_text, select_.difference_only_text,
                               select_.source_only_text, select_.past_text};
    if (n.size() != 1 || n[0] < '0' || n[0] > '4') return QO_INVALID_PARAM_VALUE;
    const int i = n[0] - '0';
    // A lineage the select does not carry is refused, since leaving it out would produce empty
    // brackets in the SQL.
    if (!texts[i]) return QO_INVALID_PARAM_VALUE;
    // The steps use these texts both as IN (...) and as EXISTS (... AND x = l.lineage_id). A text
    // used the second way must be a select that aliases its table l and ends in a condition
    // another AND can follow.
    if (int rc = db_sql_string_append_w(s, texts[i])) return rc;
    return has_marker(texts[i]) ? group(kGroups[i]) : 0;
  }
  // The connection's predicate of a lineage part (3 the source's, 4 the difference
  // state's, 5 a past segment), its group recorded where it holds markers.
  int part_predicate(std::string_view n, SQL_STRING* s) {
    // Any other number falls through to the past segment here; the test two lines down rejects it
    // before the choice is used.
    const Db2Lineage which = n == "3" ? Db2Lineage::kSourceAfter : n == "4" ? Db2Lineage::kDifferenceAfter : Db2Lineage::kPast;
    const int32_t kind = n == "3" ? kGroupLineage3 : n == "4" ? kGroupLineage4 : kGroupLineage5;
    if (n != "3" && n != "4" && n != "5") return QO_INVALID_PARAM_VALUE;
    const U& text = db_lineage_predicate(inst_, which).text;
    // This class fills in only the source's predicate. The part predicates must already be on the
    // connection, and an empty one means the kind cannot be written.
    if (text.empty()) return QO_INVALID_PARAM_VALUE;
    if (int rc = put(text, s)) return rc;
    return text.find(u'?') != U::npos ? group(kind) : 0;
  }

  // Joins the log file's row ids as LF. DISTINCT keeps a row logged twice from appearing twice in
  // the result. Without a log file for this table nothing is written.
  int logfile_join(SQL_STRING* s) {
    if (!log_) return 0;
    // The data table's name comes from a registered function; while none is set, log file queries
    // are reported as unsupported.
    const Db2LogDataTable names = db_layer_query_log_names();
    if (!names) return QO_FUNCTION_NOT_SUPPORTED;
    const U data = names(inst_, *log_);
    U text = u" (SELECT  DISTINCT vyr_row_id FROM " + data + u" ";
    // A log file alone in its table needs no id condition, hence no marker and no group. A shared
    // or pooled table holds several log files, so the rows are picked by logfile_data_id.
    const bool own = vyr::common::db_log_in_own_table(*log_) && log_->pool_table <= 0;
    // One table: its column needs no qualifier (the data table's name carries the database).
    if (!own) text += u" WHERE logfile_data_id = ? ";
    if (int rc = put(text, s)) return rc;
    if (!own)
      if (int rc = group(kGroupLogFile)) return rc;
    // The closing comma means another table must follow, so the steps place {LF} in front of one
    // in the FROM list.
    return put(u") LF,", s);
  }
  // {LFc} continues a WHERE and brings its own AND; {LFc0} is the first condition after WHERE. The
  // latter appears only in the log file form of the normal filter, where log_ is set, so it cannot
  // come out empty and leave a bare AND behind.
  int logfile_condition(const U& alias, bool with_and, SQL_STRING* s) {
    if (!log_) return 0;
    const U column = (log_->flags & kLogOwnColumn) ? vyr::core::wstr(log_->column_name)
                                                   : vyr::core::wstr(entry_.rowid_column);
    return put(U(with_and ? u" AND" : u"") + u" LF.vyr_row_id = " + alias + u"." + column + u" ", s);
  }
  // Mirrors logfile_join for the keyset: distinct values under the alias KS, a closing comma, and
  // one marker for the keyset id.
  int keyset_join(SQL_STRING* s) {
    if (!keyset_) return 0;
    const vyr::cli::QueryKeyset& k = stream_->query_info->keyset;
    if (int rc = put(u" ( SELECT DISTINCT " + k.value_column + u" FROM " + inst_->keyset_table +
                         u" WHERE keyset_id = ? ) KS,",
                     s))
      return rc;
    return group(kGroupKeyset);
  }
  int keyset_condition(const U& alias, bool with_and, SQL_STRING* s) {
    if (!keyset_) return 0;
    const vyr::cli::QueryKeyset& k = stream_->query_info->keyset;
    // {KSc} puts its AND in front, {KSc0} behind. {KSc0} stands just before an EXISTS, so with no
    // keyset it vanishes and the WHERE still reads correctly, while with one it ends in the AND
    // that joins it to the EXISTS.
    return put(U(with_and ? u" AND" : u"") + u" ( KS." + k.value_column + u" = " + alias + u"." + k.column + u") " +
                   (with_and ? u"" : u" AND "),
               s);
  }
  // Adds the spatial test with five markers, four doubles and an int, all covered by one
  // kGroupFilter entry. The casts give DB2 the argument types it needs to resolve the function.
  // The steps of types 12 to 15 have no {ENV}, so for them neither text nor group is written.
  int envelope_filter(const U& alias, SQL_STRING* s) {
    if (!envelope_) return 0;
    if (int rc = put(u"AND DB2GSE.EnvelopesIntersect(" + alias + u"." + envelope_->shape_column +
                         u",cast(? as double),cast(? as double),cast(? as double),cast(? as double),cast(? as "
                         u"int))" + kEnvelopePredicateTail,
                     s))
      return rc;
    return group(kGroupFilter);
  }

  DB_INSTANCE* inst_;
  DB_STREAM* stream_;
  // The select and its table entry are held by reference and read while the pieces are written.
  const DB_STATE_SELECT& select_;
  const DB_STATE_SELECT_TABLE& entry_;
  const Db2VersionEnvelope* envelope_;
  U database_, owner_, table_;
  const DB_LOGFILE_INFO* log_ = nullptr;
  bool keyset_ = false;
  std::vector<const vyr::cli::XmlRestriction*> xml_;
};

}  // namespace
}  // namespace version_sql

// Appends the versioned select for table `index` of the query to s and rebuilds that table's list
// of parameter groups on the connection. Returns 0 or an error code; after an error, s and the
// group list may hold a partial statement and should not be used.
int db_state_select_generate_sql(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT& select,
                                 const Db2VersionEnvelope* envelope, const VYRWCHAR* table,
                                 const VYRWCHAR* default_owner, int32_t index, SQL_STRING* s,
                                 const std::vector<vyr::cli::XmlRestriction>* xml) {
  // An index out of range is reported with the same code as a missing pointer.
  if (!inst || !table || !s || index < 0 || index >= select.table_count || !select.tables) return QO_INVALID_POINTER;
  const DB_STATE_SELECT_TABLE& entry = select.tables[index];
  try {
    // Groups left from an earlier statement on this table must go first, or the new markers would
    // be matched with old entries.
    if (int rc = db_param_list_reset(inst->param_groups, entry.registration_id)) return rc;
    if (!vyr::common::db_version_filter_known(version_sql::kPolicy, select.filter_type)) return QO_INVALID_PARAM_VALUE;
    TableName name;
    // Used when the table name carries no owner of its own: the given default, else the
    // connection's user.
    const std::u16string owner = default_owner ? vyr::core::wstr(default_owner) : vyr::core::wstr(inst->current_user);
    if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), owner, true, &name)) return rc;
    // The adds and deletes tables are named from the registration id and looked for in the table's
    // own database and owner.
    const std::u16string adds = db_make_adds_table_name(inst, entry.registration_id, name.database, name.owner);
    const std::u16string deletes = db_make_deletes_table_name(inst, entry.registration_id, name.database, name.owner);
    const std::u16string lineages = u"VYR.state_lineages";
    const std::u16string rowid = vyr::core::wstr(entry.rowid_column);
    const std::u16string alias = vyr::core::wstr(entry.alias);
    // Only pointers are stored, so the strings above must stay alive and unchanged until the
    // writer returns.
    const vyr::common::VersionFilterNames names{table,           adds.c_str(),  deletes.c_str(),
                                                lineages.c_str(), rowid.c_str(), alias.c_str()};
    version_sql::Db2Pieces pieces(inst, stream, select, index, envelope, name.database, name.owner, name.table);
    // Must come before the write, because the XML pieces read the list collected here.
    pieces.take_xml(xml);
    return vyr::common::db_version_filter_write(version_sql::kPolicy, pieces, names, select, s, inst->common.log);
  } catch (const std::bad_alloc&) {
    // Running out of memory in the string work becomes a return code, as callers expect codes and
    // not exceptions.
    return QO_OUT_OF_MEMORY;
  }
}

// Returns a pointer into the caller's own text, past leading blanks and one leading "where ", or
// null when nothing is left. "  WHERE  A = 1" gives "A = 1", and a text of blanks gives null, so
// callers can take null as no condition.
const VYRWCHAR* db_sql_skip_where(const VYRWCHAR* text) {
  if (!text) return nullptr;
  const VYRWCHAR* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  const std::u16string_view rest(p);
  // The space after the word is part of the match, in any letter case, so a column such as
  // WHEREABOUTS is left alone. The size test makes sure six characters are there to compare.
  if (rest.size() > 5 && vyr::core::wequal_nocase(rest.substr(0, 6), u"where ")) {
    p += 6;
    while (*p == u' ' || *p == u'\t') ++p;
  }
  return *p ? p : nullptr;
}

}  // namespace vyr::db2
