/* choice.rex - found when no extension option comes first */
::routine choice public
return 'rex'
