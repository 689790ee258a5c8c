#include "update/manifest.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <istream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <thread>

#include "core/json_file.h"

namespace {

using Sax = nlohmann::json_sax<nlohmann::json>;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Names are copied into blocks of this size (a longer name gets a block of its own).
constexpr std::size_t kNameBlock = 64 * 1024;

// Each byte's value as a lower-case hexadecimal digit, -1 for any other: a look-up, as the
// digits of a digest come in no order a branch could guess.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    return values;
}();

int hex_value(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// The members' names, for the repeated-name check: open addressing over their places (a slot
// holds a place + 1, 0 when free), at most half full; the names are views of the manifest's.
class NameTable {
public:
    // Adds `name`; false when a name before it is the same.
    bool add(std::string_view name) {
        names_.push_back(name);
        if (names_.size() * 2 > slots_.size()) grow();
        return insert(static_cast<std::uint32_t>(names_.size() - 1));
    }

private:
    bool insert(std::uint32_t place) {
        const std::string_view name = names_[place];
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::hash<std::string_view>{}(name)&mask;; i = (i + 1) & mask) {
            if (slots_[i] == 0) {
                slots_[i] = place + 1;
                return true;
            }
            if (names_[slots_[i] - 1] == name) return false;
        }
    }
    void grow() {
        const std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, old.size() * 2), 0);
        for (const std::uint32_t slot : old) {
            if (slot != 0) insert(slot - 1);
        }
    }

    std::vector<std::string_view> names_;
    std::vector<std::uint32_t> slots_;
};

// Keeps the top-level members and their text values, or hands them over; nested values are
// only counted.
class ManifestEvents : public Sax {
public:
    explicit ManifestEvents(MemberRead member_read = {}) : member_read_(std::move(member_read)) {}

    Manifest manifest;
    std::string refusal;  // set when a callback stopped the reading

    bool null() override { return value(); }
    bool boolean(bool /*value*/) override { return value(); }
    bool number_integer(number_integer_t /*value*/) override { return value(); }
    bool number_unsigned(number_unsigned_t /*value*/) override { return value(); }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override {
        return value();
    }
    bool string(string_t& text) override {
        if (depth_ == 1) last_->digest = ManifestDigest(text);
        return value();
    }
    bool binary(binary_t& /*value*/) override { return value(); }

    bool start_object(std::size_t /*elements*/) override { return open(); }
    bool start_array(std::size_t /*elements*/) override {
        if (depth_ == 0) return refuse("le document JSON n'est pas un objet");
        return open();
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (++counted_ > kMaxManifestMembers) {
            return refuse("manifeste trop grand : trop de membres");
        }
        if (depth_ != 1) return true;
        read_last();
        last_ = &manifest.add(name);
        if (!names_.add(last_->name)) {
            return refuse("manifeste invalide : " + name + " est listé deux fois");
        }
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& failure) override {
        return refuse(std::string("document JSON invalide : ") + failure.what());
    }

    bool saw_object() const { return saw_object_; }

private:
    // A value that is not text leaves its member with no digest.
    bool value() {
        if (depth_ == 0) return refuse("le document JSON n'est pas un objet");
        return true;
    }
    bool open() {
        if (depth_ == 0) saw_object_ = true;
        if (++depth_ > kMaxJsonDepth) return refuse("document JSON trop imbriqué");
        return true;
    }
    bool close() {
        if (--depth_ == 0) read_last();
        return true;
    }
    // The last member's value is read whole: a key after it, or the end of the top level.
    // Handed over, it is not kept.
    void read_last() {
        if (last_ == nullptr || !member_read_) return;
        member_read_(*last_, manifest);
        manifest.forget_members();
        last_ = nullptr;
    }
    bool refuse(std::string reason) {
        refusal = std::move(reason);
        return false;
    }

    int depth_ = 0;
    qsizetype counted_ = 0;
    bool saw_object_ = false;
    ManifestMember* last_ = nullptr;
    NameTable names_;
    MemberRead member_read_;
};

}  // namespace

ManifestDigest::ManifestDigest(std::string_view text) {
    if (text.size() != 2 * bytes_.size()) return;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            bytes_ = {};
            return;
        }
        bytes_[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    given_ = true;
}

void Manifest::forget_members() { members_.clear(); }

std::string ManifestDigest::hex() const { return given_ ? sha256_hex(bytes_) : std::string(); }

ManifestMember& Manifest::add(std::string_view name) {
    if (name.size() > left_) {
        const std::size_t size = std::max(kNameBlock, name.size());
        blocks_->emplace_back(new char[size]);
        next_ = blocks_->back().get();
        left_ = size;
    }
    if (!name.empty()) std::memcpy(next_, name.data(), name.size());
    members_.push_back({std::string_view(next_, name.size()), ManifestDigest()});
    next_ += name.size();
    left_ -= name.size();
    return members_.back();
}

namespace {

[[noreturn]] void refuse_byte_order_mark() {
    // nlohmann skips a leading BOM by itself; the launcher treats one as invalid.
    throw ManifestRefusal("document JSON invalide : marque d'ordre des octets en tête");
}

// The members the reading gave, or its refusal.
Manifest outcome(ManifestEvents& events, bool read) {
    if (!read) {
        throw ManifestRefusal(events.refusal.empty() ? "document JSON invalide" : events.refusal);
    }
    if (!events.saw_object()) {
        throw ManifestRefusal("le document JSON n'est pas un objet");
    }
    return std::move(events.manifest);
}

// The bytes handed over, as the reading thread's stream: each piece is let go once read.
class PieceQueue : public std::streambuf {
public:
    // Waits while `ahead` bytes or more are queued; dropped once the reading ended.
    void push(QByteArrayView bytes, qsizetype ahead) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return queued_ < ahead || ended_; });
        if (ended_) return;
        pieces_.emplace_back(bytes.data(), bytes.size());
        queued_ += bytes.size();
        more_.notify_one();
    }
    // No more bytes come: the reading meets the end of the stream.
    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        more_.notify_one();
    }
    // The reading ended (or never will read again): what comes is dropped.
    void end_reading() {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        pieces_.clear();
        room_.notify_all();
    }

protected:
    int_type underflow() override {
        std::unique_lock lock(mutex_);
        more_.wait(lock, [&] { return !pieces_.empty() || closed_; });
        if (pieces_.empty()) return traits_type::eof();
        reading_ = std::move(pieces_.front());
        pieces_.pop_front();
        queued_ -= reading_.size();
        room_.notify_one();
        lock.unlock();
        setg(reading_.data(), reading_.data(), reading_.data() + reading_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    std::mutex mutex_;
    std::condition_variable more_;
    std::condition_variable room_;
    std::deque<QByteArray> pieces_;
    qsizetype queued_ = 0;
    bool closed_ = false;
    bool ended_ = false;
    QByteArray reading_;  // the reading thread's own
};

}  // namespace

Manifest read_manifest(const QByteArray& bytes, const MemberRead& member_read) {
    if (bytes.startsWith(QByteArrayView(kByteOrderMark))) refuse_byte_order_mark();
    ManifestEvents events(member_read);
    const bool read = nlohmann::json::sax_parse(bytes.constBegin(), bytes.constEnd(), &events);
    return outcome(events, read);
}

struct ManifestStream::Reading {
    explicit Reading(MemberRead member_read) : events(std::move(member_read)) {}

    PieceQueue queue;
    ManifestEvents events;
    std::string head;  // the first bytes, for the byte-order mark
    // The reading thread's outcome, read once it is joined.
    bool read = false;
    std::exception_ptr failure;
    std::thread thread;
};

ManifestStream::ManifestStream(MemberRead member_read)
    : reading_(std::make_unique<Reading>(std::move(member_read))) {
    Reading& reading = *reading_;
    try {
        reading.thread = std::thread([&reading] {
            try {
                std::istream in(&reading.queue);
                reading.read = nlohmann::json::sax_parse(in, &reading.events);
            } catch (...) {
                reading.failure = std::current_exception();
            }
            reading.queue.end_reading();
        });
    } catch (const std::system_error&) {
        throw std::runtime_error("aucun fil d'exécution pour lire le manifeste");
    }
}

ManifestStream::~ManifestStream() {
    if (!reading_->thread.joinable()) return;
    reading_->queue.end_reading();  // stops at the next piece: nothing more is queued
    reading_->queue.close();
    reading_->thread.join();
}

void ManifestStream::add(QByteArrayView bytes) {
    Reading& reading = *reading_;
    if (reading.head.size() < kByteOrderMark.size()) {
        reading.head.append(bytes.data(),
                            std::min<std::size_t>(kByteOrderMark.size() - reading.head.size(),
                                                  static_cast<std::size_t>(bytes.size())));
    }
    reading.queue.push(bytes, kManifestAhead);
}

Manifest ManifestStream::finish() {
    Reading& reading = *reading_;
    reading.queue.close();
    reading.thread.join();
    if (reading.head == kByteOrderMark) refuse_byte_order_mark();
    if (reading.failure) std::rethrow_exception(reading.failure);
    return outcome(reading.events, reading.read);
}
