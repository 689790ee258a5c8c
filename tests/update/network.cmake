# Tests of the HTTPS client and the update check.
vantrel_add_test(tst_https_client tst_https_client.cpp)
vantrel_add_test(tst_update_check tst_update_check.cpp)
vantrel_add_test(tst_launcher_update_check tst_launcher_update_check.cpp)
