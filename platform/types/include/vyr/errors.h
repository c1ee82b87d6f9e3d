// Product result codes: 0 is success, failures are negative. One table for the whole
// engine; the names follow the client library's constants where it has one.
#pragma once

#include <cstdint>

// X(name, code, meaning)
#define VYR_ERROR_CODES(X) \
  X(QO_SUCCESS, 0, "success") \
  X(QO_FAILURE, -1, "generic failure") \
  X(QO_NO_MORE_ROWS, -4, "no more rows") \
  X(QO_INSTANCE_NOT_OPEN, -8, "instance not open to connections") \
  X(QO_INVALID_USER, -9, "user or password refused") \
  X(QO_NET_FAILURE, -10, "network or channel failure") \
  X(QO_NET_TIMEOUT, -11, "no client within the connection time-out") \
  X(QO_OUT_OF_MEMORY, -12, "out of memory") \
  X(QO_NO_CONVERTER, -13, "conversion buffer or generator not made") \
  X(QO_SCAN_NOT_OPEN, -14, "scan not open") \
  X(QO_SECURITY_DESCRIPTOR, -15, "security descriptor could not be built") \
  X(QO_LAYER_ID_ZERO, -16, "the shared state handed out layer id 0") \
  X(QO_FILTER_WITHOUT_LAYER, -17, "spatial filters set and no layer found") \
  X(QO_LAYER_LOCKED, -18, "layer lock held by another") \
  X(QO_ALREADY_REGISTERED, -19, "already registered") \
  X(QO_LAYER_NOEXIST, -20, "no such layer") \
  X(QO_LAYER_INUSE, -21, "layer busy or table locked") \
  X(QO_ROW_NOEXIST, -22, "row or object not found") \
  X(QO_WRONG_LAYER_OR_TABLE, -24, "filter or log file of another layer or table") \
  X(QO_NO_PERMISSIONS, -25, "no privilege") \
  X(QO_COLUMN_NOT_NULLABLE, -26, "spatial column must allow NULL") \
  X(QO_INVALID_SHAPE, -27, "invalid shape") \
  X(QO_LAYER_NUMBER_OUT_OF_RANGE, -28, "layer number out of range") \
  X(QO_INVALID_SHAPE_TYPE, -29, "geometry type not accepted") \
  X(QO_RELATION_EVALUATION, -30, "relation matrix could not be evaluated") \
  X(QO_SHAPE_KINDS_FIXED, -31, "shape kinds or properties of the layer cannot change") \
  X(QO_INVALID_GRID_SIZE, -33, "grid size not valid") \
  X(QO_ROW_LOCKING_VERSIONED_LAYER, -34, "row locking together with multiversioning on a layer") \
  X(QO_ANNOTATION_REFUSED, -35, "annotation column not allowed with this storage") \
  X(QO_TOO_MANY_POINTS, -36, "too many points") \
  X(QO_TABLE_NOEXIST, -37, "no such table") \
  X(QO_COLUMN_NOEXIST, -38, "no such column") \
  X(QO_INTEGRITY_VIOLATION, -41, "integrity violation or value too large") \
  X(QO_SQL_SYNTAX_ERROR, -42, "SQL syntax error") \
  X(QO_LOG_NOEXIST, -43, "log file or archive not found") \
  X(QO_LOGS_NOT_ENABLED, -44, "log files not enabled") \
  X(QO_INVALID_LOG_DESCRIPTOR, -45, "unknown log-file descriptor") \
  X(QO_LOG_ALREADY_OPEN, -46, "log file already opened for writing") \
  X(QO_NO_SPATIAL_COLUMN, -47, "query has no spatial column") \
  X(QO_NO_LOCKS, -48, "no such lock held") \
  X(QO_LOCK_CONFLICT, -49, "lock conflict") \
  X(QO_INSTANCE_NOT_AVAILABLE, -50, "listener of the instance not reachable") \
  X(QO_DB_IO_ERROR, -51, "DBMS error") \
  X(QO_INVALID_COLUMN_TYPE, -53, "unknown or unsupported column type") \
  X(QO_INVALID_DATA_TYPE, -55, "value of a type that cannot be converted") \
  X(QO_NAME_TOO_LONG, -56, "name or value too long") \
  X(QO_ARRAY_BUFFER_TOO_SMALL, -57, "array buffer too small for its rows") \
  X(QO_TEMP_FILE_ERROR, -59, "temporary file error") \
  X(QO_GRID_SIZE_TOO_SMALL, -60, "grid size too small") \
  X(QO_OBJECT_EXISTS, -62, "object already exists") \
  X(QO_INDEX_EXISTS, -63, "index already exists") \
  X(QO_INDEX_NOEXIST, -64, "no such index") \
  X(QO_INVALID_POINTER, -65, "missing argument") \
  X(QO_INVALID_PARAM_VALUE, -66, "invalid parameter value") \
  X(QO_TRANS_IN_PROGRESS, -68, "user transaction already open") \
  X(QO_DB_CONNECTION_GONE, -69, "DBMS connection gone") \
  X(QO_LAYER_LOAD_ONLY, -77, "layer in load-only mode") \
  X(QO_LAYERS_TABLE_MISSING, -78, "LAYERS table missing") \
  X(QO_TEMP_FILE_WRITE, -79, "temporary file not writable") \
  X(QO_BUFFER_TOO_SMALL, -80, "value does not fit its buffer") \
  X(QO_FUNCTION_NOT_SUPPORTED, -83, "not supported") \
  X(QO_INVALID_LAYER_NAME, -86, "empty or invalid table name") \
  X(QO_DBTUNE_KEYWORD_NOTFOUND, -87, "DBTUNE keyword not found") \
  X(QO_RELEASE_TABLE_INVALID, -88, "release table missing or incompatible") \
  X(QO_NAME_IN_USE, -89, "name already used") \
  X(QO_LOGIN_REFUSED, -93, "credentials refused") \
  X(QO_NO_HOME, -95, "no home directory") \
  X(QO_NOT_OWNER, -96, "not the owner") \
  X(QO_PROCESS_NOT_FOUND, -97, "process-information row not found") \
  X(QO_REQUEST_TOO_OLD, -99, "request too old") \
  X(QO_UNKNOWN_HOST, -100, "unknown host") \
  X(QO_NOT_AGGREGATABLE, -103, "column cannot be aggregated") \
  X(QO_NO_DISTINCT_VALUES, -104, "type has no distinct values") \
  X(QO_GRANT_REFUSED, -105, "grant or revoke refused") \
  X(QO_HOME_NOT_FOUND, -106, "home directory does not exist") \
  X(QO_INVALID_STREAM, -107, "unknown stream id") \
  X(QO_SHARED_MUTEX, -109, "shared mutex cannot be created or opened") \
  X(QO_NOTHING_TO_DESCRIBE, -112, "nothing to describe") \
  X(QO_NOT_SET_UP, -113, "operation before its set-up") \
  X(QO_INVALID_COLUMN_KIND, -114, "invalid column type") \
  X(QO_NOT_SHAPE_FILTER, -119, "filter is not a shape filter") \
  X(QO_VERSION_NOEXIST, -126, "no such version") \
  X(QO_NO_INDEX_SEARCH, -127, "no spatial-index search possible") \
  X(QO_INVALID_SPATIAL_COLUMN, -129, "invalid spatial column") \
  X(QO_MULTIPLE_SPATIAL_COLUMNS, -133, "more than one spatial column") \
  X(QO_COORDREF_MISMATCH, -138, "coordinate reference differs from the layer's") \
  X(QO_COORDREF_INACTIVE, -141, "coordinate reference inactive") \
  X(QO_COORDSYS_UNKNOWN, -142, "coordinate-system text unknown") \
  X(QO_COORDSYS_UNREADABLE, -143, "coordinate-system definition unreadable") \
  X(QO_NO_OUTPUT_BUFFER, -144, "no output buffer") \
  X(QO_DATASOURCE_UNUSABLE, -158, "data source not usable") \
  X(QO_BUFFER_ABOVE_LIMIT, -159, "buffer size above the configured limit") \
  X(QO_STORAGE_CHANGE_REFUSED, -160, "layer storage cannot change") \
  X(QO_INVALID_SPATIAL_COLUMN_NAME, -161, "invalid spatial column name") \
  X(QO_INVALID_DATABASE, -162, "table of another database") \
  X(QO_NO_VYR_ROWID_COLUMN, -169, "no row-id column") \
  X(QO_INVALID_VERSION_NAME, -171, "invalid version name") \
  X(QO_STATE_NOEXIST, -172, "no such state") \
  X(QO_VERSION_HAS_MOVED, -174, "version has moved") \
  X(QO_STATE_HAS_CHILDREN, -175, "state has children") \
  X(QO_PARENT_NOT_CLOSED, -176, "parent state not closed") \
  X(QO_VERSION_EXISTS, -177, "version exists") \
  X(QO_TABLE_NOT_VERSIONED, -178, "table not versioned") \
  X(QO_STATE_USED_BY_VERSION, -179, "state used by a version") \
  X(QO_INVALID_STATE_ID, -181, "no state given for a versioned table") \
  X(QO_PLUGIN_MISSING, -183, "plug-in library or entry point missing") \
  X(QO_LOG_NO_ROWID_COLUMN, -186, "no row-id column for the log file") \
  X(QO_NO_DIFFERENCE_STATE, -187, "stream has no difference state") \
  X(QO_PLUGIN_FAILED, -188, "plug-in call failed") \
  X(QO_STATE_NOT_IN_LINEAGE, -190, "state not in lineage") \
  X(QO_AUTO_STATE_LOCK_CONFLICT, -191, "automatic state lock conflict") \
  X(QO_ROWID_IS_RASTER_COLUMN, -193, "row-id column is the raster column") \
  X(QO_RASTER_COLUMN_REGISTERED, -194, "already registered with a raster column") \
  X(QO_UNIQUE_INDEX_NOT_COPIED, -195, "unique index may not be copied") \
  X(QO_UNSUPPORTED_STORAGE, -196, "unsupported storage kind") \
  X(QO_GEOMETRY_TYPE_UNKNOWN, -199, "geometry type not known") \
  X(QO_SHAPE_TEXT_TOO_LONG, -203, "shape text too long") \
  X(QO_NIL_SHAPE_NOT_ALLOWED, -208, "nil shape not allowed") \
  X(QO_SHARED_STATE_ACTIVE, -209, "shared state already active") \
  X(QO_REDUCED_BUILD, -210, "not available in this server build") \
  X(QO_INVALID_FETCH_KIND, -213, "fetch kind not supported by this storage") \
  X(QO_REGISTRATION_EXISTS, -218, "registration exists") \
  X(QO_INVALID_REGISTRATION_ID, -219, "bad registration id") \
  X(QO_TABLE_NOREGISTERED, -220, "table not registered") \
  X(QO_REGISTRATION_ID_ZERO, -221, "the shared state handed out registration id 0") \
  X(QO_REGISTRATION_HAS_DEPENDENTS, -222, "registration still a layer, versioned, row-locked or with XML or raster columns") \
  X(QO_ROW_LOCKING_TABLE, -223, "table uses row locks") \
  X(QO_ROW_LOCKING_NOT_ENABLED, -224, "row locking not enabled for the table") \
  X(QO_RASTER_TABLES_IN_USE, -225, "raster tables in use") \
  X(QO_NO_RASTER_COLUMN, -226, "no raster column") \
  X(QO_RASTERCOLUMN_NUMBER_OUT_OF_RANGE, -227, "raster column number out of range") \
  X(QO_RASTERCOLUMN_ID_ZERO, -228, "the shared state handed out raster column id 0") \
  X(QO_RASTERBAND_NOT_OF_RASTER, -229, "band does not belong to the raster") \
  X(QO_RASTER_AUX_EXISTS, -232, "auxiliary object of the band written by another connection") \
  X(QO_RASTER_ROW_NOEXIST, -233, "raster has no row") \
  X(QO_RASTER_EXISTS, -234, "raster id already used") \
  X(QO_RASTER_NOEXIST, -235, "no such raster") \
  X(QO_RASTERBAND_ID_INVALID, -236, "no raster band id handed out") \
  X(QO_RASTER_ID_INVALID, -237, "no raster id handed out") \
  X(QO_VIEW_EXISTS, -238, "view exists") \
  X(QO_VIEW_NOEXIST, -239, "no such view") \
  X(QO_ROW_LOCKING_FLAGS_CONFLICT, -241, "row-locking flags that contradict each other") \
  X(QO_MULTIPLE_RASTER_COLUMNS, -247, "two raster columns") \
  X(QO_TABLE_LOCKED_BY_OTHER, -248, "table lock held by another") \
  X(QO_SQL_BUFFER_FULL, -250, "fixed SQL buffer full") \
  X(QO_EDITS_REFUSED, -251, "edits refused") \
  X(QO_LOG_EXISTS, -252, "log file exists") \
  X(QO_LOG_OPEN, -253, "log file open") \
  X(QO_SPATIALREF_EXISTS, -254, "equal spatial reference exists") \
  X(QO_SRID_UNKNOWN, -255, "unknown srid") \
  X(QO_SRID_IN_USE, -256, "srid in use") \
  X(QO_NO_QUERY_INFO, -259, "no query description") \
  X(QO_METADATA_ID_NOEXIST, -263, "no metadata row of that id") \
  X(QO_METADATA_TABLE_MISSING, -266, "metadata table missing") \
  X(QO_NO_STATISTICS, -267, "no statistics row") \
  X(QO_UNIQUE_VIOLATION, -268, "unique constraint violated") \
  X(QO_METADATA_NOEXIST, -272, "no such metadata row") \
  X(QO_LOCATOR_NOEXIST, -275, "no such locator") \
  X(QO_LOCATOR_EXISTS, -276, "locator exists") \
  X(QO_COORDREF_REMOVED, -278, "the coordinate reference may not be removed") \
  X(QO_FILE_OPEN_FAILED, -280, "file cannot be opened") \
  X(QO_VERSION_HAS_CHILDREN, -285, "version has child versions") \
  X(QO_DBTUNE_FILE_MISSING, -287, "dbtune file missing") \
  X(QO_LOG_SYSTEM_FAILURE, -288, "log-file system failure") \
  X(QO_EDIT_NEEDS_ID_LIST, -289, "edit refused without id list") \
  X(QO_COLUMN_EXISTS, -291, "column exists") \
  X(QO_ROW_TOO_LARGE, -294, "row larger than fetch buffer") \
  X(QO_TILE_LENGTH_MISMATCH, -295, "tile data length differs from its prefix") \
  X(QO_UNSUPPORTED, -296, "unsupported") \
  X(QO_NO_METADATA, -300, "no metadata") \
  X(QO_ROW_OUT_OF_SEQUENCE, -301, "ordered edit received another row id") \
  X(QO_RASTER_MOSAIC_MISMATCH, -303, "new tiles do not fit the stored raster") \
  X(QO_NOTHING_TO_CONVERT, -308, "no binary column or feature table of the kind to convert") \
  X(QO_NO_VALID_PIXELS, -311, "no valid pixel in the band") \
  X(QO_COLORMAP_TOO_LARGE, -312, "colour map of more than 512 entries") \
  X(QO_KEYWORD_NO_ROWS, -313, "keyword has no rows") \
  X(QO_COMPRESSION_NOT_SUPPORTED, -316, "compression not supported") \
  X(QO_XML_TAG_TYPE_NO_VALUE_INDEX, -317, "XML tag data type without a value index") \
  X(QO_INVALID_SPATIAL_INDEX, -318, "invalid spatial-index kind") \
  X(QO_INVALID_NAME, -322, "invalid name") \
  X(QO_ROWID_RENAME_REFUSED, -323, "engine row-id column of this layer cannot be renamed") \
  X(QO_VERSIONED_ROWID_RENAME, -326, "row-id column of a versioned table cannot be renamed") \
  X(QO_XML_COLUMN_EXISTS, -331, "already an XML column") \
  X(QO_XML_TAG_CONFLICT, -332, "XML tag conflict") \
  X(QO_XML_INDEX_EXISTS, -333, "XML index exists") \
  X(QO_XML_INDEX_NOEXIST, -334, "no such XML index") \
  X(QO_XML_INDEX_TYPE_CHANGE, -335, "XML index type cannot change") \
  X(QO_XML_INDEX_SHARED, -336, "XML index used by several columns") \
  X(QO_REGISTRATION_IN_USE, -329, "registration used by an open stream") \
  X(QO_NOT_XML_INDEX_OWNER, -337, "not the XML index owner") \
  X(QO_XML_PARSE_ERROR, -340, "XML parse failure") \
  X(QO_NOT_XML_COLUMN, -343, "not an XML column") \
  X(QO_XML_VALIDATION, -345, "XML validation failure") \
  X(QO_XML_VALIDATION_SCHEMA, -346, "XML schema validation failure") \
  X(QO_XML_TABLE_NOT_IN_QUERY, -344, "XML condition on a table outside the query") \
  X(QO_POSTGIS_UNSUPPORTED, -350, "PostGIS missing or too old") \
  X(QO_XPATH_EMPTY_STEP, -355, "XPath step is empty") \
  X(QO_XPATH_INVALID_CHAR, -356, "XPath character not allowed") \
  X(QO_GRANTEE_KIND_UNKNOWN, -359, "grantee kind unknown") \
  X(QO_XML_COLUMN_HAS_VALUES, -366, "column holds values") \
  X(QO_OUTSIDE_GEOGRAPHIC_RANGE, -369, "outside geographic range") \
  X(QO_XML_TABLES_MISSING, -370, "XML index tables missing") \
  X(QO_UUID_COLUMN_NAME_EMPTY, -371, "no UUID column named") \
  X(QO_NOT_UUID_COLUMN, -372, "not a UUID column of the table") \
  X(QO_PRECISION_MISMATCH, -375, "precision flags disagree") \
  X(QO_ICU_CAPACITY, -393, "capacity too small") \
  X(QO_ICU_CONVERSION, -394, "conversion error") \
  X(QO_STATE_CLOSED, -395, "the state is closed for edits") \
  X(QO_ROWID_RANGE_NOT_HELD, -398, "row-id range not held by the connection") \
  X(QO_INVALID_FLAGS, -400, "invalid flag combination") \
  X(QO_RASTER_ORIGIN_WITHOUT_REFERENCE, -401, "raster origin without a coordinate reference") \
  X(QO_RASTER_ORIGIN_OFF_GRID, -402, "raster origin off the grid of its cells") \
  X(QO_INDEX_COLUMN_REFUSED, -405, "index not allowed on a spatial, XML or raster column") \
  X(QO_COMPRESS_RUNNING, -406, "another connection compresses the state tree") \
  X(QO_SCHEMA_OUT_OF_DATE, -407, "column registry out of date for this user") \
  X(QO_DELTA_ROWS_EXIST, -408, "adds or deletes tables hold rows") \
  X(QO_DB_CONNECTION_LOST, -409, "connection to the DBMS lost") \
  X(QO_VALUE_TOO_LARGE_FOR_CLIENT, -410, "value does not fit an old client") \
  X(QO_ALREADY_ARCHIVING, -413, "archiving already on") \
  X(QO_NOT_ARCHIVED, -414, "not archived") \
  X(QO_XML_FLAG_CHANGE_REFUSED, -415, "XML column flag change refused") \
  X(QO_CONNECTED_WITH_WARNING, -416, "connected with a warning") \
  X(QO_SCHEMA_EXISTS, -417, "schema already exists") \
  X(QO_LAYER_TABLE_IN_OTHER_INSTANCE, -419, "the layer's table is registered in another instance") \
  X(QO_TABLE_IN_OTHER_INSTANCE, -420, "table registered in another instance of the database") \
  X(QO_NO_USER_TRANSACTION, -421, "no user transaction open") \
  X(QO_XML_INDEX_ALTERING, -424, "XML index being altered") \
  X(QO_FETCH_BY_ID_REFUSED, -427, "rows of this table are not fetched by id") \
  X(QO_ARCHIVING_NOT_BY_REGISTRATION, -428, "archiving is switched on by its own request") \
  X(QO_UNKNOWN_DBTUNE_PARAMETER, -429, "unknown DBTUNE parameter") \
  X(QO_KEYSET_CREATE_FAILED, -430, "keyset table cannot be created") \
  X(QO_KEYSET_DROP_FAILED, -431, "keyset table cannot be dropped") \
  X(QO_HISTORY_TABLE_REFUSED, -432, "history table refused") \
  X(QO_ADMIN_TABLES_NOT_FOUND, -434, "no engine tables under the admin schema nor the default one") \
  X(QO_ST_RASTER_VALUE_INVALID, -435, "ST_Raster value outside its format") \
  X(QO_CONSTRAINT_MISSING, -438, "constraint missing") \
  X(QO_NOTHING_TO_REVOKE, -441, "nothing to revoke") \
  X(QO_NO_KEYSET_TABLE, -442, "keyset without keyset table") \
  X(QO_TABLE_NAMED_LIKE_COLUMN, -443, "table named like its raster column") \
  X(QO_KEYSET_WITH_SPATIAL_FILTER, -444, "spatial filters together with a keyset") \
  X(QO_GEORASTER_METADATA_INVALID, -446, "GeoRaster metadata the band records cannot be made from") \
  X(QO_NO_ARCHIVE, -448, "no archive") \
  X(QO_RELEASE_MISMATCH, -450, "release mismatch") \
  X(QO_XML_INVALID_TAG_VALUE, -451, "XML tag value too long") \
  X(QO_DBMS_OBJECT_EXISTS, -452, "object exists") \
  X(QO_NOT_CURRENT_SCHEMA, -453, "user is not the current schema or owner mismatch") \
  X(QO_DBMS_STORAGE_FULL, -454, "the DBMS has no space left for the data") \
  X(QO_STGEOMETRY_DROP_DECLINED, -455, "type drop declined") \
  X(QO_CONNECT_STRING_TOO_LONG, -456, "connect string too long") \
  X(QO_NO_POSTGIS_SCHEMA, -458, "database has no PostGIS schema") \
  X(QO_ATTRBUFFER_TOO_SMALL, -459, "a fetched row does not fit the attribute buffer") \
  X(QO_CASE_SENSITIVE_DATABASE, -460, "case-sensitive database not supported") \
  X(QO_STGEOMETRY_COLUMNS_IN_USE, -464, "ST_Geometry columns still in use") \
  X(QO_RELEASE_TOO_OLD, -465, "database release too old for this release") \
  X(QO_RELEASE_TOO_NEW, -466, "database release newer than this release") \
  X(QO_XML_TAG_NAME_TOO_LONG, -467, "XML index tag name too long") \
  X(QO_MULTIPLE_SRIDS, -469, "shapes of more than one spatial reference") \
  X(QO_FUNCTION_MISSING, -471, "function or generator missing") \
  X(QO_ACTIVE_CONNECTIONS, -472, "instance has connected clients") \
  X(QO_PROXY_AUTHENTICATION_FAILED, -473, "proxy authentication refused") \
  X(QO_CALL_WOULD_BLOCK, -474, "call would block") \
  X(QO_XML_VALUE_INDEX_NAME_TOO_LONG, -477, "XML value index name too long") \
  X(QO_XML_INVALID_DATATYPE, -478, "invalid XML index tag data type") \
  X(QO_NO_INTEGER_KEY, -479, "no NOT NULL integer key column") \
  X(QO_STRASTER_DROP_DECLINED, -480, "raster type drop declined") \
  X(QO_INSTANCE_PAUSED, -481, "instance paused: only the administrator connects") \
  X(QO_DB_CLIENT_TOO_OLD, -493, "DBMS client driver too old or no driver connects") \
  X(QO_XML_SCHEMA_NO_DOCUMENT, -482, "XML schema without document") \
  X(QO_XML_SCHEMA_EXISTS, -484, "XML schema exists") \
  X(QO_XML_SCHEMA_NOEXIST, -485, "no such XML schema") \
  X(QO_XML_SCHEMA_URL_TOO_LONG, -488, "XML schema URL too long") \
  X(QO_DBMS_VERSION_UNSUPPORTED, -494, "DBMS version not supported") \
  X(QO_ARCHIVED_VERSIONING_CHANGE, -496, "versioning of an archived table cannot change") \
  X(QO_MVV_ROWID_UPDATE, -499, "row id may not be updated in a versioned view") \
  X(QO_MVV_EDIT_DEFAULT, -500, "editing the default version") \
  X(QO_MVV_IN_EDIT_MODE, -501, "in edit mode") \
  X(QO_MVV_EDIT_VERSION_NOT_DEFAULT, -502, "edit version is not default") \
  X(QO_MVV_NAMEVER_NOT_CURRVER, -503, "named version is not current") \
  X(QO_MVV_NOT_STD_EDIT_MODE, -504, "not in standard edit mode") \
  X(QO_MV_VIEW_NAME, -505, "name of a multiversioned view") \
  X(QO_MVV_SET_DEFAULT, -507, "cannot set default") \
  X(QO_SETUP_CREATE_FAILED, -511, "system object not created") \
  X(QO_SETUP_UPGRADE_FAILED, -514, "system object not upgraded or loaded") \
  X(QO_SETUP_RENAME_FAILED, -515, "system table not renamed") \
  X(QO_SETUP_CONSTRAINT_FAILED, -517, "system table constraint not updated") \
  X(QO_SETUP_VERIFY_FAILED, -519, "system object cannot be verified") \
  X(QO_SETUP_OLD_RELEASE_TABLE, -520, "old release table not dropped") \
  X(QO_SETUP_STGEOMETRY_FAILED, -521, "spatial type set-up failed") \
  X(QO_SETUP_MV_VIEW_DROP, -523, "multiversioned view not dropped") \
  X(QO_SETUP_MV_VIEW_CREATE, -524, "multiversioned view not created") \
  X(QO_SETUP_CONFIG_TABLES, -525, "configuration tables not set up") \
  X(QO_SETUP_LOCK_CONFLICT, -526, "another set-up holds the instance lock") \
  X(QO_SETUP_GRANT_FAILED, -527, "grant failed") \
  X(QO_SETUP_RELEASE_FAILED, -528, "release unreadable") \
  X(QO_SETUP_PROCEDURES_FAILED, -529, "stored procedures not created") \
  X(QO_SHARED_STATE_CANNOT_START, -530, "shared state cannot start") \
  X(QO_SETUP_NOT_ADMIN_DATABASE, -531, "not the admin database") \
  X(QO_SETUP_PRIVILEGES, -532, "privileges missing for set-up") \
  X(QO_SETUP_CONNECTED_AS_DBO, -549, "connected as dbo instead of the admin user") \
  X(QO_SETUP_WRONG_USER, -550, "connected user is not the admin user") \
  X(QO_MULTIPLE_AUTOINCREMENT, -552, "more than one autoincrement column") \
  X(QO_MVV_VERSION_IN_USE, -553, "version in use") \
  X(QO_COLUMN_RENAME_FAILED, -555, "column rename failed") \
  X(QO_MVV_UNSUPPORTED_COLUMN, -556, "table has columns a multiversioned view cannot edit") \
  X(QO_MULTIPLE_SPATIAL_INDEXES, -558, "more than one spatial index") \
  X(QO_USER_HAS_OWN_INSTANCE, -559, "the user has an instance of his own and no tables registered here") \
  X(QO_USER_NOT_IN_INSTANCE, -560, "the user has no tables registered in another user's instance") \
  X(QO_SCHEMA_REGISTERED_ELSEWHERE, -561, "the schema's owner has tables registered in another instance") \
  X(QO_PASSWORD_EXPIRED, -563, "password expired or must be changed") \
  X(QO_DB_CLIENT_REFUSED, -564, "DBMS client driver not supported") \
  X(QO_NO_CLUSTERED_PRIMARY_KEY, -567, "spatial index needs a clustered primary key") \
  X(QO_DB_NAME_MIXED_CASE, -568, "database name with upper- and lower-case letters") \
  X(QO_DB_NAME_UPPER_CASE, -569, "database name with upper-case letters only") \
  X(QO_NO_AUTOINCREMENT, -571, "no autoincrement sequence") \
  X(QO_AUTOINCREMENT_WITH_LOB, -580, "large objects and an autoincrement column in one table") \
  X(QO_IDENTITY_ON_EXISTING_COLUMN, -581, "an existing column cannot become an identity column") \
  X(QO_SEQUENCE_NOEXIST, -900, "no such sequence") \
  X(QO_SEQUENCE_EXISTS, -901, "sequence already exists") \
  X(QO_PACKAGE_EXECUTE_BY_ROLE, -903, "EXECUTE on a package held only through a role") \
  X(QO_NO_PACKAGE_EXECUTE, -904, "no EXECUTE privilege on a package") \
  X(QO_PIPE_EMPTY, -950, "no message on the pipe") \
  X(QO_DATABASE_UNAVAILABLE, -998, "database not available (recovering or offline)") \
  X(QO_CORE_OUT_OF_MEMORY, -999, "core library out of memory") \
  X(QO_NO_ROWS_DELETED, -1002, "no row deleted") \
  X(QO_TOO_MANY_DISTINCT, -1003, "too many distinct values") \
  X(QO_NO_ROWS_UPDATED, -1005, "no row updated") \
  X(QO_OPERATION_NOT_AVAILABLE, -1008, "operation not available") \
  X(QO_LAYER_EXTENT_NOT_CHANGED, -1010, "layer extent could not be written") \
  X(QO_NO_MESSAGE_CATALOGUE, -1011, "no message catalogue") \
  X(QO_INVALID_GRID_SIZES, -1012, "invalid grid sizes") \
  X(QO_TYPE_MISSING, -1015, "type or package missing") \
  X(QO_COLLECTION_TOO_LARGE, -1016, "more elements than the collection type holds") \
  X(QO_NO_COMPRESS_LOG, -1018, "no compress log or no matching compress") \
  X(QO_SUCCESS_WITH_INFO, -1019, "success with information") \
  X(QO_PASSWORD_EXPIRES, -1020, "password expires soon") \
  X(QO_STREAM_NOT_PREPARED, -1021, "the stream has no query to execute") \
  X(QO_GRID_REBUILD_INCOMPLETE, -1022, "grid index rebuild stopped: the index holds only part of the layer") \
  X(QO_DATE_OUT_OF_RANGE, -342, "date outside the range of its column") \
  X(QO_ARRAY_LONG_TEXT, -146, "wide long text in a parameter array") \
  X(QO_UNSUPPORTED_OBJECT_COLUMN, -320, "object column of a type the query cannot read") \
  X(QO_SDO_INDEX_NOEXIST, -321, "Oracle Spatial index missing") \
  X(QO_STGEOM_SCHEMA_MISMATCH, -445, "ST_Geometry type schema newer than the data schema") \
  X(SB_PUT_BLOB_FULL, -3001, "stream buffer full while putting a long value") \
  X(SB_BUFFER_FULL, -3003, "stream buffer full") \
  X(SB_ROW_BLOBS_FOLLOW, -3004, "row in, long values follow") \
  X(SB_BLOBS_OUT_OF_BAND, -3005, "rest of long values out of band")

// Each row of the table becomes one enumerator with its value written out, so the order of the
// rows does not matter; some rows, such as -329 after -336, are out of numeric order. A repeated
// name stops the build, but a repeated code compiles and leaves two names for one value, so check
// that a new code is free. The enum is unscoped with int32_t beneath it: a name passes straight to
// vyr_error_name or vyr_error_text, while turning an int32_t back into the enum needs a cast.
// QO_SUCCESS_WITH_INFO (-1019) is negative too, so a bare "less than zero" test counts it as a
// failure.
enum VyrErrorCode : int32_t {
// Turns one row into one enumerator: X(QO_TABLE_NOEXIST, -37, "no such table") gives
// "QO_TABLE_NOEXIST = -37,". The text is dropped here, but the parameter has to stay because every
// row passes three arguments. The comma belongs to the macro since the rows have no separator of
// their own; the one left after the last row is allowed in an enumerator list. The macro is needed
// only for the expansion below and is undefined right after it, so it does not leak into the files
// that include this header.
#define VYR_X_ENUM(name, code, text) name = code,
  // The macro is handed over by name and applied to each row as the table expands, so it must be
  // defined before this line, though not before the table itself. A row added to the table appears
  // in the enum with no change here. The table is one logical line: each row but the last ends in
  // a backslash, so a row appended after SB_BLOBS_OUT_OF_BAND needs a backslash added to that one
  // first. A // comment inside the table would swallow all the rows after it, because lines are
  // joined before comments are removed.
  VYR_ERROR_CODES(VYR_X_ENUM)
#undef VYR_X_ENUM
};

// Name of a product code ("QO_TABLE_NOEXIST"), or null when the code is not in the table.
const char* vyr_error_name(int32_t code);
// Short meaning of a product code, or null when unknown.
const char* vyr_error_text(int32_t code);
