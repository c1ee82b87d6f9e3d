-- Body of vyr_procedure_release(): the release of the installed function groups.
-- {{RELEASE}} is written in by the installer.
DECLARE
  l_release integer;
BEGIN
  l_release := {{RELEASE}};
  RETURN l_release;
END;
