#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct evp_md_ctx_st;

// A SHA-256 digest's 32 bytes.
using Sha256Bytes = std::array<std::uint8_t, 32>;

// `digest` as 64 lower-case hexadecimal characters.
std::string sha256_hex(const Sha256Bytes& digest);

// A SHA-256 digest fed piece by piece: a download hashes its bytes as they are written.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void add(QByteArrayView bytes);
    // Starts again from nothing, the same context kept: one for many files.
    void restart();
    // Adds the first `length` bytes of the file at `path` (fewer when the file is shorter), read
    // in blocks of `block_size` bytes. `on_block` is told the byte count of each block added;
    // returning false abandons the reading there, and false is returned. Throws
    // std::runtime_error when the file cannot be read.
    bool add_file(const QString& path, qint64 length, qint64 block_size,
                  const std::function<bool(qint64 bytes)>& on_block = {});
    // The digest; it is spent then.
    Sha256Bytes bytes();
    // The digest as 64 lower-case hexadecimal characters; the digest is spent then.
    std::string hex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

// The SHA-256 of a file read in blocks of 65536 bytes, as 64 lower-case hexadecimal
// characters. Throws std::runtime_error when the file cannot be read.
QString sha256_file(const QString& path);

// The same digest (as UTF-8 text), read in blocks of `block_size` bytes (a multiple of 65536
// reads the same blocks in fewer calls). `on_block` is told the byte count of each block read;
// returning false abandons the digest, and nothing is returned. Throws std::runtime_error when
// the file cannot be read.
std::optional<std::string> sha256_file(const QString& path, qint64 block_size,
                                       const std::function<bool(qint64 bytes)>& on_block);
