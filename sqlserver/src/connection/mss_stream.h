// The SQL Server stream record: one zero-filled block per stream, made by DB_stream_init,
// emptied by DB_stream_close and freed by the server after DB_stream_free. The server
// frees the block with free(): everything the record owns is released by the close with
// both flags set, never by a destructor.
#pragma once

#include <cstdint>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/logfile_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

struct MssQueryInfo;
struct MssEditState;
struct MssStreamRaster;
struct MssStreamXml;

// The statements a stream keeps, made at their first use.
enum MssStreamStatement : int32_t {
  kStmtMain,  // query, insert, delete, state update
  kStmtUpdate,
  kStmtFeatureFetch,
  kStmtFeatureInsert,
  kStmtFeatureUpdate,
  kStmtIndex1,
  kStmtIndex2,
  kStmtIndex3,
  kStmtCadInsert,
  kStmtCadDelete,
  kStmtCadUpdate,
  kStmtRowEnvelope,  // reset at every close, with the prepared flag
  kStmtArchive,
  kStmtArray,  // the shapes of a shape-only query, many rows a fetch
  kStreamStatements
};

constexpr int32_t kStreamMaxArraySize = 250;
constexpr int32_t kStreamFetchKindDefault = 5;

// The query texts a stream builds; the select text and its expanded form may be one buffer.
enum MssStreamText : int32_t {
  kTextSelect,
  kTextExpanded,
  kTextFragment,
  kTextWhere,
  kTextPrefix,
  kTextSelectList,
  kTextDescribeList,
  kStreamTexts
};

}  // namespace vyr::sqlserver

// The shared head (vyr/cli/stream/stream_record.h) holds the fields of every CLI build's
// stream: settings, modes, target, filters, buffers, edit and fetch bookkeeping.
struct DB_STREAM : vyr::cli::StreamRecord {
  // The build's statement slots and texts, a layer query's description, and the parts
  // made at their first use and released by the close through their makers' hooks.
  vyr::odbc::CliCursor* statements[vyr::sqlserver::kStreamStatements];
  VYRWCHAR* texts[vyr::sqlserver::kStreamTexts];
  vyr::sqlserver::MssQueryInfo* query_info;  // the stream's copy of a layer query's description
  // The insert, update and delete state (editing/mss_edit.h), made at the first edit and
  // released by the close through the hook its maker set.
  vyr::sqlserver::MssEditState* edit;
  void (*edit_release)(DB_STREAM* stream);

  // The raster part (raster/mss_raster_store.h): the raster column, tile inserts, tile and
  // pixel queries; made at its first use and released by the close through its maker's hook.
  vyr::sqlserver::MssStreamRaster* raster;
  void (*raster_release)(DB_STREAM* stream);
  // The storage kind of the raster column the stream works on (3: ST_Raster, the rows it
  // writes carry the raster's value), set with the column.
  int32_t raster_storage_kind;

  // The XML state (xml/mss_xml_stream_state.h): the stream's XML columns, their document
  // statements and buffers; made by the first set-up that needs it and released by the
  // close through its maker's hook.
  vyr::sqlserver::MssStreamXml* xml;
  void (*xml_release)(DB_STREAM* stream);
};

namespace vyr::sqlserver {

// The record's shared head, as the shared stream code's calls take it.
inline vyr::cli::StreamRecord* db_stream_record(DB_STREAM* stream) { return stream; }

}  // namespace vyr::sqlserver

static_assert(MSS_NAME_LEN == vyr::cli::kStreamNameChars, "the shared head's name parts are SQL Server's");
