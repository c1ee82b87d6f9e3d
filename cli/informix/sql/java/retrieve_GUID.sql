-- A new globally unique identifier as text, from the product's Java archive.
CREATE FUNCTION {routine} ( )  RETURNS CHAR ( 38 )  WITH ( CLASS='JVP' , VARIANT )  EXTERNAL NAME 'vyr.VYR_JAR:com.tulo.vyr.server.ibm.VYR.retrieve_GUID'  LANGUAGE JAVA 
