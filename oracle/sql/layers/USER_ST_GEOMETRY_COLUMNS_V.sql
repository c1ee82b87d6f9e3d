CREATE OR REPLACE VIEW USER_ST_GEOMETRY_COLUMNS_V
  AS SELECT table_name,column_name,geometry_type,properties,srid
  FROM VYR.st_geometry_columns
  WHERE owner IN (SELECT USER
  FROM DUAL)
