// Informix's UPDATE STATISTICS for a table, the side tables a registered table keeps, or
// a routine, in the mode the client's option word names. The option is checked before
// any catalogue read; names reach the statement only as identifiers.
#include "tables/ifx_dbms_stats.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The numbers are part of the interface, since callers pass them as a plain int16_t. The values 4
// to 7 must stay consecutive and in this order, because db_update_statistics uses them to index
// its routine kinds.
enum Mode : int16_t {
  kDistributions = 1, kDropDistributions = 2, kResolution = 3, kSpecific = 4, kFunction = 5, kProcedure = 6,
  kRoutine = 7, kLow = 8, kMedium = 9, kHigh = 10, kNoOption = 255
};
// kStatsEvery and kStatsAll are the same number, 0xf6, used in two ways: "mask & kStatsEvery" asks
// whether some table is selected, "mask == kStatsAll" whether exactly the full set is. The five
// named bits add up to 0xe6 only, so a mask made of just those is not taken as the full set and
// gets the stricter error handling.
constexpr int32_t kStatsAdds = 2, kStatsDeletes = 4, kStatsTable = 0x20, kStatsRaster = 0x40, kStatsXml = 0x80, kStatsEvery = 0xf6, kStatsAll = 246;

// The mode of the option word (any case) and the resolution text after "RESOLUTION";
// -66 for a word that names none.
int parse_mode(const VYRWCHAR* options, int16_t* mode, Text* resolution) {
  *resolution = u"1";
  // A null option counts as an empty one: no level and no distribution clause.
  const Text o = options ? vyr::core::wstr(options) : u"";
  if (o.empty()) {
    *mode = kNoOption;
    return 0;
  }
  struct Word {
    const char16_t* word;
    Mode mode;
  } static constexpr kWords[] = {{u"DISTRIBUTIONS", kDistributions}, {u"DROP", kDropDistributions},
                                 {u"SPECIFIC", kSpecific},           {u"ROUTINE", kRoutine},
                                 {u"FUNCTION", kFunction},           {u"PROCEDURE", kProcedure},
                                 {u"LOW", kLow},                     {u"MEDIUM", kMedium},
                                 {u"HIGH", kHigh}};
  // These words must match in full; only RESOLUTION below may be followed by more text.
  for (const Word& w : kWords)
    if (vyr::core::wequal_nocase(o, w.word)) {
      *mode = w.mode;
      return 0;
    }
  constexpr std::u16string_view kResolutionWord = u"RESOLUTION";
  if (o.size() >= kResolutionWord.size() && vyr::core::wequal_nocase(o.substr(0, kResolutionWord.size()), kResolutionWord)) {
    *mode = kResolution;
    const Text rest = o.substr(kResolutionWord.size());
    // The resolution goes into the statement: blanks, digits and one point only.
    for (char16_t c : rest)
      if (c != u' ' && c != u'.' && (c < u'0' || c > u'9')) return QO_INVALID_PARAM_VALUE;
    // "RESOLUTION" alone keeps the default "1"; "resolution 2.5" leaves " 2.5", its leading blank
    // included.
    if (!rest.empty()) *resolution = rest;
    return 0;
  }
  return QO_INVALID_PARAM_VALUE;
}

// Callers tell a missing table, missing permission and a lost connection apart, so those codes
// pass unchanged; other failures become QO_DB_IO_ERROR.
int run_stats(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, false, kKeepOpen);
  if (rc == 0 || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS) return rc;
  return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
}

// Without the hook the table is reported as not registered, which callers treat as an ordinary
// table and not as a failure.
int registration_of(DB_INSTANCE* inst, const Text& table, DB_REGINFO* reg) {
  *reg = {};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_name_hook(h.server_context, table.c_str(), reg);
}

}  // namespace

// Empty for the level modes, the routine modes and no option; the level itself is put in by the
// caller.
Text db_statistics_distribution_clause(int16_t mode, std::u16string_view resolution) {
  if (mode == kDistributions) return u"DISTRIBUTIONS ONLY";
  if (mode == kDropDistributions) return u"DROP DISTRIBUTIONS";
  if (mode == kResolution) return u"RESOLUTION " + Text(resolution);
  return u"";
}

int db_update_statistics(DB_INSTANCE* inst, bool table_form, const Text& name, int16_t mode,
                         std::u16string_view resolution) {
  Text level = mode == kLow ? u"LOW" : mode == kMedium ? u"MEDIUM" : mode == kHigh ? u"HIGH" : u"";
  if (table_form) {
    // Informix accepts DISTRIBUTIONS ONLY and RESOLUTION only with MEDIUM or HIGH, so a level is
    // supplied. Mode 3 with "2.5" on joe.roads gives "UPDATE STATISTICS MEDIUM FOR TABLE joe.roads
    // RESOLUTION 2.5".
    if (mode == kDistributions || mode == kResolution) level = u"MEDIUM";
    return run_stats(inst, u"UPDATE STATISTICS " + level + u" FOR TABLE " + name + u" " +
                         db_statistics_distribution_clause(mode, resolution));
  }
  // In the order of modes 4 to 7: mode 5 picks index 1, FUNCTION.
  static const char16_t* kKinds[] = {u"SPECIFIC", u"FUNCTION", u"PROCEDURE", u"ROUTINE"};
  if (mode >= kSpecific && mode <= kRoutine)
    return run_stats(inst, u"UPDATE STATISTICS  " + level + u" FOR " + kKinds[mode - kSpecific] + u" " + name);
  // The name and the resolution play no part here; the modes without a level, 1 to 3 among them,
  // run the bare statement.
  return run_stats(inst, u"UPDATE STATISTICS " + level + u" ");
}

// Table and constraint are compared without regard to case, the owner exactly as given. A
// catalogue read that fails gives 0, just as a missing constraint does.
int db_table_constraint_exists(DB_INSTANCE* inst, const Text& table, const Text& constraint, const Text& owner) {
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor,
                            u"SELECT COUNT(*) FROM informix.systables st, informix.sysconstraints sc WHERE st.tabid = "
                            u"sc.tabid AND LOWER(st.tabname) = LOWER(?) AND LOWER(sc.constrname) = LOWER(?) AND "
                            u"sc.owner = ?",
                            db_name_pairs(3),
                            [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {table, constraint, owner}); });
  int32_t count = 0;
  if (rc == 0) rc = db_read_int(&cursor, 1, &count);
  return rc == 0 && count > 0 ? 1 : 0;
}

// Works through the delta tables, the raster tables and the XML tables, and does the table itself
// last, stopping at the first error it does not pass over. A mask with none of the known bits
// updates the table alone, without reading its registration.
int db_table_update_stats_all(DB_INSTANCE* inst, const Text& owner, const Text& table, int16_t mode, int32_t mask,
                              std::u16string_view resolution) {
  const Text name = owner + u"." + table;
  if (!(mask & kStatsEvery)) return db_update_statistics(inst, true, name, mode, resolution);
  DB_REGINFO reg{};
  int rc = registration_of(inst, name, &reg);
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
  const bool registered = rc == 0;
  // The full set means "whatever exists", so tables that are absent are tolerated in places where
  // a single requested bit would make them an error.
  const bool every = mask == kStatsAll;
  // Clears a possible QO_TABLE_NOREGISTERED, which would otherwise be returned when no later step
  // sets rc, for instance with only the raster bit on a table without a raster column.
  rc = 0;
  if (registered && (reg.object_flags & DB_REG_MULTIVERSION)) {
    // Bit 2 goes with the table of letter a, bit 4 with that of letter d; a mask of 6 updates
    // both, a first.
    for (const auto& [bit, letter] : {std::pair{kStatsAdds, u'a'}, std::pair{kStatsDeletes, u'd'}}) {
      if (!(mask & bit)) continue;
      const Text side = db_make_delta_table_name(inst, letter, reg.registration_id, reg.database_name, reg.owner);
      rc = db_update_statistics(inst, true, side, mode, resolution);
      if (rc != 0 && !(every && (rc == QO_INDEX_NOEXIST || rc == QO_TABLE_NOEXIST))) return rc;
    }
  } else if ((mask & (kStatsAdds | kStatsDeletes)) && !every) {
    // Also reached by a table that is not registered at all, since it has no delta tables either.
    return QO_TABLE_NOT_VERSIONED;
  }
  if (mask & kStatsRaster) {
    QO_RASTERCOLUMN raster{};
    const int found = DB_rastercolumn_get_info_by_name(inst, nullptr, name.c_str(), nullptr, nullptr, &raster);
    // Released before the result is looked at, so that none of the returns below leaks it; the
    // record starts zeroed, which makes the test valid after a failed lookup too.
    if (raster.coordref) KxCoordRefFree(raster.coordref);
    // A table without a raster column (or a build keeping none) has no raster tables.
    if (found != 0 && found != QO_NO_RASTER_COLUMN && found != QO_OPERATION_NOT_AVAILABLE) return found;
    if (found == 0) {
      for (const char16_t* stem : {u"vyr_ras_", u"vyr_bnd_"}) {
        const Text side = db_make_raster_side_table_name(inst, nullptr, raster.rastercolumn_id, stem);
        // Unlike a delta table, a raster side table that is missing is an error here even for the
        // full set.
        if ((rc = db_update_statistics(inst, true, side, mode, resolution))) return rc;
      }
    }
  }
  if (mask & kStatsXml) {
    const VYRWCHAR* all[] = {u"*"};
    const VYRWCHAR* tables[] = {name.c_str()};
    int32_t count = 0;
    XMLCOLUMN_CACHE_ENTRY** columns = nullptr;
    rc = db_xml_cache_get_columns(inst, nullptr, 1, all, 1, tables, &count, &columns);
    std::vector<XMLCOLUMN_CACHE_ENTRY> found;
    // The entries are copied so that the array can be freed at once, ahead of the returns below;
    // only the array is freed, not the entries it points to.
    for (int32_t i = 0; rc == 0 && i < count; ++i) found.push_back(*columns[i]);
    std::free(columns);
    if (rc != 0) return rc;
    if (found.empty() && !every) return QO_NOT_XML_COLUMN;
    // A missing document table is passed over only when every table is asked for; a
    // column without an index has no index table.
    const auto missing = [](int r) { return r == QO_INDEX_NOEXIST || r == QO_TABLE_NOEXIST; };
    for (const XMLCOLUMN_CACHE_ENTRY& c : found) {
      rc = db_update_statistics(inst, true,
                                db_make_registration_object_name(u"vyr_xml_doc", c.column_id, c.database_name, c.owner),
                                mode, resolution);
      if (rc != 0 && !(every && missing(rc))) return rc;
      rc = db_update_statistics(inst, true,
                                db_make_registration_object_name(u"vyr_xml_idx", c.column_id, c.database_name, c.owner),
                                mode, resolution);
      if (rc != 0 && !missing(rc)) return rc;
    }
  }
  if (mask & kStatsTable) return db_update_statistics(inst, true, name, mode, resolution);
  return rc;
}

}  // namespace vyr::informix

extern "C" {

int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                               const VYRWCHAR* options, int32_t mask) {
  // The column argument decides the form: null, empty or "ALL" updates tables by the mask, other
  // text names a constraint that must exist on the table the mask selects.
  if (!inst || !table) return QO_INVALID_POINTER;
  // The function has C linkage, so running out of memory is turned into a code here instead of
  // leaving as an exception.
  try {
    using namespace vyr::informix;
    int16_t mode = 0;
    std::u16string resolution;
    if (int rc = parse_mode(options, &mode, &resolution)) return rc;
    std::u16string owner, bare;
    db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
    // Names cannot be bound as parameters in this statement and are pasted into its text, so both
    // parts are checked before they are used.
    if (!db_ddl_identifier_ok(owner) || !db_ddl_identifier_ok(bare)) return QO_INVALID_NAME;
    const std::u16string index = column ? vyr::core::wstr(column) : u"";
    if (index.empty()) {
      // Without a column, an empty mask asks for nothing and succeeds; with "ALL" the same mask
      // updates the table itself.
      if (!(mask & kStatsEvery)) return 0;
      return db_table_update_stats_all(inst, owner, bare, mode, mask, resolution);
    }
    if (vyr::core::wequal_nocase(index, u"ALL")) return db_table_update_stats_all(inst, owner, bare, mode, mask, resolution);
    // A single constraint belongs to one table, so it cannot be combined with the full set.
    if (mask == kStatsAll) return QO_INDEX_NOEXIST;
    if (!db_ddl_table_name_ok(index)) return QO_INVALID_NAME;
    // With table owner joe, "ix1" becomes "joe.ix1"; a name that already has a point is left as it
    // is.
    const std::u16string qualified = index.find(u'.') == std::u16string::npos ? owner + u"." + index : index;
    std::u16string tested = bare;
    if (mask & kStatsEvery) {
      DB_REGINFO reg{};
      const int rc = registration_of(inst, owner + u"." + bare, &reg);
      if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
      if (rc == 0 && (reg.object_flags & DB_REG_MULTIVERSION)) {
        // Compared for equality, not by bit: 2 gives a and 4 gives d, but 6 gives no letter and
        // ends in QO_INDEX_NOEXIST, since one constraint cannot be looked for on two tables.
        const char16_t letter = mask == kStatsAdds ? u'a' : mask == kStatsDeletes ? u'd' : 0;
        if (letter) {
          std::u16string side_owner;
          // Only the bare name of the delta table is kept, in tested; the constraint lookup takes
          // the owner separately.
          db_split_table_name(inst, nullptr,
                              db_make_delta_table_name(inst, letter, reg.registration_id, nullptr, nullptr), &side_owner,
                              &tested);
        } else if (mask != kStatsTable) {
          return QO_INDEX_NOEXIST;
        }
      } else {
        // Without versioning there are no delta tables, so the table's own bit is the only mask
        // accepted.
        if (mask & (kStatsAdds | kStatsDeletes)) return QO_TABLE_NOT_VERSIONED;
        if (mask != kStatsTable) return QO_INDEX_NOEXIST;
      }
    }
    // The catalogue stores constraint names without their owner, so "joe.ix1" is looked up as
    // "ix1".
    std::u16string constraint = index.substr(index.find(u'.') == std::u16string::npos ? 0 : index.find(u'.') + 1);
    if (!db_table_constraint_exists(inst, tested, constraint, owner)) return QO_INDEX_NOEXIST;
    return db_update_statistics(inst, false, qualified, mode, resolution);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
