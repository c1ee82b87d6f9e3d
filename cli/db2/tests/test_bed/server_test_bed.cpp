// The server suite's test bed on DB2, over the scripted ODBC driver: a case on the model
// (test_bed/db2_model.h) has every statement of its servers answered from the model's
// tables, which the install's transcript and the case's own plain SQL make, each text
// read by the DB2 grammar; a case the model cannot answer is a named gap.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

#include "vyr/testing/coordsys_text.h"
#include "vyr/testing/model_bed.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/testing/xml_element_texts.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"
#include "vyr_test_paths.h"

// The back-end's setter of the lookup of a DB2 user's groups, which the library exports
// for a program that links only the library.
using Db2BedGroupLookup = int (*)(const std::string& user, std::vector<std::string>* groups);
extern "C" Db2BedGroupLookup vyr_db2_group_lookup_set(Db2BedGroupLookup lookup);

namespace vyr::db2::server_bed {

// The bed's users are no users of this machine, so a grantee list cannot ask its system:
// they are in no group (the model's rights are granted to users and PUBLIC); another
// name is refused as the system refuses a user it does not know.
int bed_groups(const std::string& user, std::vector<std::string>* groups) {
  groups->clear();
  const std::string name = vyr::testing::lower_text(user);
  return name == "vyr" || name == "editor1" || name == "editor2" ? 0 : QO_INVALID_USER;
}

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

// The cases this bed cannot answer yet, each with why: they are skipped as gaps; a case
// neither here nor on the model is skipped as one the bed holds no statements for.
const std::map<std::string, std::string>& named_gaps() {
  static const std::map<std::string, std::string> gaps = {
      // Layer cases the layer exports DB2 now builds reach: their layers are made on the
      // model, but each reads or runs something the bed does not have yet.
                        // The cases the row-id column of registered tables opens on DB2.
      // Cases that reach the multiversion switch (registered tables made versioned).
      // Cases the state and version reads open on DB2.
      // Cases the state edits, state changes and versioned streams open on DB2.
      // Raster columns.
      // Raster cases the tile and pixel reads open on DB2.
      // Cases the registered-table maintenance exports (truncate, columns and indexes of
      // registered tables) open on DB2.
      // Cases that DB2's table statistics, edit envelopes and schema-cache end reach.
      // XML columns: the shared XML cases on DB2, which the document re-indexing opens; the
      // three the model answers are among the model's cases.
      // Cases whose users' grantee lists the bed's group lookup answers, which then stop
      // further on.
            // State-tree tools: the cases their exports open on DB2.
      // Archiving in place: the cases that enabling and removing it on DB2 open.
      // Archiving into a history table: the cases that filling and moving into it on DB2 open.
  };
  return gaps;
}

// The cases on the model: every statement of their servers is the model's to answer.
const std::set<std::string>& model_cases() {
  static const std::set<std::string> cases = {
      // editor1's server grants and revokes on its table, which its plain SQL made.
      "CatalogOnDb2.GrantAndRevokeOnAPlainTable",
      // editor1's identity column, made by its plain SQL, restarted past the rows.
      "IdentityColumnsOnDb2.KeptInStepWithTheirRows",
      // Layer reads under spatial filters, their shapes fetched as VyrPoints's bytes.
      "QueryOnDb2.LayerReadThroughTheServerEqualsPostgisForEveryFilter",
      "QueryOnDb2.EachRowCarriesItsFiltersResultsToTheClient",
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
      // Two users' layer locks: whole layers and areas contend, a request for the whole
      // layer with any area held.
      "ServerLocksOnDb2.LayerLocksOfTwoClientsFollowTheMatrix",
      // Two users' table and object locks contend; a lost client's go with the purge.
      "ServerLocksOnDb2.TwoClientsContendReleaseAndLeaveNothingHeld",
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
      // editor1's log files, which editor2 neither changes nor lists: no user but their
      // owner is granted their tables.
      "LogfilesOnDb2.OwnerRoadAndAnotherUsersRefusals",
      // editor1's box query kept in a temporary and a persistent log file; a second
      // session after the first ended finds the temporary one purged.
      "SelectionSetsOnDb2.ABoxQuerysRowsKeptInATemporaryLogFileGoWithTheSession",
      // A table create refused inside the client's transaction leaves no table behind.
      "TablesOnDb2.TableCreateInsideAUserTransactionIsRefused",
      // editor1's own SQL over a table of Spatial Extender shapes: its markers, and the
      // extender's relation of the search shape.
      "SqlQueryOnDb2.MarkersOfTheClientsTextTakeEachExecutesValues",
      "SqlQueryOnDb2.SpatialFilterSelectsTheRowsThatMeetTheSearchShape",
      // A reference the client sets on an SQL query's shape column filters its shapes.
      "SqlQueryReferenceOnDb2.ShapesComeInTheReferenceTheClientGave",
      // editor1's layer and a view over it through the server, read back and dropped.
      "CatalogOnDb2.ViewOverALayerMadeReadAndDropped",
      // A layer asked at basic precision takes the Spatial Extender's (high).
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
      // Cases on the model's states and versions, and on layers written without a database name
      // (the layer export takes the instance's).
      "QueryOnDb2.SqlQueryDeliversALongValueInPieces",
      "StateEditsOnDb2.ANewEditStateHoldsItsExclusiveLockOnlyWhileOpen",
      "VersionedTableStructureOnDb2.GeometryAttributesOfAVersionedLayer",
      "StreamDifferencesOnDb2.AStreamInItsFirstStateFollowsTheDefaultVersion",
      "StreamDifferencesOnDb2.EditsOfAStreamThatFollowsDefaultGoIntoItsCurrentState",
      "VersionReachOnDb2.AVersionGoesOnlyOnAStateItsMakerReaches",
      "VersionReachOnDb2.APrivateVersionsStatesAreReadByItsOwnerAndTheAdmin",
      "VersionedTableStructureOnDb2.DroppingALayerTableRemovesItsLayer",
      // XML columns: a document's tags read under the DBMS's name rule, never through external
      // entities, and into the index record the document came with.
      "XmlColumnsOnDb2.DocumentTagsNeverFetchExternalEntitiesAndBoundExpansion",
      "XmlColumnsOnDb2.DocumentTagsFollowTheDatabasesNameRule",
      "XmlColumnsOnDb2.ADocumentsTagsFillTheIndexRecordItCameWith",
      "VersionedTableStructureOnDb2.RenameDropColumnTruncateAndDropKeepVersionsWorking",
      "LayerTableStructureOnDb2.RequestsTakeTheLayerAndRegistrationAlong",
      // Cases whose users' grantee lists the bed's group lookup answers.
      "CatalogOnDb2.MetadataRowsOfARegisteredTable",
      "EditOnDb2.BufferedRowsInAnotherUsersLockedAreaAreRefusedUnderAutomaticLocking",
      "StreamVersionsOnDb2.EachUserReadsItsOwnVersionThroughAQueryStream",
      // State-tree tools: their refusal of a user other than the administrator.
      "StateTreeOnDb2.ToolsRefuseAUserOtherThanTheAdministrator",
      // Faults planted in the state tree and a registered table's deltas: found, then mended.
      "StateTreeOnDb2.DiagnosisFindsPlantedFaultsAndRepairMendsThem",
      // editor1 widens a registered column; editor2, and a table without a registration,
      // are refused.
      "TablesOnDb2.RegisteredColumnAlterWidensTheColumn",
      // The server road: layers made with their row-id column and loaded through the
      // extender's constructor, and the edit-state kinds the procedures make.
      "EditOnDb2.ALayerBeingEditedByTheConnectionsStreamStaysUntilTheStreamIsFreed",
      "EditOnDb2.ExecuteWithNothingPreparedLeavesTheChannelInStep",
      "EditOnDb2.AFaultyShapeIsNamedByItsRowInTheBuffer",
      "StreamDifferencesOnDb2.EachKindReadsExactlyTheRowsThatChangedThatWay",
      // State rows copied, their log file's table claimed from the log-file pool.
      "StateEditsOnDb2.RowsCopiedFromTheDifferenceStateReplaceTheStatesOwn",
      // Tables and catalogue: a table's road of two users (made, described, its columns
      // and indexes changed, listed, renamed and dropped).
      "TablesOnDb2.TableRoadOfTwoUsers",
      "VersionedTableStructureOnDb2.MultiversionedViewRenameAndDrop",
      // The main road: editor1's layer loaded, read in a box, versioned, edited in a
      // version of its own, read, saved to the base by the administrator.
      "ServerMainRoadOnDb2.ConnectLayerLoadBoxVersionEditReadsSaveAndDisconnect",
      // Versioned edits and reads the save to the base, the state update's layer and the
      // registrations' permissions open.
      "VersionsOnDb2.ASaveKeepsWhatAnEarlierSaveOfAnotherVersionWrote",
      "VersionedReadsOnDb2.AStateReadsExactlyItsLineagesRows",
      "VersionedReadsOnDb2.AWhereUpdateInAStateMovesShapes",
      "VersionsOnDb2.TwoUsersEditOneTableInVersionsOfTheirOwn",
      // A trim of the user's own states, which DB2's trim procedure lets its owner make.
      "StateEditsOnDb2.ATrimTheCatalogueRefusesMovesNoRow",
      // Grants and revokes on a versioned table reach its view.
      "StateEditsOnDb2.GrantsOnAVersionedTableReachItsVersionView",
      // Raster columns made through their catalogue procedures with their user triggers,
      // their rasters written and read, and a raster table made versioned.
      "RastersOnDb2.StoredBandObjectsAreSentWithoutTheirLengthPrefix",
      "RastersOnDb2.BandObjectsAreStoredWithTheBandAndComeBackWithIt",
      "RastersOnDb2.BandStatisticsOfEveryCompressionAgreeWithThePixels",
      "RasterRowsOnDb2.RowsCarryRastersOfSeveralBandsWithPyramidsForEveryCompression",
      "RasterRowsOnDb2.AQueriedRowsTilesComeBackByteForByte",
      "RasterRowsOnDb2.RastersOfAnotherUsersProtectedVersionStayAsTheyAre",
      "RasterRowsOnDb2.ABufferedRasterCellOfAnotherLengthIsRefused",
      "RasterRowsOnDb2.AttributesOutsideTheirBoundsAreRefusedBeforeAnythingIsMade",
      "RasterRowsOnDb2.ARefusedRasterValueFailsItsRowAndTheSessionGoesOn",
      "RasterRowsOnDb2.AnUpdateByConditionGivesTheRowsRasterNewBands",
      "RasterRowsOnDb2.InsideTheUsersTransactionThePyramidIsWrittenAsItIsBuilt",
      // A raster column asked to keep its rasters in ST_Raster values: refused.
      "StRasterRowsOnDb2.InsertsAndUpdatesWriteTheRowsValue",
      "StRasterRowsOnDb2.AQueryReadsTheRasterIdOutOfTheRowsValue",
      "StRasterRowsOnDb2.AQueriedRowsTilesComeBackByteForByte",
      "StRasterRowsOnDb2.UpdatesInAStateWriteTheNewVersionsValue",
      // Two users' state tree: states made, closed, locked, branched and deleted, a range
      // of them tested by the range procedure first.
      "VersionsOnDb2.StateTreeOfTwoUsers",
      // db2rast: rasters updated by their rows' ids (the row id's slot named by the
      // registration's row-id column), mosaics over the bands' stored extents, and rows
      // updated by id locking the area of their old and new shapes.
      "RasterRowsOnDb2.AMosaicUpdateRewritesItsRegionAndOnlyThePyramidAboveIt",
      "RasterRowsOnDb2.AMosaicTileWithAMaskKeepsTheStoredPixelsWhereItsMaskIsClear",
      "RasterRowsOnDb2.AMosaicOverAWideBandAsksForStoredTilesInItsWindowFirst",
      "RasterRowsOnDb2.AMosaicMovingStoredTilesByPartOfATileKeepsTheirMasks",
      "RasterRowsOnDb2.AMosaicPastTheStoredExtentGrowsTheRaster",
      "RasterRowsOnDb2.AMosaicPastTheUpperLeftCornerKeepsEveryStoredPixelInPlace",
      "RasterRowsOnDb2.APyramidOnlyUpdateKeepsWhatStaysAndBuildsOrDropsTheRest",
      "RasterRowsOnDb2.ABandDefinitionUpdateRenamesAndPlacesTheStoredBands",
      "RasterRowsOnDb2.ABandObjectUpdateGivesTheStoredBandsTheirObjects",
      "EditOnDb2.UpdatesByIdLockTheRowsOldAndNewShapeAgainstAnotherUsersArea",
      // db2rast: a load, its updates and deletes, the layer's extent grown as the
      // insert stream ends.
      "EditOnDb2.LoadUpdateAndDeleteAreSeenByASecondConnection",
      // db2rast: a raster column made (a table name with a blank refused), listed, its
      // rasters and bands, then dropped with its table's column (its index and triggers
      // with it, as DB2 drops them).
      "RastersOnDb2.ColumnRasterAndBandsAreMadeListedAttachedAndDropped",
      "RastersOnDb2.DroppingTheRasterColumnOfATableTakesItsSideTables",
      // db2rast: a view over a raster column's table (made in its maker's schema, which
      // holds CONTROL over it) with a raster column of its own over side views.
      "RastersOnDb2.AViewOfARasterColumnReadsTheBaseColumnsRasters",
      "RastersOnDb2.AViewsRasterSideViewsAreReadNotWrittenByItsGrantees",
      // db2rast: a row whose raster fails (a tile above the limit, a lost client) takes
      // its raster with it, though DB2 commits raster rows as they are written; a table
      // without registration edited by its key (its long value, its deletes by ids).
      "RasterRowsOnDb2.ATileAboveTheLimitIsRefusedAndALostClientLeavesNoHalfRaster",
      "EditOnDb2.UnregisteredTableIsEditedByItsKey",
      // ---- db2state ----
      // A state's edits mark their table modified, the mark committed on the autonomous
      // connection as it is written: rows in a state's adds table, an update by id in a
      // version, an insert another connection sees once committed, and saves that take
      // the marks only when they commit.
      "BatchedInsertOnDb2.RowsInAStateGoToItsAddsTable",
      "StateEditsOnDb2.RowUpdatesByIdChangeTheRowOnlyInTheVersion",
      "StateEditsOnDb2.AnInsertInAStateIsSeenByOtherConnectionsOnceCommitted",
      "VersionsOnDb2.EditsAfterASaveAreSavedByTheNextSave",
      "VersionsOnDb2.ASaveThatDoesNotCommitKeepsItsMarks",
      // A registration whose edits move to the base table: updates and deletes without a
      // state, or in a closed state of the user's, and the delta rows that refuse the flag.
      "StateEditsOnDb2.EditsWithoutAStateOrInStateZeroAreRefusedAndChangeNoRow",
      "StateEditsOnDb2.EditsMovedToTheBaseTableGoIntoAClosedState",
      // Two users' registration road: a single version committed as one unit, and row ids
      // drawn only with the rights on the table's id table.
      "ServerOnDb2.RegistrationRoadOfTwoUsers",
      // A query set up once and executed again reads the state chosen since, or the one
      // DEFAULT moved to, its derived tables written again for it.
      "StreamDifferencesOnDb2.AQueryExecutedAgainReadsTheStateChosenSince",
      "VersionedReadsOnDb2.OneQueryExecutedAgainFollowsItsStateAndLineage",
      // A merge's copied rows committed as one unit, a compress numbered in its log.
      "StateTreeOnDb2.CompressTrimAndMergeKeepWhatEveryVersionReads",
      // A trim, a merge and two compresses (the second's row lists of states read), and
      // a public version's locks released by name, the server's own automatic one too.
      "VersionsOnDb2.TrimMergeAndCompressKeepWhatEachStateSees",
      "ServerLocksOnDb2.VersionLocksContendAndRowLocksAreNotKeptHere",
      // A versioned table named only in a query's join list, read there in the stream's state.
      "StreamDifferencesOnDb2.AVersionedTableNamedOnlyInAJoinIsReadInTheStreamsState",
      // ---- end of db2state ----
      // db2arch: XML columns made through their catalogue procedures and DB2 Text Search on
      // the model, their documents written and searched, an index change finished, load-only
      // mode and back, their tables dropped; in-place archiving's refusals.
      "XmlColumnsOnDb2.AnIndexChangeThatStoppedHalfWayIsFinishedByTheNextOne",
      "XmlColumnsOnDb2.TruncateAndDeleteOfATableTakeItsXmlColumnsAlong",
      "XmlColumnsOnDb2.DocumentsInAVersionLeaveDefaultAsItWas",
      "XmlColumnsOnDb2.XPathSearchesReadTheRowsOfTheMatchingDocuments",
      "XmlColumnsOnDb2.NativeColumnsTakeTheClientsDocumentsAndHandThemBackAsDocuments",
      "ArchivesOnDb2.EnableRefusalsLeaveTheTableAlone",
      "ArchivesOnDb2.StreamEditsCloseVersionsInsteadOfChangingThem",
      "ArchivesOnDb2.InsertedRowsStartAtTheMomentTheirUpdatesCloseThem",
      // A table archived in place renamed (its edit view made again, edited through it)
      // and its archiving switched off.
      "ArchivesOnDb2.RenamingAnArchivedTableRebuildsItsEditView",
      // An import into a table archived in place: its failed rows recorded, the 1,000th
      // handed to the client.
      "ArchivesOnDb2.AnImportRecordsFailedRowsAndStopsAtTheThousandth",
      // The history table's raster column, filled from the rasters its versions name; an
      // enable the copied check refuses leaves no history behind.
      "HistoryArchivesOnDb2.TheHistoryTableKeepsTheRastersItsVersionsName",
      // A history table read as of each moment from its start on the fall-back night, its
      // changes classified, its archiving switched off and on again.
      "HistoryArchivesOnDb2.EachSaveToDefaultIsReadAsItWasAtEveryMoment",
      // The history table's storage from the keyword's set for archives, the business
      // table's indexes copied onto it.
      "HistoryArchivesOnDb2.TheHistoryTableTakesTheIndexesAndTheArchiveStorage",
      // A table archived in place read as of each moment, its changes classified, its
      // archiving switched off and on again.
      "ArchivesOnDb2.InPlaceArchiveReadsEachMomentAsItWas",
      "XmlColumnsOnDb2.AnIndexChangeKeepsTheRowsOfTheTagsItKeeps",
      "XmlColumnsOnDb2.XPathSearchesOfAVersionedTableReadTheStatesDocuments",
      "XmlColumnsOnDb2.LoadOnlyModeDropsTheXmlIndexesAndNormalModeRebuildsThem",
      // db2rast: a raster table renamed with its raster column's catalogue row and
      // trigger, all kept when the row cannot take the new name.
      "TablesOnDb2.RasterTableRenameTakesItsRasterColumnAlong",
      "XmlColumnsOnDb2.ColumnWithAnIndexKeepsItsTablesAndIsReindexedWhenTheIndexChanges",
      "XmlColumnsOnDb2.TableColumnDropOfAnXmlColumnTakesItsTablesAlong",
      "XmlColumnsOnDb2.GrantsOnTheTableReachItsXmlTables",
      "XmlColumnsOnDb2.DocumentsOfAnotherUsersProtectedVersionStayAsTheyAre",
      // faults2: a stream's settings of fixed answers, a search shape not supported.
      "LayerUpkeepOnDb2.StreamSettingsOfFixedAnswers",
      // db2gaps: another user moves a public version forward, the server having checked
      // its change access.
      "VersionsOnDb2.OtherUsersMoveVersionsOnlyForwardToStatesTheyMayRead",
      // A server starts past the ids another user's session and the administrator hold.
      "VersionsOnDb2.AConnectionStartsWhileTheNextIdsAreHeld",
      // The description of a table the case made with a spatial column of its own SQL.
      "TablesOnDb2.DbmsMetadataOfATableWithAPostgisColumn",
      // db2gaps: a registered table's indexes built anew by its REORG.
      "ConfigOnDb2.IndexRebuildOfARegisteredTable",
      // db2gaps: a row over one buffer, its shape's points counted by the extender.
      "EditOnDb2.ARowOverOneBufferTravelsOutOfBand",
      // Layers whose grid index load-only drops and normal I/O makes again, made with the
      // grid size DB2's index needs; two users' layer road, the statistics of a layer
      // without a row-id column counted over its shapes.
      "LayerModesOnDb2.ALayerGoesLoadOnlyAndBackAndIsDeleted",
      "LayerOnDb2.LoadOnlyRegistrationDropsAndRebuildsTheSpatialIndex",
      "LayerOnDb2.LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore",
      // An editor's layer in a system the Spatial Extender does not hold: the system made.
      "LayerOnDb2.EditorsFirstLayerInANewCoordinateSystem",
      // The history table's layer, the business layer's alter moving it to a reference
      // system of its own.
      "HistoryArchivesOnDb2.TheHistoryTableKeepsTheLayerOfItsBusinessTable",
      // db2gaps: an insert beyond the stored extent widens the layer's row at the stream's
      // close, which another connection's cache then reads.
      "LayerUpkeepOnDb2.StoredExtentReachesAnotherConnection",
      // db2gaps: a refused row's statement alone undone, the rows before it kept.
      "BatchedInsertOnDb2.AFailingRowKeepsTheInsertsErrorRules",
      "BatchedInsertOnDb2.HeldBackRowsAreNeitherLostNorRevived",
      // The strict table's rows refused in DB2's words, a global-id column added and
      // filled, column statistics under a stream's filters.
      "BatchedInsertOnDb2.ARowRefusedInsideABatchIsTheOneReported",
      "LayerUpkeepOnDb2.GrantsEnvelopeStatisticsAndGlobalIds",
      "QueryOnDb2.StatisticsOfAStreamWhoseFiltersAskForResultsCoverTheRowsThatPass",
      // db2xml2: index definitions changed in place, documents of a stream and of a CLOB
      // column read back as text, and log-file and property searches.
      "XmlColumnsOnDb2.IndexDefinitionsAreStoredReadListedAndDeleted",
      "XmlColumnsOnDb2.DocumentsTravelWithTheRowsOfAStream",
      "XmlColumnsOnDb2.TextDocumentsKeepTheirDeclaredEncoding",
      "XmlColumnsOnDb2.LogFileAndPropertySearchesReadTheRowsOfTheirDocuments",
      // db2xml2: native XML columns: a keyword's storage, a registered XML column, and
      // DB2's refusal of an XML column through a table's column add.
      "XmlColumnsOnDb2.AColumnWithoutAStorageTakesTheKeywords",
      "XmlColumnsOnDb2.ARegisteredColumnsStorageFollowsTheKeyword",
      "XmlColumnsOnDb2.TableColumnAddOfAnXmlColumnIsANativeColumn",
      // db2xml2: a native column made again, and schema requests for a location, which is no
      // name of the schema repository.
      "XmlColumnsOnDb2.ANativeColumnIsTheDbmsXmlTypeWithItsIndexes",
      // Native columns deleted one by one, the registration's native mark going with the last.
      "XmlColumnsOnDb2.TheLastNativeColumnDeletedTakesTheNativeMark",
      "XmlColumnsOnDb2.SchemaRequestsAnswerNotSupportedAndTheSessionGoesOn",
      // A column added to and dropped from an archived table reaches its history table.
      "HistoryArchivesOnDb2.ColumnChangesReachTheHistoryTable",
      // db2arch: the business layer's owner alters it after its history table took it; a
      // renamed history table, which keeps its grants, takes the next save.
      "HistoryArchivesOnDb2.TheHistoryTableKeepsTheLayerOfItsBusinessTable",
      "HistoryArchivesOnDb2.ARenamedHistoryTableTakesTheNextSave",
      // db2arch: an archived table's documents and their index rows under the history
      // index's own tags.
      "XmlColumnsOnDb2.AHistoryTableKeepsTheDocumentOfEveryVersion",
      // An existing column taken over: the model describes a table's NOT NULL column as such.
      "XmlColumnsOnDb2.AnExistingColumnIsTakenOverOnlyWhenItIsAnEmptyNullableInteger",
      // Schemas through the schema repository's procedures.
      "XmlColumnsOnDb2.SchemasAreMadeReplacedDescribedAndDropped",
  };
  return cases;
}

// DB2 for z/OS's build runs this bed under its own bed name: its cases are those listed
// here under DB2's.
#define VYR_DB2_BED_STR2(x) #x
#define VYR_DB2_BED_STR(x) VYR_DB2_BED_STR2(x)
inline std::string db2_bed_case_key(const std::string& suite_case) {
  const std::string own = std::string("On") + VYR_DB2_BED_STR(VYR_TEST_BED) + ".";
  const std::size_t at = suite_case.find(own);
  if (own == "OnDb2." || at == std::string::npos) return suite_case;
  return suite_case.substr(0, at) + "OnDb2." + suite_case.substr(at + own.size());
}

// The cases the DB2 for z/OS build, which runs this bed too, answers otherwise than DB2,
// each with why: they are gaps of that build only.
const std::map<std::string, std::string>& zos_gaps() {
  static const std::map<std::string, std::string> gaps = {
  };
  return gaps;
}

class Db2ServerBed final : public vyr::testing::ScriptedModelServerTestBed {
 public:
  explicit Db2ServerBed(const std::string& manifest_path)
      : ScriptedModelServerTestBed(manifest_path, db2bed::dialect()) {}

 protected:
  // A connection id from its sequence, and a process row as vyr_insert_pinfo writes it.
  std::string model_draw_connection_id() override {
    return on_model_.sql("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1", admin_user());
  }
  std::string model_process_row(const std::string& user, int64_t id) override {
    const std::string n = std::to_string(id);
    const std::string e = on_model_.sql(
        "INSERT INTO vyr.PROCESS_INFORMATION (vyr_id, server_id, app_id, start_time, rcount, wcount, opcount, "
        "numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed) "
        "VALUES (" + n + ", 1, 'held." + n + "', CURRENT TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, '" + upper(user) +
            "', 'Y', 'Linux', 'node', 'N')",
        admin_user());
    return e.rfind("ERROR", 0) == 0 ? e : "";
  }

 public:

  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // The model's engine tables are those the install's transcript makes.
    install_ = db2bed::install_steps(vyr_test_path(VYR_DB2_ROAD_DATA) + "/setup_install.script", why);
    return why->empty();
  }
  CaseStart StartCase(const std::string& given_case, std::string* why) override {
    const std::string suite_case = db2_bed_case_key(given_case);
    // A named gap goes first: its script, if any, waits for the exports it names.
    if (auto gap = named_gaps().find(suite_case); gap != named_gaps().end()) {
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    if (std::string(VYR_DB2_BED_STR(VYR_TEST_BED)) == "Db2Zos")
      if (auto gap = zos_gaps().find(suite_case); gap != zos_gaps().end()) {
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
    // The bed's users log in with their passwords; another password is refused as DB2
    // refuses a login (its security processing fails, reason 24).
    for (const std::string& user : {admin_user(), std::string("editor1"), std::string("editor2")})
      odbc.login(user.c_str(), password(user).c_str(), "08001", -30082,
                 "[IBM][CLI Driver] SQL30082N  Security processing failed with reason \"24\" (\"USERNAME AND/OR "
                 "PASSWORD INVALID\").  SQLSTATE=08001");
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
    groups_before_ = vyr_db2_group_lookup_set(bed_groups);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    *why = odbc.faults();
    odbc.model(nullptr);
    if (groups_before_) vyr_db2_group_lookup_set(groups_before_);
    groups_before_ = nullptr;
    modelled_ = false;
    vyr::testing::ModelBed::report(odbc, why);
    std::string grammar;
    if (!vyr::cli::testing::db2_grammar_accepts(odbc.statements(), &grammar)) *why += grammar;
    odbc.discard();
    return why->empty();
  }

  // The connection ids' sequence as the model keeps it: its next value, not drawn.
  std::string next_connection_id() override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql(
        "SELECT next FROM vyr_model_sequences WHERE schema_ = 'vyr' AND name = 'connection_id_generator'",
        admin_user());
  }

  // The settings' rows on the model.
  std::string server_parameter(const std::string& name) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT num_prop_value FROM vyr.SERVER_CONFIG WHERE prop_name = '" + name + "'",
                         admin_user());
  }

  // The width the column's declared type gives it in the model's definition of the table,
  // as SYSCAT.COLUMNS keeps it (LENGTH).
  std::string text_column_size(const std::string& owner, const std::string& table, const std::string& column) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT CAST(substr(type, instr(type, '(') + 1, instr(type, ')') - instr(type, '(') - 1) AS "
                         "INTEGER) FROM pragma_table_info('" + table + "', '" + owner + "') WHERE name = '" + column +
                         "' COLLATE NOCASE",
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
    // db2arch: an engine table by its short name as the install names it, with its VYR_
    // prefix where it keeps one (VYR_ARCHIVES).
    return on_model_.count_rows(table.find('.') == std::string::npos ? engine_names("vyr.vyr_" + table) : table,
                                condition, admin_user());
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

  // A Spatial Extender column declares no system until it is registered with one: a layer
  // made without a system is made in the extender's default reference system.
  bool layer_takes_column_system() const override { return false; }
  // DB2 keeps its coordinate systems in the Spatial Extender's catalogue, which names a
  // system by its organization's code or, for one a layer added, by its definition alone.
  std::string coordinate_systems_of_code(int32_t code) override {
    if (!modelled_) return "ERROR: no case on the model";
    const std::string definition = vyr::testing::coordsys_definition(code);
    if (definition.empty()) return "ERROR: the engine knows no system " + std::to_string(code);
    return std::to_string(on_model_.count_rows(
        "db2gse.ST_COORDINATE_SYSTEMS",
        "organization_coordsys_id = " + std::to_string(code) + " OR definition = " + vyr::testing::text_literal(definition),
        admin_user()));
  }
  // The system of the layer's reference system; DB2 has no definition of its own of a
  // system it did not hold, so the definition is the one the layer's reference carried.
  std::string coordinate_system_origin(int32_t code, const std::string& table) override {
    if (!modelled_) return "ERROR: no case on the model";
    const std::string definition = vyr::testing::coordsys_definition(code);
    if (definition.empty()) return "ERROR: the engine knows no system " + std::to_string(code);
    return on_model_.sql(
        "SELECT coalesce(c.organization, '') || ' ' || CASE WHEN c.definition = " + vyr::testing::text_literal(definition) +
            " THEN 'true' ELSE 'false' END FROM VYR.LAYERS l, db2gse.ST_SPATIAL_REFERENCE_SYSTEMS sr, "
            "db2gse.ST_COORDINATE_SYSTEMS c WHERE l.TABLE_NAME = '" + upper(table) +
            "' AND sr.srs_id = l.SRID AND c.coordsys_name = sr.coordsys_name",
        admin_user());
  }

  // DB2 makes a layer's grid index only from grid sizes, and works them out from the
  // layer's shapes alone: a layer on a new table is made with the size a client names.
  double new_layer_grid_size() const override { return 10; }
  // VyrPoints carries every dimension a shape has: the request changes nothing, for any
  // column; a reference set on a query's shape column is a filter of the fetched shapes.
  int32_t shape_dimension_of_other_column() const override { return 0; }
  bool coordref_is_a_filter() const override { return true; }
  // The sizes are the extender index's, as the layer's read of them asks its catalogue.
  std::string layers_of_first_grid_size(const std::string& table, double size) override {
    if (!modelled_) return "ERROR: no case on the model";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", size);
    return on_model_.sql(
        "SELECT count(*) FROM VYR.LAYERS l, SYSCAT.INDEXES si, SYSCAT.INDEXCOLUSE sc WHERE l.TABLE_NAME = '" +
            upper(table) +
            "' AND si.TABSCHEMA = l.OWNER AND si.TABNAME = l.TABLE_NAME AND sc.COLNAME = l.SPATIAL_COLUMN AND "
            "si.INDSCHEMA = sc.INDSCHEMA AND si.INDNAME = sc.INDNAME AND si.IESCHEMA = 'DB2GSE' AND si.IENAME = "
            "'SPATIAL_INDEX' AND DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 1) = " + text,
        admin_user());
  }

  // DB2 folds the unquoted user names the sessions log in with, and the names of what
  // a case makes.
  std::string expected_user(const std::string& user) const override { return upper(user); }
  std::string expected_name(const std::string& name) const override { return upper(name); }
  // The server's DDL sends the client's names unquoted, which DB2 keeps in upper case.
  std::string ddl_name(const std::string& name) const override { return upper(name); }
  // The Spatial Extender keeps a layer's shapes alone: an alter adds no column of their
  // geometry attributes.
  std::string geometry_attribute_column() const override { return ""; }
  // The server's layer writer hands the export the names DB2 keeps, in upper case.
  std::string layer_row_name(const std::string& name) const override { return upper(name); }

  // The shared cases name the engine's tables as vyr.vyr_<name>: DB2's install names most
  // of them without the prefix.
  std::string admin_sql(const std::string& text) override {
    // DB2's modification rows keep no key to the states (the install makes none), so a
    // case's drop of PostgreSQL's has nothing to drop.
    if (modelled_ && vyr::testing::drops_modified_rows_key(text)) return "";
    return ScriptedModelServerTestBed::admin_sql(engine_names(text));
  }
  std::string user_sql(const std::string& user, const std::string& text) override {
    return ScriptedModelServerTestBed::user_sql(user, engine_names(text));
  }

  // db2gaps: an index is built anew by its table's REORG (the model counts them), usable
  // while SYSCAT.INDEXES lists it.
  std::string index_build_mark(const std::string& schema, const std::string& table, const std::string& index) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    if (index_usable(schema, table, index) != "t") return "";
    return "built " + on_model_.sql("SELECT 1 + count(*) FROM vyr_db2_reorgs WHERE TABSCHEMA = '" + upper(schema) +
                                        "' AND TABNAME = '" + upper(table) + "'",
                                    admin_user());
  }
  std::string index_usable(const std::string& schema, const std::string& table, const std::string& index) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const int64_t n = on_model_.count_rows("SYSCAT.INDEXES", "TABSCHEMA = '" + upper(schema) + "' AND TABNAME = '" +
                                                                 upper(table) + "' AND INDNAME = '" + upper(index) + "'",
                                           admin_user());
    return n < 0 ? "ERROR: the model's index catalogue answers " + std::to_string(n) : n > 0 ? "t" : "f";
  }

  // The base tables SYSCAT.TABLES lists, names in upper case as DB2 keeps them.
  int64_t count_tables(const std::string& schema, const std::string& table) override {
    if (!modelled_) return -1;
    return on_model_.count_rows("SYSCAT.TABLES", "TYPE = 'T' AND TABNAME = '" + upper(table) + "'" +
                                                     (schema.empty() ? "" : " AND TABSCHEMA = '" + upper(schema) + "'"),
                                admin_user());
  }

  // ---- db2rast: a raster column's side objects ----
  // The tables and views SYSCAT.TABLES lists and the sequences the model keeps.
  int64_t count_relations(const std::string& schema, const std::string& name) override {
    if (!modelled_) return -1;
    const int64_t tables = on_model_.count_rows(
        "SYSCAT.TABLES", "TABNAME = '" + upper(name) + "' AND TABSCHEMA = '" + upper(schema) + "'", admin_user());
    const int64_t sequences = on_model_.count_rows(
        "vyr_model_sequences",
        "schema_ = '" + vyr::testing::lower_text(schema) + "' AND name = '" + vyr::testing::lower_text(name) + "'",
        admin_user());
    return tables < 0 || sequences < 0 ? -1 : tables + sequences;
  }
  // The tables SQLite keeps the triggers of; a raster column's delete trigger, which the
  // cases name raster_layer_<n>, is DB2's RL_del_<n>.
  std::string trigger_tables(const std::string& schema, const std::string& trigger) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    static const std::regex raster_delete(R"(^raster_layer_(\d+)$)", std::regex::icase);
    const std::string name = std::regex_replace(trigger, raster_delete, "RL_del_$1");
    return on_model_.list("SELECT upper(tbl_name) FROM " + vyr::testing::lower_text(schema) +
                              ".sqlite_master WHERE type = 'trigger' AND upper(name) = upper('" + name +
                              "') ORDER BY upper(tbl_name)",
                          admin_user(), "", ",");
  }
  // The model keeps no locks of its own: a lock lives in a session, and there is none
  // while the driver holds no connection open.
  std::string lock_table_at_once(const std::string&, const std::string&) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return vyr::testing::ModelBed::lock_table_at_once(db2test::scripted_db2());
  }
  // ---- end of db2rast ----

  std::string nls() const override { return ""; }
  // The model runs in the case's process and reads local time through its C library, so
  // the process's zone is the model's; its clock is the process's.
  std::string set_time_zone(const std::string&) override { return ""; }
  int64_t dbms_clock() override { return int64_t(std::time(nullptr)); }
  // DB2's history tables keep their moments in the DBMS's local time.
  std::string history_moment(int64_t seconds) const override { return moment_text(seconds, true); }
  // A current history row's to-date as DB2's history writes it.
  std::string history_open_to_date() const override { return "9999-12-31-23.59.59.999999"; }
  // DB2 makes a layer's grid index only from the grid sizes the layer's create or alter
  // hands it (its layer row keeps none): a history table's layer has one where its
  // business table's layer has one; any other layer is taken to have its index.
  std::string layer_index(int32_t layer_id) const override {
    const std::string own = "a" + std::to_string(layer_id) + "_ix1";
    if (!modelled_) return own;
    auto* self = const_cast<Db2ServerBed*>(this);
    const std::string histories =
        "FROM vyr.vyr_layers h, vyr.vyr_table_registry hr, vyr.vyr_archives a, vyr.vyr_table_registry br, "
        "vyr.vyr_layers b WHERE h.layer_id = " + std::to_string(layer_id) +
        " AND hr.owner = h.owner AND hr.table_name = h.table_name AND a.history_regid = hr.registration_id AND "
        "a.archiving_regid <> a.history_regid AND br.registration_id = a.archiving_regid AND b.owner = br.owner AND "
        "b.table_name = br.table_name";
    if (self->admin_sql("SELECT count(*) " + histories) != "1") return own;
    const std::string indexed = self->admin_sql(
        "SELECT count(*) " + histories +
        " AND EXISTS (SELECT 1 FROM SYSCAT.INDEXES si WHERE si.TABSCHEMA = b.owner AND si.TABNAME = b.table_name AND "
        "si.INDNAME = 'A' || b.layer_id || '_IX1')");
    return indexed == "1" ? own : "";
  }
  // DBTUNE's storage texts in DB2's words: a table's table space (its number the mark),
  // an index's free space per page; the catalogue's table space or free space read back
  // (the model keeps them in vyr_db2_storage).
  std::string storage_text(bool index, int mark) const override {
    return index ? "PCTFREE " + std::to_string(mark) : "IN VYRTS" + std::to_string(mark);
  }
  std::string storage_mark(const std::string& schema, const std::string& relation) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT coalesce((SELECT coalesce(CAST(PCTFREE AS VARCHAR(8)), substr(TBSPACE, 6)) FROM "
                         "vyr_db2_storage WHERE SCHEMA_ = '" + upper(schema) + "' AND NAME = '" + upper(relation) +
                             "'), '')",
                         admin_user());
  }
  std::string indexes_with_storage(const std::string& schema, const std::string& table,
                                   const std::string& pattern) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.list(
        "SELECT si.INDNAME || ':' || CASE WHEN si.UNIQUERULE IN ('U', 'P') THEN 'true' ELSE 'false' END || ':' || "
        "coalesce((SELECT CAST(s.PCTFREE AS VARCHAR(8)) FROM vyr_db2_storage s WHERE s.SCHEMA_ = si.INDSCHEMA AND "
        "s.NAME = si.INDNAME), '') FROM SYSCAT.INDEXES si WHERE si.TABSCHEMA = '" + upper(schema) +
            "' AND si.TABNAME = '" + upper(table) + "' AND si.INDNAME LIKE '" + upper(pattern) +
            "' ORDER BY si.INDNAME",
        admin_user(), "", ",");
  }
  // DB2 names a history table's copy of an index H<registration>_<index>.
  std::string history_index_name(const std::string& index, const std::string& history_id) const override {
    return "H" + history_id + "_" + upper(index);
  }
  std::string count_indexes_on(const std::string& schema, const std::string& table,
                               const std::string& columns) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql(
        "SELECT count(*) FROM SYSCAT.INDEXES si WHERE si.TABSCHEMA = '" + upper(schema) + "' AND si.TABNAME = '" +
            upper(table) + "' AND si.INDNAME NOT LIKE 'SQLITE%' AND (SELECT group_concat(c.COLNAME, ',') FROM "
            "(SELECT COLNAME FROM SYSCAT.INDEXCOLUSE WHERE INDSCHEMA = si.INDSCHEMA AND INDNAME = si.INDNAME ORDER BY "
            "COLSEQ) c) = '" + upper(columns) + "'",
        admin_user());
  }
  // DB2's text of a moment's whole second, and a catalogue's archive date (a TIMESTAMP in
  // UTC, a history table's start as an in-place archive's) as seconds since 1970, read
  // through DB2's day and second counts.
  std::string moment_text_sql(const std::string& expression) const override {
    return "VARCHAR_FORMAT(" + expression + ", 'YYYY-MM-DD HH24:MI:SS')";
  }
  std::string archive_date_seconds(const std::string& column, bool history) const override {
    (void)history;
    return "((DAYS(" + column + ") - DAYS('1970-01-01')) * 86400 + MIDNIGHT_SECONDS(" + column + "))";
  }
  // The model undoes a lost session's edit as DB2 rolls back the work of a connection it lost.
  std::string lost_uncommitted_edit(const std::string& user, const std::string& insert) override {
    return model_lost_uncommitted_edit(user, insert);
  }
  // DB2's back-end makes a user's catalogue of log files with the first log file, and keeps
  // the rows of a session's finished temporary log files in its session table for the
  // session's next ones (renamed then) until the session ends: no catalogue yet holds
  // none, and those rows, temporary and in a session table, are not counted.
  std::string log_files_after_searches(const std::string& user) override {
    if (!modelled_) return "ERROR: no case on the model";
    const std::string n = user_sql(user, "SELECT count(*) FROM " + user + ".vyr_logfiles WHERE (flags & " +
                                             std::to_string(DB_LOG_PERSISTENT | DB_LOG_SESSION) + ") <> " +
                                             std::to_string(DB_LOG_SESSION));
    return n.rfind("ERROR: no such table", 0) == 0 ? "0" : n;
  }
  // DB2 refuses a document that is not well formed with SQL16110N.
  std::string xml_parse_refusal_mark() const override { return "SQL16110N"; }
  // XMLQUERY's text of the element, read here by parsing each stored document.
  std::string xml_element_texts(const std::string& user, const std::string& table, const std::string& key,
                                const std::string& column, const std::string& element) override {
    if (!modelled_) return "ERROR: no case on the model";
    return vyr::testing::xml_element_texts_of(
        on_model_.list("SELECT " + key + ", " + column + " || '' FROM " + table + " ORDER BY " + key, user, "\x1f",
                       "\x1e"),
        element);
  }
  std::string server_part() const override { return ""; }
  // The admin database the build opens by default.
  std::string database() const override { return "DB2"; }

  // DB2's answers where the back-ends' differ.
  int32_t own_answer(const std::string& request, int32_t shared) const override {
    if (std::string(VYR_DB2_BED_STR(VYR_TEST_BED)) == "Db2Zos") {
      static const std::map<std::string, int32_t> zos = {
          // DB2 for z/OS drops no column (the column stays) and builds no multiversioned view.
          {"column drop", QO_OPERATION_NOT_AVAILABLE},
          {"multiversioned view create", QO_OPERATION_NOT_AVAILABLE},
          // DB2 for z/OS keeps no identity in step: request 325 reads the column's largest
          // value and changes nothing, and its metadata marks no column as identity, so
          // request 338 finds none to hand a value out of.
          {"numbering restarted past the rows by request 325", 0},
          {"next value handed out of a numbered column", QO_NO_AUTOINCREMENT},
          {"identity kept in step on a column the DBMS does not number", 0},
      };
      if (const auto it = zos.find(request); it != zos.end()) return it->second;
    }
    static const std::map<std::string, int32_t> answers = {
        // The procedure clearing the marks of saved tables checks no administrator: the
        // table's owner, holding every right on it, saves its state.
        {"save to the base table by the table's owner", 0},
        // A query's shape values come as the export returns them: the srid third.
        {"place of the SRID among a query's shape values", 2},
        // The server asks no owner of a table apart from its name on this DBMS.
        {"owner of a table named apart from its name", 0},
        // The trim's catalogue procedure lets the owner of both states trim them.
        {"trim of a user's own states by the user", 0},
        // DB2's in-place archiving starts at the moment it is asked for: moment 0 is none,
        // refused before anything is made.
        {"in-place archive enable at moment 0", QO_INVALID_PARAM_VALUE},
        // DB2 keeps a raster column's rasters in its side tables only: a column asked to
        // keep them in ST_Raster values is not available.
        {"raster column kept in ST_Raster values", QO_OPERATION_NOT_AVAILABLE},
        // db2arch: a table whose catalogue row stays archives already: DB2's enable refuses
        // it as an object that exists, its flag lost or not.
        {"in-place archive enable of a table whose registration lost its archiving flag", QO_OBJECT_EXISTS},
        // db2arch: SELECT stays while the grantee holds UPDATE, INSERT or DELETE on a table
        // with XML columns: a revoke of SELECT alone leaves nothing to revoke.
        {"revoke of SELECT while the grantee holds another right", QO_NOTHING_TO_REVOKE},
        // faults2: DB2 reads no invalid shapes apart, so the mode's request answers 0.
        {"invalid-shape mode kept by the stream", 0},
        // db2xml2: a query's XML searches take their columns from the XML-column cache
        // before their tables are matched with the query's: a table that is neither has
        // no XML column.
        {"XML search: a property of a table outside the query", QO_NOT_XML_COLUMN},
        {"XPath search: a table outside the query", QO_NOT_XML_COLUMN},
        // A predicate holding a group is one the subquery cannot express: its documents
        // come from log files, where a text compared with "=" is the tag's whole value.
        {"XPath search: a group in a predicate read by a subquery", 0},
        // An index definition changes in place, so a column that uses it keeps pointing at
        // it: it keeps its id and the tags it keeps keep theirs.
        {"an altered XML index definition keeps its id and its kept tags' ids", 1},
        // DB2's column add knows no XML type: an XML column is made by the XML column
        // create alone.
        {"table column add of an XML column", QO_INVALID_COLUMN_TYPE},
        // A schema's name is an SQL name of the schema repository: a location is none.
        {"XML schema made under its location's name", QO_INVALID_NAME},
        {"XML schema replaced that does not exist", QO_INVALID_NAME},
        {"XML schema dropped that does not exist", QO_INVALID_NAME},
        {"XML schema described that does not exist", QO_XML_SCHEMA_NOEXIST},
        // A replacement registers the new documents as the schema's "_NEW" object, which
        // stays unless the client asks it dropped: a second replacement meets it first.
        {"XML schema replaced after it was dropped", QO_XML_SCHEMA_EXISTS},
        // The Spatial Extender's types keep 64-bit coordinates only: a layer asked at basic
        // precision in a system the client names is made at high precision.
        {"layer of the DBMS's type asked at basic precision made at high precision", 1},
        // A layer over shapes gets the Spatial Extender's grid index, whose statistics DB2
        // does not give.
        {"spatial index statistics of a native layer", QO_OPERATION_NOT_AVAILABLE},
        // A nullable column is added without a default: its rows hold NULL.
        {"rows given the nil id by a new nullable global-id column", 0},
        // DB2 migrates no layer storage, whatever the keyword, nor attribute storage.
        {"storage migration without a keyword", QO_FUNCTION_NOT_SUPPORTED},
        {"attribute binary storage migration", QO_FUNCTION_NOT_SUPPORTED},
        // The binary conversions are served and find nothing to convert.
        {"binary conversion of a layer in the DBMS's type", 0},
        {"binary conversion of a table without binary columns", 0},
        // The identity is restarted past the column's largest value: a column that is no
        // identity column meets DB2's refusal of the restart (SQL0190N), or for a text
        // column of its largest value read as a number, either a DBMS failure.
        {"identity kept in step on a text column", QO_DB_IO_ERROR},
        {"identity kept in step on a column the DBMS does not number", QO_DB_IO_ERROR},
    };
    const auto it = answers.find(request);
    return it == answers.end() ? shared : it->second;
  }
  // db2gaps: DB2's insert runs row by row, and a refused row's statement alone is undone:
  // the rows before it stay for the user's commit.
  RefusedRowRules refused_row_rules() const override { return {.late_failure_rolls_back = false}; }
  // SQL0545N names the check by its table (an unnamed one SQL<moment>), not the row.
  std::vector<std::string> check_refusal_marks(const std::string& owner, const std::string& table, const std::string&,
                                               int64_t, const std::string&) const override {
    return {"SQL0545N", "check constraint \"" + upper(owner) + "." + upper(table) + ".SQL"};
  }
  // A key's column is NOT NULL on DB2. The layer takes points and areas, so the insert
  // makes each shape with the extender's constructor of any type (ST_Geometry), which a
  // column of ST_Point would refuse for every row at prepare: the shape column is of any
  // type, and an area goes in. Rows go one at a time: a refused row goes alone.
  BatchRefusals batch_refusals() const override {
    return {.strict_columns = "objectid integer NOT NULL PRIMARY KEY, descr varchar(40), shape geometry"};
  }
  // DB2 keeps its rights on whole tables (no row permissions on the delta tables): a
  // user holding the grants writes and reads every state's rows.
  StateRowGuard state_row_guard() const override { return {.writes_refused = false, .reads_filtered = false}; }
  std::string narrow_text_sql(int32_t width) const override {
    return "ALTER TABLE editor1.strict ALTER COLUMN descr SET DATA TYPE VARCHAR(" + std::to_string(width) + ")";
  }
  // A duplicate key is SQL0803N, naming the table; a text too wide for its column
  // SQL0302N, the marker's value out of range.
  std::string batch_refusal_mark(BatchFault fault, int64_t) const override {
    switch (fault) {
      case BatchFault::kDuplicateId:
        return "SQL0803N  One or more values in the INSERT statement, UPDATE statement, or foreign key update "
               "caused by a DELETE statement are not valid because the primary key, unique constraint or unique index "
               "identified by \"1\" constrains table \"EDITOR1.STRICT\" from having duplicate values";
      case BatchFault::kTooLongText: return "SQL0302N  The value of a host variable";
      case BatchFault::kAreaInPointColumn: return "";
    }
    return "";
  }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  int32_t dbms_id() const override { return DB_dbms_get_id(); }
  // A case on the model finds the engine's tables in it.
  bool engine_in_dbms() const override { return modelled_; }

  // The rows of a table on the model: a value's bytes in hex, a shape's type, text, count
  // of points and a point's coordinates through the Spatial Extender's functions.
  std::string list_rows(const RowList& l) override {
    if (!modelled_) return "ERROR: no case on the model";
    std::string columns;
    for (const std::string& c : l.columns) {
      const ListedColumn f = listed_column(c);
      std::string value = f.column;
      if (f.form == "hex") value = "LOWER(HEX(" + f.column + "))";
      // The extender names a type with its ST_ prefix: the OGC name follows it.
      else if (f.form == "type") value = "SUBSTR(DB2GSE.ST_GeometryType(" + f.column + "), 4)";
      else if (f.form == "text") value = "DB2GSE.ST_AsText(" + f.column + ")";
      else if (f.form == "points") value = "DB2GSE.ST_NumPoints(" + f.column + ")";
      // A point's coordinate by the extender's function, whole or to its decimals.
      else if (f.form == "x" || f.form == "y") {
        const std::string coordinate = std::string("DB2GSE.ST_") + (f.form == "x" ? "X(" : "Y(") + f.column + ")";
        value = f.decimals ? "printf('%." + std::to_string(f.decimals) + "f', " + coordinate + ")"
                           : "CAST(ROUND(" + coordinate + ", 0) AS INTEGER)";
      }
      else if (!f.form.empty()) return "ERROR: the DB2 bed lists no " + f.form + " of shapes (" + c + ")";
      columns += (columns.empty() ? "" : ", ") + value;
    }
    // The engine's tables as the case names them (vyr.vyr_<name>) are DB2's.
    return on_model_.list(engine_names("SELECT " + columns + " FROM " + l.table +
                                       (l.where.empty() ? "" : " WHERE " + l.where) +
                                       (l.order.empty() ? "" : " ORDER BY " + l.order)),
                          l.user.empty() ? admin_user() : l.user, l.column_sep, l.row_sep);
  }

  // A user's table's or view's columns in their order and a table's indexes by name, as
  // SYSCAT lists them (names in upper case as DB2 keeps them).
  std::string table_columns(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: no case on the model";
    const std::string named = "TABSCHEMA = '" + upper(schema) + "' AND TABNAME = '" + upper(table) + "'";
    // A view's columns are those its query names, in their order.
    if (on_model_.count_rows("SYSCAT.TABLES", named + " AND TYPE = 'V'", admin_user()) != 0)
      return on_model_.list("SELECT upper(name) FROM pragma_table_info('" + vyr::testing::lower_text(table) +
                                "', '" + vyr::testing::lower_text(schema) + "') ORDER BY cid",
                            admin_user(), "", ",");
    return on_model_.list("SELECT COLNAME FROM vyr_db2_columns WHERE " + named + " ORDER BY COLNO", admin_user(), "",
                          ",");
  }
  // A versioned table's view takes its edits through INSTEAD OF triggers, which run with
  // the view's owner's rights: a user's edit needs only the right on the view.
  std::string view_edit_rights(const std::string& user, const std::string& view) override {
    return view_edit_rights_of_triggers(user, view);
  }
  std::string table_indexes(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.list("SELECT INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = '" + upper(schema) +
                              "' AND TABNAME = '" + upper(table) + "' AND INDNAME NOT LIKE 'SQLITE%' ORDER BY INDNAME",
                          admin_user(), "", ",");
  }

  // ---- db2arch: the catalogue reads of the XML and archive cases ----
  // The indexes of a table on one column alone, and those on exactly a column list, from
  // SYSCAT.INDEXES and SYSCAT.INDEXCOLUSE.
  std::string indexes_on_column(const std::string& schema, const std::string& table,
                                const std::string& column) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.list(
        "SELECT si.INDNAME || ':' || CASE WHEN si.UNIQUERULE IN ('U', 'P') THEN 'true' ELSE 'false' END FROM "
        "SYSCAT.INDEXES si WHERE si.TABSCHEMA = '" + upper(schema) + "' AND si.TABNAME = '" + upper(table) +
            "' AND si.INDNAME NOT LIKE 'SQLITE%' AND (SELECT count(*) FROM SYSCAT.INDEXCOLUSE c WHERE c.INDSCHEMA = "
            "si.INDSCHEMA AND c.INDNAME = si.INDNAME) = 1 AND EXISTS (SELECT 1 FROM SYSCAT.INDEXCOLUSE c WHERE "
            "c.INDSCHEMA = si.INDSCHEMA AND c.INDNAME = si.INDNAME AND c.COLNAME = '" + upper(column) +
            "') ORDER BY lower(si.INDNAME)",
        admin_user(), "", ",");
  }
  // A column's kind by its type in SYSCAT.COLUMNS.
  std::string column_kind(const std::string& schema, const std::string& table, const std::string& column) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT CASE WHEN TYPENAME IN ('INTEGER', 'SMALLINT', 'BIGINT') THEN 'integer' WHEN TYPENAME "
                         "IN ('VARCHAR', 'CHAR', 'CLOB', 'DBCLOB', 'GRAPHIC', 'VARGRAPHIC') THEN 'text' WHEN TYPENAME "
                         "IN ('BLOB', 'VARBINARY', 'BINARY') THEN 'bytes' WHEN TYPENAME = 'XML' THEN 'xml' ELSE "
                         "lower(TYPENAME) END FROM vyr_db2_columns WHERE TABSCHEMA = '" + upper(schema) +
                             "' AND TABNAME = '" + upper(table) + "' AND COLNAME = '" + upper(column) + "'",
                         admin_user());
  }
  // A table's indexes but its primary key's, and its primary keys, as SYSCAT.INDEXES
  // lists them.
  std::string secondary_indexes(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.list("SELECT INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = '" + upper(schema) +
                              "' AND TABNAME = '" + upper(table) +
                              "' AND UNIQUERULE <> 'P' AND INDNAME NOT LIKE 'SQLITE%' ORDER BY INDNAME",
                          admin_user(), "", ",");
  }
  int64_t primary_keys(const std::string& schema, const std::string& table) override {
    if (!modelled_) return -1;
    return on_model_.count_rows("SYSCAT.INDEXES",
                                "TABSCHEMA = '" + upper(schema) + "' AND TABNAME = '" + upper(table) +
                                    "' AND UNIQUERULE = 'P'",
                                admin_user());
  }
  // DB2 keeps the text-search indexes apart (DB2 Text Search): the document table's
  // index and the index-values table's four.
  std::string xml_side_indexes(int32_t column_id) const override {
    const std::string n = std::to_string(column_id);
    return "XMLIX" + n + "_DB,XMLIX" + n + "_ID,XMLIX" + n + "_ST,XMLIX" + n + "_TG,XML_DOC" + n + "_IX";
  }
  // Text Search over the documents' text, or over the index values' texts.
  int64_t text_search_rows(const std::string& table, const std::string& word) override {
    if (!modelled_) return -1;
    const bool values = vyr::testing::lower_text(table).find(".vyr_xml_idx") != std::string::npos;
    return on_model_.count_rows(table, std::string("CONTAINS(") + (values ? "text_tag" : "xml_doc_val") + ", '\"" +
                                           word + "\"') > 0",
                                admin_user());
  }
  // A table's keys added after it was made, by name without case.
  int64_t count_constraints(const std::string& table, const std::string& name) override {
    if (!modelled_) return -1;
    const size_t dot = table.find('.');
    return on_model_.count_rows("vyr_db2_keys", "TABSCHEMA = '" + upper(table.substr(0, dot)) + "' AND TABNAME = '" +
                                                    upper(table.substr(dot + 1)) + "' AND CONSTNAME = '" + upper(name) +
                                                    "'",
                                admin_user());
  }
  // The views SYSCAT.VIEWS lists of a schema, by their lower-case names.
  std::string view_names(const std::string& schema) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.list("SELECT VIEWNAME FROM SYSCAT.VIEWS WHERE VIEWSCHEMA = '" + upper(schema) +
                              "' ORDER BY lower(VIEWNAME)",
                          admin_user(), "", ",");
  }
  // A check for the rows written from now on: the table's integrity checking off while the
  // check is added, back on without checking the rows already there.
  std::string add_unchecked_check_sql(const std::string& table, const std::string& name,
                                      const std::string& clause) const override {
    return "SET INTEGRITY FOR " + table + " OFF; ALTER TABLE " + table + " ADD CONSTRAINT " + name + " CHECK (" +
           clause + "); SET INTEGRITY FOR " + table + " IMMEDIATE UNCHECKED";
  }
  // DB2's uncompressed documents as text: a CLOB column.
  std::string xml_doc_text_type() const override { return "CLOB"; }
  // DB2's texts where the back-ends' differ: a registration qualifies its table with the
  // connection's database (the DBMS's, GISDB).
  std::string own_text(const std::string& request, const std::string& shared) const override {
    if (request == "table of editor1's XML column books.doc as its registration qualifies it")
      return "GISDB.EDITOR1.BOOKS";
    // A system the Spatial Extender does not hold is made by its definition alone
    // (ST_create_coordsys without an organization or its code).
    if (request == "organization a layer's new coordinate system is recorded under") return "";
    // The schema repository keeps one component of a one-document schema: its namespace.
    if (request == "XML schema described") return "urn:deeds\n";
    // db2arch: a registered table's row-id index is R<registration>_RK1.
    static const std::string rowid_index = "row-id index of registration ";
    if (request.rfind(rowid_index, 0) == 0) return "R" + request.substr(rowid_index.size()) + "_RK1";
    // The client's numbered columns are identity columns that take a row's own value.
    if (request == "type of an integer column the DBMS numbers on insert")
      return "INTEGER GENERATED BY DEFAULT AS IDENTITY";
    // A history table's keyword is read from its set for archives (<keyword>_ARCHIVE),
    // its copies of the business indexes too: that set's B_INDEX_USER, none in the case.
    if (request == "storage mark of the history table's copies of the business indexes") return "";
    // DB2 for z/OS reorganises no table: its index rebuild answers 0 with nothing run.
    if (request == "index of a registered table after its rebuild" &&
        std::string(VYR_DB2_BED_STR(VYR_TEST_BED)) == "Db2Zos")
      return "left as it was";
    return shared;
  }
  // ---- end of db2arch's catalogue reads ----

  // The base tables SYSCAT.TABLES lists of a schema, by their lower-case names.
  std::string table_names(const std::string& schema) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.list("SELECT TABNAME FROM SYSCAT.TABLES WHERE TYPE = 'T' AND TABSCHEMA = '" + upper(schema) +
                              "' ORDER BY lower(TABNAME)",
                          admin_user(), "", ",");
  }

  // ---- db2state: states, versions and their marks on the model ----
  // The model refuses the commits themselves (DB2 checks no rule at a commit either).
  std::string refuse_commits_into(const std::string& table, bool refused) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const size_t dot = table.find('.');
    if (dot == std::string::npos) return "ERROR: no owner in " + table;
    model_.refuse_commits_into(table.substr(0, dot), table.substr(dot + 1), refused);
    return "";
  }
  // ---- end of db2state ----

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
  // The users a case's own rows of the engine's tables name (their owner and
  // parent_owner values) are the upper-case names DB2 keeps them under.
  static std::string fold_inserted_owners(const std::string& text) {
    static const std::regex insert(R"(\bINSERT\s+INTO\s+vyr\.vyr_\w+\s*\(([^()]*)\)\s*VALUES\s*\()",
                                   std::regex::icase);
    std::string out;
    size_t from = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), insert), end; it != end; ++it) {
      const size_t open = size_t(it->position(0) + it->length(0));
      if (open < from) continue;
      std::vector<std::string> columns;
      std::stringstream names((*it)[1].str());
      for (std::string c; std::getline(names, c, ',');) {
        c.erase(0, c.find_first_not_of(" \t"));
        c.erase(c.find_last_not_of(" \t") + 1);
        columns.push_back(vyr::testing::lower_text(c));
      }
      out += text.substr(from, open - from);
      // The values up to the list's closing parenthesis, split at its own commas.
      size_t at = open, column = 0;
      int depth = 0;
      bool quoted = false;
      std::string value;
      auto flush = [&] {
        const bool user = column < columns.size() && (columns[column] == "owner" || columns[column] == "parent_owner");
        out += user && value.find('\'') != std::string::npos ? upper(value) : value;
        value.clear();
        ++column;
      };
      for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch == '\'') quoted = !quoted;
        if (!quoted && ch == '(') ++depth;
        if (!quoted && ch == ')' && depth-- == 0) break;
        if (!quoted && depth == 0 && ch == ',') {
          flush();
          out += ',';
          continue;
        }
        value += ch;
      }
      flush();
      from = at;
    }
    return out + text.substr(from);
  }

  std::string engine_names(const std::string& given) {
    if (!modelled_) return given;
    static const std::regex geometry(R"((\w\s+)geometry(?=\s*[,)]))", std::regex::icase);
    static const std::regex of_kind(R"((\w\s+)geometry\s*\(\s*(\w+)\s*,\s*\d+\s*\))", std::regex::icase);
    static const std::regex literal(R"('SRID=(\d+);([^']*)')", std::regex::icase);
    std::string text = std::regex_replace(fold_inserted_owners(given), of_kind, "$1ST_$2");
    // A table emptied as PostgreSQL writes it: DB2 asks for IMMEDIATE.
    static const std::regex truncate(R"(^(\s*TRUNCATE\s+TABLE\s+[\w."]+)\s*$)", std::regex::icase);
    text = std::regex_replace(text, truncate, "$1 IMMEDIATE");
    text = std::regex_replace(text, geometry, "$1ST_GEOMETRY");
    // db2gaps: a column's value cast as PostgreSQL writes it ("maxx::integer") is DB2's CAST.
    static const std::regex pg_cast(R"(\b(\w+(?:\.\w+)?)::(integer|int|bigint|text|float8|numeric)\b)",
                                    std::regex::icase);
    text = std::regex_replace(text, pg_cast, "CAST($1 AS $2)");
    // PostgreSQL's local clock is DB2's CURRENT TIMESTAMP.
    static const std::regex local_clock(R"(\bLOCALTIMESTAMP\b)", std::regex::icase);
    text = std::regex_replace(text, local_clock, "CURRENT TIMESTAMP");
    text = std::regex_replace(text, literal, "DB2GSE.ST_GeomFromText('$2', $1)");
    // PostgreSQL's list of views, read from DB2's.
    static const std::regex pg_views(R"(\bpg_views\b)", std::regex::icase);
    text = std::regex_replace(text, pg_views,
                              "(SELECT lower(VIEWSCHEMA) AS schemaname, lower(VIEWNAME) AS viewname FROM SYSCAT.VIEWS)");
    static const std::regex prefixed(R"(\bvyr\.vyr_(\w+))", std::regex::icase);
    // The names the case compares an engine table's name columns with, as PostgreSQL
    // folds them, are DB2's upper-case ones.
    static const std::regex engine_table(R"(\bvyr\.vyr_\w+)", std::regex::icase);
    static const std::regex name_value(
        R"(\b(owner|table_name|spatial_column|raster_column|object_owner|object_name|index_name)(\s*=\s*)'([^']*)')",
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
  // The group lookup a case on the model replaced, put back when it ends.
  Db2BedGroupLookup groups_before_ = nullptr;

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

// A process row under an id another user's connection holds is refused, the
// administrator's call too, and the held row stays; the caller's own lingering row is
// replaced.
TEST_F(Db2Model, AProcessRowUnderAnotherUsersIdIsRefusedAndTheirsStays) {
  const char* insert = " call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)";
  ASSERT_EQ(code(insert, {"7", "100", "Y", "Linux", "node", "N"}, "editor2"), "0");
  EXPECT_EQ(code(insert, {"7", "200", "Y", "Linux", "node", "N"}, "editor1"), "-20025");
  EXPECT_EQ(code(insert, {"7", "300", "Y", "Linux", "node", "N"}, "vyr"), "-20025");
  EXPECT_EQ(model_.run("SELECT owner || ':' || server_id FROM vyr.PROCESS_INFORMATION WHERE vyr_id = 7", "vyr"),
            "EDITOR2:100");
  EXPECT_EQ(code(insert, {"7", "400", "Y", "Linux", "node", "N"}, "editor2"), "0");
  EXPECT_EQ(model_.run("SELECT count(*) || ':' || max(server_id) FROM vyr.PROCESS_INFORMATION WHERE vyr_id = 7",
                       "vyr"),
            "1:400");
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

// States and versions as their procedures make them: an edit state under the closed
// base state of the administrator's, which stays closed, starts a lineage of its own
// (the base state holds lineage 0) with the connection's exclusive lock; another user's
// open state takes none (-20025), a missing one -20172; a user's own open parent is
// closed. A version name taken gets a counter, or -20177 under the unique-name rule; a
// version moves from the state it is at (-20174 otherwise, -20126 for none) and is
// renamed by its owner.
TEST_F(Db2Model, StatesAndVersionsAnswerAsTheirProceduresDo) {
  // The outputs after the inputs: the procedure's own, then its code and message.
  auto call = [&](const std::string& text, std::vector<const char*> inputs, int outputs, const std::string& user) {
    const size_t given = inputs.size();
    inputs.insert(inputs.end(), size_t(outputs) + 2, nullptr);
    const ScriptedAnswer a = model_.execute(text, values(inputs), user);
    std::vector<std::string> out;
    if (!a.known || a.fails) return std::vector<std::string>{"ERROR: " + a.why + a.message};
    for (int i = 1; i <= outputs + 1; ++i) {
      const auto o = a.outputs.find(int(given) + i);
      out.push_back(o == a.outputs.end() ? "none" : o->second);
    }
    return out;
  };
  const std::string edit = "call VYR.vyr_new_edit_state (?,?,?,?,?,?,?)";
  auto edited = call(edit, {"0", "7"}, 3, "editor1");
  ASSERT_EQ(edited.size(), 4u) << edited[0];
  EXPECT_EQ(edited[3], "0");
  // The base state holds lineage 0: the lineage takes the next id, the state the one after.
  EXPECT_EQ(edited[0], "3");
  EXPECT_EQ(edited[1], "2");
  EXPECT_FALSE(edited[2].empty());
  EXPECT_EQ(model_.run("SELECT count(*) FROM vyr.STATES WHERE state_id = 0 AND closing_time IS NOT NULL", "vyr"), "1");
  EXPECT_EQ(model_.run("SELECT group_concat(lineage_id) FROM vyr.STATE_LINEAGES WHERE lineage_name = 2", "vyr"), "0,3");
  EXPECT_EQ(model_.run("SELECT vyr_id || autolock || lock_type FROM vyr.STATE_LOCKS WHERE state_id = 3", "vyr"), "7NE");
  EXPECT_EQ(call(edit, {"3", "8"}, 3, "editor2").back(), "-20025") << "another user's open state";
  EXPECT_EQ(call(edit, {"99", "8"}, 3, "editor2").back(), "-20172");
  edited = call(edit, {"3", "7"}, 3, "editor1");
  ASSERT_EQ(edited.size(), 4u) << edited[0];
  EXPECT_EQ(edited[0] + "/" + edited[1] + "/" + edited[3], "4/2/0") << "the first child continues its lineage";
  EXPECT_EQ(model_.run("SELECT count(*) FROM vyr.STATES WHERE state_id = 3 AND closing_time IS NOT NULL", "vyr"), "1");

  const std::string version = "call VYR.vyr_insert_version (?,?,?,?,?,?,?,?,?,?,?,?,?)";
  auto made = [&](const char* owner, const char* id, const char* rule, const std::string& user) {
    return call(version, {"work", owner, "1", id, "0", nullptr, "DEFAULT", "VYR", "1", rule}, 1, user);
  };
  struct VersionCase {
    const char* what;
    const char* owner;
    const char* id;
    const char* rule;
    const char* user;
    std::vector<std::string> answer;  // the name made, the code
  } versions[] = {
      {"a new name", "EDITOR1", "3", "1", "editor1", {"work", "0"}},
      {"the name taken", "EDITOR1", "4", "1", "editor1", {"work1", "0"}},
      {"the name taken under the unique rule", "EDITOR1", "5", "2", "editor1", {"<null>", "-20177"}},
      {"another user's version", "EDITOR2", "6", "1", "editor1", {"<null>", "-20025"}},
      {"another user's by the administrator", "EDITOR2", "6", "1", "vyr", {"work", "0"}},
  };
  for (const VersionCase& k : versions) EXPECT_EQ(made(k.owner, k.id, k.rule, k.user), k.answer) << k.what;

  const std::string move = "call VYR.vyr_change_v_state (?,?,?,?,?)";
  struct MoveCase {
    const char* what;
    const char* name;
    const char* from;
    const char* user;
    const char* code;
  } moves[] = {
      {"from its state", "EDITOR1.work", "0", "editor1", "0"},
      {"from a state it left", "EDITOR1.work", "0", "editor1", "-20174"},
      {"no such version", "EDITOR1.none", "0", "editor1", "-20126"},
      // The server checked the caller's change access: the procedure tests no owner.
      {"another user's", "EDITOR1.work1", "0", "editor2", "0"},
  };
  for (const MoveCase& k : moves) EXPECT_EQ(call(move, {k.name, k.from, "4"}, 0, k.user).back(), k.code) << k.what;
  EXPECT_EQ(model_.run("SELECT group_concat(x) FROM (SELECT name || ':' || state_id AS x FROM vyr.VERSIONS WHERE owner "
                       "= 'EDITOR1' ORDER BY name)",
                       "vyr"),
            "work:4,work1:4");

  // A rename by the version's owner or the administrator, never of DEFAULT, to a name
  // not taken.
  const std::string rename = "call VYR.vyr_rename_version (?,?,?,?,?)";
  struct RenameCase {
    const char* what;
    std::vector<const char*> names;  // owner, name, new name
    const char* user;
    const char* code;
  } renames[] = {
      {"by its owner", {"EDITOR1", "work", "job"}, "editor1", "0"},
      {"by another user", {"EDITOR1", "work1", "mine"}, "editor2", "-20025"},
      {"the DEFAULT version", {"VYR", "DEFAULT", "other"}, "vyr", "-20025"},
      {"no such version", {"EDITOR1", "none", "some"}, "editor1", "-20126"},
      {"to a name taken", {"EDITOR1", "job", "work1"}, "editor1", "-20177"},
      {"a blank new name", {"EDITOR1", "job", " "}, "editor1", "-20171"},
  };
  for (const RenameCase& k : renames) EXPECT_EQ(call(rename, k.names, 0, k.user).back(), k.code) << k.what;
  EXPECT_EQ(model_.run("SELECT group_concat(x) FROM (SELECT name || ':' || state_id AS x FROM vyr.VERSIONS WHERE owner "
                       "= 'EDITOR1' ORDER BY name)",
                       "vyr"),
            "job:4,work1:4");
}

// The registry's renames, a registration's modified-table marks and a lineage's stamp
// answer as their procedures do: another user's registration or layer -20025, a name led
// by a blank -20086, no row of the id its own code; marks go with one clear.
TEST_F(Db2Model, RenamesMarksAndStampsAnswerTheirCodes) {
  ASSERT_EQ(model_.run("INSERT INTO vyr.TABLE_REGISTRY (registration_id, database_name, table_name, owner, "
                       "object_flags, registration_date) VALUES (5, 'GISDB', 'PLOTS', 'EDITOR1', 0, 1700000000)",
                       "vyr"),
            "");
  const std::vector<const char*> layer = {"7",  nullptr, "GISDB", "EDITOR1", "PLOTS", "SHAPE", "1", "0",
                                          "0",  "0",     "10",    "10",      "0",     "0",     "0", "0",
                                          "1",  nullptr, nullptr, nullptr,   "1",     "0",     "0", nullptr};
  ASSERT_EQ(code("call VYR.vyr_insert_layer (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", layer, "vyr"), "0");
  const char* registration = "call VYR.vyr_rename_registr (?,?,?,?)";
  const char* layer_rename = "call VYR.vyr_rename_layer (?,?,?,?)";
  const char* column = "call VYR.vyr_update_colreg_name (?,?,?,?,?,?,?)";
  const char* flag = "call VYR.vyr_flag_modified(?,?,?,?)";
  const char* clear = "call VYR.vyr_clear_modified (?,?,?)";
  struct Case {
    const char* what;
    const char* call;
    std::vector<const char*> inputs;
    const char* user;
    const char* code;
  } cases[] = {
      {"another user's registration", registration, {"LOTS", "5"}, "editor2", "-20025"},
      {"a name led by a blank", registration, {" LOTS", "5"}, "editor1", "-20086"},
      {"an empty name", layer_rename, {"", "7"}, "editor1", "-20086"},
      {"the owner's registration", registration, {"LOTS", "5"}, "editor1", "0"},
      {"no such registration", registration, {"LOTS", "99"}, "vyr", "100"},
      {"another user's layer", layer_rename, {"LOTS", "7"}, "editor2", "-20025"},
      {"the owner's layer", layer_rename, {"LOTS", "7"}, "editor1", "0"},
      {"no such layer", layer_rename, {"LOTS", "99"}, "vyr", "-20020"},
      {"another user's column", column, {"GISDB", "EDITOR1", "LOTS", "NAME", "LABEL"}, "editor2", "-20025"},
      {"a column not registered", column, {"GISDB", "EDITOR1", "LOTS", "NAME", "LABEL"}, "editor1", "100"},
      {"a mark", flag, {"5", "3"}, "editor1", "0"},
      {"the same mark again (kept once)", flag, {"5", "3"}, "editor1", "0"},
      {"another user's marks cleared", clear, {"5"}, "editor2", "-20025"},
      {"the owner's marks cleared", clear, {"5"}, "editor1", "0"},
      {"no marks to clear", clear, {"5"}, "editor1", "-20020"},
  };
  for (const Case& k : cases) EXPECT_EQ(code(k.call, k.inputs, k.user), k.code) << k.what;
  EXPECT_EQ(model_.run("SELECT r.table_name || ',' || l.table_name FROM vyr.TABLE_REGISTRY r, vyr.LAYERS l WHERE "
                       "r.registration_id = 5 AND l.layer_id = 7",
                       "vyr"),
            "LOTS,LOTS");
  // A stamp in DB2's text of a timestamp, then the same again: a second past the kept one.
  const std::string now = model_.run("SELECT strftime('%Y-%m-%d-%H.%M.00.000000', 'now', 'localtime')", "vyr");
  const char* stamp = "call VYR.vyr_ins_lastLnMod(?,?,?,?)";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(code(stamp, {"4", now.c_str()}, "editor1"), "0");
  EXPECT_EQ(model_.run("SELECT strftime('%S', time_last_modified) FROM vyr.LINEAGES_MODIFIED WHERE lineage_name = 4",
                       "vyr"),
            "01");
  EXPECT_EQ(code(stamp, {"4", "no time"}, "editor1"), "-180");
}

// A table's id pool: a count taken from the open range moves its base on and keeps the
// last id given; ids given back just below the base move it back, others are kept as a
// free range, which the next request takes first; a pool without its open range -20022.
TEST_F(Db2Model, AnIdPoolHandsOutAndTakesBackItsRanges) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.i5 (id_type INTEGER, base_id BIGINT, num_ids BIGINT, last_id BIGINT)",
                       "editor1"),
            "");
  ASSERT_EQ(model_.run("INSERT INTO editor1.i5 (id_type, base_id, num_ids, last_id) VALUES (2, 1, -1, NULL)",
                       "editor1"),
            "");
  const char* take = "call VYR.vyr_get_rowids (?,?,?,?,?,?,?)";
  const char* give = "call VYR.vyr_return_rowids (?,?,?,?,?,?)";
  auto taken = [&](const char* count) {
    std::vector<const char*> in = {"GISDB.EDITOR1.I5", "2", count, nullptr, nullptr, nullptr, nullptr};
    const ScriptedAnswer a = model_.execute(take, values(in), "editor1");
    if (!a.known || a.fails) return "ERROR: " + a.why + a.message;
    return a.outputs.at(4) + "+" + a.outputs.at(5) + " " + a.outputs.at(6);
  };
  EXPECT_EQ(taken("10"), "1+10 0");
  EXPECT_EQ(taken("5"), "11+5 0");
  EXPECT_EQ(code(give, {"EDITOR1.I5", "2", "1", "5"}, "editor1"), "0") << "kept as a free range";
  EXPECT_EQ(taken("1"), "1+1 0") << "one id of the free range";
  EXPECT_EQ(taken("10"), "2+4 0") << "the rest of the free range, however many were asked";
  EXPECT_EQ(code(give, {"EDITOR1.I5", "2", "11", "5"}, "editor1"), "0") << "the last ids given, just below the base";
  EXPECT_EQ(taken("2"), "11+2 0");
  EXPECT_EQ(code(give, {"EDITOR1.I5", "3", "1", "5"}, "editor1"), "-20022") << "no open range of the kind";
  EXPECT_EQ(code(give, {"EDITOR1.I9", "2", "1", "5"}, "editor1"), "-20037") << "no such pool";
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

// The engine's VyrPoints result describes as the BLOB it is declared to be, at prepare
// (no row to type it by) and at execution, aliased or not; its bytes are the stored
// value's transfer form. A plain column keeps its own type.
TEST_F(Db2Model, VyrPointsDescribesAsABlobOfTheTransferForm) {
  ASSERT_EQ(model_.make_table("editor1.plots", {{"objectid", "integer"}, {"name", "text"}, {"shape", "shape"}}), "");
  ASSERT_EQ(model_.insert_shape_row("editor1.plots", 1, "", "POINT (3 4)"), "");
  const ScriptedAnswer kept = model_.execute("SELECT shape FROM editor1.plots", {}, "editor1");
  ASSERT_TRUE(kept.known && !kept.fails && kept.rows.size() == 1) << kept.why << kept.message;
  std::string transfer = db2bed::db2_transfer_form(kept.rows[0][0]);
#ifdef VYR_DB2ZOS_TESTS
  // z/OS hands the column read as it is behind its header: kind 1, the SRID big-endian at
  // byte 8, the transfer form from byte 112.
  const std::string& value = kept.rows[0][0];
  ASSERT_GT(value.size(), db2bed::kZosShapeStart);
  EXPECT_EQ(1, value[4]);
  EXPECT_EQ(std::string("\0\0\x10\xe6", 4), value.substr(8, 4)) << "4326";
  EXPECT_TRUE(transfer.empty()) << "no transfer form at byte 0";
  transfer = db2bed::db2_transfer_form(value.substr(db2bed::kZosShapeStart));
#endif
  ASSERT_FALSE(transfer.empty());
  struct Case {
    const char* sql;
    bool prepared;  // only prepared: no row types the column
  };
  for (const Case& c : std::vector<Case>{
           {"SELECT objectid, DB2GSE.VyrPoints(shape) shape FROM editor1.plots WHERE objectid = ?", true},
           {"SELECT objectid, DB2GSE.VyrPoints(EDITOR1.PLOTS.SHAPE) SHAPE FROM editor1.plots", false},
           {"select objectid, db2gse.vyrpoints(p.shape) as \"SHAPE\" from editor1.plots p", false}}) {
    const ScriptedAnswer a = c.prepared ? model_.prepare(c.sql) : model_.execute(c.sql, {}, "editor1");
    ASSERT_TRUE(a.known && !a.fails && a.columns.size() == 2) << c.sql << a.why << a.message;
    EXPECT_EQ(a.columns[0].sql_type, 4) << c.sql;
    EXPECT_EQ(a.columns[1].sql_type, -98) << c.sql;
    EXPECT_EQ(a.columns[1].size, 4194304) << c.sql;
    if (c.prepared) continue;
    ASSERT_EQ(a.rows.size(), 1u) << c.sql;
    EXPECT_EQ(a.rows[0][1], transfer) << c.sql;
  }
}

// A derived column without a name of its own is named by its place, as DB2 names it (a
// long expression's text is no column name the build takes); a column and a named
// expression keep their names, and so does a list with a star.
TEST_F(Db2Model, ADerivedColumnWithoutANameIsNamedByItsPlace) {
  ASSERT_EQ(model_.make_table("editor1.plots", {{"objectid", "integer"}, {"name", "text"}, {"shape", "shape"}}), "");
  struct Case {
    const char* sql;
    std::vector<std::string> names;
  };
  for (const Case& c : std::vector<Case>{
           {"SELECT count(objectid), sum(DB2GSE.ST_NumPoints(PLOTS.SHAPE)) FROM editor1.plots", {"1", "2"}},
           {"SELECT objectid, EDITOR1.PLOTS.NAME, upper(name) AS UPPER_NAME, CASE WHEN objectid > 1 THEN 1 ELSE 0 "
            "END FROM editor1.plots",
            {"OBJECTID", "NAME", "UPPER_NAME", "4"}},
           {"SELECT count(objectid) nfeatures, max(objectid) FROM editor1.plots", {"NFEATURES", "2"}},
           {"SELECT *, upper(name) FROM editor1.plots", {"OBJECTID", "NAME", "SHAPE", "UPPER(NAME)"}}}) {
    const ScriptedAnswer a = model_.prepare(c.sql);
    ASSERT_TRUE(a.known && !a.fails) << c.sql << a.why << a.message;
    std::vector<std::string> names;
    for (const auto& col : a.columns) names.push_back(col.name);
    EXPECT_EQ(c.names, names) << c.sql;
  }
}

// A table renamed stays in its schema, named with the database and schema or with
// neither (the session user's); a name taken is refused.
TEST_F(Db2Model, ARenamedTableStaysInItsSchema) {
  for (const char* sql :
       {"CREATE TABLE editor1.lots (objectid integer)", "CREATE TABLE editor1.plots (objectid integer)"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  EXPECT_EQ(model_.run("RENAME TABLE GISDB.EDITOR1.LOTS TO PARCELS", "editor1"), "");
  EXPECT_EQ(model_.run("RENAME TABLE parcels TO fields", "editor1"), "");
  EXPECT_NE(model_.run("RENAME TABLE EDITOR1.FIELDS TO PLOTS", "editor1"), "") << "a name taken";
  EXPECT_EQ(model_.run("SELECT group_concat(TABNAME) FROM (SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA = "
                       "'EDITOR1' ORDER BY TABNAME)",
                       "vyr"),
            "FIELDS,PLOTS");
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

namespace {

// ---- the Spatial Extender's grid indexes (a layer's spatial index and its I/O modes) ----
// A layer's grid index as load-only and normal I/O make and drop it: the catalogue names
// its extension, ST_GetIndexParms reads its sizes back (the layer's read of its grid
// sizes), a drop takes it away and the next creation's sizes replace the old ones.
TEST_F(Db2Model, AGridIndexKeepsItsSizesUntilItIsDropped) {
  ASSERT_EQ(model_.make_table("editor1.plots", {{"objectid", "integer"}, {"shape", "shape"}}), "");
  const std::string sizes =
      " SELECT    DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 1) AS gsize1 ,    "
      "DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 2) AS gsize2 ,    DB2GSE.ST_GetIndexParms(si.INDSCHEMA, "
      "si.INDNAME, 3) AS gsize3  FROM SYSCAT.INDEXES si, SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
      "si.TABNAME = ?  AND sc.COLNAME = ?  AND si.IESCHEMA = 'DB2GSE'  AND si.IENAME = 'SPATIAL_INDEX'  AND "
      "si.IEARGUMENTS IS NOT NULL  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ";
  const auto read = [&] {
    const ScriptedAnswer a = model_.execute(sizes, values({"EDITOR1", "PLOTS", "SHAPE"}), "editor1");
    if (!a.known || a.fails) return "ERROR: " + a.why + a.message;
    std::string out;
    for (const auto& row : a.rows) out += row[0] + "/" + row[1] + "/" + row[2] + ";";
    return out;
  };
  EXPECT_EQ(read(), "") << "no index yet";
  const std::string make = "CREATE INDEX A7_IX1 ON EDITOR1.PLOTS (SHAPE) EXTEND USING db2gse.spatial_index ";
  EXPECT_EQ(model_.run(make + "(1.000000e+02,0.000000e+00,0.000000e+00) ", "editor1"), "");
  EXPECT_EQ(read(), "100/0/0;");
  EXPECT_EQ(model_.run("SELECT IESCHEMA || '.' || IENAME FROM SYSCAT.INDEXES WHERE INDNAME = 'A7_IX1'", "editor1"),
            "DB2GSE.SPATIAL_INDEX");
  EXPECT_NE(model_.run(make + "(5.000000e+01,0.000000e+00,0.000000e+00) ", "editor1"), "") << "the name is taken";
  EXPECT_EQ(model_.run("DROP INDEX A7_IX1", "editor1"), "");
  EXPECT_EQ(read(), "") << "dropped";
  EXPECT_NE(model_.run("DROP INDEX A7_IX1", "editor1"), "") << "dropped already";
  EXPECT_EQ(model_.run(make + "(5.000000e+01,1.500000e+02,0.000000e+00) ", "editor1"), "");
  EXPECT_EQ(read(), "50/150/0;") << "made again with other sizes";
  // An index without the extension names none.
  EXPECT_EQ(model_.run("CREATE INDEX PLOTS_IX ON EDITOR1.PLOTS (OBJECTID)", "editor1"), "");
  EXPECT_EQ(model_.run("SELECT coalesce(IENAME, '-') FROM SYSCAT.INDEXES WHERE INDNAME = 'PLOTS_IX'", "editor1"), "-");
}
// ---- end of the Spatial Extender's grid indexes ----

// ---- the log-file pool ----
// A pool table claimed by a connection: the smallest free one, its rows emptied; none
// free gives NULL, or with the orphan check the tables of connections without a process
// row back to the pool first, and 0 when still none; a table handed back is free again,
// one the pool does not have answers 100.
TEST_F(Db2Model, TheLogFilePoolHandsOutFreeTablesAndTakesBackOrphans) {
  for (const char* t : {"1", "2"}) {
    ASSERT_EQ(model_.run(std::string("INSERT INTO vyr.VYR_LOGFILE_POOL (table_id, vyr_id) VALUES (") + t + ", NULL)",
                         "vyr"),
              "");
    ASSERT_EQ(model_.run(std::string("CREATE TABLE vyr.VYR_LOGPOOL_") + t + " (logfile_data_id INTEGER, id INTEGER)",
                         "vyr"),
              "");
  }
  ASSERT_EQ(model_.run("INSERT INTO vyr.VYR_LOGPOOL_1 VALUES (1, 7)", "vyr"), "");
  const char* claim = "call VYR.vyr_log_pool_getid (?,?,?,?,?)";
  auto claimed = [&](const char* connection, const char* check) {
    const ScriptedAnswer a = model_.execute(claim, values({connection, check, nullptr, nullptr, nullptr}), "editor1");
    if (!a.known || a.fails) return "ERROR: " + a.why + a.message;
    return a.outputs.at(3) + " " + a.outputs.at(4);
  };
  EXPECT_EQ(claimed("11", "0"), "1 0") << "the smallest free table";
  EXPECT_EQ(model_.run("SELECT count(*) FROM vyr.VYR_LOGPOOL_1", "vyr"), "0") << "its rows emptied";
  EXPECT_EQ(claimed("12", "0"), "2 0");
  EXPECT_EQ(claimed("13", "0"), "<null> 0") << "none free, no orphan check";
  const auto lives = [&](const char* connection) {
    return code("call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)", {connection, "1", "Y", "Linux", "localhost", "Y"},
                "vyr");
  };
  ASSERT_EQ(lives("12"), "0");
  EXPECT_EQ(claimed("13", "1"), "1 0") << "connection 11 has no process row: its table goes back and is claimed";
  EXPECT_EQ(model_.run("SELECT group_concat(table_id || ':' || vyr_id) FROM vyr.VYR_LOGFILE_POOL", "vyr"), "1:13,2:12")
      << "the living holder keeps its table";
  ASSERT_EQ(lives("13"), "0");
  EXPECT_EQ(claimed("14", "1"), "0 0") << "every holder lives";
  const char* hand_back = "call VYR.vyr_log_pool_rlsid (?,?,?)";
  EXPECT_EQ(code(hand_back, {"2"}, "editor1"), "0");
  EXPECT_EQ(claimed("14", "0"), "2 0") << "handed back, free again";
  EXPECT_EQ(code(hand_back, {"9"}, "editor1"), "100") << "a table the pool does not have";
}
// ---- end of the log-file pool ----

// ---- db2rast: the types DB2 describes of raster and extent columns ----
// A band's extent columns (DOUBLE PRECISION) and the extender's bounds of shapes, alone
// or aggregated, describe as DOUBLE at prepare, where no row types them; the other
// columns keep their own types.
TEST_F(Db2Model, ExtentColumnsDescribeAsDoublesAtPrepare) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.bands (rasterband_id INTEGER NOT NULL, eminx DOUBLE PRECISION NOT NULL, "
                       "name VARCHAR(65))",
                       "editor1"),
            "");
  ASSERT_EQ(model_.make_table("editor1.plots", {{"objectid", "integer"}, {"shape", "shape"}}), "");
  struct Case {
    const char* sql;
    std::vector<int> types;
  };
  for (const Case& c : std::vector<Case>{
           {"SELECT rasterband_id, eminx, name FROM editor1.bands WHERE rasterband_id = ?", {4, 8, 12}},
           {"SELECT min(DB2GSE.ST_MinX(EDITOR1.PLOTS.SHAPE)),max(DB2GSE.ST_MaxY(EDITOR1.PLOTS.SHAPE)), count(*) FROM "
            "EDITOR1.PLOTS where (EDITOR1.PLOTS.OBJECTID = ?)",
            {8, 8, 4}},
           {"SELECT objectid, DB2GSE.ST_MaxX(shape) FROM editor1.plots WHERE objectid = ?", {4, 8}},
           {"SELECT objectid, 'ST_MinX(' FROM editor1.plots WHERE objectid = ?", {4, 12}}}) {
    const ScriptedAnswer a = model_.prepare(c.sql);
    ASSERT_TRUE(a.known && !a.fails) << c.sql << a.why << a.message;
    ASSERT_EQ(a.columns.size(), c.types.size()) << c.sql;
    for (size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(a.columns[i].sql_type, c.types[i]) << c.sql << " column " << i;
  }
}

// A layer's extent grows where a stream's new extent reaches further, z and m where a
// range is given; any user who edited the layer grows it (the server checked the edit), a
// missing layer is -20020.
TEST_F(Db2Model, ALayersExtentGrowsOnlyOutward) {
  ASSERT_EQ(model_.run("INSERT INTO vyr.LAYERS (layer_id, database_name, owner, table_name, spatial_column, eflags, "
                       "layer_mask, minx, miny, maxx, maxy, cdate, srid, base_layer_id) VALUES (5, 'GISDB', 'EDITOR1', "
                       "'PLOTS', 'SHAPE', 0, 0, 0, 0, 10, 10, 0, 4326, 0)",
                       "vyr"),
            "");
  const std::string grow = "call VYR.vyr_update_ly_ext (?,?,?,?,?,?,?,?,?,?,?)";
  const std::string extent =
      "SELECT minx || ' ' || miny || ' ' || maxx || ' ' || maxy || ' ' || coalesce(minz, '-') || ' ' || "
      "coalesce(maxz, '-') FROM vyr.LAYERS WHERE layer_id = 5";
  EXPECT_EQ(code(grow, {"5", "2", "-1", "30", "5", nullptr, nullptr, nullptr, nullptr}, "editor1"), "0");
  EXPECT_EQ(model_.run(extent, "vyr"), "0.0 -1.0 30.0 10.0 - -");
  EXPECT_EQ(code(grow, {"5", "1", "1", "1", "1", "4", nullptr, "6", nullptr}, "vyr"), "0");
  EXPECT_EQ(model_.run(extent, "vyr"), "0.0 -1.0 30.0 10.0 4.0 6.0") << "z given, x and y inside";
  EXPECT_EQ(code(grow, {"5", "-50", "-50", "50", "50", nullptr, nullptr, nullptr, nullptr}, "editor2"), "0");
  EXPECT_EQ(model_.run(extent, "vyr"), "-50.0 -50.0 50.0 50.0 4.0 6.0") << "another user's edits";
  EXPECT_EQ(code(grow, {"6", "0", "0", "1", "1", nullptr, nullptr, nullptr, nullptr}, "vyr"), "-20020");
}

// A column dropped takes the indexes keyed on it and its table's triggers that name it,
// and leaves the others; a trigger dropped by its bare name afterwards is DB2's
// undefined name. A view named without its schema is made in its maker's, which holds
// CONTROL over it as over its tables.
TEST_F(Db2Model, AColumnDropTakesWhatDependsOnItAndAViewIsItsMakers) {
  for (const char* sql : {"CREATE TABLE editor1.images (objectid integer, name varchar(20), img integer)",
                          "CREATE TABLE editor1.rasters (raster_id integer, flags integer)",
                          "CREATE INDEX editor1.img_ix ON editor1.images (img)",
                          "CREATE INDEX editor1.name_ix ON editor1.images (name, objectid)"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  for (const char* sql : {"CREATE TRIGGER RL_del_1 AFTER DELETE ON IMAGES REFERENCING OLD AS pre FOR EACH ROW MODE "
                          "DB2SQL UPDATE EDITOR1.RASTERS SET FLAGS = RASTER_ID WHERE RASTER_ID = pre.IMG",
                          "CREATE TRIGGER NAME_del AFTER DELETE ON IMAGES REFERENCING OLD AS pre FOR EACH ROW MODE "
                          "DB2SQL UPDATE EDITOR1.RASTERS SET FLAGS = 0 WHERE RASTER_ID = pre.OBJECTID"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  EXPECT_EQ(model_.run("ALTER TABLE EDITOR1.IMAGES DROP COLUMN IMG ", "editor1"), "");
  EXPECT_EQ(model_.run("SELECT group_concat(INDNAME) FROM SYSCAT.INDEXES WHERE TABNAME = 'IMAGES'", "editor1"),
            "NAME_IX");
  EXPECT_EQ(model_.run("SELECT group_concat(name) FROM editor1.sqlite_master WHERE type = 'trigger'", "editor1"),
            "NAME_del");
  const ScriptedAnswer gone = model_.execute("DROP TRIGGER RL_del_1", {}, "editor1");
  EXPECT_TRUE(gone.known && gone.fails && gone.sqlstate == "42704") << gone.why << gone.message;
  EXPECT_EQ(model_.run("DROP TRIGGER NAME_del", "editor1"), "");

  EXPECT_EQ(model_.run("CREATE VIEW images_v AS SELECT  i.objectid, i.name FROM  EDITOR1.IMAGES i", "editor1"), "");
  EXPECT_EQ(model_.run("SELECT TYPE FROM SYSCAT.TABLES WHERE TABSCHEMA = 'EDITOR1' AND TABNAME = 'IMAGES_V'", "vyr"),
            "V");
  EXPECT_EQ(model_.run("SELECT CONTROLAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = 'EDITOR1' AND TABNAME = 'IMAGES_V' "
                       "AND GRANTEE = 'EDITOR1'",
                       "vyr"),
            "Y");
}

// A check added to a table refuses a new or changed row that fails it with DB2's check
// violation (-545), its quoted text and qualified names left as they are; dropped, it
// refuses nothing.
TEST_F(Db2Model, ACheckAddedToATableRefusesRowsUntilItIsDropped) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (objectid integer, name varchar(20))", "editor1"), "");
  ASSERT_EQ(model_.run("INSERT INTO editor1.lots VALUES (1, 'north')", "editor1"), "");
  EXPECT_EQ(model_.run("ALTER TABLE editor1.LOTS ADD CONSTRAINT no_south CHECK (name <> 'name' AND name <> "
                       "'SOUTH')",
                       "editor1"),
            "");
  const ScriptedAnswer refused = model_.execute("UPDATE editor1.lots SET name = 'SOUTH'", {}, "editor1");
  EXPECT_TRUE(refused.known && refused.fails && refused.native == -545) << refused.why << refused.message;
  const ScriptedAnswer inserted = model_.execute("INSERT INTO editor1.lots VALUES (2, 'name')", {}, "editor1");
  EXPECT_TRUE(inserted.known && inserted.fails && inserted.native == -545) << inserted.why << inserted.message;
  EXPECT_EQ(model_.run("SELECT group_concat(name) FROM editor1.lots", "editor1"), "north");
  EXPECT_EQ(model_.run("ALTER TABLE editor1.LOTS DROP CONSTRAINT no_south", "editor1"), "");
  EXPECT_EQ(model_.run("UPDATE editor1.lots SET name = 'SOUTH'", "editor1"), "");
}
// ---- end of db2rast ----
// ---- db2arch: positioned updates of a cursor's rows ----
// A select FOR UPDATE keys its rows as it opens: an UPDATE ... WHERE CURRENT OF its cursor
// reaches the row of the key even once the select's condition no longer holds for it
// (numbering the rows of a history table's row-id column, which starts as 0); an update
// of another table than the cursor's is none the model makes.
TEST_F(Db2Model, APositionedUpdateReachesTheRowItsCursorKeyedAsItOpened) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.parcels_h (hist_oid integer, descr varchar(8))", "editor1"), "");
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (hist_oid integer)", "editor1"), "");
  for (const char* d : {"a", "b", "c"})
    ASSERT_EQ(model_.run(std::string("INSERT INTO editor1.parcels_h VALUES (0, '") + d + "')", "editor1"), "");
  const std::vector<std::string> keys =
      model_.row_keys("SELECT hist_oid FROM EDITOR1.PARCELS_H WHERE hist_oid = 0 FOR UPDATE", {});
  ASSERT_EQ(keys.size(), 3u);
  const std::string update = "UPDATE EDITOR1.PARCELS_H SET hist_oid = ? WHERE CURRENT OF SQLCUR1";
  for (size_t i = 0; i < keys.size(); ++i) {
    const ScriptedAnswer a = model_.execute(update, {}, "editor1");
    EXPECT_FALSE(a.known) << "a positioned update is the cursor's, never a statement of its own";
    const ScriptedAnswer done = model_.update_current(update, values({std::to_string(i + 1).c_str()}), keys[i], "editor1");
    ASSERT_TRUE(done.known && !done.fails) << done.why << done.message;
    EXPECT_EQ(done.row_count, 1);
  }
  EXPECT_EQ(model_.run("SELECT group_concat(hist_oid || descr) FROM (SELECT hist_oid, descr FROM editor1.parcels_h "
                       "ORDER BY descr)",
                       "editor1"),
            "1a,2b,3c");
  const ScriptedAnswer other =
      model_.update_current("UPDATE EDITOR1.LOTS SET hist_oid = ? WHERE CURRENT OF SQLCUR1", values({"9"}), keys[0],
                            "editor1");
  EXPECT_FALSE(other.known) << "another table than the cursor's";
  EXPECT_TRUE(model_.row_keys("SELECT count(*) FROM EDITOR1.PARCELS_H FOR UPDATE", {}).empty())
      << "a result of no table's rows";
}
// ---- end of db2arch: positioned updates ----
// ---- db2state ----
// A table's mark in a state is kept once however often it is made (the multiversioned
// views' triggers make it for every row they edit); another state's mark is its own.
TEST_F(Db2Model, AModifiedMarkIsKeptOnceHoweverOftenItIsMade) {
  const char* flag = "call VYR.vyr_flag_modified(?,?,?,?)";
  for (const char* state : {"3", "3", "3", "4"}) EXPECT_EQ(code(flag, {"5", state}, "editor1"), "0") << state;
  EXPECT_EQ(model_.run("SELECT group_concat(state_id || ':' || registration_id) FROM (SELECT * FROM "
                       "vyr.MVTABLES_MODIFIED ORDER BY state_id)",
                       "vyr"),
            "3:5,4:5");
}

// A one-column row list with its correlation and column names is a row a value, and the
// compress log numbers each run the next past the largest.
TEST_F(Db2Model, RowListsAndTheCompressLogsRunsReadAsDb2Has) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.a7 (objectid INTEGER NOT NULL, vyr_state_id BIGINT NOT NULL)", "editor1"),
            "");
  ASSERT_EQ(model_.run("INSERT INTO editor1.a7 VALUES (1, 0), (2, 9), (3, 5), (4, 90)", "editor1"), "");
  EXPECT_EQ(model_.run("DELETE FROM GISDB.EDITOR1.A7 WHERE  vyr_state_id IN ( SELECT DISTINCT a.vyr_state_id FROM "
                       "GISDB.EDITOR1.A7 a, (VALUES 0,9) l (vyr_state_id) WHERE  a.vyr_state_id = l.vyr_state_id)",
                       "editor1"),
            "");
  EXPECT_EQ(model_.run("SELECT group_concat(objectid) FROM (SELECT objectid FROM editor1.a7 ORDER BY objectid)", "vyr"),
            "3,4");
  ASSERT_EQ(model_.run("CREATE TABLE GISDB.VYR.COMPRESS_LOG (compress_id INTEGER GENERATED BY DEFAULT AS IDENTITY "
                       "(START WITH 1, INCREMENT BY 1, CACHE 25) NOT NULL, vyr_id INTEGER NOT NULL, compress_status "
                       "VARCHAR(20), CONSTRAINT compress_log_pk PRIMARY KEY (compress_id))",
                       "vyr"),
            "");
  for (const char* id : {"7", "8"})
    ASSERT_EQ(model_.run(std::string("INSERT INTO GISDB.VYR.COMPRESS_LOG (vyr_id,compress_status) VALUES (") + id +
                             ", 'IN PROGRESS')",
                         "vyr"),
              "");
  EXPECT_EQ(model_.run("SELECT group_concat(compress_id || ':' || vyr_id) FROM (SELECT * FROM vyr.COMPRESS_LOG ORDER "
                       "BY compress_id)",
                       "vyr"),
            "1:7,2:8");
}
// ---- end of db2state ----

// ---- db2arch: XML columns, keys added later, savepoints and identities ----
// An XML column's catalogue row through its procedures: made with the next id (its
// output), changed and deleted by its id, none of it 100.
TEST_F(Db2Model, XmlColumnRowsAnswerAsTheirProceduresDo) {
  ASSERT_EQ(model_.run("INSERT INTO vyr.TABLE_REGISTRY (registration_id, table_name, owner, database_name, "
                       "object_flags, registration_date, minimum_id, imv_view_name) VALUES (7, 'BOOKS', 'EDITOR1', "
                       "'GISDB', 0, 0, 1, NULL)",
                       "vyr"),
            "");
  const char* insert = "call VYR.vyr_xmlcols_ins (?,?,?,?,?,?,?,?,?)";
  auto made = [&](const char* column) {
    const ScriptedAnswer a =
        model_.execute(insert, values({"7", column, nullptr, "1000", "", "0", nullptr, nullptr, nullptr}), "editor1");
    if (!a.known || a.fails) return std::string("ERROR: ") + a.why + a.message;
    return a.outputs.at(8) + " " + a.outputs.at(7);
  };
  EXPECT_EQ(made("DOC"), "0 1");
  EXPECT_EQ(made("NOTE"), "0 2");
  EXPECT_EQ(code("call VYR.vyr_xmlcols_upd (?,?,?,?,?,?,?)", {"2", nullptr, "2000", "", "0"}, "editor1"), "0");
  EXPECT_EQ(code("call VYR.vyr_xmlcols_upd (?,?,?,?,?,?,?)", {"9", nullptr, "2000", "", "0"}, "editor1"), "100");
  EXPECT_EQ(code("call VYR.vyr_xmlcols_del (?,?,?) ", {"1"}, "editor1"), "0");
  EXPECT_EQ(code("call VYR.vyr_xmlcols_del (?,?,?) ", {"1"}, "editor1"), "100");
  EXPECT_EQ(model_.run("SELECT group_concat(column_id || column_name || minimum_id) FROM vyr.VYR_XML_COLUMNS", "vyr"),
            "2NOTE2000");
}

// DB2 Text Search's administration on the model: an index made once on the source it
// names, listed by SYSIBMTS.TSINDEXES; its update and drop refused with CIE00316 once it
// is gone.
TEST_F(Db2Model, TextSearchIndexesAreMadeUpdatedAndDroppedOnce) {
  const char* create = "CALL SYSPROC.SYSTS_CREATE(?, ?, ?, ?, '', ?)";
  const char* update = "CALL SYSPROC.SYSTS_UPDATE(?, ?, '', '', ?)";
  const char* drop = "CALL SYSPROC.SYSTS_DROP(?, ?, '', ?)";
  auto call = [&](const char* text, std::vector<const char*> inputs) {
    inputs.push_back(nullptr);
    const ScriptedAnswer a = model_.execute(text, values(inputs), "editor1");
    if (!a.known) return "ERROR: " + a.why;
    return a.fails ? a.sqlstate + (a.message.find("CIE00316") != std::string::npos ? " CIE00316" : "") : "0";
  };
  EXPECT_EQ(call(create, {"editor1", "XMLDOC1_TXT", "EDITOR1.VYR_XML_DOC1(XML_DOC)", ""}), "0");
  EXPECT_EQ(call(create, {"editor1", "XMLDOC1_TXT", "EDITOR1.VYR_XML_DOC1(XML_DOC)", ""}), "38H10") << "made twice";
  EXPECT_EQ(model_.run("SELECT INDSCHEMA || '.' || INDNAME || ' ' || TABSCHEMA || '.' || TABNAME FROM "
                       "SYSIBMTS.TSINDEXES",
                       "vyr"),
            "EDITOR1.XMLDOC1_TXT EDITOR1.VYR_XML_DOC1");
  EXPECT_EQ(call(update, {"EDITOR1", "XMLDOC1_TXT"}), "0");
  EXPECT_EQ(call(drop, {"EDITOR1", "XMLDOC1_TXT"}), "0");
  EXPECT_EQ(call(update, {"EDITOR1", "XMLDOC1_TXT"}), "38H14 CIE00316");
  EXPECT_EQ(call(drop, {"EDITOR1", "XMLDOC1_TXT"}), "38H14 CIE00316");
}

// A foreign key added to a made table is kept in the model's list (its columns and its
// table checked, a name taken -601) and dropped from it (an unknown one -204); an
// identity column of a user's table numbers the rows that give it no value from its
// start on, whatever values other rows brought (as DB2's), its restart moving the next
// one, and one made later (GENERATED ALWAYS) every new row; a savepoint's rollback
// undoes the connection's changes since it and keeps those before.
TEST_F(Db2Model, KeysIdentitiesAndSavepointsOfUsersTables) {
  for (const char* sql : {"CREATE TABLE editor1.docs (vyr_xml_id integer NOT NULL)",
                          "CREATE TABLE EDITOR1.TAGS (xml_key_column INTEGER NOT NULL GENERATED BY DEFAULT AS "
                          "IDENTITY (START WITH 0, INCREMENT BY 1, CACHE 25), vyr_xml_id INTEGER NOT NULL, "
                          "CONSTRAINT tags_pk PRIMARY KEY (xml_key_column))",
                          "CREATE TABLE editor1.books (objectid integer, doc integer, oid integer NOT NULL DEFAULT 0)"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  const std::string fk = "ALTER TABLE EDITOR1.BOOKS ADD CONSTRAINT vyr_xmlid_fk1 FOREIGN KEY (DOC) REFERENCES DOCS "
                         "(vyr_xml_id)";
  EXPECT_EQ(model_.run(fk, "editor1"), "");
  EXPECT_NE(model_.run(fk, "editor1").find("SQL0601N"), std::string::npos) << "the name taken";
  EXPECT_NE(model_.run("ALTER TABLE EDITOR1.BOOKS ADD CONSTRAINT fk2 FOREIGN KEY (NONE) REFERENCES DOCS (vyr_xml_id)",
                       "editor1")
                .find("SQL0204N"),
            std::string::npos)
      << "a column the table does not have";
  EXPECT_EQ(model_.run("ALTER TABLE EDITOR1.BOOKS DROP CONSTRAINT vyr_xmlid_fk1", "editor1"), "");
  EXPECT_NE(model_.run("ALTER TABLE EDITOR1.BOOKS DROP CONSTRAINT vyr_xmlid_fk1", "editor1").find("SQL0204N"),
            std::string::npos);

  for (const char* sql : {"INSERT INTO EDITOR1.TAGS (vyr_xml_id) VALUES (5)", "INSERT INTO EDITOR1.TAGS VALUES (7, 6)",
                          "INSERT INTO EDITOR1.TAGS (vyr_xml_id) VALUES (7)"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  EXPECT_EQ(model_.run("SELECT group_concat(xml_key_column || ':' || vyr_xml_id) FROM (SELECT * FROM editor1.tags "
                       "ORDER BY vyr_xml_id)",
                       "editor1"),
            "0:5,7:6,1:7");
  ASSERT_EQ(model_.run("ALTER TABLE TAGS ALTER COLUMN xml_key_column RESTART WITH 8", "editor1"), "");
  ASSERT_EQ(model_.run("INSERT INTO EDITOR1.TAGS (vyr_xml_id) VALUES (8)", "editor1"), "");
  EXPECT_EQ(model_.run("SELECT max(xml_key_column) FROM editor1.tags", "editor1"), "8");
  EXPECT_NE(model_.run("ALTER TABLE editor1.docs ALTER COLUMN vyr_xml_id RESTART WITH 8", "editor1").find("SQL0190N"),
            std::string::npos)
      << "no identity column";
  for (const char* sql : {"INSERT INTO editor1.books (objectid) VALUES (1)", "INSERT INTO editor1.books (objectid) VALUES (2)",
                          "ALTER TABLE EDITOR1.BOOKS ALTER OID DROP DEFAULT SET GENERATED ALWAYS AS IDENTITY ( START "
                          "WITH 3, INCREMENT BY 1, CACHE 25 )",
                          "INSERT INTO editor1.books (objectid) VALUES (3)"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  EXPECT_EQ(model_.run("SELECT group_concat(oid) FROM (SELECT oid FROM editor1.books ORDER BY objectid)", "editor1"),
            "0,0,3");

  model_.keep_transactions(true);
  model_.connection(1, true);
  const std::vector<ScriptedValue> none;
  for (const char* sql : {"INSERT INTO editor1.docs VALUES (1)", "SAVEPOINT VYR_XML_ROW ON ROLLBACK RETAIN CURSORS",
                          "INSERT INTO editor1.docs VALUES (2)", "ROLLBACK TO SAVEPOINT VYR_XML_ROW",
                          "RELEASE SAVEPOINT VYR_XML_ROW"}) {
    const ScriptedAnswer a = model_.execute(sql, none, "editor1");
    ASSERT_TRUE(a.known && !a.fails) << sql << a.why << a.message;
  }
  ASSERT_FALSE(model_.end_transaction(1, true).fails);
  model_.connection(0, false);
  EXPECT_EQ(model_.run("SELECT group_concat(vyr_xml_id) FROM editor1.docs", "editor1"), "1");
}

// Archiving a table in place on the model: three columns added by one ALTER TABLE, the
// rows numbered from a sequence by one UPDATE with DB2's typed timestamps (the sequence
// moved past them, then dropped once), unique keys added as the index the catalogue's
// CONSTDEP names (a duplicate refused until the key is dropped with its index), and the
// edit view's trigger made again under its name.
TEST_F(Db2Model, AnInPlaceArchivesStatementsRunOnTheModel) {
  for (const char* sql : {"CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(8))",
                          "INSERT INTO editor1.parcels VALUES (1, 'a')", "INSERT INTO editor1.parcels VALUES (2, 'b')",
                          "ALTER TABLE EDITOR1.PARCELS ADD KWX_FROM_DATE TIMESTAMP NOT NULL DEFAULT CURRENT TIMESTAMP "
                          "ADD KWX_TO_DATE TIMESTAMP NOT NULL DEFAULT CURRENT TIMESTAMP ADD KWX_ARCHIVE_OID INTEGER NOT "
                          "NULL DEFAULT 0",
                          "CREATE SEQUENCE EDITOR1.kwx_archive_oid_1 START WITH 1 INCREMENT BY 1 NOCACHE NOCYCLE",
                          "UPDATE EDITOR1.PARCELS SET KWX_FROM_DATE = TIMESTAMP '2026-11-01 06:30:00.000000' , "
                          "KWX_TO_DATE = TIMESTAMP '9999-12-31 23:59:59.000000' , KWX_ARCHIVE_OID = "
                          "EDITOR1.kwx_archive_oid_1.NEXTVAL"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  EXPECT_EQ(model_.run("SELECT group_concat(objectid || ':' || kwx_archive_oid || ':' || kwx_from_date || ':' || "
                       "kwx_to_date, ',') FROM (SELECT * FROM editor1.parcels ORDER BY objectid)",
                       "editor1"),
            "1:1:2026-11-01 06:30:00:9999-12-31 23:59:59,"
            "2:2:2026-11-01 06:30:00:9999-12-31 23:59:59")
      << "typed moments are kept as the model's moments";
  EXPECT_EQ(model_.run("SELECT NEXTVAL FOR EDITOR1.kwx_archive_oid_1 FROM SYSIBM.SYSDUMMY1", "editor1"), "3")
      << "the sequence moved past the rows numbered";
  EXPECT_EQ(model_.run("DROP SEQUENCE EDITOR1.kwx_archive_oid_1", "editor1"), "");
  EXPECT_NE(model_.run("DROP SEQUENCE EDITOR1.kwx_archive_oid_1", "editor1").find("SQL0204N"), std::string::npos);

  const std::string key = "ALTER TABLE EDITOR1.PARCELS ADD CONSTRAINT kwx_ct3_1 UNIQUE (KWX_ARCHIVE_OID)";
  ASSERT_EQ(model_.run(key, "editor1"), "");
  EXPECT_NE(model_.run(key, "editor1").find("SQL0601N"), std::string::npos) << "the name taken";
  EXPECT_EQ(model_.run("SELECT so.CONSTNAME || ' ' || si.INDNAME FROM SYSCAT.INDEXES si, SYSCAT.CONSTDEP so WHERE "
                       "si.TABSCHEMA = 'EDITOR1' AND si.TABNAME = 'PARCELS' AND si.INDSCHEMA = so.BSCHEMA AND "
                       "si.INDNAME = so.BNAME AND si.UNIQUERULE = 'U'",
                       "vyr"),
            "KWX_CT3_1 KWX_CT3_1");
  const char* twin = "INSERT INTO editor1.parcels VALUES (3, 'c', '2026-11-01', '9999-12-31', 2)";
  EXPECT_NE(model_.run(twin, "editor1"), "") << "the key holds";
  EXPECT_EQ(model_.run("ALTER TABLE EDITOR1.PARCELS DROP CONSTRAINT kwx_ct3_1", "editor1"), "");
  EXPECT_EQ(model_.run(twin, "editor1"), "") << "its index went with it";

  ASSERT_EQ(model_.run("CREATE VIEW editor1.parcels_evw AS SELECT objectid, name FROM editor1.parcels", "editor1"), "");
  for (int i = 0; i < 2; ++i) {
    const ScriptedAnswer a = model_.execute(
        "CREATE OR REPLACE TRIGGER EDITOR1.NVV1_INSERT INSTEAD OF INSERT ON EDITOR1.PARCELS_EVW REFERENCING NEW AS "
        "New FOR EACH ROW MODE DB2SQL BEGIN ATOMIC SIGNAL SQLSTATE '70504'; END",
        {}, "editor1");
    ASSERT_TRUE(a.known && !a.fails) << a.why << a.message;
  }
  EXPECT_EQ(model_.run("SELECT count(*) FROM SYSCAT.TRIGGERS WHERE TRIGNAME = 'NVV1_INSERT'", "vyr"), "1");
}

// The XPath search's SQL as DB2 takes it: its subqueries grouped as operands of
// INTERSECT and UNION ALL inside IN's own pair, a one-word CONTAINS of Text Search among
// them; a subquery after IN that a UNION ALL follows keeps its form.
TEST_F(Db2Model, XPathSearchGroupsOfSubqueriesReadTheirDocuments) {
  for (const char* sql : {"CREATE TABLE editor1.idx (vyr_xml_id integer, tag integer, double_tag double, text_tag varchar(64))",
                          "INSERT INTO editor1.idx VALUES (1, 1, 12.5, NULL)", "INSERT INTO editor1.idx VALUES (1, 2, NULL, 'Rivers of stone')",
                          "INSERT INTO editor1.idx VALUES (2, 1, 30, NULL)", "INSERT INTO editor1.idx VALUES (2, 2, NULL, 'Les mots')",
                          "INSERT INTO editor1.idx VALUES (3, 1, 40, NULL)", "INSERT INTO editor1.idx VALUES (3, 2, NULL, 'Stone age')"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  struct Case {
    const char* what;
    const char* condition;
    const char* ids;
  } cases[] = {
      {"one term inside IN's pair", "( ( SELECT vyr_xml_id FROM editor1.idx x WHERE x.tag = 1 AND ( x.double_tag > 20 ) ) )",
       "2,3"},
      {"a union of two", "( ( SELECT vyr_xml_id FROM editor1.idx x WHERE x.tag = 1 AND ( x.double_tag < 20 ) ) UNION ALL "
                         "( SELECT vyr_xml_id FROM editor1.idx x WHERE x.tag = 1 AND ( x.double_tag > 35 ) ) )",
       "1,3"},
      {"a union within an intersection, by a word of the text",
       "( ( ( ( SELECT vyr_xml_id FROM editor1.idx x WHERE x.tag = 1 AND ( x.double_tag > 20 ) ) UNION ALL ( SELECT "
       "vyr_xml_id FROM editor1.idx x WHERE x.tag = 1 AND ( x.double_tag < 13 ) ) ) INTERSECT ( SELECT vyr_xml_id FROM "
       "editor1.idx x WHERE x.tag = 2 AND CONTAINS( x.text_tag, '\"stone\"') > 0 ) ) )",
       "1,3"},
      {"a subquery after IN followed by a union keeps its form",
       "(SELECT vyr_xml_id FROM editor1.idx WHERE tag = 2 AND text_tag = 'Les mots') UNION ALL SELECT 3 FROM "
       "SYSIBM.SYSDUMMY1",
       "2,3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model_.run(std::string("SELECT group_concat(vyr_xml_id) FROM (SELECT DISTINCT vyr_xml_id FROM editor1.idx "
                                     "WHERE vyr_xml_id IN ") + c.condition + " ORDER BY vyr_xml_id)",
                         "editor1"),
              c.ids)
        << c.what;
}

// A column dropped takes its indexes and foreign keys along, as DB2 drops them; another
// column keeps its own.
TEST_F(Db2Model, AColumnDroppedTakesItsIndexesAndForeignKeys) {
  for (const char* sql : {"CREATE TABLE editor1.docs (vyr_xml_id integer NOT NULL)",
                          "CREATE TABLE editor1.books (objectid integer, doc integer, note integer)",
                          "CREATE INDEX vyr_xmlid_ix1 on EDITOR1.BOOKS (DOC)",
                          "CREATE INDEX books_note on EDITOR1.BOOKS (NOTE)",
                          "ALTER TABLE EDITOR1.BOOKS ADD CONSTRAINT vyr_xmlid_fk1 FOREIGN KEY (DOC) REFERENCES DOCS "
                          "(vyr_xml_id)",
                          "ALTER TABLE EDITOR1.BOOKS ADD CONSTRAINT books_fk2 FOREIGN KEY (NOTE) REFERENCES DOCS "
                          "(vyr_xml_id)",
                          "ALTER TABLE EDITOR1.BOOKS DROP COLUMN DOC"})
    ASSERT_EQ(model_.run(sql, "editor1"), "") << sql;
  EXPECT_EQ(model_.run("SELECT group_concat(INDNAME) FROM SYSCAT.INDEXES WHERE TABSCHEMA = 'EDITOR1' AND TABNAME = "
                       "'BOOKS'",
                       "vyr"),
            "BOOKS_NOTE");
  EXPECT_EQ(model_.run("SELECT group_concat(CONSTNAME) FROM vyr_db2_keys WHERE TABNAME = 'BOOKS'", "vyr"), "BOOKS_FK2");
}
// ---- end of db2arch: XML columns, keys, savepoints and identities ----

// ---- db2gaps: a layer's widened extent, a table's REORG, a check's refusal ----
// A layer's extent is widened by any user (the server checked the edits), never
// narrowed; a null z range is kept; a layer that is not there is -20020.
TEST_F(Db2Model, ALayersExtentOnlyWidensForAnyUser) {
  ASSERT_EQ(model_.run("INSERT INTO vyr.LAYERS (layer_id, description, database_name, table_name, owner, "
                       "spatial_column, eflags, layer_mask, minx, miny, maxx, maxy, cdate, minimum_id, srid, "
                       "base_layer_id) VALUES (5, 'd', 'GISDB', 'PARCELS', 'EDITOR1', 'SHAPE', 0, 0, 0, 0, 10, 10, 1, 1, "
                       "1, 0)",
                       "vyr"),
            "");
  const std::string widen = "call VYR.vyr_update_ly_ext (?,?,?,?,?,?,?,?,?,?,?)";
  const std::string stored = "SELECT minx || ' ' || miny || ' ' || maxx || ' ' || maxy || ' ' || coalesce(minz, 'n') "
                             "FROM vyr.LAYERS WHERE layer_id = 5";
  struct Case {
    const char* what;
    std::vector<const char*> inputs;
    const char* user;
    const char* code;
    const char* extent;
  } cases[] = {
      {"inside the stored extent", {"5", "2", "2", "8", "8", nullptr, nullptr, nullptr, nullptr}, "editor1", "0",
       "0.0 0.0 10.0 10.0 n"},
      {"past it, by another user", {"5", "-5", "3", "40", "30", nullptr, nullptr, nullptr, nullptr}, "editor2", "0",
       "-5.0 0.0 40.0 30.0 n"},
      {"a z range given", {"5", "1", "1", "2", "2", "3", nullptr, "4", nullptr}, "editor1", "0",
       "-5.0 0.0 40.0 30.0 3.0"},
      {"no such layer", {"6", "1", "1", "2", "2", nullptr, nullptr, nullptr, nullptr}, "editor1", "-20020",
       "-5.0 0.0 40.0 30.0 3.0"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(code(widen, k.inputs, k.user), k.code) << k.what;
    EXPECT_EQ(model_.run(stored, "vyr"), k.extent) << k.what;
  }
}

// A table's REORG builds its indexes anew, which the model counts; RUNSTATS builds none.
TEST_F(Db2Model, AReorganisationIsCountedAndStatisticsAreNot) {
  const std::string command = "CALL SYSPROC.ADMIN_CMD (?)";
  for (const char* c : {"REORG TABLE \"EDITOR1\".\"PARCELS\"",
                        "RUNSTATS ON TABLE \"EDITOR1\".\"PARCELS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL",
                        "REORG TABLE \"EDITOR1\".\"PARCELS\""}) {
    const ScriptedAnswer a = model_.execute(command, values({c}), "editor1");
    EXPECT_TRUE(a.known && !a.fails) << c << a.why << a.message;
  }
  EXPECT_EQ(model_.run("SELECT count(*) FROM vyr_db2_reorgs WHERE TABSCHEMA = 'EDITOR1' AND TABNAME = 'PARCELS'",
                       "vyr"),
            "2");
  EXPECT_FALSE(model_.execute(command, values({"LOAD FROM x OF DEL INSERT INTO EDITOR1.PARCELS"}), "editor1").known)
      << "no other command";
}

// A row a check refuses is DB2's SQL0545N naming the check by its table.
TEST_F(Db2Model, ARowACheckRefusesIsWordedAsDb2WordsIt) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (id INTEGER, descr VARCHAR(20) CHECK (descr <> 'bad'))", "editor1"),
            "");
  const ScriptedAnswer a = model_.execute("INSERT INTO EDITOR1.LOTS (ID, DESCR) VALUES (?,?)", values({"1", "bad"}),
                                          "editor1");
  ASSERT_TRUE(a.fails);
  EXPECT_EQ(a.native, -545);
  EXPECT_NE(a.message.find("SQL0545N"), std::string::npos) << a.message;
  EXPECT_NE(a.message.find("check constraint \"EDITOR1.LOTS.SQL"), std::string::npos) << a.message;
  const ScriptedAnswer twice = model_.execute("CREATE TABLE editor1.lots (id INTEGER)", {}, "editor1");
  EXPECT_NE(twice.native, -545) << "another refusal keeps its own code";
}
// ---- end of db2gaps ----

}  // namespace
