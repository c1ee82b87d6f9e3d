CREATE OR REPLACE TRIGGER TG_ST_GEOMINDEX_NAME BEFORE INSERT OR UPDATE OF OWNER, TABLE_NAME, COLUMN_NAME, INDEX_ID, STATUS ON ST_GEOMETRY_INDEX FOR EACH ROW
BEGIN
  :new.owner := UPPER(:new.owner);
  :new.table_name := UPPER(:new.table_name);
  :new.column_name := UPPER(:new.column_name);
  :new.status := UPPER(:new.status);
  IF INSERTING THEN
BEGIN
  SELECT geom_id INTO :new.index_id FROM VYR.st_geometry_columns WHERE owner = :new.owner AND table_name = :new.table_name AND column_name = :new.column_name;
  EXCEPTION WHEN NO_DATA_FOUND THEN RAISE_APPLICATION_ERROR(-20002, 'ST_GEOMETRY_COLUMNS '||:new.owner||'.'||:new.table_name||'.'||:new.column_name||' not found.');
  END;
  END IF;

END;
