CREATE TABLE {table} (
  id_type INTEGER NOT NULL,
  base_id {base_type} NOT NULL,
  num_ids INTEGER NOT NULL,
  last_id {base_type},
  CONSTRAINT {name}_pk PRIMARY KEY (id_type, num_ids, base_id)){storage}
