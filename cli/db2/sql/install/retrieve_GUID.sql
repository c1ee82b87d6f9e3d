-- A new globally unique identifier of 38 characters on each call, from the Java archive
-- the installation puts under VYR_JAR (its class VYR, static method retrieve_GUID).
CREATE FUNCTION {schema}.retrieve_GUID ( ) RETURNS CHAR ( 38 )
LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL FENCED THREADSAFE NOT DETERMINISTIC NO EXTERNAL ACTION
EXTERNAL NAME '{schema}.VYR_JAR:com.tulo.vyr.server.ibm.VYR.retrieve_GUID'
