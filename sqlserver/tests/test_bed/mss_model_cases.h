// The shared cases that run on SQL Server's model (test_bed/mss_model.h), by
// "Suite.Case" or by suite: the batches the model answers so far. A case neither here nor
// scripted by hand is skipped as not scripted; VYR_MSS_MODEL_ALL=1 runs every such case
// on the model, to find what the next batch needs.
#pragma once

#include <cstdlib>
#include <set>
#include <string>

namespace mssbed {

// Decides by name whether a test case may run on the model, answering true or false and touching
// nothing but a name table and one environment variable. The variable is looked at first and can
// admit any name at all; otherwise the name is looked up whole, and then once more cut down to its
// suite. The table is built on the first call and kept for the life of the process, and since the
// function is inline, all sources that include the header share that one table. A false answer
// only says the name is not listed, so the caller has to decide what happens to the case.
inline bool on_model(const std::string& suite_case) {
  // An entry with a dot admits that one case, while an entry without one, such as
  // PluginOnSqlServer, admits all cases of its suite, including those added later. Matching is
  // exact and case-sensitive, so an entry must change together with the test it names; a stale
  // entry raises no error and simply matches nothing. The order of entries has no effect and a
  // repeated one is dropped by the set. Keep the comma after each string: without it the compiler
  // joins two neighbours into one long name, and neither case is found any more.
  static const std::set<std::string> cases = {
      "ArchivesOnSqlServer.EnableRefusalsLeaveTheTableAlone",
      "BatchedInsertOnSqlServer.BatchedRowsReadBackAsRowsSentOneAtATime",
      "BatchedInsertOnSqlServer.GatheredRowsReachTheAutomaticLogFile",
      "BatchedInsertOnSqlServer.RowsInAStateGoToItsAddsTable",
      "CatalogOnSqlServer.GrantAndRevokeOnAPlainTable",
      "CatalogOnSqlServer.LocatorsOfTwoUsers",
      "CatalogOnSqlServer.MetadataRowsOfARegisteredTable",
      "CatalogOnSqlServer.ViewOverALayerMadeReadAndDropped",
      "CatalogOnSqlServer.SpatialReferencesListedFetchedAndChangedByTheAdministrator",
      "ConfigOnSqlServer.DbtuneListImportExportAndChangesByTheAdministratorOnly",
      "ConfigOnSqlServer.ServerParametersAreSetByTheAdministratorAndReadByAll",
      "EditOnSqlServer.AFaultyShapeIsNamedByItsRowInTheBuffer",
      "EditOnSqlServer.ARowOverOneBufferTravelsOutOfBand",
      "EditOnSqlServer.LoadUpdateAndDeleteAreSeenByASecondConnection",
      "EditOnSqlServer.UpdatesByIdLockTheRowsOldAndNewShapeAgainstAnotherUsersArea",
      "EditOnSqlServer.ALayerBeingEditedByTheConnectionsStreamStaysUntilTheStreamIsFreed",
      "EditOnSqlServer.BufferedRowsInAnotherUsersLockedAreaAreRefusedUnderAutomaticLocking",
      "EditOnSqlServer.ExecuteWithNothingPreparedLeavesTheChannelInStep",
      "EditOnSqlServer.UnregisteredTableIsEditedByItsKey",
      "HistoryArchivesOnSqlServer.ARenamedHistoryTableTakesTheNextSave",
      "HistoryArchivesOnSqlServer.ColumnChangesReachTheHistoryTable",
      "HistoryArchivesOnSqlServer.EachSaveToDefaultIsReadAsItWasAtEveryMoment",
      "LayerOnSqlServer.AlterWithGeometryAttributesAddsTheirColumnOnce",
      "LayerOnSqlServer.IoModeSeenNextIsTheOneTheRowHolds",
      "LayerOnSqlServer.LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore",
      "LayerTableStructureOnSqlServer.RequestsTakeTheLayerAndRegistrationAlong",
      "LayerUpkeepOnSqlServer.GrantsEnvelopeStatisticsAndGlobalIds",
      "LayerUpkeepOnSqlServer.StoredExtentReachesAnotherConnection",
      "LogfilesOnSqlServer.AnUpdateRecordsTheRowsItChangesInTheAutomaticLogFile",
      "LogfilesOnSqlServer.OwnerRoadAndAnotherUsersRefusals",
      "PluginOnSqlServer",
      "QueryOnSqlServer",
      "RasterRowsOnSqlServer.ABandDefinitionUpdateRenamesAndPlacesTheStoredBands",
      "RasterRowsOnSqlServer.ABandObjectUpdateGivesTheStoredBandsTheirObjects",
      "RasterRowsOnSqlServer.ABufferedRasterCellOfAnotherLengthIsRefused",
      "RasterRowsOnSqlServer.AMosaicMovingStoredTilesByPartOfATileKeepsTheirMasks",
      "RasterRowsOnSqlServer.AMosaicPastTheStoredExtentGrowsTheRaster",
      "RasterRowsOnSqlServer.AMosaicPastTheUpperLeftCornerKeepsEveryStoredPixelInPlace",
      "RasterRowsOnSqlServer.AMosaicTileWithAMaskKeepsTheStoredPixelsWhereItsMaskIsClear",
      "RasterRowsOnSqlServer.APyramidOnlyUpdateKeepsWhatStaysAndBuildsOrDropsTheRest",
      "RasterRowsOnSqlServer.ARefusedRasterValueFailsItsRowAndTheSessionGoesOn",
      "RasterRowsOnSqlServer.AnUpdateByConditionGivesTheRowsRasterNewBands",
      "RasterRowsOnSqlServer.AttributesOutsideTheirBoundsAreRefusedBeforeAnythingIsMade",
      "RasterRowsOnSqlServer.RowsCarryRastersOfSeveralBandsWithPyramidsForEveryCompression",
      "RastersOnSqlServer.BandObjectsAreStoredWithTheBandAndComeBackWithIt",
      "RastersOnSqlServer.BandStatisticsOfEveryCompressionAgreeWithThePixels",
      "RastersOnSqlServer.StoredBandObjectsAreSentWithoutTheirLengthPrefix",
      "SqlQueryOnSqlServer.SpatialFilterSelectsTheRowsThatMeetTheSearchShape",
      "StRasterRowsOnSqlServer.InsertsAndUpdatesWriteTheRowsValue",
      "StateEditsOnSqlServer.EditsMovedToTheBaseTableGoIntoAClosedState",
      "StateEditsOnSqlServer.EditsWithoutAStateOrInStateZeroAreRefusedAndChangeNoRow",
      "StateEditsOnSqlServer.RowUpdatesByIdChangeTheRowOnlyInTheVersion",
      "StateTreeOnSqlServer.CompressTrimAndMergeKeepWhatEveryVersionReads",
      "StateTreeOnSqlServer.ToolsRefuseAUserOtherThanTheAdministrator",
      "StreamDifferencesOnSqlServer.AQueryExecutedAgainReadsTheStateChosenSince",
      "StreamDifferencesOnSqlServer.AStreamInItsFirstStateFollowsTheDefaultVersion",
      "StreamDifferencesOnSqlServer.AVersionedTableNamedOnlyInAJoinIsReadInTheStreamsState",
      "StreamDifferencesOnSqlServer.EachKindReadsExactlyTheRowsThatChangedThatWay",
      "StreamDifferencesOnSqlServer.EditsOfAStreamThatFollowsDefaultGoIntoItsCurrentState",
      "StreamVersionsOnSqlServer.EachUserReadsItsOwnVersionThroughAQueryStream",
      "TablesOnSqlServer.ColumnStatisticsOverTheClientsCondition",
      "TablesOnSqlServer.DbmsMetadataOfATableWithAPostgisColumn",
      "TablesOnSqlServer.RegisteredColumnAlterWidensTheColumn",
      "TablesOnSqlServer.TableCreateInsideAUserTransactionIsRefused",
      "TablesOnSqlServer.TableRoadOfTwoUsers",
      "VersionedReadsOnSqlServer.AStateReadsExactlyItsLineagesRows",
      "VersionedReadsOnSqlServer.OneQueryExecutedAgainFollowsItsStateAndLineage",
      "VersionedTableStructureOnSqlServer.DroppingALayerTableRemovesItsLayer",
      "VersionedTableStructureOnSqlServer.RenameDropColumnTruncateAndDropKeepVersionsWorking",
      "VersionedTableStructureOnSqlServer.GeometryAttributesOfAVersionedLayer",
      "VersionsOnSqlServer.ASaveKeepsWhatAnEarlierSaveOfAnotherVersionWrote",
      "VersionsOnSqlServer.AConnectionStartsWhileTheNextIdsAreHeld",
      "VersionsOnSqlServer.EditsAfterASaveAreSavedByTheNextSave",
      "VersionsOnSqlServer.OtherUsersMoveVersionsOnlyForwardToStatesTheyMayRead",
      "VersionsOnSqlServer.StateTreeOfTwoUsers",
      "XmlColumnsOnSqlServer.AnIndexChangeThatStoppedHalfWayIsFinishedByTheNextOne",
      "XmlColumnsOnSqlServer.DocumentsInAVersionLeaveDefaultAsItWas",
      "XmlColumnsOnSqlServer.GrantsOnTheTableReachItsXmlTables",
      "XmlColumnsOnSqlServer.IndexDefinitionsAreStoredReadListedAndDeleted",
      "XmlColumnsOnSqlServer.LogFileAndPropertySearchesReadTheRowsOfTheirDocuments",
      "XmlColumnsOnSqlServer.SchemaRequestsAnswerNotSupportedAndTheSessionGoesOn",
      "XmlColumnsOnSqlServer.TableColumnAddOfAnXmlColumnIsANativeColumn",
      "XmlColumnsOnSqlServer.TableColumnDropOfAnXmlColumnTakesItsTablesAlong",
      "XmlColumnsOnSqlServer.TruncateAndDeleteOfATableTakeItsXmlColumnsAlong",
  };
  // The null test must come before the comparison, because getenv returns null for an unset
  // variable and a std::string must not be built from null. Only the exact text 1 counts: an empty
  // value, 0, true or 11 all fall through to the table. The variable is read again on each call,
  // unlike the table, so a change made within the process applies from the next call on.
  if (const char* all = std::getenv("VYR_MSS_MODEL_ALL"); all && std::string(all) == "1") return true;
  // The full name is tried first, then the part before the first dot. QueryOnSqlServer.X is not
  // listed itself, but its dot is at position 16, so the second lookup finds QueryOnSqlServer and
  // the answer is true. An unlisted case of SqlQueryOnSqlServer fails both lookups, since that
  // suite is present only through one named case and a shared ending does not match. A name
  // without a dot makes find return npos, and substr then yields the whole string, so the same
  // lookup is just repeated; an empty name gives false.
  return cases.count(suite_case) || cases.count(suite_case.substr(0, suite_case.find('.')));
}

}  // namespace mssbed
