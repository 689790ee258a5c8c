#pragma once

#include <QStringList>
#include <QTextStream>

// The command line of vantrel-publish, its program name left out:
//   keygen --out KEY.pem
//   release --game DIR --version V --out SERVER_ROOT --base-url URL [--previous DIR
//           --previous-version V0] [--rollback ARCHIVE --rollback-version VR]
//           [--changelog FILE] [--launcher EXE --launcher-version VL --key KEY.pem] [--threads N]
//           [--replace]
//   verify --root SERVER_ROOT [--public-key BASE64] [--threads N]
// Reports to `out`, failures to `err`. Returns the exit code: 0 done, 1 failed, 2 a wrong
// command line.
int run_publish_command(const QStringList& arguments, QTextStream& out, QTextStream& err);
