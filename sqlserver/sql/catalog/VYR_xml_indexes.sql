CREATE TABLE {db}.{owner}.VYR_xml_indexes (
  index_id INTEGER IDENTITY (1,1) NOT NULL,
  index_name NVARCHAR (32) NOT NULL,
  owner NVARCHAR (32) NOT NULL,
  index_type INTEGER NOT NULL,
  description NVARCHAR (64) NULL,
  CONSTRAINT xml_indexes_pk PRIMARY KEY CLUSTERED (index_id) {index_text}){table_text}
