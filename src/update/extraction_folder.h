#pragma once

#include <QString>
#include <utility>

// The folder an archive is extracted into before its files move into the game folder. It stands
// beside the game folder, "<parent>/.<name>.staging": on the game's volume, so that every file
// moves in by a rename and keeps the rights given in that place, not those of the temporary
// folder (the user alone). Where that one cannot be made (no right there, a name too long, a
// path too long to list), the temporary folder's extraction folder serves, with a warning.
class ExtractionFolder {
public:
    // `temporary`: the extraction folder in the temporary folder.
    explicit ExtractionFolder(QString temporary) : temporary_(std::move(temporary)) {}

    // The folder beside `game_folder`; empty when the game folder has no name to give it.
    static QString staging_for(const QString& game_folder);

    // Makes the folder anew for `game_folder` and returns it: whatever stands at its name goes
    // first (a leftover of an install cut short, a link: the link itself, never what it points
    // to). Throws when not even the temporary one can be made.
    QString make(const QString& game_folder);

    // Removes the folder last made, if any.
    void remove();
    // The folder last made; empty once removed.
    const QString& path() const { return made_; }

    // Removes what stands at the staging folder's name beside `game_folder`.
    static void remove_staging(const QString& game_folder);

private:
    QString temporary_;
    QString made_;
};
