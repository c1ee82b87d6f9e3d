CREATE TABLE {db}.{owner}.VYR_server_config (
  prop_name NVARCHAR(32) NOT NULL,
  char_prop_value NVARCHAR(512) NULL,
  num_prop_value INTEGER NULL,
  CONSTRAINT server_config_pk PRIMARY KEY (prop_name) {index_text}){table_text}
