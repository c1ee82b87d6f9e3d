CREATE TABLE {db}.{owner}.VYR_tables_modified (
  table_name SYSNAME NOT NULL,
  time_last_modified DATETIME NOT NULL,
  CONSTRAINT tables_modified_pk PRIMARY KEY (table_name) {index_text}){table_text}
