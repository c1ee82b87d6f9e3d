CREATE OR REPLACE TRIGGER {owner}.db_ev_alter_st_metadata AFTER ALTER ON DATABASE
DECLARE
  sql_text ora_name_list_t;
  n PLS_INTEGER;
  stmt VARCHAR2(32767);
  pat VARCHAR2(300);
  pos PLS_INTEGER;
  new_name VARCHAR2(128);
BEGIN
  IF ora_dict_obj_type = 'TABLE' THEN n := ora_sql_txt(sql_text);
  stmt := NULL;
  FOR i IN 1..n LOOP stmt := stmt || REPLACE(sql_text(i), CHR(0));
  END LOOP;
  stmt := ' ' || UPPER(REPLACE(REGEXP_REPLACE(stmt, '[[:space:]]+', ' '), '"')) || ' ';
  FOR c IN (SELECT column_name FROM vyr.st_geometry_columns WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name) LOOP IF ora_is_drop_column(c.column_name) THEN DELETE FROM vyr.st_geometry_columns WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name AND column_name = c.column_name;
  ELSE pat := ' RENAME COLUMN ' || UPPER(c.column_name) || ' TO ';
  pos := INSTR(stmt, pat);
  new_name := NULL;
  IF pos > 0 THEN new_name := SUBSTR(REGEXP_SUBSTR(SUBSTR(stmt, pos + LENGTH(pat)), '[^ ;]+'), 1, 128);
  END IF;
  IF new_name IS NOT NULL THEN UPDATE vyr.st_geometry_index SET column_name = NULL WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name AND column_name = c.column_name;
  UPDATE vyr.st_partition_index SET column_name = NULL WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name AND column_name = c.column_name;
  UPDATE vyr.st_geometry_columns SET column_name = new_name WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name AND column_name = c.column_name;
  UPDATE vyr.st_geometry_index SET column_name = new_name WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name AND column_name IS NULL;
  UPDATE vyr.st_partition_index SET column_name = new_name WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name AND column_name IS NULL;
  END IF;
  END IF;
  END LOOP;
  pat := ' RENAME TO ';
  pos := INSTR(stmt, pat);
  new_name := NULL;
  IF pos > 0 THEN new_name := SUBSTR(REGEXP_SUBSTR(SUBSTR(stmt, pos + LENGTH(pat)), '[^ ;]+'), 1, 128);
  END IF;
  IF new_name IS NOT NULL THEN UPDATE vyr.st_geometry_index SET table_name = NULL WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name;
  UPDATE vyr.st_partition_index SET table_name = NULL WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name;
  UPDATE vyr.st_geometry_columns SET table_name = new_name WHERE owner = ora_dict_obj_owner AND table_name = ora_dict_obj_name;
  UPDATE vyr.st_geometry_index SET table_name = new_name WHERE owner = ora_dict_obj_owner AND table_name IS NULL;
  UPDATE vyr.st_partition_index SET table_name = new_name WHERE owner = ora_dict_obj_owner AND table_name IS NULL;
  END IF;
  END IF;

END;
