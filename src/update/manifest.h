#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "update/file_digest.h"

// The digest manifest "/maj/manifest.json": one member per game file, its name a path relative
// to the game folder, its value the file's SHA-256 in lower-case hexadecimal.

// Bounds of a manifest, measured: 100,000 files with names of about 60 characters make a
// document of 13.5 MB (134 bytes a member), so 32 MiB and 250,000 members leave room for two
// and a half times that, far above the version record's bounds (kMaxJsonMembers) and far below
// what would cost the repair its memory (the body and the member list stay under 100 MB).
inline constexpr qsizetype kMaxManifestBytes = qsizetype{32} * 1024 * 1024;
inline constexpr qsizetype kMaxManifestMembers = 250'000;

// A member's SHA-256 as the manifest gives it, kept as its 32 bytes. A value that is not text,
// or text other than 64 lower-case hexadecimal characters, gives none: it never matches a file.
class ManifestDigest {
public:
    ManifestDigest() = default;  // none
    explicit ManifestDigest(std::string_view text);

    explicit operator bool() const { return given_; }
    bool matches(const Sha256Bytes& digest) const { return given_ && bytes_ == digest; }
    // The 64 lower-case hexadecimal characters it was read from; empty when there is none.
    std::string hex() const;

private:
    Sha256Bytes bytes_{};
    bool given_ = false;
};

// One member of a manifest: its name is a view of text its Manifest keeps.
struct ManifestMember {
    std::string_view name;  // as written (UTF-8), never joined as it stands
    ManifestDigest digest;
};

// The members in document order. Their names are kept in blocks that never move: the members
// stay valid when the manifest is moved, as long as it lives or names() is held.
class Manifest {
public:
    Manifest() = default;
    Manifest(Manifest&&) = default;
    Manifest& operator=(Manifest&&) = default;
    Manifest(const Manifest&) = delete;  // both would add to one block
    Manifest& operator=(const Manifest&) = delete;

    // Adds a member named `name` (copied), with no digest.
    ManifestMember& add(std::string_view name);
    // What keeps the names, those added later included.
    std::shared_ptr<const void> names() const { return blocks_; }
    // Lets go of the members, not of their names.
    void forget_members();

    const std::vector<ManifestMember>& members() const { return members_; }
    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    const ManifestMember& operator[](std::size_t i) const { return members_[i]; }
    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

private:
    std::vector<ManifestMember> members_;
    std::shared_ptr<std::vector<std::unique_ptr<char[]>>> blocks_ =
        std::make_shared<std::vector<std::unique_ptr<char[]>>>();
    char* next_ = nullptr;  // where the next name goes in the last block
    std::size_t left_ = 0;  // bytes unused from there
};

// A document that does not read as a manifest; what() says why. What else a reading throws
// (no thread to be had, a MemberRead's own failure) is no word on the document.
class ManifestRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called with each member once its value is read, in document order, while the reading goes on,
// with the manifest being read (its names()): what a refusal found later (a name listed twice,
// a document cut short) takes back is the caller's to undo. A member handed over is not kept:
// the manifest the reading gives then holds no members, only their names.
using MemberRead = std::function<void(const ManifestMember& member, const Manifest& manifest)>;

// Reads the members in document order, in time linear in the document (it is read as a
// stream of events, no object is built). The top level must be an object; a byte-order mark,
// nesting deeper than kMaxJsonDepth, more than kMaxManifestMembers members (nested ones
// included) or a name listed twice is refused: a server giving two digests for one file is
// not trusted for either. Throws ManifestRefusal with the reason; what `member_read` throws
// goes through as it is.
Manifest read_manifest(const QByteArray& bytes, const MemberRead& member_read = {});

// Reads a manifest as its bytes come, as read_manifest reads a whole one, so that the document is
// never held whole: a thread of its own reads what add() hands it, add() waiting while that
// thread is more than kManifestAhead bytes behind. A refusal is known at finish(); destroyed
// before it, the reading stops there.
class ManifestStream {
public:
    static constexpr qsizetype kManifestAhead = qsizetype{256} * 1024;

    // Throws std::runtime_error when no thread can be had. `member_read` is called on the
    // reading thread.
    explicit ManifestStream(MemberRead member_read = {});
    ~ManifestStream();
    ManifestStream(const ManifestStream&) = delete;
    ManifestStream& operator=(const ManifestStream&) = delete;

    void add(QByteArrayView bytes);
    // The members, once every byte was added; throws as read_manifest does.
    Manifest finish();

private:
    struct Reading;
    std::unique_ptr<Reading> reading_;
};
