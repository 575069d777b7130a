-- Fixture of core_requires: "lib/goldenext" tries .rex before .cls.
::routine ext public
  return 'rex'
