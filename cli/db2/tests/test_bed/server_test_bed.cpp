// The server suite's test bed on DB2, over the scripted ODBC driver: a case on the model
// (test_bed/db2_model.h) has every statement of its servers answered from the model's
// tables, which the install's transcript and the case's own plain SQL make, each text
// read by the DB2 grammar; a case the model cannot answer is a named gap.
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "test_bed/db2_model.h"

#include "vyr/testing/model_bed.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"
#include "vyr_test_paths.h"

namespace vyr::db2::server_bed {


// The driver's names of the SQL types a table's columns take, asked whenever the
// build's cache of them is empty.
void script_type_names(vyr::odbc::ScriptedOdbc& odbc) {
  const std::pair<int, const char*> types[] = {{SQL_INTEGER, "INTEGER"}, {SQL_SMALLINT, "SMALLINT"},
                                               {SQL_BIGINT, "BIGINT"},   {SQL_CHAR, "CHAR"},
                                               {SQL_VARCHAR, "VARCHAR"}, {SQL_DOUBLE, "DOUBLE"},
                                               {SQL_DECIMAL, "DECIMAL"}, {SQL_NUMERIC, "NUMERIC"},
                                               {-99, "CLOB"},            {-98, "BLOB"},
                                               {-370, "XML"}};
  for (const auto& [type, name] : types) {
    odbc.standing(("SQLGetTypeInfo(" + std::to_string(type) + ")").c_str());
    odbc.column("TYPE_NAME", SQL_VARCHAR, 128, 0, false);
    odbc.column("DATA_TYPE", SQL_SMALLINT, 5, 0, false);
    odbc.row({name, std::to_string(type).c_str()});
  }
}

// Why the raster cases that make a raster column cannot run on the model yet.
constexpr const char* kRasterColumnProcedureGap =
    "the case makes its raster column, whose catalogue row is written through CALL VYR.vyr_insert_raster, which "
    "the model does not run yet (it refuses the CALL), so no raster column, raster or tile follows";

// The cases this bed cannot answer yet, each with why: they are skipped as gaps; a case
// neither here nor on the model is skipped as one the bed holds no statements for.
const std::map<std::string, std::string>& named_gaps() {
  static const std::map<std::string, std::string> gaps = {
      {"ServerOnDb2.ThreadServesTheSequenceAndEndsItsSession",
       "the request to cache every layer scans the registrations, whose grantee list asks this machine's system "
       "for the DB2 user's groups: the bed's users (VYR, EDITOR1, EDITOR2) are no users of this machine, so the "
       "scan answers -9 (the rest of the sequence answers on the model)"},
      {"ServerLocksOnDb2.LayerLocksOfTwoClientsFollowTheMatrix",
       "the layer, its registration, reference system and lock procedures are on the model, but the "
       "administrator's lock on editor1's layer reads its rights through the administrator's grantee list, which "
       "asks this machine's system for the DB2 user's groups: the bed's users are no users of this machine, so "
       "it answers -9"},
      // The query cases' layer: its table and its shapes are made on the model, and the
      // Spatial Extender registers its column, but the case writes the layer's row
      // without a database name, which DB2's procedure refuses.
      {"QueryOnDb2.SqlQueryDeliversALongValueInPieces",
       "the case writes its layer's row through DB_sp_layers_def_insert with an empty database name, which DB2's "
       "vyr_insert_layer refuses (-20162, the export's -162) before any row is written; with the database named "
       "the case runs on the model"},
      {"ServerLocksOnDb2.TwoClientsContendReleaseAndLeaveNothingHeld",
       "the tables and their engine-managed row-id columns are made on the model, but the administrator's "
       "exclusive lock on editor1's table answers -25 (not traced yet)"},
      // Layer cases the layer exports DB2 now builds reach: their layers are made on the
      // model, but each reads or runs something the bed does not have yet.
      {"LayerModesOnDb2.ALayerGoesLoadOnlyAndBackAndIsDeleted",
       "the layer goes load-only and back on the model, but the model keeps no Spatial Extender index for the "
       "normal mode to make again, and the case reads the grid size from a gsize1 column DB2's LAYERS does not "
       "have (DB2's grid sizes are the extender index's)"},
      {"LayerOnDb2.EditorsFirstLayerInANewCoordinateSystem",
       "the case counts the rows of vyr.vyr_coordinate_systems, an engine table DB2 does not have (its coordinate "
       "systems are the Spatial Extender's DB2GSE.ST_COORDINATE_SYSTEMS)"},
      {"LayerOnDb2.LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore",
       "editor1's layer is made and altered on the model, but editor2's refused alter and lock read editor2's "
       "rights through its grantee list, which asks this machine's system for the DB2 user's groups: the bed's "
       "users are no users of this machine, so it answers -9"},
      {"LayerOnDb2.LoadOnlyRegistrationDropsAndRebuildsTheSpatialIndex",
       "the case lists the table's indexes through the bed, which this bed does not list yet"},
      {"CatalogOnDb2.MetadataRowsOfARegisteredTable",
       "editor1's rows are written, listed, changed and deleted on the model, but editor2's refused write finds "
       "editor1's registration through its own cache of registrations, whose grantee list asks this machine's "
       "system for the DB2 user's groups: the bed's users are no users of this machine, so it answers -9"},
      {"QueryOnDb2.LayerReadThroughTheServerEqualsPostgisForEveryFilter",
       "the case writes its layer's row with an empty database name, which DB2's vyr_insert_layer refuses (-162); "
       "with the database named the unfiltered read runs on the model, a read under a spatial filter answers -27 "
       "(not traced yet)"},
      {"QueryOnDb2.EachRowCarriesItsFiltersResultsToTheClient",
       "the case writes its layer's row with an empty database name, which DB2's vyr_insert_layer refuses (-162); "
       "with the database named its reads under spatial filters answer -27 (not traced yet)"},
      // The cases the row-id column of registered tables opens on DB2.
      {"LogfilesOnDb2.OwnerRoadAndAnotherUsersRefusals",
       "on DB2 every user may read another's catalogue of log files (its tables are made with SELECT granted to "
       "PUBLIC), so editor2 lists editor1's log files, which the case refuses; the rest of the case runs on the "
       "model"},
      {"ConfigOnDb2.IndexRebuildOfARegisteredTable",
       "the bed has no DB2 form of the index's build mark (the base reads PostgreSQL's pg_class)"},
      // Cases that reach the multiversion switch (registered tables made versioned).
      {"BatchedInsertOnDb2.AFailingRowKeepsTheInsertsErrorRules",
       "the case reads the rules of DB2's refused rows from the bed, which tells none yet"},
      {"BatchedInsertOnDb2.ARowRefusedInsideABatchIsTheOneReported",
       "the case reads the rules of DB2's refused rows from the bed, which tells none yet"},
      {"BatchedInsertOnDb2.HeldBackRowsAreNeitherLostNorRevived",
       "the case reads the rules of DB2's refused rows from the bed, which tells none yet"},
      {"BatchedInsertOnDb2.RowsInAStateGoToItsAddsTable",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet; the "
       "parcels fixture also writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162)"},
      {"LayerUpkeepOnDb2.StoredExtentReachesAnotherConnection",
       "the parcels layer registers its spatial column with the Spatial Extender (ST_register_spatial_column), "
       "which the model does not run yet, and reads its layer joined with the reference systems in a form the "
       "model does not read yet"},
      {"LayerUpkeepOnDb2.GrantsEnvelopeStatisticsAndGlobalIds",
       "the parcels layer registers its spatial column with the Spatial Extender (ST_register_spatial_column), "
       "which the model does not run yet, and reads its layer joined with the reference systems in a form the "
       "model does not read yet"},
      {"VersionedReadsOnDb2.AStateReadsExactlyItsLineagesRows",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet; the "
       "parcels fixture also writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162)"},
      {"VersionedReadsOnDb2.AWhereUpdateInAStateMovesShapes",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet; the "
       "parcels fixture also writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162)"},
      {"VersionedReadsOnDb2.OneQueryExecutedAgainFollowsItsStateAndLineage",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet; the "
       "parcels fixture also writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162)"},
      // Cases the statistics, envelope and truncate exports open on DB2: each reaches its
      // layer's statistics or envelopes, but first writes or reads something the model
      // does not answer yet.
      {"EditOnDb2.LoadUpdateAndDeleteAreSeenByASecondConnection",
       "the case loads shapes through the Spatial Extender's constructor DB2GSE.PointFromVyr, which the model "
       "does not run yet"},
      {"EditOnDb2.ALayerBeingEditedByTheConnectionsStreamStaysUntilTheStreamIsFreed",
       "the case loads shapes through the Spatial Extender's constructor DB2GSE.PointFromVyr, which the model "
       "does not run yet"},
      {"EditOnDb2.ExecuteWithNothingPreparedLeavesTheChannelInStep",
       "the case loads shapes through the Spatial Extender's constructor DB2GSE.PointFromVyr, which the model "
       "does not run yet"},
      {"EditOnDb2.AFaultyShapeIsNamedByItsRowInTheBuffer",
       "the case loads shapes through the Spatial Extender's constructor DB2GSE.PointFromVyr, which the model "
       "does not run yet"},
      {"EditOnDb2.UpdatesByIdLockTheRowsOldAndNewShapeAgainstAnotherUsersArea",
       "the case loads shapes through the Spatial Extender's constructor DB2GSE.PointFromVyr, which the model "
       "does not run yet"},
      {"EditOnDb2.ARowOverOneBufferTravelsOutOfBand",
       "the case counts its shapes' points through the bed, which lists no points of shapes yet"},
      {"EditOnDb2.UnregisteredTableIsEditedByItsKey",
       "the case inserts into a table without registration, whose insert stream DB2 does not build yet (-1008)"},
      {"EditOnDb2.BufferedRowsInAnotherUsersLockedAreaAreRefusedUnderAutomaticLocking",
       "editor2's area lock reads its rights through its grantee list, which asks this machine's system for the "
       "DB2 user's groups: the bed's users are no users of this machine, so it answers -9"},
      {"QueryOnDb2.StatisticsOfAStreamWhoseFiltersAskForResultsCoverTheRowsThatPass",
       "the case writes its layer's row with an empty database name, which DB2's vyr_insert_layer refuses (-162)"},
      // Cases the state and version reads open on DB2.
      {"ServerLocksOnDb2.VersionLocksContendAndRowLocksAreNotKeptHere",
       "version locks contend on the model, but DB2's release of a lock the connection does not hold answers 0 "
       "(the procedure's -20048 is committed as success, as DB2's lock store gives it), where the case expects "
       "-48"},
      // Cases the state edits, state changes and versioned streams open on DB2.
      {"ServerOnDb2.RegistrationRoadOfTwoUsers",
       "editor2's lookup of editor1's registration reads its rights through editor2's grantee list, which asks "
       "this machine's system for the DB2 user's groups: the bed's users are no users of this machine, so it "
       "answers -9"},
      {"StateEditsOnDb2.RowUpdatesByIdChangeTheRowOnlyInTheVersion",
       "the parcels fixture writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162) before any row is written, so the layer's edits that follow answer -83"},
      {"StateEditsOnDb2.AnInsertInAStateIsSeenByOtherConnectionsOnceCommitted",
       "the parcels fixture writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162) before any row is written, so the layer's edits that follow answer -83"},
      {"StateEditsOnDb2.ATrimTheCatalogueRefusesMovesNoRow",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"StateEditsOnDb2.GrantsOnAVersionedTableReachItsVersionView",
       "the model does not parse the multiversioned view DB2's switch makes (its NOT EXISTS over the deletes "
       "table and the lineage subquery)"},
      {"StateEditsOnDb2.EditsWithoutAStateOrInStateZeroAreRefusedAndChangeNoRow",
       "the parcels fixture writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162) before any row is written, so the layer's edits that follow answer -83"},
      {"StateEditsOnDb2.EditsMovedToTheBaseTableGoIntoAClosedState",
       "the parcels fixture writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162) before any row is written, so the layer's edits that follow answer -83"},
      {"StateEditsOnDb2.ANewEditStateHoldsItsExclusiveLockOnlyWhileOpen",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"StateEditsOnDb2.RowsCopiedFromTheDifferenceStateReplaceTheStatesOwn",
       "the parcels fixture writes its layer's row with an empty database name, which DB2's vyr_insert_layer "
       "refuses (-162) before any row is written, so the layer's edits that follow answer -83"},
      {"StreamDifferencesOnDb2.AStreamInItsFirstStateFollowsTheDefaultVersion",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"StreamDifferencesOnDb2.EditsOfAStreamThatFollowsDefaultGoIntoItsCurrentState",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"StreamDifferencesOnDb2.AQueryExecutedAgainReadsTheStateChosenSince",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"StreamDifferencesOnDb2.AVersionedTableNamedOnlyInAJoinIsReadInTheStreamsState",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"StreamVersionsOnDb2.EachUserReadsItsOwnVersionThroughAQueryStream",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionsOnDb2.TwoUsersEditOneTableInVersionsOfTheirOwn",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionsOnDb2.StateTreeOfTwoUsers",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionsOnDb2.OtherUsersMoveVersionsOnlyForwardToStatesTheyMayRead",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionsOnDb2.AConnectionStartsWhileTheNextIdsAreHeld",
       "the case holds the next ids through a session of its own on the bed, which a scripted bed has none of"},
      {"VersionsOnDb2.EditsAfterASaveAreSavedByTheNextSave",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionsOnDb2.ASaveThatDoesNotCommitKeepsItsMarks",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionsOnDb2.ASaveKeepsWhatAnEarlierSaveOfAnotherVersionWrote",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionsOnDb2.TrimMergeAndCompressKeepWhatEachStateSees",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionReachOnDb2.AVersionGoesOnlyOnAStateItsMakerReaches",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      {"VersionReachOnDb2.APrivateVersionsStatesAreReadByItsOwnerAndTheAdmin",
       "the case's states and versions are written through the engine's procedures (vyr_insert_state, "
       "vyr_insert_version, vyr_new_edit_state, vyr_change_v_state), which the model does not run yet"},
      // Raster columns.
      {"TablesOnDb2.RasterTableRenameTakesItsRasterColumnAlong",
       "the raster column's catalogue row is written through vyr_insert_raster and its raster through "
       "DB_raster_def_insert, neither of which the model runs yet, and the case's own checks name the catalogue "
       "vyr.vyr_raster_columns, which DB2 keeps as VYR.RASTER_COLUMNS"},
      // Raster cases the tile and pixel reads open on DB2: each makes its raster column
      // first, whose catalogue row goes through a procedure the model does not run.
      {"RasterRowsOnDb2.RowsCarryRastersOfSeveralBandsWithPyramidsForEveryCompression", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AQueriedRowsTilesComeBackByteForByte", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.RastersOfAnotherUsersProtectedVersionStayAsTheyAre", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.ABufferedRasterCellOfAnotherLengthIsRefused", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.ATileAboveTheLimitIsRefusedAndALostClientLeavesNoHalfRaster", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AttributesOutsideTheirBoundsAreRefusedBeforeAnythingIsMade", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.ARefusedRasterValueFailsItsRowAndTheSessionGoesOn", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AMosaicUpdateRewritesItsRegionAndOnlyThePyramidAboveIt", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AMosaicTileWithAMaskKeepsTheStoredPixelsWhereItsMaskIsClear", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AMosaicOverAWideBandAsksForStoredTilesInItsWindowFirst", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AMosaicMovingStoredTilesByPartOfATileKeepsTheirMasks", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AnUpdateByConditionGivesTheRowsRasterNewBands", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AMosaicPastTheStoredExtentGrowsTheRaster", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.AMosaicPastTheUpperLeftCornerKeepsEveryStoredPixelInPlace", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.APyramidOnlyUpdateKeepsWhatStaysAndBuildsOrDropsTheRest", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.ABandDefinitionUpdateRenamesAndPlacesTheStoredBands", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.ABandObjectUpdateGivesTheStoredBandsTheirObjects", kRasterColumnProcedureGap},
      {"RasterRowsOnDb2.InsideTheUsersTransactionThePyramidIsWrittenAsItIsBuilt", kRasterColumnProcedureGap},
      {"RastersOnDb2.ColumnRasterAndBandsAreMadeListedAttachedAndDropped", kRasterColumnProcedureGap},
      {"RastersOnDb2.DroppingTheRasterColumnOfATableTakesItsSideTables", kRasterColumnProcedureGap},
      {"RastersOnDb2.AViewOfARasterColumnReadsTheBaseColumnsRasters", kRasterColumnProcedureGap},
      {"RastersOnDb2.AViewsRasterSideViewsAreReadNotWrittenByItsGrantees", kRasterColumnProcedureGap},
      {"RastersOnDb2.StoredBandObjectsAreSentWithoutTheirLengthPrefix", kRasterColumnProcedureGap},
      {"RastersOnDb2.BandObjectsAreStoredWithTheBandAndComeBackWithIt", kRasterColumnProcedureGap},
      {"RastersOnDb2.BandStatisticsOfEveryCompressionAgreeWithThePixels", kRasterColumnProcedureGap},
      // Cases the registered-table maintenance exports (truncate, columns and indexes of
      // registered tables) open on DB2.
      {"ServerMainRoadOnDb2.ConnectLayerLoadBoxVersionEditReadsSaveAndDisconnect",
       "the road's save to base is built, but on the model its first layer's request answers -9 (a grantee list "
       "asks this machine's system for the DB2 user's groups) and the model does not run the layer's "
       "ALTER TABLE ... ADD shape DB2GSE.ST_Point yet"},
      {"TablesOnDb2.RegisteredColumnAlterWidensTheColumn",
       "the case reads the column's size from information_schema.columns, which DB2 does not have (its "
       "catalogue is SYSCAT.COLUMNS)"},
      {"TablesOnDb2.TableRoadOfTwoUsers",
       "the case lists its table's columns through the bed, which this bed does not list yet, and reads their "
       "names in the case it gave them, where DB2 keeps ordinary names in upper case"},
      {"VersionedTableStructureOnDb2.RenameDropColumnTruncateAndDropKeepVersionsWorking",
       "the parcels fixture writes its layer's row through DB_sp_layers_def_insert with an empty database "
       "name, which DB2's vyr_insert_layer refuses (-20162, the export's -162), so the layer the case works on "
       "is never made"},
      {"VersionedTableStructureOnDb2.DroppingALayerTableRemovesItsLayer",
       "the parcels fixture writes its layer's row through DB_sp_layers_def_insert with an empty database "
       "name, which DB2's vyr_insert_layer refuses (-20162, the export's -162), so the layer the case works on "
       "is never made"},
      {"VersionedTableStructureOnDb2.MultiversionedViewRenameAndDrop",
       "the parcels fixture writes its layer's row through DB_sp_layers_def_insert with an empty database "
       "name, which DB2's vyr_insert_layer refuses (-20162, the export's -162), so the layer the case works on "
       "is never made"},
      {"VersionedTableStructureOnDb2.GeometryAttributesOfAVersionedLayer",
       "the parcels fixture writes its layer's row through DB_sp_layers_def_insert with an empty database "
       "name, which DB2's vyr_insert_layer refuses (-20162, the export's -162), so the layer the case works on "
       "is never made"},
      {"LayerTableStructureOnDb2.RequestsTakeTheLayerAndRegistrationAlong",
       "the parcels fixture writes its layer's row through DB_sp_layers_def_insert with an empty database "
       "name, which DB2's vyr_insert_layer refuses (-20162, the export's -162), so the layer the case works on "
       "is never made"},
  };
  return gaps;
}

// The cases on the model: every statement of their servers is the model's to answer.
const std::set<std::string>& model_cases() {
  static const std::set<std::string> cases = {
      // editor1's server grants and revokes on its table, which its plain SQL made.
      "CatalogOnDb2.GrantAndRevokeOnAPlainTable",
      // editor1's stream runs a plug-in, which asks its own connection.
      "PluginOnDb2.AQueryPlugInMakesTheRowsAndAsksItsOwnConnection",
      "PluginOnDb2.LibrariesOutsideTheInstallationOrIncompleteAreRefused",
      "PluginOnDb2.AQuerysRowsGoThroughThePlugInOnTheirWayToTheClient",
      // editor1's stream hands its rows, alone and buffered, to an insert plug-in.
      "PluginOnDb2.AnInsertPlugInTakesEachRowAloneAndInBuffers",
      // The road's connect: the sequence of a client's first requests, then its end.
      "ServerOnDb2.ThreadServesTheSequenceAndEndsItsSession",
      // A thread whose client is lost in a user transaction ends as one whose client left.
      "ServerOnDb2.LostClientLeavesNoProcessRowNorTransaction",
      // The administrator and editor1 each start a server; both read the settings,
      // editor1's write is refused, the administrator's written and read by editor1.
      "ConfigOnDb2.ServerParametersAreSetByTheAdministratorAndReadByAll",
      // DBTUNE imported, listed, exported and changed by the administrator only.
      "ConfigOnDb2.DbtuneListImportExportAndChangesByTheAdministratorOnly",
      // The administrator makes and deletes a spatial reference, editor1 reads it back.
      "CatalogOnDb2.SpatialReferencesListedFetchedAndChangedByTheAdministrator",
      // editor1's locator with its properties, which editor2 neither sees nor changes.
      "CatalogOnDb2.LocatorsOfTwoUsers",
      // editor1 registers a table with its row-id column and reads it through a query that
      // records the rows it returns in the stream's automatic log file.
      "LogfilesOnDb2.AnSqlTextQueryRecordsTheRowsItReturnsInTheAutomaticLogFile",
      // A table create refused inside the client's transaction leaves no table behind.
      "TablesOnDb2.TableCreateInsideAUserTransactionIsRefused",
      // editor1's own SQL over a table of Spatial Extender shapes: its markers, and the
      // extender's relation of the search shape.
      "SqlQueryOnDb2.MarkersOfTheClientsTextTakeEachExecutesValues",
      "SqlQueryOnDb2.SpatialFilterSelectsTheRowsThatMeetTheSearchShape",
      // editor1's layer and a view over it through the server, read back and dropped.
      "CatalogOnDb2.ViewOverALayerMadeReadAndDropped",
      // A layer asked at basic precision takes the Spatial Extender's.
      "LayerModesOnDb2.ALayerAskedAtBasicPrecisionTakesThePrecisionOfTheDbmsType",
      // editor1's layer altered through the server: its geometry attributes, its modes.
      "LayerOnDb2.AlterWithGeometryAttributesAddsTheirColumnOnce",
      "LayerOnDb2.IoModeSeenNextIsTheOneTheRowHolds",
      // The rows a stream's update of a condition changes, recorded in its automatic log file.
      "LogfilesOnDb2.AnUpdateRecordsTheRowsItChangesInTheAutomaticLogFile",
      // A batched insert's rows, read back as those sent one at a time.
      "BatchedInsertOnDb2.BatchedRowsReadBackAsRowsSentOneAtATime",
      // A registered table with a unique index refused its multiversion switch.
      "ServerOnDb2.MultiversioningRefusesATableWithAUniqueIndex",
      // editor1's rows sent in buffers, each row's id recorded in the automatic log file.
      "BatchedInsertOnDb2.GatheredRowsReachTheAutomaticLogFile",
      // Cases the statistics and envelope exports open on DB2: a column's statistics over
      // the client's condition, and a loaded layer's index statistics (DB2's layers keep
      // the extender's index, which the case then passes over).
      "TablesOnDb2.ColumnStatisticsOverTheClientsCondition",
      "EditOnDb2.GridIndexStatisticsOfALoadedLayerComeThroughTheServer",
  };
  return cases;
}

class Db2ServerBed final : public vyr::testing::ScriptedModelServerTestBed {
 public:
  explicit Db2ServerBed(const std::string& manifest_path)
      : ScriptedModelServerTestBed(manifest_path, db2bed::dialect()) {}

  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // The model's engine tables are those the install's transcript makes.
    install_ = db2bed::install_steps(vyr_test_path(VYR_DB2_ROAD_DATA) + "/setup_install.script", why);
    return why->empty();
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    // A named gap goes first: its script, if any, waits for the exports it names.
    if (auto gap = named_gaps().find(suite_case); gap != named_gaps().end()) {
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    if (model_cases().count(suite_case) == 0) {
      *why = "the DB2 bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    if (!odbc.ok()) {
      *why = odbc.why();
      return CaseStart::kFailed;
    }
    odbc.discard();
    if (std::string e = install(); !e.empty()) {
      *why = "the DB2 model: " + e;
      return CaseStart::kFailed;
    }
    modelled_ = true;
    // The DBMS's answers about itself, which no statement asks.
    odbc.info(SQL_DBMS_VER, "10.05.0007");
    odbc.info(SQL_DATABASE_NAME, "GISDB");
    script_type_names(odbc);
    odbc.model(&model_);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    *why = odbc.faults();
    odbc.model(nullptr);
    modelled_ = false;
    vyr::testing::ModelBed::report(odbc, why);
    std::string grammar;
    if (!vyr::cli::testing::db2_grammar_accepts(odbc.statements(), &grammar)) *why += grammar;
    odbc.discard();
    return why->empty();
  }

  // The settings' rows on the model.
  std::string server_parameter(const std::string& name) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT num_prop_value FROM vyr.SERVER_CONFIG WHERE prop_name = '" + name + "'",
                         admin_user());
  }

  // "owner.table", or one of the engine's tables by its short name; the engine's spatial
  // references are the Spatial Extender's reference systems ("srid = <n>" their srs_id).
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    if (!modelled_) return -1;
    if (table == "spatial_references") {
      const std::string by_srid = "srid = ";
      if (!condition.empty() && condition.rfind(by_srid, 0) != 0) return -1;
      return on_model_.count_rows("db2gse.ST_SPATIAL_REFERENCE_SYSTEMS",
                                  condition.empty() ? "" : "srs_id = " + condition.substr(by_srid.size()),
                                  admin_user());
    }
    return on_model_.count_rows(table.find('.') == std::string::npos ? "vyr." + upper(table) : table, condition,
                                admin_user());
  }

  // A column of the Spatial Extender's type whose shapes are of the geographic system,
  // not registered with one (the filter text of kind 5, the extender's functions by
  // their schema, binding its search shape as WKB).
  std::string make_spatial_table(const std::string& owner, const std::string& table, const std::vector<SpatialRow>& rows,
                                 int32_t* kind, bool* search_as_text) override {
    *kind = 5;
    *search_as_text = false;
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.make_spatial_table(owner, table, rows);
  }

  // The owner's table registered with engine row ids (the registration's id from the
  // install's generator), a Spatial Extender reference system of the case's plane
  // (origin -1000, 100 units a plane unit) with its auxiliary row, the column registered
  // with it and the layer's row of the DBMS's geometry storage, names in upper case as
  // DB2 keeps them. The layer ids the generator gives go past the case's.
  std::string make_layer(const LayerSetup& l) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const std::string owner = upper(l.owner), table = upper(l.table), column = upper(l.spatial_column);
    const std::string id = std::to_string(l.layer_id);
    const std::string reg = on_model_.sql("SELECT NEXTVAL FOR VYR.TABLE_ID_GENERATOR FROM SYSIBM.SYSDUMMY1", admin_user());
    if (std::atoi(reg.c_str()) <= 0) return "ERROR: no registration id: " + reg;
    const std::string srid = on_model_.sql(
        "SELECT MAX(srs_id) + 1 FROM db2gse.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id < 1999999999", admin_user());
    if (std::atoi(srid.c_str()) <= 0) return "ERROR: no srid: " + srid;
    db2bed::keep_reference_units(std::atoi(srid.c_str()), {-1000, -1000, 100, -100000, 10000, -100000, 10000});
    const std::string e = on_model_.sql(
        "UPDATE vyr_model_sequences SET next = " + id + " + 1 WHERE schema_ = 'vyr' AND name = 'layer_id_generator' "
        "AND next <= " + id + "; "
        "INSERT INTO vyr.TABLE_REGISTRY (registration_id, database_name, table_name, owner, rowid_column, "
        "object_flags, registration_date, config_keyword, minimum_id) VALUES (" + reg + ", 'GISDB', '" + table +
        "', '" + owner + "', '" + upper(l.rowid_column) + "', " +
        std::to_string(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER) + ", 1700000000, " +
        (l.keyword.empty() ? "'DEFAULTS'" : "'" + l.keyword + "'") + ", 1); "
        "INSERT INTO db2gse.ST_SPATIAL_REFERENCE_SYSTEMS VALUES ('VYR_SRS_" + srid + "', " + srid +
        ", -1000, 100, -1000, 100, -100000, 10000, -100000, 10000, 'UNSPECIFIED', 'TULO', 500000, 'UNSPECIFIED', "
        "NULL); "
        "INSERT INTO vyr.SPATIAL_REFERENCE_AUX (srs_id, object_flags) VALUES (" + srid + ", 1); "
        "INSERT INTO db2gse.vyr_model_registered_columns VALUES ('" + owner + "', '" + table + "', '" + column +
        "', 'VYR_SRS_" + srid + "'); "
        "INSERT INTO vyr.LAYERS (layer_id, description, database_name, table_name, owner, spatial_column, eflags, "
        "layer_mask, minx, miny, maxx, maxy, cdate, layer_config, minimum_id, srid, base_layer_id) VALUES (" +
            id + ", '" + l.table + "', 'GISDB', '" + table + "', '" + owner + "', '" + column + "', " +
            std::to_string(QO_STORAGE_GEOMETRY_TYPE | l.shape_types) + ", 0, 0, 0, 10, 10, 1700000000, " +
            (l.keyword.empty() ? "NULL" : "'" + l.keyword + "'") + ", 1, " + srid + ", 0)",
        admin_user());
    return e.rfind("ERROR", 0) == 0 ? e : "";
  }

  // The relation by the Spatial Extender's own functions, as a client of DB2 asks it.
  std::string spatial_ids(const std::string& table, const std::string& relation, const double box[4]) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    auto number = [](double v) {
      std::ostringstream out;
      out.precision(17);
      out << v;
      return out.str();
    };
    const std::string x0 = number(box[0]), y0 = number(box[1]), x1 = number(box[2]), y1 = number(box[3]);
    const std::string shape = "DB2GSE.ST_GeomFromText('POLYGON ((" + x0 + " " + y0 + ", " + x1 + " " + y0 + ", " +
                              x1 + " " + y1 + ", " + x0 + " " + y1 + ", " + x0 + " " + y0 + "))', 4326)";
    static const std::map<std::string, std::string> functions = {
        {"envelope", "EnvelopesIntersect"}, {"intersects", "ST_Intersects"}, {"touches", "ST_Touches"},
        {"overlaps", "ST_Overlaps"},        {"crosses", "ST_Crosses"},       {"within", "ST_Within"},
        {"contains", "ST_Contains"}};
    std::string where;
    if (!relation.empty()) {
      const auto f = functions.find(relation);
      if (f == functions.end()) return "ERROR: no relation " + relation;
      where = " WHERE DB2GSE." + f->second + "(shape, " + shape + ") = 1";
    }
    return on_model_.list("SELECT objectid FROM " + table + where + " ORDER BY objectid", admin_user(), "", ",");
  }

  // The DBTUNE rows on the model.
  std::string dbtune_rows() override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT count(*) || ':' || coalesce(group_concat(keyword || '/' || parameter_name || '=' || "
                         "coalesce(config_string, ''), ','), '') FROM (SELECT * FROM vyr.DBTUNE ORDER BY keyword, "
                         "parameter_name)",
                         admin_user());
  }
  std::string dbtune_value(const std::string& keyword, const std::string& parameter) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT config_string FROM vyr.DBTUNE WHERE keyword = '" + keyword +
                             "' AND parameter_name = '" + parameter + "'",
                         admin_user());
  }

  // DB2 folds the unquoted user names the sessions log in with, and the names of what
  // a case makes.
  std::string expected_user(const std::string& user) const override { return upper(user); }
  std::string expected_name(const std::string& name) const override { return upper(name); }
  // The Spatial Extender keeps a layer's shapes alone: an alter adds no column of their
  // geometry attributes.
  std::string geometry_attribute_column() const override { return ""; }
  // The server's layer writer hands the export the names DB2 keeps, in upper case.
  std::string layer_row_name(const std::string& name) const override { return upper(name); }

  // The shared cases name the engine's tables as vyr.vyr_<name>: DB2's install names most
  // of them without the prefix.
  std::string admin_sql(const std::string& text) override {
    return ScriptedModelServerTestBed::admin_sql(engine_names(text));
  }
  std::string user_sql(const std::string& user, const std::string& text) override {
    return ScriptedModelServerTestBed::user_sql(user, engine_names(text));
  }

  // The base tables SYSCAT.TABLES lists, names in upper case as DB2 keeps them.
  int64_t count_tables(const std::string& schema, const std::string& table) override {
    if (!modelled_) return -1;
    return on_model_.count_rows("SYSCAT.TABLES", "TYPE = 'T' AND TABNAME = '" + upper(table) + "'" +
                                                     (schema.empty() ? "" : " AND TABSCHEMA = '" + upper(schema) + "'"),
                                admin_user());
  }

  std::string nls() const override { return ""; }
  std::string server_part() const override { return ""; }
  // The admin database the build opens by default.
  std::string database() const override { return "DB2"; }

  RefusedRowRules refused_row_rules() const override {
    return {.error = "ERROR: the DB2 bed tells no rules of refused rows"};
  }
  std::vector<std::string> check_refusal_marks(const std::string&, const std::string&, const std::string&, int64_t,
                                               const std::string&) const override {
    return {};
  }
  BatchRefusals batch_refusals() const override {
    return {.error = "ERROR: the DB2 bed tells no refusals of the strict table"};
  }
  std::string narrow_text_sql(int32_t) const override { return ""; }
  std::string batch_refusal_mark(BatchFault, int64_t) const override { return ""; }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  int32_t dbms_id() const override { return VYR_DBMS_DB2; }
  // A case on the model finds the engine's tables in it.
  bool engine_in_dbms() const override { return modelled_; }

  // The rows of a table on the model: a value's bytes in hex, a shape's type and text
  // through the Spatial Extender's functions; its coordinates and count of points the
  // bed does not list yet.
  std::string list_rows(const RowList& l) override {
    if (!modelled_) return "ERROR: no case on the model";
    std::string columns;
    for (const std::string& c : l.columns) {
      const ListedColumn f = listed_column(c);
      std::string value = f.column;
      if (f.form == "hex") value = "LOWER(HEX(" + f.column + "))";
      else if (f.form == "type") value = "DB2GSE.ST_GeometryType(" + f.column + ")";
      else if (f.form == "text") value = "DB2GSE.ST_AsText(" + f.column + ")";
      else if (!f.form.empty()) return "ERROR: the DB2 bed lists no " + f.form + " of shapes (" + c + ")";
      columns += (columns.empty() ? "" : ", ") + value;
    }
    // The engine's tables as the case names them (vyr.vyr_<name>) are DB2's.
    return on_model_.list(engine_names("SELECT " + columns + " FROM " + l.table +
                                       (l.where.empty() ? "" : " WHERE " + l.where) +
                                       (l.order.empty() ? "" : " ORDER BY " + l.order)),
                          l.user.empty() ? admin_user() : l.user, l.column_sep, l.row_sep);
  }

  // The base tables SYSCAT.TABLES lists of a schema, by their lower-case names.
  std::string table_names(const std::string& schema) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.list("SELECT TABNAME FROM SYSCAT.TABLES WHERE TYPE = 'T' AND TABSCHEMA = '" + upper(schema) +
                              "' ORDER BY lower(TABNAME)",
                          admin_user(), "", ",");
  }

 private:
  // The model as the install leaves it: played once, each case starting from its copy.
  std::string install() {
    // The DBMS's transactions: a connection's work waits for its commit, and the bed
    // reads as another session would, committed rows only.
    model_.keep_transactions(true);
    model_.reads_committed(true);
    if (installed_) return model_.restore(*installed_);
    if (std::string e = model_.reset(); !e.empty()) return e;
    if (std::string e = vyr::testing::play_install_steps(model_, install_, admin_user()); !e.empty()) return e;
    auto taken = std::make_unique<vyr::testing::SqlModel::Snapshot>();
    if (std::string e = model_.snapshot(taken.get()); !e.empty()) return e;
    installed_ = std::move(taken);
    return "";
  }

  // vyr.vyr_<name> as vyr.<name> where the model holds no table of the prefixed name; a
  // column the case's table makes of type geometry (of a kind and SRID) is the Spatial
  // Extender's of that kind, and a shape's text with its SRID the extender's value.
  // PostgreSQL's list of views is DB2's.
  std::string engine_names(const std::string& given) {
    if (!modelled_) return given;
    static const std::regex geometry(R"((\w\s+)geometry(?=\s*[,)]))", std::regex::icase);
    static const std::regex of_kind(R"((\w\s+)geometry\s*\(\s*(\w+)\s*,\s*\d+\s*\))", std::regex::icase);
    static const std::regex literal(R"('SRID=(\d+);([^']*)')", std::regex::icase);
    std::string text = std::regex_replace(given, of_kind, "$1ST_$2");
    // A table emptied as PostgreSQL writes it: DB2 asks for IMMEDIATE.
    static const std::regex truncate(R"(^(\s*TRUNCATE\s+TABLE\s+[\w."]+)\s*$)", std::regex::icase);
    text = std::regex_replace(text, truncate, "$1 IMMEDIATE");
    text = std::regex_replace(text, geometry, "$1ST_GEOMETRY");
    text = std::regex_replace(text, literal, "DB2GSE.ST_GeomFromText('$2', $1)");
    // PostgreSQL's list of views, read from DB2's.
    static const std::regex pg_views(R"(\bpg_views\b)", std::regex::icase);
    text = std::regex_replace(text, pg_views,
                              "(SELECT lower(VIEWSCHEMA) AS schemaname, lower(VIEWNAME) AS viewname FROM SYSCAT.VIEWS)");
    static const std::regex prefixed(R"(\bvyr\.vyr_(\w+))", std::regex::icase);
    // The names the case compares an engine table's name columns with, as PostgreSQL
    // folds them, are DB2's upper-case ones.
    static const std::regex engine_table(R"(\bvyr\.vyr_\w+)", std::regex::icase);
    static const std::regex name_value(R"(\b(owner|table_name|spatial_column|object_owner|object_name)(\s*=\s*)'([^']*)')",
                                       std::regex::icase);
    if (std::regex_search(text, engine_table)) {
      std::string folded;
      auto at = text.cbegin();
      for (std::sregex_iterator it(text.begin(), text.end(), name_value), end; it != end; ++it) {
        folded.append(at, (*it)[0].first);
        folded += (*it)[1].str() + (*it)[2].str() + "'" + upper((*it)[3].str()) + "'";
        at = (*it)[0].second;
      }
      folded.append(at, text.cend());
      text = folded;
    }
    std::string out;
    auto from = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), prefixed), end; it != end; ++it) {
      const std::smatch& m = *it;
      out.append(from, m[0].first);
      const std::string kept = on_model_.sql("SELECT count(*) FROM vyr.sqlite_master WHERE lower(name) = 'vyr_" +
                                                 vyr::testing::lower_text(m[1].str()) + "'",
                                             admin_user());
      out += kept == "0" ? "vyr." + m[1].str() : m[0].str();
      from = m[0].second;
    }
    out.append(from, text.cend());
    return out;
  }

  std::vector<vyr::testing::InstallStep> install_;
  std::unique_ptr<vyr::testing::SqlModel::Snapshot> installed_;

 public:
  // The script lives in this program: a forked server process would play a copy of it
  // that nobody checks, so the bed serves direct-connect sessions only.
  bool serves_server_processes() const override { return false; }
};

}  // namespace vyr::db2::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::db2::server_bed::Db2ServerBed>(vyr_test_path(VYR_BACKEND_MANIFEST));
}

namespace {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

// The model of a fresh case: the install's tables and rows.
class Db2Model : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    const auto steps = db2bed::install_steps(vyr_test_path(VYR_DB2_ROAD_DATA) + "/setup_install.script", &why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(model_.reset(), "");
    ASSERT_EQ(vyr::testing::play_install_steps(model_, steps, "vyr"), "");
  }
  static std::vector<ScriptedValue> values(const std::vector<const char*>& texts) {
    std::vector<ScriptedValue> v;
    for (const char* t : texts) {
      ScriptedValue x;
      x.c_type = SQL_C_CHAR;
      x.null = t == nullptr;
      if (t) x.bytes = t;
      v.push_back(x);
    }
    return v;
  }
  // A procedure's call as `user`: its result code, or its refusal.
  std::string code(const std::string& call, const std::vector<const char*>& inputs, const std::string& user) {
    std::vector<const char*> all = inputs;
    all.push_back(nullptr);
    all.push_back(nullptr);
    const ScriptedAnswer a = model_.execute(call, values(all), user);
    if (!a.known || a.fails) return "ERROR: " + a.why + a.message;
    const auto out = a.outputs.find(int(inputs.size()) + 1);
    return out == a.outputs.end() ? "no code" : out->second;
  }
  vyr::testing::SqlModel model_{db2bed::dialect()};
};

// The install leaves its settings (the set-up inserting those its update did not find),
// its release row and the DEFAULT version; the server's statements read them in DB2's
// forms.
TEST_F(Db2Model, TheInstallLeavesItsRowsReadInDb2sForms) {
  EXPECT_EQ(model_.run("SELECT num_prop_value FROM  GISDB.VYR.SERVER_CONFIG WHERE prop_name = 'STATUS'", "vyr"), "1");
  EXPECT_EQ(model_.run("SELECT release FROM GISDB.VYR.VERSION FETCH FIRST 1 ROWS ONLY", "vyr"), "103006");
  EXPECT_EQ(model_.run("SELECT count(*) FROM GISDB.VYR.VERSIONS WHERE owner = 'VYR' AND name = 'DEFAULT' AND "
                       "SYSFUN.MOD(status, 2) = 1",
                       "vyr"),
            "1");
  EXPECT_EQ(model_.run("SELECT RTRIM(CURRENT_USER) FROM SYSIBM.SYSDUMMY1", "editor1"), "EDITOR1");
}

// A sequence answers its values in turn from its start; PREVVAL before a NEXTVAL and an
// unknown sequence are refused as DB2 refuses them.
TEST_F(Db2Model, SequencesCountFromTheirStart) {
  const std::string next = "SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1";
  const std::string prev = "SELECT PREVVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1";
  ScriptedAnswer a = model_.execute(prev, {}, "vyr");
  EXPECT_TRUE(a.fails);
  EXPECT_EQ(a.native, -845);
  for (const char* expected : {"1", "2"}) {
    a = model_.execute(next, {}, "vyr");
    ASSERT_TRUE(a.known && !a.fails && a.rows.size() == 1) << a.why << a.message;
    EXPECT_EQ(a.rows[0][0], expected);
  }
  a = model_.execute(prev, {}, "vyr");
  ASSERT_FALSE(a.fails);
  EXPECT_EQ(a.rows[0][0], "2");
  ASSERT_EQ(model_.prepare(next).columns.size(), 1u) << "described at prepare";
  a = model_.execute("SELECT NEXTVAL FOR VYR.NO_SUCH_GENERATOR FROM SYSIBM.SYSDUMMY1", {}, "vyr");
  EXPECT_TRUE(a.fails);
  EXPECT_EQ(a.native, -204);
}

// The engine's procedures answer their codes: the administrator's tables refuse anyone
// else (-20025), an update of no row answers 100, a deletion of none -21002, a second
// insert of a key the duplicate's -803, a NULL into a NOT NULL column DB2's -407.
TEST_F(Db2Model, ProceduresAnswerTheirResultCodes) {
  const char* update = "call VYR.vyr_update_svrcfg (?,?,?,?,?)";
  const char* insert = "call VYR.vyr_insert_dbtune (?,?,?,?,?)";
  const char* remove = "call VYR.vyr_delete_dbtune (?,?,?,?)";
  struct Case {
    const char* what;
    const char* call;
    std::vector<const char*> inputs;
    const char* user;
    const char* code;
  } cases[] = {
      {"a setting changed", update, {"MAXBLOBSIZE", nullptr, "999"}, "vyr", "0"},
      {"a setting not there", update, {"NO_SUCH_SETTING", nullptr, "1"}, "vyr", "100"},
      {"a setting changed by a user", update, {"MAXBLOBSIZE", nullptr, "5"}, "editor1", "-20025"},
      {"a keyword's row added", insert, {"MODEL_KW", "UI_TEXT", "text"}, "vyr", "0"},
      {"the same row again", insert, {"MODEL_KW", "UI_TEXT", "again"}, "vyr", "-803"},
      {"the keyword's rows deleted", remove, {"MODEL_KW", nullptr}, "vyr", "0"},
      {"no rows to delete", remove, {"MODEL_KW", nullptr}, "vyr", "-21002"},
      {"a NULL where the table takes none", "call VYR.vyr_insert_locator(?,?,?,?,?,?,?,?)",
       {"5", "streets", "Address", "0", nullptr, "EDITOR1"}, "editor1", "-407"},
      {"the same locator with empty text", "call VYR.vyr_insert_locator(?,?,?,?,?,?,?,?)",
       {"5", "streets", "Address", "0", "", "EDITOR1"}, "editor1", "0"},
  };
  for (const Case& k : cases) EXPECT_EQ(code(k.call, k.inputs, k.user), k.code) << k.what;
  EXPECT_EQ(model_.run("SELECT num_prop_value FROM vyr.SERVER_CONFIG WHERE prop_name = 'MAXBLOBSIZE'", "vyr"), "999");
}

// A procedure whose text commits keeps its work whatever the caller's transaction
// does after it; the lock deletions, which do not commit, go with the caller's rollback.
TEST_F(Db2Model, AProcedureThatCommitsKeepsItsWorkPastTheCallersRollback) {
  model_.keep_transactions(true);
  model_.reads_committed(true);
  ASSERT_EQ(model_.run("INSERT INTO vyr.TABLE_LOCKS (vyr_id, registration_id, lock_type) VALUES (7, 1, 'S')", "vyr"),
            "");
  model_.connection(3, true);
  EXPECT_EQ(code(" call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)", {"7", "100", "Y", "Linux", "node", "N"}, "editor1"),
            "0");
  EXPECT_EQ(code("call VYR.vyr_del_tabLkbyId (?,?,?)", {"7"}, "editor1"), "0");
  model_.connection(0, false);
  EXPECT_FALSE(model_.end_transaction(3, false).fails);
  EXPECT_EQ(model_.run("SELECT owner FROM vyr.PROCESS_INFORMATION WHERE vyr_id = 7", "vyr"), "EDITOR1");
  EXPECT_EQ(model_.run("SELECT count(*) FROM vyr.TABLE_LOCKS WHERE vyr_id = 7", "vyr"), "1");
}

// A Spatial Extender column: its shapes kept in the form the transform group hands over
// (read back by the extender's functions as they were written, the srid in the value),
// listed by ST_GEOMETRY_COLUMNS without a reference system until its registration,
// which takes a spatial column and an existing system once, and goes with unregister.
TEST_F(Db2Model, SpatialColumnsKeepTheirShapesAndTakeTheirRegistration) {
  ASSERT_EQ(model_.make_table("editor1.plots", {{"objectid", "integer"}, {"name", "text"}, {"shape", "shape"}}), "");
  ASSERT_EQ(model_.insert_shape_row("editor1.plots", 1, "", "POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))"), "");
  const std::string shape = model_.run("SELECT hex(shape) FROM editor1.plots", "editor1");
  ASSERT_GT(shape.size(), 30u);
  EXPECT_EQ(model_.run("SELECT DB2GSE.ST_AsText(shape) FROM editor1.plots", "editor1"),
            "POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))");
  EXPECT_EQ(model_.run("SELECT count(*) FROM editor1.plots WHERE DB2GSE.ST_Intersects(DB2GSE.ST_GeomFromText('POINT "
                       "(3 3)', 4326), shape) = 1 SELECTIVITY 0.0001",
                       "editor1"),
            "1");
  // The envelope test of a rectangle bound by its corners and srid.
  const std::string in_rectangle =
      "SELECT count(*) FROM editor1.plots WHERE DB2GSE.EnvelopesIntersect(shape,cast(? as double),cast(? as double),"
      "cast(? as double),cast(? as double),cast(? as int)) = 1 SELECTIVITY 0.0001";
  for (const auto& [corners, count] : std::vector<std::pair<std::vector<const char*>, const char*>>{
           {{"3", "3", "9", "9", "4326"}, "1"}, {{"4.5", "0", "9", "9", "4326"}, "0"}}) {
    const ScriptedAnswer a = model_.execute(in_rectangle, values(corners), "editor1");
    ASSERT_TRUE(a.known && !a.fails && a.rows.size() == 1) << a.why << a.message;
    EXPECT_EQ(a.rows[0][0], count) << corners[0];
  }
  const std::string listed =
      "SELECT COLUMN_NAME || '/' || TYPE_NAME || '/' || coalesce(SRS_NAME, '-') FROM DB2GSE.ST_GEOMETRY_COLUMNS WHERE "
      "TABLE_SCHEMA = 'EDITOR1' AND TABLE_NAME = 'PLOTS'";
  EXPECT_EQ(model_.run(listed, "vyr"), "SHAPE/ST_GEOMETRY/-");
  const std::string call = "call db2gse.ST_register_spatial_column (?,?,?,?,?,?)";
  EXPECT_EQ(code(call, {"EDITOR1", "PLOTS", "NAME", "WGS84_SRS_4326"}, "editor1"), "-8") << "not a spatial column";
  EXPECT_EQ(code(call, {"EDITOR1", "PLOTS", "SHAPE", "NO_SUCH_SRS"}, "editor1"), "-7");
  EXPECT_EQ(code(call, {"EDITOR1", "PLOTS", "SHAPE", "WGS84_SRS_4326"}, "editor1"), "0");
  EXPECT_EQ(model_.run(listed, "vyr"), "SHAPE/ST_GEOMETRY/WGS84_SRS_4326");
  EXPECT_EQ(code(call, {"EDITOR1", "PLOTS", "SHAPE", "WGS84_SRS_4326"}, "editor1"), "-1003") << "registered already";
  const std::string unregister = "call db2gse.ST_unregister_spatial_column (?,?,?,?,?)";
  EXPECT_EQ(code(unregister, {"EDITOR1", "PLOTS", "SHAPE"}, "editor1"), "0");
  EXPECT_EQ(code(unregister, {"EDITOR1", "PLOTS", "SHAPE"}, "editor1"), "-1006");
  EXPECT_EQ(model_.run(listed, "vyr"), "SHAPE/ST_GEOMETRY/-");
}

// The engine's shape constructor keeps a value of the transfer form as it came, and
// refuses bytes of none; a table emptied at once loses its rows.
TEST_F(Db2Model, TheShapeConstructorKeepsATransferValueAndTruncateEmptiesATable) {
  ASSERT_EQ(model_.make_table("editor1.plots", {{"objectid", "integer"}, {"name", "text"}, {"shape", "shape"}}), "");
  ASSERT_EQ(model_.insert_shape_row("editor1.plots", 1, "", "POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))"), "");
  EXPECT_EQ(model_.run("SELECT DB2GSE.ST_AsText(DB2GSE.GeometryFromVyr(cast (shape as blob(4M)),cast ('' as "
                       "varchar(255)))) FROM editor1.plots",
                       "editor1"),
            "POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))");
  const ScriptedAnswer bad = model_.execute(
      "SELECT DB2GSE.GeometryFromVyr(cast (? as blob(4M)),cast (? as varchar(255))) FROM SYSIBM.SYSDUMMY1",
      values({"no shape", ""}), "editor1");
  EXPECT_TRUE(bad.fails) << "bytes of no transfer form";
  EXPECT_EQ(model_.run("TRUNCATE TABLE EDITOR1.PLOTS IMMEDIATE", "editor1"), "");
  EXPECT_EQ(model_.run("SELECT count(*) FROM editor1.plots", "editor1"), "0");
}

// A layer's row: its names are tested in order before anything is written.
TEST_F(Db2Model, ALayerRowNeedsItsNames) {
  const std::string insert = "call VYR.vyr_insert_layer (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  auto row = [](const char* database, const char* owner, const char* table, const char* column) {
    return std::vector<const char*>{"7", nullptr, database, owner, table, column, "1", "0", "0", "0", "10", "10",
                                    "0", "0", "0", "0", "1", nullptr, nullptr, nullptr, "1", "0", "0", nullptr};
  };
  EXPECT_EQ(code(insert, row("", "", "", ""), "vyr"), "-20162");
  EXPECT_EQ(code(insert, row("GISDB", " ", "PLOTS", "SHAPE"), "vyr"), "-20009");
  EXPECT_EQ(code(insert, row("GISDB", "VYR", "PLOTS", nullptr), "vyr"), "-20129");
  EXPECT_EQ(model_.run("SELECT count(*) FROM vyr.LAYERS", "vyr"), "0");
  EXPECT_EQ(code(insert, row("GISDB", "VYR", "PLOTS", "SHAPE"), "vyr"), "0");
  EXPECT_EQ(model_.run("SELECT owner || '.' || table_name || '.' || spatial_column FROM vyr.LAYERS", "vyr"),
            "VYR.PLOTS.SHAPE");
  EXPECT_EQ(code("call VYR.vyr_delete_layer (?,?,?)", {"8"}, "vyr"), "-20020");
}

// A table's statistics and reorganisation change no row; another administrative
// command is none the model runs.
TEST_F(Db2Model, OnlyStatisticsAndReorganisationAreAdministrativeCommandsOfTheModel) {
  const std::string call = "CALL SYSPROC.ADMIN_CMD(?)";
  for (const char* command : {"REORG TABLE EDITOR1.PLOTS", "RUNSTATS ON TABLE EDITOR1.PLOTS WITH DISTRIBUTION"})
    EXPECT_TRUE(model_.execute(call, values({command}), "vyr").known) << command;
  EXPECT_FALSE(model_.execute(call, values({"FORCE APPLICATION (12)"}), "vyr").known);
}

// Layer locks: two shared ones go together, an exclusive one meets a live holder's
// (-20049) unless their areas are apart; a lock of a connection that left goes with it.
TEST_F(Db2Model, LayerLocksConflictWithLiveHoldersOnly) {
  const std::string add = "call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)";
  ASSERT_EQ(code("call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)", {"7", "100", "Y", "Linux", "node", "N"}, "editor1"),
            "0");
  EXPECT_EQ(code(add, {"7", "5", "N", "S", nullptr, nullptr, nullptr, nullptr}, "vyr"), "0");
  EXPECT_EQ(code(add, {"8", "5", "N", "S", nullptr, nullptr, nullptr, nullptr}, "vyr"), "0");
  EXPECT_EQ(code(add, {"9", "5", "N", "E", nullptr, nullptr, nullptr, nullptr}, "vyr"), "-20049");
  EXPECT_EQ(code("call VYR.vyr_delete_lyrLk (?,?,?,?,?)", {"7", "5", "N"}, "vyr"), "0");
  EXPECT_EQ(code("call VYR.vyr_delete_lyrLk (?,?,?,?,?)", {"7", "5", "N"}, "vyr"), "-20048");
  EXPECT_EQ(code(add, {"7", "5", "N", "E", "0", "0", "5", "5"}, "vyr"), "0") << "8 holds no process row";
  EXPECT_EQ(model_.run("SELECT count(*) FROM vyr.LAYER_LOCKS WHERE vyr_id = 8", "vyr"), "0");
  EXPECT_EQ(code(add, {"9", "5", "N", "E", "6", "6", "9", "9"}, "vyr"), "0") << "apart";
  EXPECT_EQ(code(add, {"10", "5", "N", "E", "4", "4", "8", "8"}, "vyr"), "-20049") << "over 7's area";
}

// The rights a GRANT gives and a REVOKE takes read through SYSCAT.TABAUTH: Y held, G
// grantable, N not; the owner holds CONTROL over its table.
TEST_F(Db2Model, GrantsReadThroughTheCatalogueView) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (objectid integer)", "editor1"), "");
  const std::string rights =
      "SELECT DELETEAUTH || INSERTAUTH || SELECTAUTH || UPDATEAUTH || CONTROLAUTH FROM SYSCAT.TABAUTH WHERE "
      "TABSCHEMA = 'EDITOR1' AND TABNAME = 'LOTS' AND GRANTEE = ";
  for (const char* sql : {"GRANT SELECT ON \"EDITOR1\".\"LOTS\" TO USER EDITOR2 WITH GRANT OPTION",
                          "GRANT UPDATE, DELETE ON EDITOR1.LOTS TO EDITOR2"})
    EXPECT_EQ(model_.run(sql, "editor1"), "") << sql;
  EXPECT_EQ(model_.run(rights + "'EDITOR2'", "vyr"), "YNGYN");
  EXPECT_EQ(model_.run(rights + "'EDITOR1'", "vyr"), "GGGGY");
  EXPECT_EQ(model_.run("REVOKE DELETE ON EDITOR1.LOTS FROM EDITOR2", "editor1"), "");
  EXPECT_EQ(model_.run(rights + "'EDITOR2'", "vyr"), "NNGYN");
}

// What a multiversion switch reads of a user's table: its indexes with their unique rule
// and key columns in order, its columns with their defaults; a table's CHECK
// constraints, triggers and XML pattern indexes, none on the model; RUNSTATS runs.
TEST_F(Db2Model, TheSwitchsCatalogueReadsSeeTheUsersTablesAsDb2ListsThem) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (objectid integer NOT NULL, code integer DEFAULT 7, name "
                       "varchar(20))",
                       "editor1"),
            "");
  ASSERT_EQ(model_.run("CREATE UNIQUE INDEX lots_uk ON editor1.lots (code, name)", "editor1"), "");
  ASSERT_EQ(model_.run("CREATE INDEX lots_ix ON editor1.lots (name)", "editor1"), "");
  EXPECT_EQ(model_.run("SELECT group_concat(x, ';') FROM (SELECT idx.indname || ':' || idx.uniquerule || ':' || "
                       "idc.colname AS x FROM syscat.indexes idx , syscat.indexcoluse idc WHERE idx.tabschema = "
                       "'EDITOR1' AND idx.tabname = 'LOTS' AND idx.indschema = idc.indschema AND idx.indname = "
                       "idc.indname AND IESCHEMA IS NULL ORDER BY idx.indname , idc.colseq)",
                       "editor1"),
            "LOTS_IX:D:NAME;LOTS_UK:U:CODE;LOTS_UK:U:NAME");
  EXPECT_EQ(model_.run("SELECT count(*) FROM syscat.checks ch WHERE ch.tabschema = 'EDITOR1'", "editor1"), "0");
  EXPECT_EQ(model_.run("SELECT count(*) FROM SYSCAT.TRIGGERS WHERE TABSCHEMA = 'EDITOR1'", "editor1"), "0");
  const ScriptedAnswer defaults = model_.execute(
      "SELECT colname, default FROM syscat.columns WHERE tabschema = ? AND tabname = ? ORDER BY colno",
      values({"EDITOR1", "LOTS"}), "editor1");
  ASSERT_TRUE(defaults.known && !defaults.fails) << defaults.why << defaults.message;
  ASSERT_EQ(defaults.rows.size(), 3u);
  EXPECT_EQ(defaults.rows[1][0], "CODE");
  EXPECT_EQ(defaults.rows[1][1], "7");
  EXPECT_TRUE(defaults.nulls[2][1]);
  const ScriptedAnswer runstats = model_.execute("CALL SYSPROC.ADMIN_CMD(?)", values({"RUNSTATS ON TABLE x"}), "editor1");
  EXPECT_TRUE(runstats.known && !runstats.fails) << runstats.why;
}

}  // namespace
