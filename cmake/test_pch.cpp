// The translation unit that makes the tests' precompiled header (cmake/VyrTestPch.cmake).
