CREATE OR REPLACE OPERATOR vyrxmltotext BINDING(BLOB)
  RETURN CLOB
  USING {owner}.st_geom_util.vyrxml_to_text_f
