#pragma once

#include <QString>
#include <stdexcept>

// Why an export failed, as the error dialog shows it after "Échec : ".
class SaveExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a ZIP archive at `destination` holding one Deflate entry: `save_file` under its own
// name, dated with its modification time. The archive is written beside the destination and
// renamed over it only once whole, so a failure leaves no partial archive and a file already
// at the destination untouched. The save file is only read; a destination that is the save
// file itself is refused. Throws SaveExportError.
void export_save(const QString& save_file, const QString& destination);
