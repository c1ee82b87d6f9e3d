// Suite cases on raster columns that the scripted Oracle bed answers over the raster
// model (ora_raster_model.h), the road's model answering the rest.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_raster_model.h"
#include "test_bed/ora_server_cases.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// editor1's server (id 1) over the raster model.
inline void script_raster_editor(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto raster = std::make_shared<OraRasterModel>();
  raster->road = road.get();
  if (std::string e = raster->reset(); !e.empty()) raster->faults += "the raster model: " + e + "\n";
  case_raster_model() = raster;
  road->stamps["RASTER_COLUMNS"] = "2026-01-01 00:00:00";
  road->case_forms = [raster](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return raster->route(sql, cols, c);
  };
  road->case_describes = [raster](vyr::oci::ScriptedCall& c) {
    std::vector<std::string> cols;
    return raster->route(c.sql, &cols, &c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// The cases on raster columns, by "Suite.Case".
inline const std::map<std::string, CaseScript>& raster_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"RasterRowsOnOracle.ABandDefinitionUpdateRenamesAndPlacesTheStoredBands", script_raster_editor},
      {"RasterRowsOnOracle.ABandObjectUpdateGivesTheStoredBandsTheirObjects", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicMovingStoredTilesByPartOfATileKeepsTheirMasks", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicPastTheStoredExtentGrowsTheRaster", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicPastTheUpperLeftCornerKeepsEveryStoredPixelInPlace", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicTileWithAMaskKeepsTheStoredPixelsWhereItsMaskIsClear", script_raster_editor},
      {"RasterRowsOnOracle.AMosaicUpdateRewritesItsRegionAndOnlyThePyramidAboveIt", script_raster_editor},
      {"RasterRowsOnOracle.APyramidOnlyUpdateKeepsWhatStaysAndBuildsOrDropsTheRest", script_raster_editor},
      {"RasterRowsOnOracle.ARefusedRasterValueFailsItsRowAndTheSessionGoesOn", script_raster_editor},
      {"RasterRowsOnOracle.AnUpdateByConditionGivesTheRowsRasterNewBands", script_raster_editor},
      {"RasterRowsOnOracle.AttributesOutsideTheirBoundsAreRefusedBeforeAnythingIsMade", script_raster_editor},
      {"RasterRowsOnOracle.RowsCarryRastersOfSeveralBandsWithPyramidsForEveryCompression", script_raster_editor},
      {"RastersOnOracle.AViewOfARasterColumnReadsTheBaseColumnsRasters", script_raster_editor},
      {"RastersOnOracle.AViewsRasterSideViewsAreReadNotWrittenByItsGrantees", script_raster_editor},
      {"RastersOnOracle.BandObjectsAreStoredWithTheBandAndComeBackWithIt", script_raster_editor},
      {"RastersOnOracle.BandStatisticsOfEveryCompressionAgreeWithThePixels", script_raster_editor},
      {"RastersOnOracle.ColumnRasterAndBandsAreMadeListedAttachedAndDropped", script_raster_editor},
      {"RastersOnOracle.StoredBandObjectsAreSentWithoutTheirLengthPrefix", script_raster_editor},
  };
  return table;
}

}  // namespace vyr::ora::testing
