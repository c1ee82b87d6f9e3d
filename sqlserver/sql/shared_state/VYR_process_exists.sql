-- Azure SQL Database only: whether the session of a registered connection is there.
CREATE PROCEDURE {owner}.VYR_process_exists
  @pidVal INTEGER
WITH EXECUTE AS SELF AS
  SET NOCOUNT ON;
  SELECT COUNT(*) FROM sys.dm_exec_sessions s INNER JOIN {db}.{owner}.VYR_process_information p
    ON s.session_id = p.spid AND s.host_process_id = p.server_id AND s.host_name = p.nodename
    WHERE s.session_id = @pidVal
