#pragma once

#include <QString>
#include <exception>

#include "texts/text_dictionary.h"

// What a failure means for the player.
enum class FailureKind {
    NotFound,         // 404, 410
    Refused,          // another 4xx
    ServerDown,       // 5xx
    Unreachable,      // the server refused the connection
    Connection,       // a time-out, a connection cut or silent
    NoNetwork,        // the name does not resolve, the network is unreachable
    Certificate,      // the server's certificate refused
    CaBundle,         // the launcher's certificate bundle missing or empty
    DiskFull,         // no room left on a disk
    ProtectedFolder,  // a folder the player's rights do not reach
    Unreadable,       // an answer that is not what was asked for
    Other,            // no advice: the failure's own words
};

FailureKind failure_kind(const std::exception& failure);

// The status line of a failure and its technical detail.
struct FailureStatus {
    FailureKind kind = FailureKind::Other;
    // What happened and what to do, in the window's language; for a failure without advice,
    // "Erreur : " and its own description.
    QString text;
    // The reason, libcurl's words and the address or file whole, one a line: for the tooltip
    // and the log, never the status line.
    QString detail;
};

FailureStatus failure_status(const std::exception& failure, const TextDictionary& texts,
                             const QString& lang_code);
