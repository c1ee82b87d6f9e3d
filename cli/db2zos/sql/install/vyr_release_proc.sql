-- The release of the installed procedure set: the installation's check makes the set
-- again when it answers less than the release the back-end expects, or cannot be called.
CREATE PROCEDURE {schema}.vyr_release_proc ( OUT O_RELEASE INTEGER )
LANGUAGE SQL
DISABLE DEBUG MODE
PARAMETER CCSID UNICODE
APPLICATION ENCODING SCHEME UNICODE
P1: BEGIN
  SET O_RELEASE = {release};
END P1
