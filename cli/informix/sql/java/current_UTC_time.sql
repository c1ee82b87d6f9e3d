-- The current time in UTC, from the product's Java archive.
CREATE FUNCTION {routine} ( )  RETURNS DATETIME YEAR TO FRACTION(5)  WITH ( CLASS='JVP' , VARIANT )  EXTERNAL NAME 'vyr.VYR_JAR:com.tulo.vyr.server.ibm.VYR.current_UTC_time'  LANGUAGE JAVA 
