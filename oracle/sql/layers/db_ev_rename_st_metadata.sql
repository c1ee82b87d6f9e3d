CREATE OR REPLACE TRIGGER {owner}.db_ev_rename_st_metadata AFTER RENAME ON DATABASE
DECLARE
  sql_text ora_name_list_t;
  n PLS_INTEGER;
  stmt VARCHAR2(32767);
  pat VARCHAR2(300);
  pos PLS_INTEGER;
  new_name VARCHAR2(128);
BEGIN
  IF ora_dict_obj_type IN ('TABLE', 'VIEW') THEN n := ora_sql_txt(sql_text);
  stmt := NULL;
  FOR i IN 1..n LOOP stmt := stmt || REPLACE(sql_text(i), CHR(0));
  END LOOP;
  stmt := ' ' || UPPER(REPLACE(REGEXP_REPLACE(stmt, '[[:space:]]+', ' '), '"')) || ' ';
  pat := ' ' || UPPER(ora_dict_obj_name) || ' TO ';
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
