-- types
CREATE TYPE vyr.st_raster;

CREATE OR REPLACE FUNCTION vyr.ST_Raster_In(cstring) 
  RETURNS vyr.st_raster AS 'kemorvin_pg', 'ST_Raster_In' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Raster_Out(vyr.st_raster) 
  RETURNS cstring AS 'kemorvin_pg', 'ST_Raster_Out' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Raster_Recv(internal) 
  RETURNS vyr.st_raster AS 'kemorvin_pg', 'ST_Raster_Recv' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Raster_Send(vyr.st_raster) 
  RETURNS bytea AS 'kemorvin_pg', 'ST_Raster_Send' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE TYPE vyr.st_raster (INPUT=vyr.ST_Raster_In, OUTPUT=vyr.ST_Raster_Out, RECEIVE=vyr.ST_Raster_Recv, SEND=vyr.ST_Raster_Send, INTERNALLENGTH=VARIABLE, STORAGE=MAIN);

CREATE TYPE vyr.st_pixeldata;

CREATE OR REPLACE FUNCTION vyr.ST_Pixeldata_In(cstring) 
  RETURNS vyr.st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata_In' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Pixeldata_Out(vyr.st_pixeldata) 
  RETURNS cstring AS 'kemorvin_pg', 'ST_Pixeldata_Out' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Pixeldata_Recv(internal) 
  RETURNS vyr.st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata_Recv' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Pixeldata_Send(vyr.st_pixeldata) 
  RETURNS bytea AS 'kemorvin_pg', 'ST_Pixeldata_Send' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE TYPE vyr.st_pixeldata (INPUT=vyr.ST_Pixeldata_In, OUTPUT=vyr.ST_Pixeldata_Out, RECEIVE=vyr.ST_Pixeldata_Recv, SEND=vyr.ST_Pixeldata_Send, INTERNALLENGTH=VARIABLE, STORAGE=MAIN);

CREATE TYPE vyr.QO_EXTENT;

CREATE OR REPLACE FUNCTION vyr.ST_Extent_In(cstring) 
  RETURNS vyr.QO_EXTENT AS 'kemorvin_pg', 'ST_Extent_In' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Extent_Out(vyr.QO_EXTENT) 
  RETURNS cstring AS 'kemorvin_pg', 'ST_Extent_Out' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Extent_Recv(internal) 
  RETURNS vyr.QO_EXTENT AS 'kemorvin_pg', 'ST_Extent_Recv' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Extent_Send(vyr.QO_EXTENT) 
  RETURNS bytea AS 'kemorvin_pg', 'ST_Extent_Send' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE TYPE vyr.QO_EXTENT (INPUT=vyr.ST_Extent_In, OUTPUT=vyr.ST_Extent_Out, RECEIVE=vyr.ST_Extent_Recv, SEND=vyr.ST_Extent_Send, INTERNALLENGTH=32, STORAGE=PLAIN);

CREATE TYPE vyr.QO_COORD;

CREATE OR REPLACE FUNCTION vyr.ST_Coord_In(cstring) 
  RETURNS vyr.QO_COORD AS 'kemorvin_pg', 'ST_Coord_In' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Coord_Out(vyr.QO_COORD) 
  RETURNS cstring AS 'kemorvin_pg', 'ST_Coord_Out' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Coord_Recv(internal) 
  RETURNS vyr.QO_COORD AS 'kemorvin_pg', 'ST_Coord_Recv' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Coord_Send(vyr.QO_COORD) 
  RETURNS bytea AS 'kemorvin_pg', 'ST_Coord_Send' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE TYPE vyr.QO_COORD (INPUT=vyr.ST_Coord_In, OUTPUT=vyr.ST_Coord_Out, RECEIVE=vyr.ST_Coord_Recv, SEND=vyr.ST_Coord_Send, INTERNALLENGTH=16, STORAGE=PLAIN);

CREATE OR REPLACE FUNCTION vyr.raster_id(IN st_raster) 
  RETURNS int AS 'kemorvin_pg', 'ST_Raster_getRasterId' 
  LANGUAGE 'c' SECURITY INVOKER IMMUTABLE ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_trigger_delete() 
  RETURNS trigger AS 'kemorvin_pg', 'ST_RASTER_UTIL_triggerDelete' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_trigger_insert() 
  RETURNS trigger AS 'kemorvin_pg', 'ST_RASTER_UTIL_triggerInsert' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_trigger_update() 
  RETURNS trigger AS 'kemorvin_pg', 'ST_RASTER_UTIL_triggerUpdate' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

-- type functions
CREATE OR REPLACE FUNCTION vyr.ST_Raster_In(cstring) 
  RETURNS vyr.st_raster AS 'kemorvin_pg', 'ST_Raster_In' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Raster_Out(vyr.st_raster) 
  RETURNS cstring AS 'kemorvin_pg', 'ST_Raster_Out' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Raster_Recv(internal) 
  RETURNS vyr.st_raster AS 'kemorvin_pg', 'ST_Raster_Recv' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Raster_Send(vyr.st_raster) 
  RETURNS bytea AS 'kemorvin_pg', 'ST_Raster_Send' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Pixeldata_In(cstring) 
  RETURNS vyr.st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata_In' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Pixeldata_Out(vyr.st_pixeldata) 
  RETURNS cstring AS 'kemorvin_pg', 'ST_Pixeldata_Out' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Pixeldata_Recv(internal) 
  RETURNS vyr.st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata_Recv' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Pixeldata_Send(vyr.st_pixeldata) 
  RETURNS bytea AS 'kemorvin_pg', 'ST_Pixeldata_Send' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Extent_In(cstring) 
  RETURNS vyr.QO_EXTENT AS 'kemorvin_pg', 'ST_Extent_In' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Extent_Out(vyr.QO_EXTENT) 
  RETURNS cstring AS 'kemorvin_pg', 'ST_Extent_Out' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Extent_Recv(internal) 
  RETURNS vyr.QO_EXTENT AS 'kemorvin_pg', 'ST_Extent_Recv' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Extent_Send(vyr.QO_EXTENT) 
  RETURNS bytea AS 'kemorvin_pg', 'ST_Extent_Send' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Coord_In(cstring) 
  RETURNS vyr.QO_COORD AS 'kemorvin_pg', 'ST_Coord_In' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Coord_Out(vyr.QO_COORD) 
  RETURNS cstring AS 'kemorvin_pg', 'ST_Coord_Out' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Coord_Recv(internal) 
  RETURNS vyr.QO_COORD AS 'kemorvin_pg', 'ST_Coord_Recv' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.ST_Coord_Send(vyr.QO_COORD) 
  RETURNS bytea AS 'kemorvin_pg', 'ST_Coord_Send' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.raster_id(IN st_raster) 
  RETURNS int AS 'kemorvin_pg', 'ST_Raster_getRasterId' 
  LANGUAGE 'c' SECURITY INVOKER IMMUTABLE ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_trigger_delete() 
  RETURNS trigger AS 'kemorvin_pg', 'ST_RASTER_UTIL_triggerDelete' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_trigger_insert() 
  RETURNS trigger AS 'kemorvin_pg', 'ST_RASTER_UTIL_triggerInsert' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_trigger_update() 
  RETURNS trigger AS 'kemorvin_pg', 'ST_RASTER_UTIL_triggerUpdate' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

-- function set
CREATE OR REPLACE FUNCTION vyr.qo_coord(IN x FLOAT8, IN y FLOAT8) 
  RETURNS qo_coord AS 'kemorvin_pg', 'ST_Coord' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.qo_extent(IN xmin FLOAT8, IN ymin FLOAT8, IN xmax FLOAT8, IN ymax FLOAT8) 
  RETURNS qo_extent AS 'kemorvin_pg', 'ST_Extent' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster(IN filename text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster1' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster(IN filename text, IN options text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster1' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster(IN data st_pixeldata) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster2' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster(IN data st_pixeldata, IN options text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster2' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.describe(IN st_raster) 
  RETURNS text AS 'kemorvin_pg', 'ST_Raster_describe' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.describe(IN st_raster, IN parameter text) 
  RETURNS text AS 'kemorvin_pg', 'ST_Raster_describe' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.describeXML(IN st_raster) 
  RETURNS xml AS 'kemorvin_pg', 'ST_Raster_describeXML' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.describeXML(IN st_raster, IN parameter text) 
  RETURNS xml AS 'kemorvin_pg', 'ST_Raster_describeXML' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.buildPyramid(IN st_raster) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_buildPyramid' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.buildPyramid(IN st_raster, IN parameter_list text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_buildPyramid' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.export(IN st_raster, IN filename text) 
  RETURNS text AS 'kemorvin_pg', 'ST_Raster_export' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.export(IN st_raster, IN filename text, IN parameter_list text) 
  RETURNS text AS 'kemorvin_pg', 'ST_Raster_export' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getPixelData(IN st_raster) 
  RETURNS st_pixeldata AS 'kemorvin_pg', 'ST_Raster_getPixelData' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getPixelData(IN st_raster, IN parameter_list text) 
  RETURNS st_pixeldata AS 'kemorvin_pg', 'ST_Raster_getPixelData' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.mosaic(IN st_raster, IN filename text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_mosaic1' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.mosaic(IN st_raster, IN filename text, IN parameter_list text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_mosaic1' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.mosaic(IN st_raster, IN data st_pixeldata) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_mosaic2' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.mosaic(IN st_raster, IN data st_pixeldata, IN parameter_list text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_mosaic2' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.crop(IN st_raster, IN extent text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_crop' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.crop(IN st_raster, IN extent text, IN unit text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_crop' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.subset(IN st_raster, IN parameter_list text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_subset' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.subset(IN st_raster, IN parameter_list text, IN options text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_subset' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.buildStats(IN st_raster) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_buildStats' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.buildStats(IN st_raster, IN level int) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_buildStats' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.deleteStats(IN st_raster) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_deleteStats' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.deleteColormap(IN st_raster) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_deleteColormap' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.setColormap(IN st_raster, IN filename text) 
  RETURNS st_raster AS 'kemorvin_pg', 'ST_Raster_setColormap' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getValue(IN st_raster, IN band int, IN level int, IN x int, IN y int) 
  RETURNS float8 AS 'kemorvin_pg', 'ST_Raster_getValue' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getValue(IN st_raster, IN band int, IN level int, IN point QO_COORD) 
  RETURNS float8 AS 'kemorvin_pg', 'ST_Raster_getValue' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.hasColormap(IN st_raster) 
  RETURNS bool AS 'kemorvin_pg', 'ST_Raster_hasColormap' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.hasStats(IN st_raster) 
  RETURNS bool AS 'kemorvin_pg', 'ST_Raster_hasStats' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getCompressionType(IN st_raster) 
  RETURNS text AS 'kemorvin_pg', 'ST_Raster_getCompressionType' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getInterpolationType(IN st_raster) 
  RETURNS text AS 'kemorvin_pg', 'ST_Raster_getInterpolationType' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getInterleaveType(IN st_raster) 
  RETURNS text AS 'kemorvin_pg', 'ST_Raster_getInterleaveType' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getPixelType(IN st_raster) 
  RETURNS text AS 'kemorvin_pg', 'ST_Raster_getPixelType' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getPyramidLevel(IN st_raster) 
  RETURNS int AS 'kemorvin_pg', 'ST_Raster_getPyramidLevel' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_pixeldata() 
  RETURNS st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_pixeldata(IN width int, IN height int, IN numBands int, IN parameter_list text) 
  RETURNS st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getValue(IN st_pixeldata, IN band int, IN x int, IN y int) 
  RETURNS float8 AS 'kemorvin_pg', 'ST_Pixeldata_getValue' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getValue(IN st_pixeldata, IN band int, IN point QO_COORD) 
  RETURNS float8 AS 'kemorvin_pg', 'ST_Pixeldata_getValue' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.setValue(IN st_pixeldata, IN band int, IN x int, IN y int, IN value float8) 
  RETURNS st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata_setValue' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.setValue(IN st_pixeldata, IN band int, IN point QO_COORD, IN value float8) 
  RETURNS st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata_setValue' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.setExtent(IN st_pixeldata, IN extent QO_EXTENT) 
  RETURNS st_pixeldata AS 'kemorvin_pg', 'ST_Pixeldata_setExtent' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getWidth(IN st_pixeldata) 
  RETURNS int AS 'kemorvin_pg', 'ST_Pixeldata_getWidth' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getHeight(IN st_pixeldata) 
  RETURNS int AS 'kemorvin_pg', 'ST_Pixeldata_getHeight' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getNumBands(IN st_pixeldata) 
  RETURNS int AS 'kemorvin_pg', 'ST_Pixeldata_getNumBands' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getTypes(IN st_pixeldata) 
  RETURNS int AS 'kemorvin_pg', 'ST_Pixeldata_getTypes' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getExtent(IN st_pixeldata) 
  RETURNS QO_EXTENT AS 'kemorvin_pg', 'ST_Pixeldata_getExtent' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getminx(IN st_pixeldata) 
  RETURNS float8 AS 'kemorvin_pg', 'ST_Pixeldata_getminx' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getminy(IN st_pixeldata) 
  RETURNS float8 AS 'kemorvin_pg', 'ST_Pixeldata_getminy' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getmaxx(IN st_pixeldata) 
  RETURNS float8 AS 'kemorvin_pg', 'ST_Pixeldata_getmaxx' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getmaxy(IN st_pixeldata) 
  RETURNS float8 AS 'kemorvin_pg', 'ST_Pixeldata_getmaxy' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getData(IN st_pixeldata) 
  RETURNS BYTEA AS 'kemorvin_pg', 'ST_Pixeldata_getData' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.getMask(IN st_pixeldata) 
  RETURNS BYTEA AS 'kemorvin_pg', 'ST_Pixeldata_getMask' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_initialize(IN tableName text,IN columnName text,IN projectionId int) 
  RETURNS int AS 'kemorvin_pg', 'ST_RASTER_UTIL_initialize1' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_initialize(IN tableName text,IN columnName text,IN projectionId int,IN keyword text) 
  RETURNS int AS 'kemorvin_pg', 'ST_RASTER_UTIL_initialize1' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_initialize(IN tableName text,IN columnName text) 
  RETURNS int AS 'kemorvin_pg', 'ST_RASTER_UTIL_initialize2' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_initialize(IN tableName text,IN columnName text,IN projectionFile text) 
  RETURNS int AS 'kemorvin_pg', 'ST_RASTER_UTIL_initialize2' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_initialize(IN tableName text,IN columnName text,IN projectionFile text,IN keyword text) 
  RETURNS int AS 'kemorvin_pg', 'ST_RASTER_UTIL_initialize2' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_isWindows() 
  RETURNS bool AS 'kemorvin_pg', 'ST_RASTER_UTIL_isWindows' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_getVersion() 
  RETURNS int AS 'kemorvin_pg', 'ST_RASTER_UTIL_getVersion' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_describe() 
  RETURNS text AS 'kemorvin_pg', 'ST_RASTER_UTIL_describe' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_describe(IN param text) 
  RETURNS text AS 'kemorvin_pg', 'ST_RASTER_UTIL_describe' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_describe(IN tableName text, IN columnName text) 
  RETURNS text AS 'kemorvin_pg', 'ST_RASTER_UTIL_describe' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_util_describe(IN tableName text, IN columnName text, IN param text) 
  RETURNS text AS 'kemorvin_pg', 'ST_RASTER_UTIL_describe' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

-- release functions
CREATE OR REPLACE FUNCTION vyr.st_raster_getVersion() 
  RETURNS int AS 
$BODY$
DECLARE 
  l_release int; 
BEGIN 
  l_release := 101000; 
  RETURN l_release; 
END; 
$BODY$
LANGUAGE plpgsql SECURITY DEFINER  SET search_path = vyr, pg_catalog, pg_temp;

CREATE OR REPLACE FUNCTION vyr.st_raster_getVersionLib() 
  RETURNS int AS 'kemorvin_pg', 'ST_Raster_getVersionLib' 
  LANGUAGE 'c' SECURITY INVOKER STABLE STRICT ;

CREATE OR REPLACE FUNCTION vyr.st_raster_check_compatibility() 
RETURNS text AS 
$BODY$ 
DECLARE 
  l_release int; 
  l_release_lib int; 
BEGIN 
 -- For compatibility, major.minor version numbers should match. 
   l_release := st_raster_getVersion() / 1000; 
  l_release_lib := st_raster_getVersionLib() / 1000; 
  IF (l_release = l_release_lib) THEN 
    RETURN 'COMPATIBLE'; 
  ELSE 
    RETURN 'NOT COMPATIBLE: st_raster type version ' || l_release ||  
    ', st_raster library version ' || l_release_lib; 
  END IF; 
END; 
$BODY$ 
LANGUAGE plpgsql SECURITY DEFINER SET search_path = vyr, pg_catalog, pg_temp;

