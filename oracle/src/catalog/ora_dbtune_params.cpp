// The Oracle parameter table of DBTUNE keywords, the keywords the table must hold and
// the rules that turn a keyword's values into what the creating code reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/ora_dbtune.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// One parameter as the rest of the program sees it, plus a flag it does not see there: def is
// handed to the common record code through db_dbtune_param_table, while obsolete is only reachable
// through db_dbtune_param_obsolete.
struct ParamRow {
  // Holds the number, the name, whether the value is a number, and the built-in default as text.
  // The number must equal the row's position in kParamRows, because the table is indexed by number
  // and not searched.
  DbtuneParamDef def;
  // True for a parameter of the old style. Such a row still has to exist, or a keyword that sets
  // it would be refused as unknown before db_dbtune_obsolete_apply could turn it into a clause.
  bool obsolete;
};

// By number. Storage texts default to "PCTFREE 0 INITRANS 4", index texts to the same
// with NOLOGGING; numbers to -1, which means unset.
constexpr ParamRow kParamRows[kDbtuneParamCount] = {
    {{0, "F_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{1, "F_INDEX_AREA", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{2, "F_INDEX_LEN", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{3, "F_INDEX_FID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{4, "F_TBLSP", false, ""}, true},
    {{5, "S_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{6, "S_INDEX_ALL", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{7, "S_INDEX_SP_FID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{8, "B_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{9, "B_INDEX_ROWID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{10, "B_INDEX_SHAPE", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{11, "B_INDEX_USER", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{12, "B_INDEX_XML", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{13, "B_INDEX_RASTER", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{14, "B_INDEX_TO_DATE", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{15, "A_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{16, "A_INDEX_ROWID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{17, "A_INDEX_SHAPE", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{18, "A_INDEX_STATEID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{19, "A_INDEX_USER", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{20, "A_INDEX_XML", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{21, "A_INDEX_RASTER", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{22, "D_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{23, "D_INDEX_STATE_ROWID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{24, "D_INDEX_DELETED_AT", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{25, "GEOMETRY_STORAGE", false, "ST_GEOMETRY"}, false},
    {{26, "ATTRIBUTE_BINARY", false, "BLOB"}, false},
    {{27, "ST_GEOM_LOB_STORAGE", false, " STORE AS (CHUNK 8K CACHE ENABLE STORAGE IN ROW PCTVERSION 1)"}, false},
    {{28, "ST_INDEX_PARTITION_LOCAL", false, "FALSE"}, false},
    {{29, "SDO_INDEX_SHAPE", false, ""}, false},
    {{30, "SDO_A_INDEX_SHAPE", false, ""}, false},
    {{31, "SDO_TESSELLATION", true, "-1"}, false},
    {{32, "SDO_DIM_X_LOWER", true, "-1"}, false},
    {{33, "SDO_DIM_X_UPPER", true, "-1"}, false},
    {{34, "SDO_DIM_Y_LOWER", true, "-1"}, false},
    {{35, "SDO_DIM_Y_UPPER", true, "-1"}, false},
    {{36, "SDO_DIM_TOLERANCE", true, "-1"}, false},
    {{37, "SDO_DIMNAME_1", false, ""}, false},
    {{38, "SDO_LB_1", true, "-1"}, false},
    {{39, "SDO_UB_1", true, "-1"}, false},
    {{40, "SDO_TOLERANCE_1", true, "-1"}, false},
    {{41, "SDO_DIMNAME_2", false, ""}, false},
    {{42, "SDO_LB_2", true, "-1"}, false},
    {{43, "SDO_UB_2", true, "-1"}, false},
    {{44, "SDO_TOLERANCE_2", true, "-1"}, false},
    {{45, "SDO_DIMNAME_3", false, ""}, false},
    {{46, "SDO_LB_3", true, "-1"}, false},
    {{47, "SDO_UB_3", true, "-1"}, false},
    {{48, "SDO_TOLERANCE_3", true, "-1"}, false},
    {{49, "SDO_DIMNAME_4", false, ""}, false},
    {{50, "SDO_LB_4", true, "-1"}, false},
    {{51, "SDO_UB_4", true, "-1"}, false},
    {{52, "SDO_TOLERANCE_4", true, "-1"}, false},
    {{53, "SDO_ORDCNT", true, "-1"}, false},
    {{54, "SDO_SRID", true, "0"}, false},
    {{55, "SDO_INDEX", false, ""}, false},
    {{56, "SDO_LEVEL", true, "-1"}, false},
    {{57, "SDO_VYRGRID_LEVEL1", true, "-1"}, false},
    {{58, "SDO_VYRGRID_LEVEL2", true, "-1"}, false},
    {{59, "SDO_VYRGRID_LEVEL3", true, "-1"}, false},
    {{60, "SDO_NUMTILES", true, "-1"}, false},
    {{61, "SDO_MAXLEVEL", true, "-1"}, false},
    {{62, "SDO_COMMIT_INTERVAL", true, "-1"}, false},
    {{63, "QO_ANNOCAD_LOB_STORAGE", false, ""}, false},
    {{64, "SDO_ELEM_INFO_VARRAY_STORAGE", false, ""}, false},
    {{65, "SDO_ORDINATES_VARRAY_STORAGE", false, ""}, false},
    {{66, "SDO_TABLESPACE", false, ""}, true},
    {{67, "SDO_INITIAL", true, "-1"}, true},
    {{68, "SDO_NEXT", true, "-1"}, true},
    {{69, "SDO_MINEXTENTS", true, "-1"}, true},
    {{70, "SDO_MAXEXTENTS", true, "-1"}, true},
    {{71, "SDO_PCTINCREASE", true, "-1"}, true},
    {{72, "SDO_BTREE_INITIAL", true, "-1"}, true},
    {{73, "SDO_BTREE_NEXT", true, "-1"}, true},
    {{74, "SDO_BTREE_PCTINCREASE", true, "-1"}, true},
    {{75, "LF_TBLSP", false, ""}, true},
    {{76, "LF_INIT", false, ""}, true},
    {{77, "LF_NEXT", false, ""}, true},
    {{78, "LF_MINX", true, "-1"}, true},
    {{79, "LF_MAXX", false, ""}, true},
    {{80, "LF_PCTI", true, "-1"}, true},
    {{81, "LF_ITRANS", true, "-1"}, true},
    {{82, "LF_MAXTRS", true, "-1"}, true},
    {{83, "LF_PCTFRE", true, "-1"}, true},
    {{84, "LF_PCTUSD", true, "-1"}, true},
    {{85, "LF_INDEXES", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{86, "LF_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{87, "LD_TBLSP", false, ""}, true},
    {{88, "LD_INIT", false, ""}, true},
    {{89, "LD_NEXT", false, ""}, true},
    {{90, "LD_MINX", true, "-1"}, true},
    {{91, "LD_MAXX", false, ""}, true},
    {{92, "LD_PCTI", true, "-1"}, true},
    {{93, "LD_ITRANS", true, "-1"}, true},
    {{94, "LD_MAXTRS", true, "-1"}, true},
    {{95, "LD_PCTFRE", true, "-1"}, true},
    {{96, "LD_PCTUSD", true, "-1"}, true},
    {{97, "LD_IX1_INIT", false, ""}, true},
    {{98, "LD_IX1_NEXT", false, ""}, true},
    {{99, "LD_IX2_INIT", false, ""}, true},
    {{100, "LD_IX2_NEXT", false, ""}, true},
    {{101, "LD_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{102, "LD_INDEX_DATA_ID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{103, "LD_INDEX_ROWID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{104, "SESSION_TEMP_TABLE", true, "0"}, false},
    {{105, "SESSION_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{106, "SESSION_INDEX", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{107, "COMMENT", false, "The network default configuration"}, false},
    {{108, "UI_TEXT", false, "User Interface text description"}, false},
    {{109, "UI_NETWORK_TEXT", false, "The base system initialization parameters for NETWORK_DEFAULTS"}, false},
    {{110, "UI_TOPOLOGY_TEXT", false, "The topology default configuration"}, false},
    {{111, "RAS_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{112, "RAS_INDEX_ID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{113, "BND_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{114, "BND_INDEX_ID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{115, "BND_INDEX_COMPOSITE", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{116, "AUX_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{117, "AUX_INDEX_COMPOSITE", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{118, "BLK_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{119, "BLK_INDEX_COMPOSITE", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{120, "RASTER_BINARY_TYPE", false, ""}, true},
    {{121, "RASTER_STORAGE", false, "BLOB"}, false},
    {{122, "RDT_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{123, "RDT_INDEX_COMPOSITE", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{124, "XML_DOC_INDEX", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{125, "XML_DOC_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{126, "XML_DOC_UNCOMPRESSED_TYPE", false, ""}, false},
    {{127, "XML_DOC_MODE", false, "COMPRESSED"}, false},
    {{128, "XML_DOC_TEXT_TYPE", false, "LONGRAW"}, false},
    {{129, "XML_DOC_LOB_STORAGE", false, "NOCACHE NOLOGGING CHUNK 4K PCTVERSION 5 DISABLE STORAGE IN ROW"}, false},
    {{130, "XML_DOC_VAL_LOB_STORAGE", false, "NOCACHE NOLOGGING CHUNK 4K PCTVERSION 5 DISABLE STORAGE IN ROW"}, false},
    {{131, "XML_IDX_STORAGE", false, "PCTFREE 0 INITRANS 4"}, false},
    {{132, "XML_IDX_INDEX_PK", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{133, "XML_IDX_INDEX_ID", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{134, "XML_IDX_INDEX_TAG", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{135, "XML_IDX_INDEX_DOUBLE", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{136, "XML_IDX_INDEX_TEXT", false, ""}, false},
    {{137, "XML_IDX_TEXT_UPDATE_METHOD", false, "NONE"}, false},
    {{138, "XML_IDX_TEXT_UPDATE_MEMORY", false, ""}, false},
    {{139, "XML_IDX_TEXT_TAG_STORAGE", false, "NOCACHE NOLOGGING CHUNK 4K PCTVERSION 5"}, false},
    {{140, "XML_INDEX_TAGS_TABLE", false, "INITRANS 4 STORAGE (INITIAL 1M)"}, false},
    {{141, "XML_INDEX_TAGS_INDEX", false, "INITRANS 5 STORAGE (INITIAL 1M)"}, false},
    {{142, "XML_COLUMN_STORAGE", false, "VYR_XML"}, false},
    {{143, "XMLDB_INDEX_FULLTEXT", false, "NO"}, false},
    {{144, "XMLDB_INDEX_TAG", false, "YES"}, false},
    {{145, "COMPRESS_ROLLBACK_SEGMENT", false, ""}, false},
    {{146, "STATE_LINEAGES_TABLE", false, "PCTFREE 0 INITRANS 4 STORAGE (INITIAL 7M)"}, false},
    {{147, "STATE_LINEAGES_INDEX", false, "PCTFREE 0 INITRANS 4 STORAGE (INITIAL 5M) NOLOGGING"}, false},
    {{148, "STATES_TABLE", false, "INITRANS 4 STORAGE (INITIAL 1M)"}, false},
    {{149, "STATES_INDEX", false, "INITRANS 5 STORAGE (INITIAL 128K) NOLOGGING"}, false},
    {{150, "VERSIONS_TABLE", false, "INITRANS 4 STORAGE (INITIAL 256K)"}, false},
    {{151, "VERSIONS_INDEX", false, "INITRANS 4 STORAGE (INITIAL 128K) NOLOGGING"}, false},
    {{152, "MVTABLES_MODIFIED_TABLE", false, "INITRANS 4 STORAGE (INITIAL 2M)"}, false},
    {{153, "MVTABLES_MODIFIED_INDEX", false, "INITRANS 4 STORAGE (INITIAL  2M) NOLOGGING"}, false},
    {{154, "D_TBLSP", false, ""}, true},
    {{155, "T_TBLSP", false, ""}, true},
    {{156, "I_TBLSP", false, ""}, true},
    {{157, "F_CLSTR", false, ""}, true},
    {{158, "F_INIT", false, ""}, true},
    {{159, "F_NEXT", false, ""}, true},
    {{160, "F_MINX", true, "-1"}, true},
    {{161, "F_MAXX", false, ""}, true},
    {{162, "F_PCTI", true, "-1"}, true},
    {{163, "F_ITRANS", true, "-1"}, true},
    {{164, "F_MAXTRS", true, "-1"}, true},
    {{165, "F_PCTFRE", true, "-1"}, true},
    {{166, "F_PCTUSD", true, "-1"}, true},
    {{167, "F_IX1_INIT", false, ""}, true},
    {{168, "F_IX1_NEXT", false, ""}, true},
    {{169, "F_IX1_PCTFRE", true, "-1"}, true},
    {{170, "A_TBLSP", false, ""}, true},
    {{171, "A_INIT", false, ""}, true},
    {{172, "A_NEXT", false, ""}, true},
    {{173, "A_MINX", true, "-1"}, true},
    {{174, "A_MAXX", false, ""}, true},
    {{175, "A_PCTI", true, "-1"}, true},
    {{176, "A_ITRANS", true, "-1"}, true},
    {{177, "A_MAXTRS", true, "-1"}, true},
    {{178, "A_PCTFRE", true, "-1"}, true},
    {{179, "A_PCTUSD", true, "-1"}, true},
    {{180, "A_IX1_INIT", false, ""}, true},
    {{181, "A_IX1_NEXT", false, ""}, true},
    {{182, "S_TBLSP", false, ""}, true},
    {{183, "S_INIT", false, ""}, true},
    {{184, "S_NEXT", false, ""}, true},
    {{185, "S_MINX", true, "-1"}, true},
    {{186, "S_MAXX", false, ""}, true},
    {{187, "S_PCTI", true, "-1"}, true},
    {{188, "S_ITRANS", true, "-1"}, true},
    {{189, "S_MAXTRS", true, "-1"}, true},
    {{190, "S_PCTFRE", true, "-1"}, true},
    {{191, "S_PCTUSD", true, "-1"}, true},
    {{192, "S_IX1_INIT", false, ""}, true},
    {{193, "S_IX1_NEXT", false, ""}, true},
    {{194, "S_IX2_INIT", false, ""}, true},
    {{195, "S_IX2_NEXT", false, ""}, true},
    {{196, "UNICODE_STRING", false, "TRUE"}, false},
    {{197, "XML_IDX_INDEX_STRING", false, "PCTFREE 0 INITRANS 4 NOLOGGING"}, false},
    {{198, "UI_TERRAIN_TEXT", false, "The terrain default configuration"}, false},
};

// The common code walks a plain array of DbtuneParamDef, and the rows above are wider because of
// their flag, so the definitions are copied out into an array of their own. The array is static,
// so the pointer stays good after the return.
const DbtuneParamDef* build_defs() {
  static DbtuneParamDef defs[kDbtuneParamCount];
  for (int32_t i = 0; i < kDbtuneParamCount; ++i) defs[i] = kParamRows[i].def;
  return defs;
}

// Compares a name of any case with a table name. Only the first argument is folded, so the second
// must already be upper case: "Defaults" matches "DEFAULTS", but a table name written with a small
// letter could not be found at all.
bool same_name(std::u16string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    // Folds only a to z, by the ASCII distance of 32: 'd' is 100 and becomes 68, 'D'. Other
    // characters are compared as they are, with no locale involved.
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
    // The cast to unsigned char keeps a byte above 127 from being widened as a negative number.
    if (x != char16_t(static_cast<unsigned char>(b[i]))) return false;
  }
  // Both names must end together. "NETWORK_DEFAULTS" against "NETWORK_DEFAULTS::DESC" leaves the
  // loop after 16 characters with ':' still to come, so a prefix is no match.
  return i == a.size() && !b[i];
}

// Finds a parameter's entry through the record's index, which maps a number to a position in
// entries; a negative position means the record does not hold it. Null also covers a record
// without entries and a number out of range, such as kNone. The pointer leads into the record
// itself and must not outlive its entries.
DbtuneEntry* entry_of(DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!k->entries || id < 0 || id >= DB_DBTUNE_ID_LIMIT || k->index[id] < 0) return nullptr;
  return &k->entries[k->index[id]];
}

// The keyword's own value of a parameter, when it sets one.
const DbtuneEntry* own(DB_DBTUNE_KEYWORD* k, int32_t id) {
  // The clause builders below read values through here, so a number that came from a default
  // keyword or from the built-in table never ends up in a clause.
  const DbtuneEntry* e = entry_of(k, id);
  // The flag decides, not the value: an unset number still has a value, its default of -1, which
  // would otherwise be printed as a setting.
  return e && e->own_set ? e : nullptr;
}

// Empty both for a parameter the keyword does not set and for one set without text, so a caller
// that must tell them apart asks own first.
std::u16string own_text(DB_DBTUNE_KEYWORD* k, int32_t id) {
  const DbtuneEntry* e = own(k, id);
  return e && e->own_text ? std::u16string(e->own_text) : std::u16string();
}

// Prints one number into a clause. The format must hold exactly one %d, since the double is cut to
// an int before it is passed: 10.0 with " PCTFREE %d" gives " PCTFREE 10", and 10.9 gives the
// same. The longest format used here needs 33 characters with an 11-character number, well inside
// the buffer.
std::u16string number_clause(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, int(v));
  return vyr::core::widen(buf);
}

// Starts with a blank so that it can be joined to other clauses: a tablespace GEO gives "
// TABLESPACE GEO". Nothing set gives an empty string, which write_clauses takes as no clause.
std::u16string tablespace_clause(DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!own(k, id)) return {};
  return u" TABLESPACE " + own_text(k, id);
}

// " PCTFREE %d", " PCTUSED %d", " INITRANS %d", " MAXTRANS %d" of the items set, by
// the keyword of each item; kNone leaves a place out.
constexpr int32_t kNone = -1;
// Joins the set items in a fixed order, each with its leading blank. With PCTFREE 10 and INITRANS
// 4 as the keyword's own values and the other two unset, the result is " PCTFREE 10 INITRANS 4";
// with none set it is empty.
std::u16string parameter_clause(DB_DBTUNE_KEYWORD* k, int32_t pctfree, int32_t pctused, int32_t initrans,
                                int32_t maxtrans) {
  const struct {
    int32_t id;
    const char* format;
  } items[] = {{pctfree, " PCTFREE %d"}, {pctused, " PCTUSED %d"}, {initrans, " INITRANS %d"},
               {maxtrans, " MAXTRANS %d"}};
  std::u16string out;
  for (const auto& item : items)
    if (item.id != kNone)
      if (const DbtuneEntry* e = own(k, item.id)) out += number_clause(item.format, e->own_number);
  return out;
}

// Builds the text for the spatial index, which has a syntax of its own: name = value pairs parted
// by commas. Tablespace GEO and an initial extent of 100 first give " TABLESPACE = GEO, INITIAL =
// 100,", then lose the last comma and gain a blank at each end.
std::u16string sdo_clause(DB_DBTUNE_KEYWORD* k) {
  std::u16string out;
  if (own(k, kSDO_TABLESPACE)) out += u" TABLESPACE = " + own_text(k, kSDO_TABLESPACE) + u",";
  const struct {
    int32_t id;
    const char* format;
  } items[] = {{kSDO_INITIAL, " INITIAL = %d,"},       {kSDO_NEXT, " NEXT = %d,"},
               {kSDO_MINEXTENTS, " MINEXTENTS = %d,"}, {kSDO_MAXEXTENTS, " MAXEXTENTS = %d,"},
               {kSDO_PCTINCREASE, " PCTINCREASE = %d,"}, {kSDO_BTREE_INITIAL, " BTREE_INITIAL = %d,"},
               {kSDO_BTREE_NEXT, " BTREE_NEXT = %d,"}, {kSDO_BTREE_PCTINCREASE, " BTREE_PCTINCREASE = %d,"}};
  for (const auto& item : items)
    if (const DbtuneEntry* e = own(k, item.id)) out += number_clause(item.format, e->own_number);
  // Must come before the pop_back, which is undefined on an empty string. The empty result also
  // tells db_dbtune_obsolete_apply to leave the target alone.
  if (out.empty()) return out;
  // Each item ends in a comma, so the last character is the one to drop whichever item was added
  // last.
  out.pop_back();
  return u" " + out + u" ";
}

// Puts a built text into a current parameter, but only where nothing was set: a keyword that gives
// F_STORAGE itself keeps it, whatever its old F_ parameters say. The own value and the default are
// judged separately, so a default read from another keyword also stays while the empty own slot is
// filled.
int write_target(DB_DBTUNE_KEYWORD* k, int32_t id, const std::u16string& text) {
  DbtuneEntry* e = entry_of(k, id);
  if (!e) return QO_INVALID_PARAM_VALUE;
  // The slot may already hold text although it is not marked as set, so that text is freed first.
  // The entry owns the new copy, which is why the two slots get one each and never share a
  // pointer.
  if (!e->own_set) {
    std::free(e->own_text);
    if (!(e->own_text = vyr::core::wdup(text))) return QO_OUT_OF_MEMORY;
  }
  if (!e->default_set) {
    std::free(e->default_text);
    if (!(e->default_text = vyr::core::wdup(text))) return QO_OUT_OF_MEMORY;
  }
  // The flags are raised only after both copies have succeeded. When memory runs out, a slot not
  // yet set is not reported as set, though its text may already have been replaced.
  e->own_set = e->default_set = 1;
  return 0;
}

// A tablespace clause, a blank, a parameter clause and a blank, when either is there.
int write_clauses(DB_DBTUNE_KEYWORD* k, int32_t id, const std::u16string& tablespace, const std::u16string& params) {
  // Without old values the target is not touched at all, so its built-in default and any value
  // read for it remain.
  if (tablespace.empty() && params.empty()) return 0;
  // The text replaces the built-in default whole and is not merged with it. A keyword that sets
  // only F_TBLSP to GEO gets an F_STORAGE of " TABLESPACE GEO" and two blanks, without the
  // default's PCTFREE 0 INITRANS 4.
  return write_target(k, id, tablespace + u" " + params + u" ");
}

}  // namespace

// The local static is filled once, on the first call, and the language makes that safe when
// several threads call together. The result may be indexed directly by parameter number, as
// write_missing does for names and default texts.
const DbtuneParamDef* db_dbtune_param_table() {
  static const DbtuneParamDef* defs = build_defs();
  return defs;
}

// A number outside the table is answered with false and never used as an index.
bool db_dbtune_param_obsolete(int32_t id) { return id >= 0 && id < kDbtuneParamCount && kParamRows[id].obsolete; }

// The common reset knows nothing of obsolete parameters, so the flags are added afterwards. A
// failed reset returns before the entries are looked at. The filled record belongs to the caller,
// who releases it with db_dbtune_keyword_free as check_names does.
int db_dbtune_keyword_init(DB_DBTUNE_KEYWORD* k) {
  if (int rc = vyr::common::db_dbtune_keyword_reset(k, db_dbtune_param_table(), kDbtuneParamCount)) return rc;
  // Looks the flag up by the entry's own number, not by its position, so nothing here depends on
  // the order in which the entries are laid out.
  for (int32_t i = 0; i < k->count; ++i) k->entries[i].obsolete = db_dbtune_param_obsolete(k->entries[i].id) ? 1 : 0;
  return 0;
}

// The choice of is_defaults matters later: db_dbtune_obsolete_apply builds clauses from own values
// only, so an old parameter stored as a default has no effect there.
int db_dbtune_set_param(DB_DBTUNE_KEYWORD* k, bool is_defaults, const VYRWCHAR* name, const std::u16string& value) {
  return vyr::common::db_dbtune_store_param(k, is_defaults, name, value, true);
}

// Built once on first use and never changed, so references to it and the pointers from
// db_dbtune_find_special stay valid. Names must be in upper case, both for same_name and for the
// upgrade, which compares them exactly with the names it read from the table.
const std::vector<OraSpecialKeyword>& db_dbtune_special_keywords() {
  static const std::vector<OraSpecialKeyword> table = [] {
    // Lists parameters without values of their own; write_missing then inserts the fallback text
    // of the parameter table.
    auto plain = [](std::initializer_list<int32_t> ids) {
      std::vector<OraSpecialParam> v;
      for (int32_t id : ids) v.push_back({id, nullptr});
      return v;
    };
    // Used for both NETWORK_DEFAULTS:: keywords: business, adds and deletes parameters, with no F_
    // or S_ ones and no shape index.
    const std::vector<OraSpecialParam> network_ten =
        plain({kB_STORAGE, kB_INDEX_ROWID, kB_INDEX_USER, kA_STORAGE, kA_INDEX_ROWID, kA_INDEX_STATEID, kA_INDEX_USER,
               kD_STORAGE, kD_INDEX_STATE_ROWID, kD_INDEX_DELETED_AT});
    // Shared by the topology and terrain keywords, so a change here reaches all four of them.
    const std::vector<OraSpecialParam> topology_nineteen =
        plain({kF_STORAGE, kF_INDEX_AREA, kF_INDEX_LEN, kF_INDEX_FID, kS_STORAGE, kS_INDEX_ALL, kS_INDEX_SP_FID,
               kB_STORAGE, kB_INDEX_ROWID, kB_INDEX_SHAPE, kB_INDEX_USER, kA_STORAGE, kA_INDEX_ROWID,
               kA_INDEX_STATEID, kA_INDEX_SHAPE, kA_INDEX_USER, kD_STORAGE, kD_INDEX_DELETED_AT,
               kD_INDEX_STATE_ROWID});
    // Takes the list by value, so the extra parameter goes into a copy: TOPOLOGY_DEFAULTS gets
    // twenty parameters while TOPOLOGY_DEFAULTS::DIRTYAREAS keeps nineteen.
    auto with = [](std::vector<OraSpecialParam> v, OraSpecialParam more) {
      v.push_back(more);
      return v;
    };
    std::vector<OraSpecialKeyword> t;
    t.push_back({"DEFAULTS",
                 plain({kS_STORAGE, kS_INDEX_ALL, kB_STORAGE, kB_INDEX_ROWID, kB_INDEX_USER, kB_INDEX_XML,
                        kB_INDEX_RASTER, kB_INDEX_TO_DATE, kA_STORAGE, kA_INDEX_ROWID, kA_INDEX_SHAPE,
                        kA_INDEX_STATEID, kA_INDEX_USER, kA_INDEX_XML, kA_INDEX_RASTER, kD_STORAGE,
                        kD_INDEX_STATE_ROWID, kD_INDEX_DELETED_AT, kGEOMETRY_STORAGE, kATTRIBUTE_BINARY,
                        kRAS_STORAGE, kRAS_INDEX_ID, kBND_STORAGE, kBND_INDEX_COMPOSITE, kBND_INDEX_ID,
                        kAUX_STORAGE, kAUX_INDEX_COMPOSITE, kBLK_STORAGE, kBLK_INDEX_COMPOSITE, kRASTER_STORAGE,
                        kXML_IDX_TEXT_UPDATE_METHOD, kXML_DOC_STORAGE, kXML_DOC_MODE, kXML_DOC_UNCOMPRESSED_TYPE,
                        kXML_DOC_INDEX, kXML_DOC_LOB_STORAGE, kXML_DOC_VAL_LOB_STORAGE, kXML_IDX_STORAGE,
                        kXML_IDX_INDEX_PK, kXML_IDX_INDEX_ID, kXML_IDX_INDEX_TAG, kXML_IDX_INDEX_DOUBLE,
                        kXML_IDX_INDEX_TEXT, kXML_IDX_INDEX_STRING, kXML_IDX_TEXT_UPDATE_MEMORY,
                        kXML_IDX_TEXT_TAG_STORAGE, kXML_COLUMN_STORAGE, kXMLDB_INDEX_FULLTEXT, kXMLDB_INDEX_TAG,
                        kUI_TEXT})});
    // The storage needs its own value here, because null would insert the built-in ST_GEOMETRY.
    // ATTRIBUTE_BINARY can stay null, as its built-in default is already BLOB.
    t.push_back({"SDO_GEOMETRY", {{kGEOMETRY_STORAGE, "SDO_GEOMETRY"}, {kATTRIBUTE_BINARY, nullptr},
                                  {kUI_TEXT, nullptr}, {kCOMMENT, nullptr}}});
    t.push_back({"VYRLOB", {{kGEOMETRY_STORAGE, "VYRLOB"}, {kATTRIBUTE_BINARY, "BLOB"}, {kUI_TEXT, nullptr},
                            {kCOMMENT, nullptr}}});
    t.push_back({"WKB_GEOMETRY", {{kGEOMETRY_STORAGE, "OGCWKB"}, {kUI_TEXT, nullptr}}});
    // These are the rows a log-file keyword without rows of its own falls back on, so the table
    // has to carry them for such a keyword to count as found.
    t.push_back({"LOGFILE_DEFAULTS", plain({kLF_STORAGE, kLF_INDEXES, kLD_STORAGE, kLD_INDEX_ROWID, kLD_INDEX_DATA_ID,
                                            kSESSION_STORAGE, kSESSION_INDEX, kSESSION_TEMP_TABLE})});
    std::vector<OraSpecialParam> network = {{kATTRIBUTE_BINARY, "BLOB"}};
    for (const OraSpecialParam& p :
         plain({kF_STORAGE, kF_INDEX_FID, kF_INDEX_AREA, kF_INDEX_LEN, kS_STORAGE, kS_INDEX_SP_FID, kS_INDEX_ALL,
                kB_STORAGE, kB_INDEX_SHAPE, kB_INDEX_USER, kB_INDEX_ROWID, kA_STORAGE, kA_INDEX_ROWID, kA_INDEX_SHAPE,
                kA_INDEX_STATEID, kA_INDEX_USER, kD_STORAGE, kD_INDEX_STATE_ROWID, kD_INDEX_DELETED_AT}))
      network.push_back(p);
    // The parameter table holds this text and the next one the other way round, as the defaults of
    // UI_NETWORK_TEXT and COMMENT. Null in these two places would therefore swap them in the
    // inserted rows.
    network.push_back({kCOMMENT, "The base system initialization parameters for NETWORK_DEFAULTS"});
    network.push_back({kUI_NETWORK_TEXT, "The network default configuration"});
    t.push_back({"NETWORK_DEFAULTS", network});
    t.push_back({"NETWORK_DEFAULTS::DESC", network_ten});
    t.push_back({"NETWORK_DEFAULTS::NETWORK", network_ten});
    // The keyword whose storage DB_instance_import_dbtune asks for when it has to make a dropped
    // table again.
    t.push_back({"DATA_DICTIONARY",
                 plain({kB_STORAGE, kB_INDEX_ROWID, kB_INDEX_USER, kSTATES_TABLE, kSTATES_INDEX, kSTATE_LINEAGES_TABLE,
                        kSTATE_LINEAGES_INDEX, kVERSIONS_TABLE, kVERSIONS_INDEX, kMVTABLES_MODIFIED_TABLE,
                        kMVTABLES_MODIFIED_INDEX, kXML_INDEX_TAGS_TABLE, kXML_INDEX_TAGS_INDEX, kATTRIBUTE_BINARY})});
    t.push_back({"TOPOLOGY_DEFAULTS", with(topology_nineteen, {kUI_TOPOLOGY_TEXT, nullptr})});
    t.push_back({"TOPOLOGY_DEFAULTS::DIRTYAREAS", topology_nineteen});
    // Same as the built-in LOB storage but without DISABLE STORAGE IN ROW, so Oracle may keep
    // small documents inside the row.
    t.push_back({"ZUT_GAZETTEER", {{kXML_DOC_LOB_STORAGE, "NOCACHE NOLOGGING CHUNK 4K PCTVERSION 5"},
                                   {kXML_DOC_VAL_LOB_STORAGE, "NOCACHE NOLOGGING CHUNK 4K PCTVERSION 5"}}});
    t.push_back({"TERRAIN_DEFAULTS", with(topology_nineteen, {kUI_TERRAIN_TEXT, nullptr})});
    t.push_back({"TERRAIN_DEFAULTS::EMBEDDED", topology_nineteen});
    // RDT_STORAGE differs from the built-in text in substance, with INITRANS 8 in place of 4, and
    // the two storage types replace the defaults ST_GEOMETRY and BLOB.
    t.push_back({"SDO_GEORASTER", {{kATTRIBUTE_BINARY, "BLOB"},
                                   {kCOMMENT, "Any general comment for SDO_GEORASTER keyword"},
                                   {kGEOMETRY_STORAGE, "SDO_GEOMETRY"},
                                   {kRASTER_STORAGE, "SDO_GEORASTER"},
                                   {kRDT_INDEX_COMPOSITE, "PCTFREE 0 INITRANS 4 NOLOGGING "},
                                   {kRDT_STORAGE, "PCTFREE 0 INITRANS 8"},
                                   {kUI_TEXT, "User Interface text description for SDO_GEORASTER"}}});
    return t;
  }();
  return table;
}

// Null is an ordinary answer: write_missing takes it to mean a user's own keyword, to which
// nothing has to be added.
const OraSpecialKeyword* db_dbtune_find_special(std::u16string_view name) {
  for (const OraSpecialKeyword& k : db_dbtune_special_keywords())
    if (same_name(name, k.name)) return &k;
  return nullptr;
}

// Reads the record as it stands, so obsolete values count only if db_dbtune_obsolete_apply ran on
// it before. In a record made by db_dbtune_keyword_init, numbers nobody set come out as -1, except
// srid, which comes out as 0.
int db_dbtune_get_sdo_params(const DB_DBTUNE_KEYWORD* k, DB_DBTUNE_SDO_PARAMS* out) {
  if (!k || !out) return QO_INVALID_PARAM_VALUE;
  using namespace vyr::common;
  *out = DB_DBTUNE_SDO_PARAMS{};
  // The four arrays run in parallel: position d in each belongs to dimension d + 1, so a
  // reordering in one would mix the bounds of different dimensions.
  const int32_t names[] = {kSDO_DIMNAME_1, kSDO_DIMNAME_2, kSDO_DIMNAME_3, kSDO_DIMNAME_4};
  const int32_t lower[] = {kSDO_LB_1, kSDO_LB_2, kSDO_LB_3, kSDO_LB_4};
  const int32_t upper[] = {kSDO_UB_1, kSDO_UB_2, kSDO_UB_3, kSDO_UB_4};
  const int32_t tolerance[] = {kSDO_TOLERANCE_1, kSDO_TOLERANCE_2, kSDO_TOLERANCE_3, kSDO_TOLERANCE_4};
  for (int d = 0; d < 4; ++d) {
    vyr::core::wcopy(out->dims[d].name, kSdoDimNameLen, std::u16string(db_dbtune_param_get_string(k, names[d])));
    out->dims[d].lower = db_dbtune_param_get_double(k, lower[d]);
    out->dims[d].upper = db_dbtune_param_get_double(k, upper[d]);
    out->dims[d].tolerance = db_dbtune_param_get_double(k, tolerance[d]);
  }
  out->ordinate_count = db_dbtune_param_get_int(k, kSDO_ORDCNT);
  out->srid = db_dbtune_param_get_int(k, kSDO_SRID);
  vyr::core::wcopy(out->index_name, kSdoIndexNameLen, std::u16string(db_dbtune_param_get_string(k, kSDO_INDEX)));
  out->level = db_dbtune_param_get_int(k, kSDO_LEVEL);
  out->grid_level[0] = db_dbtune_param_get_int(k, kSDO_VYRGRID_LEVEL1);
  out->grid_level[1] = db_dbtune_param_get_int(k, kSDO_VYRGRID_LEVEL2);
  out->grid_level[2] = db_dbtune_param_get_int(k, kSDO_VYRGRID_LEVEL3);
  out->numtiles = db_dbtune_param_get_int(k, kSDO_NUMTILES);
  out->maxlevel = db_dbtune_param_get_int(k, kSDO_MAXLEVEL);
  out->commit_interval = db_dbtune_param_get_int(k, kSDO_COMMIT_INTERVAL);
  const std::u16string shape = db_dbtune_param_get_string(k, kSDO_INDEX_SHAPE);
  std::u16string adds = db_dbtune_param_get_string(k, kSDO_A_INDEX_SHAPE);
  // Old SDO_ storage values reach the adds table through this line, since db_dbtune_obsolete_apply
  // writes its spatial clause to SDO_INDEX_SHAPE only.
  if (adds.empty()) adds = shape;
  vyr::core::wcopy(out->index_shape, kSdoIndexParamsLen, shape);
  vyr::core::wcopy(out->a_index_shape, kSdoIndexParamsLen, adds);
  return 0;
}

// Run this after the keyword's rows are in the record. It goes through the current parameters one
// by one and builds each one's text from the old values of its group. A second run changes
// nothing, because the targets filled by the first now count as set. Old extent sizes of the F, A,
// S, LF and LD groups are not read here; of the extents only the spatial ones are carried over.
int db_dbtune_obsolete_apply(DB_DBTUNE_KEYWORD* k) {
  if (!k || !k->entries) return QO_INVALID_POINTER;
  // One index tablespace serves every index target, whatever its group. With I_TBLSP IDX and
  // F_ITRANS 6, F_INDEX_FID becomes " TABLESPACE IDX  INITRANS 6 ".
  const std::u16string index_space = tablespace_clause(k, kI_TBLSP);
  struct Group {
    // For the group's table only; its indexes go to the shared index tablespace.
    int32_t tablespace;
    int32_t table[4];  // PCTFREE, PCTUSED, INITRANS, MAXTRANS
    int32_t index[3];  // PCTFREE, INITRANS, MAXTRANS; kNone for a group without
  };
  // The only group whose indexes have a PCTFREE parameter of their own. The a, s and ld groups use
  // one value for both, so A_PCTFRE 10 shows up in B_STORAGE and in B_INDEX_ROWID alike.
  const Group f{kF_TBLSP, {kF_PCTFRE, kF_PCTUSD, kF_ITRANS, kF_MAXTRS}, {kF_IX1_PCTFRE, kF_ITRANS, kF_MAXTRS}};
  const Group a{kA_TBLSP, {kA_PCTFRE, kA_PCTUSD, kA_ITRANS, kA_MAXTRS}, {kA_PCTFRE, kA_ITRANS, kA_MAXTRS}};
  const Group s{kS_TBLSP, {kS_PCTFRE, kS_PCTUSD, kS_ITRANS, kS_MAXTRS}, {kS_PCTFRE, kS_ITRANS, kS_MAXTRS}};
  // Has no index items, because the LF_INDEXES target below is built from the ld group.
  const Group lf{kLF_TBLSP, {kLF_PCTFRE, kLF_PCTUSD, kLF_ITRANS, kLF_MAXTRS}, {kNone, kNone, kNone}};
  const Group ld{kLD_TBLSP, {kLD_PCTFRE, kLD_PCTUSD, kLD_ITRANS, kLD_MAXTRS}, {kLD_PCTFRE, kLD_ITRANS, kLD_MAXTRS}};
  auto table_clause = [&](const Group& g) {
    return parameter_clause(k, g.table[0], g.table[1], g.table[2], g.table[3]);
  };
  auto index_clause = [&](const Group& g) {
    if (g.index[0] == kNone) return std::u16string();
    // The place of PCTUSED is left out, as Oracle does not accept that clause for an index.
    return parameter_clause(k, g.index[0], kNone, g.index[1], g.index[2]);
  };
  // Pairs a current parameter with the group that feeds it. The pointers lead to the locals above,
  // so the list is of use only within this call.
  struct Target {
    int32_t id;
    const Group* group;
    bool index;
  } targets[] = {{kF_STORAGE, &f, false},       {kF_INDEX_FID, &f, true},     {kF_INDEX_AREA, &f, true},
                 {kF_INDEX_LEN, &f, true},      {kB_STORAGE, &a, false},      {kB_INDEX_ROWID, &a, true},
                 {kB_INDEX_SHAPE, &a, true},    {kB_INDEX_USER, &a, true},    {kS_STORAGE, &s, false},
                 {kS_INDEX_ALL, &s, true},      {kSDO_INDEX_SHAPE, nullptr, false}, {kLF_STORAGE, &lf, false},
                 {kLF_INDEXES, &ld, true},      {kLD_STORAGE, &ld, false},    {kLD_INDEX_DATA_ID, &ld, true},
                 {kLD_INDEX_ROWID, &ld, true}};
  for (const Target& t : targets) {
    int rc = 0;
    // A null group marks the spatial target and must be tested first, since both other branches
    // follow the pointer.
    if (!t.group) {
      const std::u16string sdo = sdo_clause(k);
      if (!sdo.empty()) rc = write_target(k, t.id, sdo);
    } else if (t.index) {
      rc = write_clauses(k, t.id, index_space, index_clause(*t.group));
    } else {
      rc = write_clauses(k, t.id, tablespace_clause(k, t.group->tablespace), table_clause(*t.group));
    }
    // Stops at the first failure; targets written before it keep their new texts.
    if (rc) return rc;
  }
  return 0;
}

}  // namespace vyr::ora
