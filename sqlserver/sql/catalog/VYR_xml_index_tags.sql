CREATE TABLE {db}.{owner}.VYR_xml_index_tags{name_suffix} (
  index_id INTEGER NOT NULL,
  tag_id INTEGER IDENTITY ({identity_start},1) NOT NULL,
  tag_name NVARCHAR (1024) NOT NULL,
  data_type INTEGER NOT NULL,
  tag_alias INTEGER NULL,
  description NVARCHAR(64) NULL,
  is_excluded INTEGER NOT NULL,
  CONSTRAINT xml_indextags_pk PRIMARY KEY CLUSTERED (index_id, tag_id) {index_text},
  CONSTRAINT xml_indextags_fk1 FOREIGN KEY (index_id) REFERENCES {db}.{owner}.VYR_xml_indexes (index_id) ON DELETE CASCADE){table_text}
