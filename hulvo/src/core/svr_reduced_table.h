// The reduced server build's answers, by request code: what it sends in place of the
// work of each request it does not serve, after the request's arguments. The server and
// its tests read this one table.
#pragma once

#include <cstdint>

#include <vyr/errors.h>
#include <vyr/request_codes.h>

// Who reads a refused request's arguments.
enum class SvrReducedArgs : uint8_t {
  kHandler,        // its handler, which asks reduced_refused() before its worker
  kHandlerAnswers, // its handler, which takes the answer in place of its worker's result
                   // (served()) and replies as to the worker's failure
  kNone,          // the loop: no arguments
  kRasterColumn,  // the loop: a raster-column record
  kBand,          // a band record
  kRaster,        // a raster record
  kLong1,         // one to four 32-bit values
  kLong2,
  kLong3,
  kLong4,
  kColumnDelete,   // table (226), column (32), a 32-bit flag
  kColumnByName,   // table (227), column (33)
  kRasterQuery,    // stream id, 32-bit value, raster constraint, three 32-bit values
};

// What follows the answer.
enum class SvrReducedTail : uint8_t {
  kNone,
  kRowId,       // the failing row id 0, 32 or 64 bits by the client's release
  kCount,       // a 32-bit count of 0
  kLastBuffer,  // an empty last buffer: last mark 1, row count 0
};

struct SvrReducedAnswer {
  int32_t code;
  int32_t answer;
  SvrReducedArgs args;
  SvrReducedTail tail;
};

// The request loop reads the arguments of the entry and answers; no handler runs.
constexpr bool reduced_loop_reads(const SvrReducedAnswer& a) {
  return a.args != SvrReducedArgs::kHandler && a.args != SvrReducedArgs::kHandlerAnswers;
}

inline constexpr SvrReducedAnswer svr_reduced_answers[] = {
    // Plug-in streams: no library is loaded.
    {SVR_REQ_STREAM_SSA_EXECUTE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_STREAM_SSA_PREPARE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_STREAM_EXECUTE_WITH_SSA, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong1, SvrReducedTail::kNone},
    // Tile streams.
    {SVR_REQ_STREAM_RASTER_QUERY, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kRasterQuery, SvrReducedTail::kNone},
    {SVR_REQ_STREAM_RASTER_FETCH, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong1, SvrReducedTail::kLastBuffer},
    // Row locks and version locks.
    {SVR_REQ_ROW_LOCK_ADD, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kRowId},
    {SVR_REQ_ROW_LOCK_REMOVE_BY_IDS, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kRowId},
    {SVR_REQ_ROW_LOCK_GET, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_ROW_LOCK_GET_BY_USER, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_LOCK, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_UNLOCK, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_LOCKS_FIND, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kCount},
    // Multiversioned views.
    {SVR_REQ_TABLE_CREATE_IMV_VIEW, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_TABLE_DELETE_IMV_VIEW, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    // Versions and states: only the built-in DEFAULT version exists.
    {SVR_REQ_VERSION_ALTER, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_CHANGE_STATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_CHANGE_STATE_IN_TRANS, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_CREATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_CREATE_IN_TRANS, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_DELETE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_RENAME, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_GET_BY_ID, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_GET_LIST, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_CLOSE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_OPEN, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_LOCK, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_UNLOCK, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_CREATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_LOCK_RECORD, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_DELETE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_DELETE_RANGE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_GET_BY_ID, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_GET_LIST, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_SAVE_TO_BASE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_COMPRESS_TREE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_TRIM, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STATE_MERGE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_STREAM_QUERY_STATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_REGISTRATION_GET_MODIFIED_LIST, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_REGISTRATION_MAKE_SINGLE_VERSION, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    // Instance lock lists of states and versions: the code, then a count of 0.
    {SVR_REQ_STATE_LOCKS_GET_ALL, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_VERSION_LOCKS_GET_ALL, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    // XML indexes, documents, schemas and the creation of XML columns.
    {SVR_REQ_XMLINDEX_ALTER, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLINDEX_CREATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLINDEX_DELETE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLINDEX_GET_INFO, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLINDEX_GET_LIST, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XML_INDEX_TAGS_FROM_DOC, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLCOLUMN_CREATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLINDEX_UPDATE_TEXT_INDEX, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XML_DOC_GET_TAGS, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLSCHEMA_CREATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLSCHEMA_UPDATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLSCHEMA_GET_INFO, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    {SVR_REQ_XMLSCHEMA_DELETE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandlerAnswers, SvrReducedTail::kNone},
    // Archiving.
    {SVR_REQ_ARCHIVE_TABLE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    // Rasters: no raster objects in this build; the column creation and listing answer
    // "not available".
    {SVR_REQ_RASTERCOLUMN_ALTER, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kRasterColumn, SvrReducedTail::kNone},
    {SVR_REQ_RASTERCOLUMN_CREATE, int32_t(QO_OPERATION_NOT_AVAILABLE), SvrReducedArgs::kRasterColumn, SvrReducedTail::kNone},
    {SVR_REQ_RASTERCOLUMN_DELETE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kColumnDelete, SvrReducedTail::kNone},
    {SVR_REQ_RASTERCOLUMN_GET_BY_ID, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong1, SvrReducedTail::kNone},
    {SVR_REQ_RASTERCOLUMN_GET_BY_NAME, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kColumnByName, SvrReducedTail::kNone},
    {SVR_REQ_RASTERCOLUMN_GET_LIST, int32_t(QO_OPERATION_NOT_AVAILABLE), SvrReducedArgs::kNone, SvrReducedTail::kNone},
    {SVR_REQ_RASTERCOLUMN_GRANT_ACCESS, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_RASTERCOLUMN_REVOKE_ACCESS, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
    {SVR_REQ_RASTERBAND_ALTER, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kBand, SvrReducedTail::kNone},
    {SVR_REQ_RASTERBAND_CREATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kBand, SvrReducedTail::kNone},
    {SVR_REQ_RASTERBAND_DELETE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong2, SvrReducedTail::kNone},
    {SVR_REQ_RASTERBAND_GET_INFO, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong2, SvrReducedTail::kNone},
    {SVR_REQ_RASTERBAND_GET_LIST, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong2, SvrReducedTail::kNone},
    {SVR_REQ_RASTER_CREATE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kRaster, SvrReducedTail::kNone},
    {SVR_REQ_RASTER_DELETE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong2, SvrReducedTail::kNone},
    {SVR_REQ_RASTER_GET_INFO, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong2, SvrReducedTail::kNone},
    {SVR_REQ_RASTERBAND_ATTACH, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong3, SvrReducedTail::kNone},
    {SVR_REQ_RASTERBAND_DETACH, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong3, SvrReducedTail::kNone},
    {SVR_REQ_RASTERBAND_GET_SERIALIZED_OBJECT, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kLong4, SvrReducedTail::kNone},
    {SVR_REQ_RASTERCOLUMN_MIGRATE_STORAGE, int32_t(QO_REDUCED_BUILD), SvrReducedArgs::kHandler, SvrReducedTail::kNone},
};
inline constexpr int32_t svr_reduced_answer_count = int32_t(sizeof svr_reduced_answers / sizeof svr_reduced_answers[0]);
