# Tests of the HTTPS client and the update check.
