#pragma once

#include <QString>

// Writes into `folder` a CA made for one test server ("ca.pem") and a certificate for
// 127.0.0.1 signed by it ("server.pem", key "server.key"), both on P-256 keys and valid for two
// days. Made with libcrypto in this process: no tool is started. Throws std::runtime_error.
void write_test_certificates(const QString& folder);
