#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

// One file or folder the copy could not write.
struct CopyFailure {
    QString source;
    QString target;
    QString reason;  // the reason first, the target last and short
};

// The failures of a whole copy walk, reported together once the walk has ended.
class CopyError : public std::runtime_error {
public:
    explicit CopyError(std::vector<CopyFailure> failures);
    const std::vector<CopyFailure>& failures() const { return failures_; }

private:
    std::vector<CopyFailure> failures_;
};

// True for the names the copy leaves alone at every depth: "save" and "saves", in any case and
// with any trailing dots and spaces (which Windows drops: "save." is the folder "save").
bool is_save_name(const QString& name);

// True for the file names the executable search may take for the game (".exe", any case).
bool is_executable_name(const QString& name);

// The folder to copy from an extraction folder: its one entry when that entry is a folder
// (a single top folder in the archive is dropped), else the extraction folder itself.
QString copy_source(const QString& extraction_folder);

// Copies `source` over `target` (created with its parents when missing): folders are merged,
// files replaced and given the source's modification time and permissions, files the source
// lacks are left in place, and every entry named like a save folder is skipped with all it
// holds. Each file is written beside its target and then put in its place, so a failure leaves
// the old file whole. The executables directly in `source` come last, once every other file is
// in place, and not at all when anything failed: a game executable found in `target` means a
// whole copy. A failure does not stop the walk; afterwards all of them are thrown as one
// CopyError. Before the first file, every target (and, for a move, every source) is tried for
// replacement, waiting a few seconds for a program that holds it: one still held throws a
// ReasonedFailure naming it ("... utilisé par un autre programme") and nothing is written.
void copy_tree(const QString& source, const QString& target);

// As copy_tree, but each file leaves `source`: renamed into its place when both folders are on
// one volume (a rename replaces the target in one step), copied as above when not. What is
// left in `source` (the skipped entries, the executables after a failure) stays there.
void move_tree(const QString& source, const QString& target);
