CREATE TABLE {db}.{owner}.VYR_column_registry (
  database_name NVARCHAR(32) NOT NULL,
  table_name SYSNAME NOT NULL,
  owner NVARCHAR(32) NOT NULL,
  column_name NVARCHAR(32) NOT NULL,
  vyr_type INTEGER NOT NULL,
  column_size INTEGER NULL,
  decimal_digits INTEGER NULL,
  description NVARCHAR(65) NULL,
  object_flags INTEGER NOT NULL,
  object_id INTEGER NULL,
  CONSTRAINT colregistry_pk PRIMARY KEY (database_name, table_name, owner, column_name) {index_text}{foreign_key}){table_text}
