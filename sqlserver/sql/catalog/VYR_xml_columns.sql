CREATE TABLE {db}.{owner}.VYR_xml_columns (
  column_id INTEGER IDENTITY (1,1) NOT NULL,
  registration_id INTEGER NOT NULL,
  column_name NVARCHAR (32) NOT NULL,
  index_id INTEGER NULL,
  minimum_id INTEGER NULL,
  config_keyword NVARCHAR (32) NULL,
  xflags INTEGER NOT NULL,
  CONSTRAINT xml_columns_pk PRIMARY KEY NONCLUSTERED (column_id) {index_text},
  CONSTRAINT xml_columns_fk1 FOREIGN KEY (registration_id) REFERENCES {db}.{owner}.VYR_table_registry (registration_id),
  CONSTRAINT xml_columns_fk2 FOREIGN KEY (index_id) REFERENCES {db}.{owner}.VYR_xml_indexes (index_id)){table_text}
