/* callerpkg.rex - the caller's package as a native routine sees it */
return CallerContext()~name
::requires "apitest" LIBRARY
