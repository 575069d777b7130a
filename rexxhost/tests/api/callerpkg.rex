/* callerpkg.rex - the caller's package as a native routine sees it */
return CallerPackage()~name
::requires "apitest" LIBRARY
