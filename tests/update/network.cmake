# Tests of the HTTPS client and the update check.
vantrel_add_test(tst_https_client tst_https_client.cpp)
