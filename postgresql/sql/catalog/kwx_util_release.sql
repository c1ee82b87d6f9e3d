DECLARE
  l_release integer;
BEGIN
  l_release := {{RELEASE}};
  RETURN l_release;
END;
