#include "update/manifest.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>

#include "core/json_file.h"

namespace {

using Sax = nlohmann::json_sax<nlohmann::json>;

// Keeps the top-level members and their text values; nested values are only counted.
class ManifestEvents : public Sax {
public:
    std::vector<ManifestMember> members;
    std::string refusal;  // set when a callback stopped the reading

    bool null() override { return value(std::nullopt); }
    bool boolean(bool /*value*/) override { return value(std::nullopt); }
    bool number_integer(number_integer_t /*value*/) override { return value(std::nullopt); }
    bool number_unsigned(number_unsigned_t /*value*/) override { return value(std::nullopt); }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override {
        return value(std::nullopt);
    }
    bool string(string_t& text) override { return value(text); }
    bool binary(binary_t& /*value*/) override { return value(std::nullopt); }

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
        members.push_back(ManifestMember{name, std::nullopt});
        if (!names_.insert(members.size() - 1).second) {
            return refuse("manifeste invalide : " + members.back().name + " est listé deux fois");
        }
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& failure) override {
        return refuse(std::string("document JSON invalide : ") + failure.what());
    }

    bool saw_object() const { return saw_object_; }

private:
    bool value(std::optional<std::string> text) {
        if (depth_ == 0) return refuse("le document JSON n'est pas un objet");
        if (depth_ == 1) members.back().digest = std::move(text);
        return true;
    }
    bool open() {
        if (depth_ == 0) {
            saw_object_ = true;
        } else if (depth_ == 1) {
            members.back().digest.reset();  // an object or an array is not text
        }
        if (++depth_ > kMaxJsonDepth) return refuse("document JSON trop imbriqué");
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    bool refuse(std::string reason) {
        refusal = std::move(reason);
        return false;
    }

    // The members' places, hashed and compared by their names: no name is copied.
    struct ByName {
        const std::vector<ManifestMember>* members;
        std::size_t operator()(std::size_t i) const {
            return std::hash<std::string>{}((*members)[i].name);
        }
        bool operator()(std::size_t a, std::size_t b) const {
            return (*members)[a].name == (*members)[b].name;
        }
    };

    int depth_ = 0;
    qsizetype counted_ = 0;
    bool saw_object_ = false;
    std::unordered_set<std::size_t, ByName, ByName> names_{0, ByName{&members}, ByName{&members}};
};

}  // namespace

std::vector<ManifestMember> read_manifest(const QByteArray& bytes) {
    // nlohmann skips a leading BOM by itself; the launcher treats one as invalid.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        throw std::runtime_error("document JSON invalide : marque d'ordre des octets en tête");
    }
    ManifestEvents events;
    const bool read = nlohmann::json::sax_parse(bytes.constBegin(), bytes.constEnd(), &events);
    if (!read) {
        throw std::runtime_error(events.refusal.empty() ? "document JSON invalide"
                                                        : events.refusal);
    }
    if (!events.saw_object()) {
        throw std::runtime_error("le document JSON n'est pas un objet");
    }
    return std::move(events.members);
}
