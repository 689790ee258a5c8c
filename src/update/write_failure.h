#pragma once

#include <QByteArrayView>
#include <QString>
#include <system_error>

#include "texts/failure_reason.h"

class QIODevice;

// Why a write failed, as the status line shows it: the reason first, the file last and short.
// A full disk says so ("Espace disque insuffisant (...)") whatever the system said, since a
// short write on a full disk often comes with no error at all. A write the rights refuse says
// that the folder is protected and what to do.
ReasonedFailure write_failure(const QIODevice& device);
ReasonedFailure write_failure(const QString& path, const std::error_code& error);

// Writes all of `bytes` to `device`, or throws its write_failure.
void write_whole(QIODevice& device, QByteArrayView bytes);

// Throws "Espace disque insuffisant : N Mo nécessaires (...)" when the volume of `folder` (or
// of its nearest existing parent) has less than `needed` bytes free; an unknown volume passes.
void require_free_space(const QString& folder, qint64 needed);
