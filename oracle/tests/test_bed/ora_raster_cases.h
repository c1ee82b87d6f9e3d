// Suite cases on raster columns that the scripted Oracle bed answers over the raster
// model (ora_raster_model.h), the road's model answering the rest.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_raster_model.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_upkeep_model.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// The servers a case starts over the raster model, (user, id) in their order.
using RasterStarts = std::vector<std::pair<std::string, std::string>>;
inline void script_raster_servers(vyr::oci::ScriptedOci& s, const RasterStarts& starts,
                                  const ServerConfigRows* config = nullptr) {
  std::map<std::string, std::string> ends;
  for (const auto& [user, id] : starts) ends[id] = user;
  auto road = road_model(s, ends);
  auto raster = std::make_shared<OraRasterModel>();
  raster->road = road.get();
  if (std::string e = raster->reset(); !e.empty()) raster->faults += "the raster model: " + e + "\n";
  case_raster_model() = raster;
  // What a session's transaction changed on the model's tables stays or goes with it.
  s.transaction_ends([raster](int session, bool commit) { raster->transaction_end(session, commit); });
  road->stamps["RASTER_COLUMNS"] = "2026-01-01 00:00:00";
  road->case_forms = [raster](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return raster->route(sql, cols, c);
  };
  road->case_describes = [raster](vyr::oci::ScriptedCall& c) {
    std::vector<std::string> cols;
    return raster->route(c.sql, &cols, &c);
  };
  for (const auto& [user, id] : starts) script_thread_start(s, user.c_str(), id.c_str(), config);
  road->install(s);
}

// editor1's server (id 1) over the raster model.
inline void script_raster_editor(vyr::oci::ScriptedOci& s) { script_raster_servers(s, {{"EDITOR1", "1"}}); }

// editor1's servers, one after another (ids 1 to n).
inline CaseScript raster_editor_servers(int n) {
  return [n](vyr::oci::ScriptedOci& s) {
    RasterStarts starts;
    for (int i = 1; i <= n; ++i) starts.emplace_back("EDITOR1", std::to_string(i));
    script_raster_servers(s, starts);
  };
}

// A raster column made by the back-end on the case's own instance, then its table renamed
// through the server: editor1's server (id 1), then the case's instance open and its
// shared state, which draws id 2 and ends without the server's sweep of log files. The
// instance's direct requests read the defaults keyword's rows of DBTUNE too.
inline void script_raster_table_rename(vyr::oci::ScriptedOci& s) {
  script_raster_servers(s, {{"EDITOR1", "1"}});
  OpenAnswers open;
  open.user = "EDITOR1";
  script_open(s, open);
  script_vyr_id(s, "2");
  MvRoadModel* road = case_raster_model()->road;
  road->tree->ends_expected["2"] = "EDITOR1";
  road->tree->without_log_sweep.insert("2");
  road->case_forms = [forms = road->case_forms, road](const std::string& sql, std::vector<std::string>* cols,
                                                      vyr::oci::ScriptedCall* c) {
    if (sql == "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :default_keyword "
               "ORDER BY parameter_name" ||
        sql == "SELECT keyword, parameter_name, config_string FROM VYR.dbtune where keyword = :default_keyword ORDER BY "
               "parameter_name") {
      *cols = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
      if (c && !c->describe_only && road->binds(*c, {{":DEFAULT_KEYWORD", "DEFAULTS"}}))
        c->rows.push_back({"DEFAULTS", "UNICODE_STRING", "FALSE"});
      return true;
    }
    return forms(sql, cols, c);
  };
}

// editor1's servers (ids 1 to n) over the raster model, a table made multiversioned on
// the way: the engine makes its companions, the road's model is sent the statistics of
// the adds table, the deletes table, the raster column's tables and the table itself
// (an ST_Raster column's blocks and auxiliary tables, a block-table column's four).
inline CaseScript raster_versioned_editor_servers(int n, bool block_tables = false) {
  return [n, block_tables](vyr::oci::ScriptedOci& s) {
    RasterStarts starts;
    for (int i = 1; i <= n; ++i) starts.emplace_back("EDITOR1", std::to_string(i));
    script_raster_servers(s, starts);
    case_raster_model()->road->ddl.assign(block_tables ? 7 : 5,
                                          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;");
  };
}

// editor1's server (id 1) over the raster model, DBTUNE holding the keyword ST_RASTERS,
// whose raster storage is ST_Raster; the built-in packages' constants a move reads.
inline void script_raster_storage_move(vyr::oci::ScriptedOci& s) {
  auto dbtune = std::make_shared<DbtuneRows>();
  dbtune->rows[{"ST_RASTERS", "RASTER_STORAGE"}] = "ST_RASTER";
  case_dbtune() = dbtune;
  // A conversion lock is given back after the stamps' interval: a second here.
  static const ServerConfigRows cfg = [] {
    ServerConfigRows rows;
    *rows.find("TLMINTERVAL") = "1";
    return rows;
  }();
  script_raster_servers(s, {{"EDITOR1", "1"}}, &cfg);
  MvRoadModel* road = case_raster_model()->road;
  road->case_forms = [forms = road->case_forms, dbtune, upkeep = LayerUpkeepForms{road}](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) mutable {
    if (dbtune->knows(sql, cols)) {
      if (c) dbtune->answer(*c);
      return true;
    }
    return upkeep.route(sql, cols, c) || forms(sql, cols, c);
  };
}

// The cases on raster columns, by "Suite.Case".
inline const std::map<std::string, CaseScript>& raster_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"RasterKindsRoadOnOracle.ColumnsOfEachKindAreMadeReadListedAlteredAndDropped", script_raster_editor},
      {"RasterKindsRoadOnOracle.GeoRasterRowsKeepTheirValueAndTheirBlocks", script_raster_editor},
      {"RasterKindsRoadOnOracle.ABlockTableColumnMovedToStRasterKeepsEveryTile", script_raster_storage_move},
      {"RasterRowsOnOracle.ABandDefinitionUpdateRenamesAndPlacesTheStoredBands", script_raster_editor},
      {"RasterRowsOnOracle.ABandObjectUpdateGivesTheStoredBandsTheirObjects", script_raster_editor},
      {"RasterRowsOnOracle.ABufferedRasterCellOfAnotherLengthIsRefused", raster_editor_servers(9)},
      {"RasterRowsOnOracle.AMosaicMovingStoredTilesByPartOfATileKeepsTheirMasks", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicOverAWideBandAsksForStoredTilesInItsWindowFirst", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicPastTheStoredExtentGrowsTheRaster", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicPastTheUpperLeftCornerKeepsEveryStoredPixelInPlace", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicTileWithAMaskKeepsTheStoredPixelsWhereItsMaskIsClear", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicUpdateRewritesItsRegionAndOnlyThePyramidAboveIt", script_raster_editor},
      {"RasterRowsOnOracle.APyramidOnlyUpdateKeepsWhatStaysAndBuildsOrDropsTheRest", script_raster_editor},
      {"RasterRowsOnOracle.ARefusedRasterValueFailsItsRowAndTheSessionGoesOn", script_raster_editor},
      {"RasterRowsOnOracle.AnUpdateByConditionGivesTheRowsRasterNewBands", script_raster_editor},
      {"RasterRowsOnOracle.ATileAboveTheLimitIsRefusedAndALostClientLeavesNoHalfRaster", script_raster_editor},
      {"RasterRowsOnOracle.AttributesOutsideTheirBoundsAreRefusedBeforeAnythingIsMade", script_raster_editor},
      {"RasterRowsOnOracle.InsideTheUsersTransactionThePyramidIsWrittenAsItIsBuilt", script_raster_editor},
      {"RasterRowsOnOracle.RastersOfAnotherUsersProtectedVersionStayAsTheyAre", raster_versioned_editor_servers(1, true)},
      {"RasterRowsOnOracle.RowsCarryRastersOfSeveralBandsWithPyramidsForEveryCompression", script_raster_editor},
      {"RasterRowsOnOracle.AQueriedRowsTilesComeBackByteForByte", script_raster_editor},
      {"RastersOnOracle.AViewOfARasterColumnReadsTheBaseColumnsRasters", script_raster_editor},
      {"RastersOnOracle.AViewsRasterSideViewsAreReadNotWrittenByItsGrantees", script_raster_editor},
      {"RastersOnOracle.BandObjectsAreStoredWithTheBandAndComeBackWithIt", script_raster_editor},
      {"RastersOnOracle.BandStatisticsOfEveryCompressionAgreeWithThePixels", script_raster_editor},
      {"RastersOnOracle.ColumnRasterAndBandsAreMadeListedAttachedAndDropped", script_raster_editor},
      {"RastersOnOracle.DroppingTheRasterColumnOfATableTakesItsSideTables", script_raster_editor},
      {"RastersOnOracle.StoredBandObjectsAreSentWithoutTheirLengthPrefix", script_raster_editor},
      {"StRasterRowsOnOracle.AQueryReadsTheRasterIdOutOfTheRowsValue", raster_editor_servers(2)},
      {"StRasterRowsOnOracle.AQueriedRowsTilesComeBackByteForByte", raster_editor_servers(2)},
      {"StRasterRowsOnOracle.InsertsAndUpdatesWriteTheRowsValue", raster_editor_servers(2)},
      {"TablesOnOracle.RasterTableRenameTakesItsRasterColumnAlong", script_raster_table_rename},
      {"StRasterRowsOnOracle.UpdatesInAStateWriteTheNewVersionsValue", raster_versioned_editor_servers(2)},
  };
  return table;
}

}  // namespace vyr::ora::testing
