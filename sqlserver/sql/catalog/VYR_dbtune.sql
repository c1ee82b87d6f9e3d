CREATE TABLE {db}.{owner}.VYR_dbtune (
  keyword NVARCHAR(32) NOT NULL,
  parameter_name NVARCHAR(32) NOT NULL,
  config_string NVARCHAR(2048) NULL,
  CONSTRAINT dbtune_pk PRIMARY KEY (keyword, parameter_name) {index_text}){table_text}
