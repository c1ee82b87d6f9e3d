CREATE TABLE {db}.{owner}.VYR_object_ids (
  id_type INTEGER NOT NULL,
  base_id BIGINT NOT NULL,
  object_type VARCHAR (30) NOT NULL,
  CONSTRAINT object_ids_pk PRIMARY KEY (id_type))
